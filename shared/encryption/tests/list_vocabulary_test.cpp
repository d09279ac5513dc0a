/*
 * Pins the small vocabulary that the list code is built on: byte values with their hash and
 * ordering, error codes, and the numbers that stand for kinds, signers and changes. Numbers and
 * strings are written as literals, because reordering or renumbering an enum would otherwise go
 * unnoticed. Resolving a change needs the list kind as well as the byte, so those cases are laid
 * out in a table. Refusals are read through errorOf, which turns a thrown list error into a value
 * that can be compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"

namespace vorla::encryption::list_vocabulary_test {
namespace {

using platform::Bytes;

ListBytes lb(std::initializer_list<std::uint8_t> bytes) { return ListBytes(Bytes(bytes)); }

TEST(ListBytesTest, OwnsACopyOfItsBytes) {
  Bytes source{1, 2, 3};
  const ListBytes a(source);
  const ListBytes b(source);
  // Changing the source afterwards must not reach either value, and the same must hold for the
  // array that toByteArray returns.
  source[0] = 9;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(a.toByteArray(), (Bytes{1, 2, 3}));
  Bytes copy = a.toByteArray();
  copy[1] = 7;
  EXPECT_EQ(a.toByteArray(), (Bytes{1, 2, 3}));
}

TEST(ListBytesTest, HashIsTheContentHashWithSignedBytesAndWraparound) {
  EXPECT_EQ(ListBytes().hashCode(), 1);
  // Starts at 1 and applies h * 31 + byte: 31 + 1 = 32, then 32 * 31 + 2 = 994.
  EXPECT_EQ(lb({0x01, 0x02}).hashCode(), (31 + 1) * 31 + 2);
  // Bytes count as signed, so 0xff adds -1 and the hash is 30.
  EXPECT_EQ(lb({0xff}).hashCode(), 31 - 1);
  // Forty bytes of 0x80 overflow 32 bits many times over; the value is the wrapped one.
  std::uint32_t h = 1;
  // The expected value is computed unsigned because unsigned arithmetic wraps by definition, while
  // signed overflow is undefined.
  for (int i = 0; i < 40; ++i) h = 31u * h + static_cast<std::uint32_t>(-128);
  EXPECT_EQ(ListBytes(Bytes(40, 0x80)).hashCode(), static_cast<std::int32_t>(h));
}

TEST(ListBytesTest, OrdersUnsignedWithShorterPrefixFirst) {
  EXPECT_LT(lb({0x7f}).compareTo(lb({0x80})), 0);
  EXPECT_EQ(lb({0x80}).compareTo(lb({0x7f})), 1);
  // The result is the unsigned difference of the first differing bytes, 0 - 255, and not merely a
  // sign. Callers should test against zero, not against -1 or 1.
  EXPECT_EQ(lb({0x00}).compareTo(lb({0xff})), -255);
  EXPECT_EQ(lb({0x01}).compareTo(lb({0x01, 0x00})), -1);
  // When one value is a prefix of the other, the result is the difference in length: 3 - 1 = 2.
  EXPECT_EQ(lb({0x01, 0x00, 0x00}).compareTo(lb({0x01})), 2);
  EXPECT_EQ(lb({0x05, 0x06}).compareTo(lb({0x05, 0x06})), 0);
  EXPECT_TRUE(lb({0x7f}) < lb({0x80}));
  EXPECT_TRUE(lb({}) < lb({0x00}));
}

TEST(ListBytesTest, TextFormIsLowerCaseHex) {
  EXPECT_EQ(lb({0x00, 0xab, 0xff}).toText(), "00abff");
  EXPECT_EQ(ListBytes().toText(), "");
  EXPECT_EQ(platform::toText(lb({0x0a})), "0a");
}

TEST(ListBytesTest, ZeroValues) {
  EXPECT_EQ(ListBytes::zero(0).size(), 0u);
  // An empty value counts as zero, so isZero alone does not show that a value has the expected
  // width.
  EXPECT_TRUE(ListBytes::zero(0).isZero());
  EXPECT_EQ(ListBytes::zero(32).size(), 32u);
  EXPECT_TRUE(ListBytes::zero(32).isZero());
  EXPECT_FALSE(lb({0, 0, 1}).isZero());
  // A negative size is rejected with an exception rather than converted into a huge unsigned
  // length.
  EXPECT_THROW(ListBytes::zero(-1), std::invalid_argument);
}

TEST(ListErrorTest, CodesAreLowerCaseNamesInDeclarationOrder) {
  ASSERT_EQ(allListErrors().size(), 48u);
  EXPECT_EQ(code(allListErrors()[0]), "truncated");
  EXPECT_EQ(code(ListError::NON_CANONICAL), "non_canonical");
  // Fixed positions in the enum: inserting or removing an error before one of these shifts it and
  // fails the test.
  EXPECT_EQ(static_cast<int>(ListError::NON_CANONICAL), 19);
  EXPECT_EQ(static_cast<int>(ListError::ACCOUNT_STATE_UNKNOWN), 36);
  EXPECT_EQ(code(ListError::SERVER_RECIPIENT_UNVERIFIED), "server_recipient_unverified");
  EXPECT_EQ(code(allListErrors()[47]), "unknown_extension");
  // The list must hold each error at the index equal to its enum value, from 0 to 47, so it has to
  // be kept in declaration order.
  for (std::size_t i = 0; i < allListErrors().size(); ++i) EXPECT_EQ(static_cast<std::size_t>(allListErrors()[i]), i);
}

TEST(ListErrorTest, ExceptionCarriesItsErrorAndCodeAsMessage) {
  const RecipientListException e(ListError::UNKNOWN_LIST_KIND);
  EXPECT_EQ(e.error(), ListError::UNKNOWN_LIST_KIND);
  EXPECT_STREQ(e.what(), "unknown_list_kind");
  EXPECT_EQ(platform::messageOf(e), std::optional<std::string>("unknown_list_kind"));
}

// Gives nullopt when nothing is thrown. Other exception types pass through and fail the test.
std::optional<ListError> errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RecipientListException& e) {
    return e.error();
  }
  return std::nullopt;
}

TEST(ListKindsTest, WireCodes) {
  EXPECT_EQ(code(ListKind::ACCOUNT), 1);
  EXPECT_EQ(code(ListKind::AGENT), 3);
  EXPECT_EQ(code(SignerKind::RECOVERY), 2);
  EXPECT_EQ(code(Change::MEMBER_REACCEPT), 10);
  EXPECT_EQ(code(Change::SKIPPABLE), 128);
  EXPECT_EQ(resolveListKind(2), ListKind::FAMILY);
  EXPECT_EQ(resolveSignerKind(3), SignerKind::RUNNER);
  for (std::uint8_t bad : {0, 4, 255}) {
    // The cast to int makes a failure print the number; a std::uint8_t would be printed as a
    // character.
    EXPECT_EQ(errorOf([&] { resolveListKind(bad); }), ListError::UNKNOWN_LIST_KIND) << int(bad);
    EXPECT_EQ(errorOf([&] { resolveSignerKind(bad); }), ListError::UNKNOWN_SIGNER_KIND) << int(bad);
  }
}

TEST(ListKindsTest, ResolvesChangeCodesPerKind) {
  // Each row sets either change or error, and the loop picks its check by whether change is set.
  struct Case {
    ListKind kind;
    int wire;
    std::optional<Change> change;
    std::optional<ListError> error;
  };
  // The same byte can mean different things: 5 is RUNNER_PERSONAL_SET for an account, MEMBER_ADD
  // for a family and unknown for an agent, while 8 is reserved only for accounts.
  const std::vector<Case> cases = {
      {ListKind::ACCOUNT, 5, Change::RUNNER_PERSONAL_SET, {}},
      {ListKind::FAMILY, 5, Change::MEMBER_ADD, {}},
      {ListKind::AGENT, 5, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::ACCOUNT, 8, {}, ListError::RESERVED_CHANGE},
      {ListKind::FAMILY, 8, Change::RUNNER_REMOVE, {}},
      {ListKind::AGENT, 8, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::ACCOUNT, 0, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::ACCOUNT, 7, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::ACCOUNT, 9, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::FAMILY, 2, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::AGENT, 2, Change::LINK_ADD, {}},
      {ListKind::AGENT, 4, Change::LINK_REMOVE, {}},
      {ListKind::FAMILY, 10, Change::MEMBER_REACCEPT, {}},
      {ListKind::FAMILY, 11, {}, ListError::UNKNOWN_CHANGE},
      {ListKind::FAMILY, 127, {}, ListError::UNKNOWN_CHANGE},
  };
  for (const auto& c : cases) {
    const auto wire = static_cast<std::uint8_t>(c.wire);
    if (c.change) {
      EXPECT_EQ(resolveChange(c.kind, wire), *c.change) << c.wire;
    } else {
      EXPECT_EQ(errorOf([&] { resolveChange(c.kind, wire); }), c.error) << c.wire;
    }
  }
  for (ListKind kind : {ListKind::ACCOUNT, ListKind::FAMILY, ListKind::AGENT}) {
    EXPECT_EQ(resolveChange(kind, 1), Change::GENESIS);
    // Different bytes resolve to the one SKIPPABLE value, whose own code is 128, so a byte such as
    // 200 cannot be recovered from the Change and must be kept separately.
    for (int wire : {128, 200, 254}) EXPECT_EQ(resolveChange(kind, static_cast<std::uint8_t>(wire)), Change::SKIPPABLE);
    // 255 lies just above the skippable bytes tried here and is reserved, as 15 is, for all three
    // kinds.
    for (int wire : {15, 255}) {
      EXPECT_EQ(errorOf([&] { resolveChange(kind, static_cast<std::uint8_t>(wire)); }), ListError::RESERVED_CHANGE);
    }
  }
}

}  // namespace
}  // namespace vorla::encryption::list_vocabulary_test
