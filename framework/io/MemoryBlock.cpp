/*
 * A bounds-checked byte buffer that reads and writes 1, 2 or 4 byte integers and fixed-length
 * strings at offsets. Every accessor goes through InRange, so an access that does not fit reads as
 * 0 or "" and writes nothing. The integer accessors share Get and Put, which follow little_ for
 * byte order on each call.
 */
#include "MemoryBlock.h"

#include <new>

namespace fw {

// New can throw std::bad_alloc for a large size; it is caught here so that callers get nil
// instead.
Ref<MemoryBlock> MemoryBlock::Create(Int32 size) {
    if (size < 0) return nullptr;
    try {
        return New<MemoryBlock>(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

MemoryBlock::MemoryBlock(Int32 size) : bytes_(size > 0 ? static_cast<size_t>(size) : 0, 0) {}

// The sum is taken in 64 bits so that an offset near the Int32 maximum plus a length cannot wrap
// round and pass the check.
bool MemoryBlock::InRange(Int32 offset, Int32 length) const {
    return offset >= 0 && length >= 0 &&
           static_cast<std::int64_t>(offset) + length <= static_cast<std::int64_t>(bytes_.size());
}

// Bytes 12 34 at offset read as 0x1234 big-endian: i=0 takes byte 0, i=1 shifts it up and adds
// byte 1. Little-endian takes byte 1 first and gives 0x3412.
std::uint64_t MemoryBlock::Get(Int32 offset, int width) const {
    if (!InRange(offset, width)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        int at = little_ ? width - 1 - i : i;
        v = (v << 8) | bytes_[static_cast<size_t>(offset + at)];
    }
    return v;
}

void MemoryBlock::Put(Int32 offset, int width, std::uint64_t value) {
    if (!InRange(offset, width)) return;
    // The low byte is written first, to the last position (big-endian) or the first
    // (little-endian); higher bits beyond width are dropped.
    for (int i = width - 1; i >= 0; --i) {
        int at = little_ ? width - 1 - i : i;
        bytes_[static_cast<size_t>(offset + at)] = static_cast<UInt8>(value & 0xFF);
        value >>= 8;
    }
}

Int32 MemoryBlock::Byte(Int32 offset) const { return static_cast<Int32>(Get(offset, 1)); }
void MemoryBlock::SetByte(Int32 offset, Int32 value) {
    Put(offset, 1, static_cast<UInt32>(value));
}

Int32 MemoryBlock::UInt16Value(Int32 offset) const { return static_cast<Int32>(Get(offset, 2)); }
void MemoryBlock::SetUInt16Value(Int32 offset, Int32 value) {
    Put(offset, 2, static_cast<UInt32>(value));
}

// The two bytes are read as unsigned, then sign-extended: FF FF gives -1.
Int32 MemoryBlock::Int16Value(Int32 offset) const {
    return static_cast<Int16>(static_cast<std::uint16_t>(Get(offset, 2)));
}
void MemoryBlock::SetInt16Value(Int32 offset, Int32 value) {
    Put(offset, 2, static_cast<UInt32>(value));
}

UInt32 MemoryBlock::UInt32Value(Int32 offset) const { return static_cast<UInt32>(Get(offset, 4)); }
void MemoryBlock::SetUInt32Value(Int32 offset, UInt32 value) { Put(offset, 4, value); }

Int32 MemoryBlock::Int32Value(Int32 offset) const {
    return static_cast<Int32>(static_cast<UInt32>(Get(offset, 4)));
}
void MemoryBlock::SetInt32Value(Int32 offset, Int32 value) {
    Put(offset, 4, static_cast<UInt32>(value));
}

String MemoryBlock::StringValue(Int32 offset, Int32 length) const {
    if (!InRange(offset, length)) return {};
    return String(reinterpret_cast<const char*>(bytes_.data()) + offset, static_cast<size_t>(length));
}

void MemoryBlock::SetStringValue(Int32 offset, Int32 length, const String& value) {
    if (!InRange(offset, length)) return;
    // A shorter value leaves the rest of the field as it was; nothing pads it.
    size_t n = std::min(static_cast<size_t>(length), value.size());
    for (size_t i = 0; i < n; ++i) bytes_[static_cast<size_t>(offset) + i] = static_cast<UInt8>(value[i]);
}

}  // namespace fw
