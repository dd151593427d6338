/*
 * Tests MemoryBlock, a fixed-size byte buffer with typed reads and writes in a chosen byte order.
 * It starts zero-filled and big-endian; SetLittleEndian switches the order for every later access.
 * Any read that is not wholly inside the block gives 0 or "", and any such write changes nothing,
 * including offsets at the ends of the Int32 range. StringValue and SetStringValue copy raw bytes,
 * NULs included, and a write stops at the given length.
 */
#include <gtest/gtest.h>

#include <climits>

#include "MemoryBlock.h"

using namespace fw;

namespace {

// Reads the whole block as raw bytes, so tests can compare it with a String.
String Bytes(const MemoryBlock& m) { return m.StringValue(0, m.Size()); }

}  // namespace

// A negative size gives null, while size 0 gives a valid empty block. Reading a byte from the
// empty block is outside it and gives 0.
TEST(IoMemoryBlock, CreateGivesZeroFilledBlockOrNil) {
    auto m = MemoryBlock::Create(70);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Size(), 70);
    EXPECT_EQ(Bytes(*m), String(70, '\0'));
    EXPECT_FALSE(m->LittleEndian());
    EXPECT_FALSE(MemoryBlock::Create(-1));
    auto empty = MemoryBlock::Create(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Size(), 0);
    EXPECT_EQ(empty->Byte(0), 0);
}

TEST(IoMemoryBlock, ValuesLieInTheChosenByteOrder) {
    struct Case {
        const char* what;
        bool little;
        void (*write)(MemoryBlock&);
        String bytes;  // the block's first bytes afterwards
    };
    // Each write goes into a fresh 8-byte zeroed block, and the first four bytes are compared. For
    // example, SetUInt16Value(1, 0x1234) big-endian leaves 00 12 34 00, and little-endian leaves
    // 00 34 12 00.
    const Case cases[] = {
        {"uint16 big", false, [](MemoryBlock& m) { m.SetUInt16Value(1, 0x1234); }, String("\0\x12\x34\0", 4)},
        {"uint16 little", true, [](MemoryBlock& m) { m.SetUInt16Value(1, 0x1234); }, String("\0\x34\x12\0", 4)},
        {"int16 negative", false, [](MemoryBlock& m) { m.SetInt16Value(0, -2); }, String("\xFF\xFE\0\0", 4)},
        {"int32 big", false, [](MemoryBlock& m) { m.SetInt32Value(0, 0x01020304); }, String("\x01\x02\x03\x04", 4)},
        {"int32 little", true, [](MemoryBlock& m) { m.SetInt32Value(0, 0x01020304); }, String("\x04\x03\x02\x01", 4)},
        {"int32 negative", false, [](MemoryBlock& m) { m.SetInt32Value(0, -2); }, String("\xFF\xFF\xFF\xFE", 4)},
        {"uint32 top bit", false, [](MemoryBlock& m) { m.SetUInt32Value(0, 0xFEDCBA98u); }, String("\xFE\xDC\xBA\x98", 4)},
        {"byte keeps low 8 bits", false, [](MemoryBlock& m) { m.SetByte(2, 0x1FF); }, String("\0\0\xFF\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryBlock m(8);
        m.SetLittleEndian(c.little);
        c.write(m);
        EXPECT_EQ(m.StringValue(0, 4), c.bytes);
    }
}

// Signed values read back through the signed getters, and through the unsigned ones as their two's
// complement. For example, -12345 stored as 16 bits reads 65536 - 12345 = 53191 unsigned, and
// INT32_MIN reads 0x80000000.
TEST(IoMemoryBlock, ValuesReadBackWithSign) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little" : "big");
        MemoryBlock m(8);
        m.SetLittleEndian(little);
        m.SetInt16Value(0, -12345);
        EXPECT_EQ(m.Int16Value(0), -12345);
        EXPECT_EQ(m.UInt16Value(0), 65536 - 12345);
        m.SetInt32Value(2, INT32_MIN);
        EXPECT_EQ(m.Int32Value(2), INT32_MIN);
        EXPECT_EQ(m.UInt32Value(2), 0x80000000u);
        m.SetByte(7, 200);
        EXPECT_EQ(m.Byte(7), 200);
    }
}

TEST(IoMemoryBlock, AccessOutsideTheBlockDoesNothing) {
    struct Case {
        Int32 offset;
        int width;
    };
    // Each case lies wholly or partly outside a 6-byte block.
    const Case cases[] = {{-1, 1}, {6, 1}, {5, 2}, {-1, 2}, {3, 4}, {6, 4}, {INT32_MAX, 4}, {INT32_MIN, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " width " << c.width);
        MemoryBlock m(6);
        // Distinct bytes 0x11 to 0x66 make any stray write show up in the comparison at the end.
        for (Int32 i = 0; i < 6; ++i) m.SetByte(i, 0x11 * (i + 1));
        const String before = Bytes(m);
        switch (c.width) {
        case 1:
            EXPECT_EQ(m.Byte(c.offset), 0);
            m.SetByte(c.offset, 0x7F);
            break;
        case 2:
            EXPECT_EQ(m.UInt16Value(c.offset), 0);
            EXPECT_EQ(m.Int16Value(c.offset), 0);
            m.SetUInt16Value(c.offset, 0x7F7F);
            m.SetInt16Value(c.offset, -1);
            break;
        default:
            EXPECT_EQ(m.Int32Value(c.offset), 0);
            EXPECT_EQ(m.UInt32Value(c.offset), 0u);
            m.SetInt32Value(c.offset, -1);
            m.SetUInt32Value(c.offset, 0x7F7F7F7Fu);
        }
        // The string accessors follow the same rule: "" out of range, and no write at all.
        EXPECT_EQ(m.StringValue(c.offset, c.width), "");
        m.SetStringValue(c.offset, c.width, "\x7F\x7F\x7F\x7F");
        EXPECT_EQ(Bytes(m), before);
    }
}

TEST(IoMemoryBlock, StringValueWritesOnlyTheGivenBytes) {
    MemoryBlock m(10);
    m.SetStringValue(0, 10, "ABCDEFGHIJ");
    // A write copies no more than the given length or the string's size, whichever is smaller. A
    // span reaching past the end writes nothing, not even the part that fits.
    m.SetStringValue(2, 5, "xy");  // shorter than the length: the rest stays
    EXPECT_EQ(Bytes(m), "ABxyEFGHIJ");
    m.SetStringValue(7, 2, "1234");  // longer: cut to the length
    EXPECT_EQ(Bytes(m), "ABxyEFG12J");
    m.SetStringValue(8, 3, "zz");  // would reach past the end: nothing
    EXPECT_EQ(Bytes(m), "ABxyEFG12J");
    EXPECT_EQ(m.StringValue(2, 3), "xyE");
    // A negative length reads as "".
    EXPECT_EQ(m.StringValue(0, -1), "");
    const String withNul("a\0b", 3);
    m.SetStringValue(0, 3, withNul);
    EXPECT_EQ(m.StringValue(0, 3), withNul);
}

