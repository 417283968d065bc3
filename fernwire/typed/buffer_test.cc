/*
 * Checks the typed buffers against exact bytes: first the layout of each form and the way back,
 * then the error latch on either side, then the limits of the length prefixes. Each test makes its
 * own array and looks at it or at the counts. The order of calls within a test matters, because an
 * error changes what later calls do.
 */
#include "fernwire/typed/buffer.h"

#include "testing/testing.h"

namespace korvane::fernwire::typed {
namespace {

TEST(TypedBuffers, EveryFormHasItsBytes) {
  // Eight bytes more than the 37 written, so FlushTo must leave the unused tail out.
  std::string bytes(45, 'x');
  WriteBuffer out(bytes);
  out.WriteSingleByte(1);
  out.WriteUint16(258);
  const Uint32Ref later = out.DeferUint32();
  out.WriteUint64(0x0102030405060708);
  out.WriteUvarint(300);
  out.WriteUvarint(~0ULL);
  out.WriteLen8String("ab");
  out.WriteLen16String("c");
  // The other two bytes come out as zero although the array was full of 'x', and the next slot
  // cuts "ef" to its one byte.
  out.DeferBytes(3).Update("d");
  out.DeferBytes(1).Update("ef");
  later.Update(7);

  StringWriter sink;
  EXPECT_EQ(Must(out.FlushTo(sink)), 37U);
  EXPECT_EQ(sink.written, Hex("01 0102 00000007 0102030405060708 ac02 ffffffffffffffffff01 02'ab' "
                              "0001'c' 'd'0000 'e'"));

  ReadBuffer in(sink.written);
  EXPECT_EQ(Must(in.ReadByte()), 1);
  EXPECT_EQ(in.ReadUint16(), 258);
  EXPECT_EQ(in.ReadUint32(), 7U);
  EXPECT_EQ(in.ReadUint64(), 0x0102030405060708U);
  EXPECT_EQ(in.ReadUvarint(), 300U);
  EXPECT_EQ(in.ReadUvarint(), ~0ULL);
  EXPECT_EQ(in.ReadLen8String(), "ab");
  EXPECT_EQ(in.ReadLen16String(), "c");
  EXPECT_EQ(in.BytesRemaining(), 4U);
  EXPECT_TRUE(in.Err());
}

TEST(TypedBuffers, AFailedReadIsLatchedUntilTheBufferIsRefilled) {
  std::string bytes = Hex("05 'abc'");
  auto in = ReadBuffer::Refillable(bytes);
  // The length byte is consumed, then five bytes are asked for and three remain. The read after it
  // would fit, but the latch stops it.
  EXPECT_EQ(in.ReadLen8String(), "");
  EXPECT_EQ(in.ReadSingleByte(), 0);
  EXPECT_EQ(in.BytesRemaining(), 3U);

  StringReader source("xyz");
  // The array has four bytes, so five are refused without reading from `source` or clearing the
  // old error.
  EXPECT_EQ(ErrorOf(in.FillFrom(source, 5)), ErrEOF);
  EXPECT_EQ(ErrorOf(in.Err()), ErrEOF);
  Must(in.FillFrom(source, 2));
  EXPECT_EQ(in.ReadString(2), "xy");
  // Only "z" is left, so this read ends partway; the next one finds nothing at all.
  EXPECT_EQ(ErrorOf(in.FillFrom(source, 2)), ErrUnexpectedEnd);
  EXPECT_EQ(ErrorOf(in.FillFrom(source, 2)), ErrEndOfStream);
}

TEST(TypedBuffers, AFailedWriteIsLatchedUntilReset) {
  std::string bytes = "...";
  WriteBuffer out(bytes);
  // Four bytes do not fit in three. The smaller writes after it would, but are held back by the
  // latch.
  out.WriteUint32(1);
  out.WriteSingleByte('a');
  out.DeferUint16().Update(0x6262);
  EXPECT_EQ(bytes, "...");

  // Wrap gives back the room but not a clean state, so only DeferByte can still write.
  out.Wrap(bytes);
  out.DeferByte().Update('c');
  EXPECT_EQ(bytes, "c..");
  EXPECT_EQ(ErrorOf(out.Err()), ErrBufferFull);
  out.Reset();
  EXPECT_TRUE(out.Err());
}

TEST(TypedBuffers, ATextTooLongForItsPrefixIsRefused) {
  std::string bytes(70'000, '\0');
  for (const auto& [write, longest] :
       {std::pair{&WriteBuffer::WriteLen8String, 255}, {&WriteBuffer::WriteLen16String, 65535}}) {
    WriteBuffer fits(bytes), overflows(bytes);
    (fits.*write)(std::string(longest, 'x'));
    (overflows.*write)(std::string(longest + 1, 'x'));
    EXPECT_TRUE(fits.Err());
    EXPECT_EQ(ErrorOf(overflows.Err()), ErrBufferFull);
    // Not even the prefix is written.
    EXPECT_EQ(overflows.BytesWritten(), 0U);
  }
}

}  // namespace
}  // namespace korvane::fernwire::typed
