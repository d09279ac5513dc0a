/*
 * Checks the byte reader and writer against hand-written hex, against each other and with random
 * operations. The fixed cases pin byte order, error details, nested prefixes and the state left
 * after a failure, since callers may carry on with a reader or writer that has just thrown. The
 * random case compares the reader's remaining count with the bytes each operation should have
 * used.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/bytes/hex.hpp"

namespace platform::byte_codec_test {
namespace {

// A separate type, so catching it shows that the handler's or callback's own error came through
// and not the default one.
struct TruncatedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(ByteReaderTest, ReadsIntegersInBothByteOrders) {
  // Each width appears in both byte orders, arranged so that the big-endian and little-endian
  // reads must give the same value.
  const Bytes data = fromHex("01" "0203" "0302" "04050607" "07060504" "08090a0b0c0d0e0f" "0f0e0d0c0b0a0908");
  ByteReader reader(data);
  EXPECT_EQ(reader.readU8(), 0x01);
  EXPECT_EQ(reader.readU16Be(), 0x0203);
  EXPECT_EQ(reader.readU16Le(), 0x0203);
  EXPECT_EQ(reader.readU32Be(), 0x04050607u);
  EXPECT_EQ(reader.readU32Le(), 0x04050607u);
  EXPECT_EQ(reader.readU64Be(), 0x08090a0b0c0d0e0full);
  EXPECT_EQ(reader.readU64Le(), 0x08090a0b0c0d0e0full);
  EXPECT_TRUE(reader.empty());
  EXPECT_EQ(reader.offset(), data.size());

  // With all bits set, a byte lost or shifted out during assembly would show as a smaller value.
  const Bytes allOnes = fromHex("ffffffffffffffff");
  ByteReader high(allOnes);
  EXPECT_EQ(high.readU64Be(), UINT64_MAX);
}

TEST(ByteReaderTest, ShortReadFailsAtTheReadAndConsumesNothing) {
  const Bytes data{1, 2, 3};
  ByteReader reader(data);
  // Moves off the start so that the expected message has a non-zero offset: 1 consumed, 2 left.
  reader.readU8();
  try {
    reader.readU32Be();
    ADD_FAILURE() << "read past the end";
  } catch (const ByteFormatError& e) {
    EXPECT_STREQ(e.what(), "Unexpected end of data at offset 1: needed 4 bytes, 2 left");
  }
  // The failed 4-byte read must not have used the last two bytes, so a 2-byte read still succeeds.
  EXPECT_EQ(reader.remaining(), 2u);
  EXPECT_EQ(reader.readU16Be(), 0x0203);
  EXPECT_THROW(reader.readU8(), ByteFormatError);
  EXPECT_THROW(reader.skip(1), ByteFormatError);
  EXPECT_THROW(reader.readBytes(1), ByteFormatError);
  // Zero bytes are available even at the end, because the check refuses only counts greater than
  // what is left.
  EXPECT_NO_THROW(reader.readBytes(0));
  EXPECT_FALSE(reader.peekU8().has_value());
}

TEST(ByteReaderTest, FormatSuppliesItsOwnShortReadError) {
  const Bytes data = fromHex("0005" "0102");
  ByteReader withMessage(data, "truncated");
  try {
    // Eight bytes are asked of a 4-byte input, so the supplied text replaces the default message.
    withMessage.readU64Be();
    ADD_FAILURE();
  } catch (const ByteFormatError& e) {
    EXPECT_STREQ(e.what(), "truncated");
  }

  std::optional<ShortRead> seen;
  ByteReader withHandler(data, [&](const ShortRead& shortRead) {
    seen = shortRead;
    throw TruncatedError("TRUNCATED");
  });
  // The length prefix promises 5 bytes but only 2 follow; the sub-readers inherit the handler.
  EXPECT_THROW(withHandler.readU16Prefixed(), TruncatedError);
  ASSERT_TRUE(seen);
  // Needed counts the whole item, 2 prefix bytes plus 5 of contents. The position is put back
  // before the report, hence 4 remaining at offset 0.
  EXPECT_EQ(seen->needed, 7u);
  EXPECT_EQ(seen->remaining, 4u);
  EXPECT_EQ(seen->offset, 0u);
  EXPECT_EQ(withHandler.remaining(), 4u);  // a failed prefixed read leaves the reader in place

  const Bytes nested = fromHex("03" "aabbcc" "ee");
  ByteReader outer(nested, [](const ShortRead&) { throw TruncatedError("x"); });
  ByteReader inner = outer.readU8Prefixed();
  // The contents start after the one-byte prefix, and offsets count from the outer reader.
  EXPECT_EQ(inner.offset(), 1u);
  EXPECT_EQ(inner.readU16Be(), 0xaabb);
  // One content byte is left, so this fails even though the outer data goes on with ee. The inner
  // reader throws the outer handler's error.
  EXPECT_THROW(inner.readU16Be(), TruncatedError);
  // The failed read left cc in place.
  EXPECT_EQ(inner.readU8(), 0xcc);
  // The outer reader moved past all three content bytes when it created the inner one, however
  // much the inner one has read.
  EXPECT_EQ(outer.readU8(), 0xee);

  // A handler that forgets to throw still stops the read.
  ByteReader lenient(data, [](const ShortRead&) {});
  EXPECT_THROW(lenient.readBytes(10), ByteFormatError);
}

TEST(ByteReaderTest, LengthPrefixedContents) {
  // The third prefix, 01 00, is 1 in little-endian and would be 256 in big-endian. The last prefix
  // is zero and must give an empty reader, not an error.
  const Bytes data = fromHex("02" "aabb" "0003" "010203" "0100" "cc" "00000000");
  ByteReader reader(data);
  EXPECT_EQ(toHex(reader.readU8Prefixed().readRest()), "aabb");
  EXPECT_EQ(toHex(reader.readU16Prefixed().readRest()), "010203");
  EXPECT_EQ(toHex(reader.readU16Prefixed(std::endian::little).readRest()), "cc");
  ByteReader empty = reader.readU32Prefixed();
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(reader.empty());

  // A prefix near 2^32 must not wrap around in the bounds check.
  const Bytes hugePrefix = fromHex("ffffffff00");
  ByteReader huge(hugePrefix);
  // The prefix asks for 4294967295 bytes and one follows.
  EXPECT_THROW(huge.readU32Prefixed(), ByteFormatError);
  EXPECT_THROW(huge.readBytes(SIZE_MAX), ByteFormatError);
}

TEST(ByteWriterTest, RoundTripsThroughTheReader) {
  ByteWriter writer;
  writer.writeU8(0x01);
  writer.writeU16Be(0x0203);
  writer.writeU16Le(0x0203);
  writer.writeU32Be(0x04050607);
  writer.writeU32Le(0x04050607);
  writer.writeU64Be(0x08090a0b0c0d0e0f);
  writer.writeU64Le(0x08090a0b0c0d0e0f);
  writer.writeU8Prefixed(fromHex("aabb"));
  writer.writeU16Prefixed(fromHex("cc"), std::endian::little);
  // A vector cannot be called with a writer, so the constrained callback overload drops out and
  // the byte view overload is chosen.
  writer.writeU32Prefixed(Bytes{});
  EXPECT_EQ(toHex(writer.view()),
            "01" "0203" "0302" "04050607" "07060504" "08090a0b0c0d0e0f" "0f0e0d0c0b0a0908"
            "02aabb" "0100cc" "00000000");
  const Bytes taken = writer.take();
  EXPECT_EQ(writer.size(), 0u);
  // The integers take 29 bytes (1 + 2 + 2 + 4 + 4 + 8 + 8) and the prefixed items 10 (3 + 3 + 4).
  EXPECT_EQ(taken.size(), 39u);
}

TEST(ByteWriterTest, NestedPrefixedContentsAreMeasuredAfterwards) {
  ByteWriter writer;
  writer.writeU16Prefixed([](ByteWriter& body) {
    body.writeU8(0xaa);
    body.writeU8Prefixed([](ByteWriter& inner) { inner.writeU32Be(0x01020304); });
  });
  // The inner prefix is filled in first, with 4. The outer one then measures aa, the inner prefix
  // and its 4 bytes, which makes 6.
  EXPECT_EQ(toHex(writer.view()), "0006" "aa" "04" "01020304");
}

TEST(ByteWriterTest, OversizedContentsLeaveTheWriterUnchanged) {
  ByteWriter writer;
  writer.writeU8(0x11);
  // One byte more than a 1-byte prefix can express.
  const Bytes big(256, 0);
  // Refused before anything is written.
  EXPECT_THROW(writer.writeU8Prefixed(big), IllegalArgumentError);
  // Here the contents are already in the buffer when the length proves too large, so the writer
  // has to cut them off again.
  EXPECT_THROW(writer.writeU8Prefixed([&](ByteWriter& body) { body.writeBytes(big); }), IllegalArgumentError);
  // The callback fails after the placeholder and one byte are written; both must go, and the
  // callback's own exception must reach the caller.
  EXPECT_THROW(writer.writeU16Prefixed([](ByteWriter& body) {
    body.writeU8(1);
    throw TruncatedError("stop");
  }),
               TruncatedError);
  EXPECT_EQ(toHex(writer.view()), "11");
  // 255 is the largest length that fits: 1 earlier byte, 1 prefix byte and 255 of contents make
  // 257.
  writer.writeU8Prefixed(Bytes(255, 0));
  EXPECT_EQ(writer.size(), 257u);
  // The same limit for two bytes.
  writer.writeU16Prefixed(Bytes(65535, 0));
  EXPECT_EQ(writer.size(), 257u + 2 + 65535);
}

// Random short inputs read with random operations: every read either succeeds within the
// bytes or throws ByteFormatError, and the reader's accounting stays exact. AddressSanitizer
// reports any out-of-range access.
TEST(ByteReaderTest, RandomReadsNeverLeaveTheInput) {
  // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 random(20261217);
  for (int round = 0; round < 3000; ++round) {
    // A fresh heap allocation of exactly the input size, so an overrun hits the redzone.
    const std::size_t size = random() % 12;
    auto storage = std::make_unique<std::uint8_t[]>(size);
    // Values from 0 to 7 keep one-byte length prefixes small enough that they often fit, so both
    // nested readers and failures occur.
    for (std::size_t i = 0; i < size; ++i) storage[i] = static_cast<std::uint8_t>(random() % 8);
    const ByteView input(storage.get(), size);

    // Used as a stack: each successful prefixed read pushes its sub-reader, and the steps work on
    // the newest one.
    std::vector<ByteReader> readers{ByteReader(input)};
    for (int step = 0; step < 20 && !readers.empty(); ++step) {
      const std::size_t index = readers.size() - 1;
      ByteReader& reader = readers[index];
      const std::size_t before = reader.remaining();
      std::size_t consumed = 0;
      bool failed = false;
      try {
        switch (random() % 12) {
          case 0: reader.readU8(); consumed = 1; break;
          case 1: reader.readU16Be(); consumed = 2; break;
          case 2: reader.readU16Le(); consumed = 2; break;
          case 3: reader.readU32Be(); consumed = 4; break;
          case 4: reader.readU64Le(); consumed = 8; break;
          case 5: {
            const std::size_t n = random() % 6;
            const ByteView view = reader.readBytes(n);
            // Visits each byte of the view, so a view reaching outside the allocation leads to a
            // real access there.
            for (auto b : view) (void)b;
            consumed = n;
            break;
          }
          case 6: {
            const std::size_t n = random() % 6;
            reader.skip(n);
            consumed = n;
            break;
          }
          case 7: {
            ByteReader inner = reader.readU8Prefixed();
            // Prefix plus contents is what the parent gave up; the inner reader is still unread,
            // so its remaining count is the content length.
            consumed = 1 + inner.remaining();
            readers.push_back(inner);
            break;
          }
          case 8: {
            ByteReader inner = reader.readU16Prefixed(random() % 2 ? std::endian::big : std::endian::little);
            consumed = 2 + inner.remaining();
            readers.push_back(inner);
            break;
          }
          case 9: {
            ByteReader inner = reader.readU32Prefixed();
            consumed = 4 + inner.remaining();
            readers.push_back(inner);
            break;
          }
          case 10: {
            const ByteView rest = reader.readRest();
            for (auto b : rest) (void)b;
            consumed = rest.size();
            break;
          }
          default:
            // Drops the newest reader and returns to its parent. The continue skips the check
            // below, whose index no longer exists; the loop ends once the stack is empty.
            readers.pop_back();
            continue;
        }
      } catch (const ByteFormatError&) {
        // Other exception types are not caught and would fail the test.
        failed = true;
      }
      // `reader` may dangle after a push_back: look the reader up again.
      EXPECT_EQ(readers[index].remaining(), failed ? before : before - consumed);
    }
  }
}

}  // namespace
}  // namespace platform::byte_codec_test
