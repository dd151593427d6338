#pragma once

#include <vector>

#include "Ref.h"
#include "Types.h"

namespace fw {

// A raw byte buffer, zero-filled, big-endian unless LittleEndian is set.
// Reads outside the block answer 0 (or ""), writes outside it do nothing.
class MemoryBlock {
public:
    // nil when the block cannot be made (negative size, out of memory).
    static Ref<MemoryBlock> Create(Int32 size);
    explicit MemoryBlock(Int32 size);  // a negative size gives an empty block

    Int32 Size() const { return static_cast<Int32>(bytes_.size()); }
    bool LittleEndian() const { return little_; }
    void SetLittleEndian(bool little) { little_ = little; }

    Int32 Byte(Int32 offset) const;
    void SetByte(Int32 offset, Int32 value);
    Int32 UInt16Value(Int32 offset) const;
    void SetUInt16Value(Int32 offset, Int32 value);
    Int32 Int16Value(Int32 offset) const;
    void SetInt16Value(Int32 offset, Int32 value);
    UInt32 UInt32Value(Int32 offset) const;
    void SetUInt32Value(Int32 offset, UInt32 value);
    Int32 Int32Value(Int32 offset) const;
    void SetInt32Value(Int32 offset, Int32 value);

    // `length` bytes from `offset`; "" when they do not all lie in the block.
    String StringValue(Int32 offset, Int32 length) const;
    // Writes the first `length` bytes of `value` (fewer when it is shorter;
    // the bytes after it are left as they are); nothing when they would not fit.
    void SetStringValue(Int32 offset, Int32 length, const String& value);

    const UInt8* Data() const { return bytes_.data(); }

private:
    bool InRange(Int32 offset, Int32 length) const;
    std::uint64_t Get(Int32 offset, int width) const;
    void Put(Int32 offset, int width, std::uint64_t value);

    std::vector<UInt8> bytes_;
    bool little_ = false;
};

}  // namespace fw
