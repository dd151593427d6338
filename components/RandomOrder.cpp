/*
 * Builds the sequence 0 .. size-1 and permutes it in place by swapping each position with one
 * picked from Rnd(). Constructor can rebuild it at any size, and GetOrder reads entries by index.
 */
#include "RandomOrder.h"

#include "Clock.h"
#include "Thread.h"

#include <stdexcept>
#include <utility>

using namespace fw;

RandomOrder::RandomOrder() : ItsOredeArrey(1, 0) {}

RandomOrder::RandomOrder(Int32 size) : RandomOrder() {
    Constructor(size);
}

void RandomOrder::Constructor(Int32 size) {
    ItsSize = size;
    ItsArreyBound = SubInt32(size, 1);
    // A negative size leaves no entries, like a size of 0.
    ItsOredeArrey.assign(size > 0 ? static_cast<std::size_t>(size) : 0, 0);
    // ItsArreyBound is the last index, so both loops run size times; for a size of 0 or less they
    // do not run at all.
    for (Int32 i = 0; i <= ItsArreyBound; ++i) {
        ItsOredeArrey[static_cast<std::size_t>(i)] = i;
        Yield();
    }
    Shuffle();
}

Int32 RandomOrder::GetOrder(Int32 index) {
    // Checked before the cast, which would turn a negative index into a huge unsigned one.
    if (index < 0) throw std::out_of_range("RandomOrder::GetOrder: index below 0");
    return ItsOredeArrey.at(static_cast<std::size_t>(index));
}

void RandomOrder::Shuffle() {
    for (Int32 i = 0; i <= ItsArreyBound; ++i) {
        double r = Rnd();
        // Example with size 16 and r = 0.37: 0.37 × 16 × 100 = 592, and 592 % 16 = 0, so entry i
        // swaps with entry 0.
        Int32 j = ToInt32(Floor((r * static_cast<double>(ItsSize)) * 100.0)) % ItsSize;
        std::swap(ItsOredeArrey[static_cast<std::size_t>(i)], ItsOredeArrey[static_cast<std::size_t>(j)]);
        Yield();
    }
}

String RandomOrder::VersionInfo() {
    return "2011-11-21,1";
}
