#pragma once

#include <vector>

#include "Types.h"

// A permutation of 0 .. n-1, shuffled in place on request. The playing field
// keeps one of size 16 to choose which lamps to light.
class RandomOrder {
public:
    RandomOrder();
    // Same as default construction followed by Constructor(size).
    explicit RandomOrder(fw::Int32 size);
    virtual ~RandomOrder() = default;

    virtual void Constructor(fw::Int32 size);
    // Entry i; an index outside 0 .. n-1 throws std::out_of_range.
    virtual fw::Int32 GetOrder(fw::Int32 index);
    virtual void Shuffle();
    virtual fw::String VersionInfo();

protected:
    std::vector<fw::Int32> ItsOredeArrey;
    fw::Int32 ItsSize = 0;
    fw::Int32 ItsArreyBound = 0;
};
