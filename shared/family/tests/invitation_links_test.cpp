// Invitation links (the web and app forms, the canonical token, the join addresses) and the
// inbox that keeps one opened link for 7 days, on a clock the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/json/json.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/family/tests/storage_fixture.hpp"

namespace vorla::family::invitation_links_test {
namespace {

using platform::Bytes;

constexpr const char* kId = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff";

// Gives 32 distinct bytes in steps of 7, so a shifted or truncated secret can't pass for the right
// one: a first byte of 3 gives 3, 10, 17 and so on up to 3 + 31 * 7 = 220.
Bytes secretOf(std::uint8_t first) {
  Bytes secret(32);
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(first + i * 7);
  return secret;
}

// Builds the expected token independently of the code under test: the id's 16 bytes followed by
// the secret, in unpadded base64url.
std::string tokenOf(const std::string& id, const Bytes& secret) {
  Bytes bytes = model::uuidToBytes(id);
  bytes.insert(bytes.end(), secret.begin(), secret.end());
  return platform::toBase64Url(bytes, platform::Base64Padding::Without);
}

TEST(InvitationLinksTest, WebAndAppFormsParseToOneLinkAndFormatToTheWebForm) {
  const InvitationLink link(kId, secretOf(3));
  const std::string web = InvitationLinks::format(link);
  const std::string token = tokenOf(kId, secretOf(3));
  EXPECT_EQ(web, InvitationLinks::WEB_BASE + "#v1." + token);
  // 16 id bytes and 32 secret bytes make 48, which base64 turns into 48 / 3 * 4 = 64 characters
  // with nothing left over to pad.
  ASSERT_EQ(token.size(), 64u);

  const auto fromWeb = InvitationLinks::parse(web);
  const auto fromApp = InvitationLinks::parse(std::string(InvitationLinks::SCHEME_BASE) + "#v1." + token);
  ASSERT_TRUE(fromWeb && fromApp);
  EXPECT_EQ(*fromWeb, *fromApp);
  EXPECT_EQ(*fromWeb, link);
  EXPECT_EQ(fromWeb->invitationId(), kId);
  EXPECT_EQ(InvitationLinks::format(*fromApp), web);
}

TEST(InvitationLinksTest, OnlyTheExactFormWithTheCanonicalTokenParses) {
  const std::string token = tokenOf(kId, secretOf(3));
  const std::string& web = InvitationLinks::WEB_BASE;
  std::string upper = web;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each entry departs from the valid link in one respect. The shortened and lengthened tokens
  // have 63 and 65 characters, while the ones with +, / or = keep the length at 64, so they must
  // fail on the character and not on the length.
  const std::vector<std::string> refused{
      web + "v1." + token,
      web + "#v1." + token + "#",
      web + "/#v1." + token,
      web + "?a=1#v1." + token,
      upper + "#v1." + token,
      "VORLA://JOIN#v1." + token,
      web + "#v2." + token,
      web + "#V1." + token,
      web + "#v1." + token.substr(1),
      web + "#v1." + token + "A",
      web + "#v1.+" + token.substr(1),
      web + "#v1./" + token.substr(1),
      web + "#v1." + token.substr(0, 63) + "=",
      "",
  };
  for (const auto& raw : refused) EXPECT_EQ(InvitationLinks::parse(raw), std::nullopt) << raw;
}

TEST(InvitationLinksTest, JoinAddressesAreRecognisedWhateverTheirFragment) {
  const std::string& web = InvitationLinks::WEB_BASE;
  const std::string app(InvitationLinks::SCHEME_BASE);
  // Recognition is looser than parsing: a broken fragment or an extra path still counts as a join
  // address, although parse would give no link for it.
  for (const std::string& yes : {app, web + "/", web + "?x=1", web + "/more#v1.broken", app + "/x"}) {
    EXPECT_TRUE(InvitationLinks::isJoinLink(yes)) << yes;
  }
  // The base must end there or be followed by a separator, so a longer word that merely begins
  // with it is refused.
  for (const std::string& no : {web + "x", std::string(), app + "x", std::string("https://example.org/join")}) {
    EXPECT_FALSE(InvitationLinks::isJoinLink(no)) << no;
  }
}

TEST(InvitationLinksTest, ALinkOwnsItsSecretAndNeverShowsIt) {
  Bytes secret = secretOf(9);
  const InvitationLink link(kId, secret);
  // Changes the caller's bytes after construction; a link that shared them would now start with
  // 246 instead of 9.
  secret[0] ^= 0xff;
  EXPECT_EQ(link.secret(), secretOf(9)) << "the caller's array is not shared";
  Bytes copy = link.secret();
  copy.assign(copy.size(), 0);
  EXPECT_EQ(link.secret(), secretOf(9)) << "each read is a fresh copy";

  const InvitationLink other(kId, secretOf(10));
  EXPECT_NE(link, other);
  // Two links with one id and different secrets hash alike, so the hash gives nothing away about
  // the secret. Unequal objects may share a hash, and equality still tells them apart.
  EXPECT_EQ(std::hash<InvitationLink>()(link), std::hash<InvitationLink>()(other));
  EXPECT_EQ(link.toText(), "InvitationLink(REDACTED)");
  try {
    // 31 bytes is one short of the required 32, which the constructor refuses with an exception.
    InvitationLink(kId, Bytes(31, 1));
    FAIL() << "a short secret is refused";
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Failed requirement.");
  }
}

class InvitationInboxTest : public testing::StorageFixture {
 protected:
  std::atomic<std::int64_t> now{1'800'000'000'000};
  // The inbox asks for the time through this lambda at each use, so moving the clock takes effect
  // without building a new inbox.
  InvitationInbox inbox{storage, [this] { return now.load(); }};
};

TEST_F(InvitationInboxTest, AHeldLinkLastsSevenDaysAndThenLeaves) {
  EXPECT_EQ(inbox.held(), std::nullopt);
  const InvitationLink first(kId, secretOf(1));
  const InvitationLink second(kId, secretOf(2));
  inbox.hold(first);
  inbox.hold(second);
  // There is a single slot: holding the second link replaced the first.
  const std::string stored = *storage->retrieveString(InvitationInbox::KEY);
  EXPECT_EQ(stored, R"({"link":")" + InvitationLinks::format(second) + R"(","saved_at_ms":1800000000000})");

  // 7 * 86,400,000 ms = 604,800,000 ms. A link exactly that old is still held, and one millisecond
  // more ends it; the read that finds it expired also deletes the entry.
  now += 604'800'000;
  EXPECT_EQ(inbox.held(), second);
  now += 1;
  EXPECT_EQ(inbox.held(), std::nullopt);
  EXPECT_FALSE(storage->exists(InvitationInbox::KEY));

  inbox.hold(first);
  // The clock now stands 1,000,000 ms before the saved time, as after a clock correction, which
  // gives a negative age that must not count as expired.
  now -= 1'000'000;
  EXPECT_EQ(inbox.held(), first) << "a time in the future is valid";
  inbox.drop();
  EXPECT_EQ(inbox.held(), std::nullopt);
}

TEST_F(InvitationInboxTest, DamagedEntriesFailAndStayWhileUnparsableLinksReadAsNone) {
  // In turn: not an object, no saved time, a fractional time, and a link that is an object. Each
  // makes the read throw, and the entry must survive that.
  for (const std::string damaged : {"[]", R"({"link":"x"})", R"({"link":"x","saved_at_ms":1.5})",
                                    R"({"link":{},"saved_at_ms":1800000000000})"}) {
    storage->storeString(InvitationInbox::KEY, damaged);
    EXPECT_ANY_THROW(inbox.held()) << damaged;
    EXPECT_TRUE(storage->exists(InvitationInbox::KEY));
  }
  // The time is a quoted number here and is still accepted, as the read does not throw; the link
  // is text but no invitation link, so the result is none.
  storage->storeString(InvitationInbox::KEY, R"({"link":"https://example.org/#v1.x","saved_at_ms":"1800000000000"})");
  EXPECT_EQ(inbox.held(), std::nullopt);
  EXPECT_TRUE(storage->exists(InvitationInbox::KEY)) << "left until it expires or is dropped";
  storage->storeString(InvitationInbox::KEY, R"({"link":null,"saved_at_ms":1800000000000})");
  EXPECT_EQ(inbox.held(), std::nullopt);
}

}  // namespace
}  // namespace vorla::family::invitation_links_test
