#include "shared/family/agents/agent_names.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/space/derived_ids.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::family::agent_names_test {
namespace {

using platform::Bytes;
using space::SpaceRecordMetadata;
using space::testing_support::failureOf;
using space::testing_support::kFamily;
using space::testing_support::kPersonal;

constexpr const char* kLink = "a1b2c3d4-0000-4000-8000-000000000001";
constexpr const char* kOtherLink = "a1b2c3d4-0000-4000-8000-000000000002";
// 64 lower-case hex digits, the text of 32 bytes. The cases below show that 63 digits or
// upper-case ones are refused.
const std::string kSalt(64, 'a');

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Metadata that decoding accepts: no parent and the agent name kind. The refusal test copies it
// and changes one field at a time, so a failure there comes from that field.
SpaceRecordMetadata nameMetadata() {
  SpaceRecordMetadata m;
  m.spaceId = kPersonal;
  m.objectId = "e9000000-0000-4000-8000-000000000001";
  m.kind = encryption::wireValue(encryption::SpaceRecordKind::AGENT_NAME);
  m.epoch = 1;
  m.revision = 4;
  return m;
}

// `version` goes in as raw JSON, so `1` is a number while `"\"1\""` becomes a text value. `rest`
// must bring its own leading comma, because it is placed straight after the salt.
std::string body(const std::string& version, const std::string& rest = "") {
  return R"({"version":)" + version + R"(,"link_id":")" + kLink + R"(","label":"Helper","salt":")" + kSalt + "\"" +
         rest + "}";
}

TEST(AgentNameCodecTest, EncodesInOrderAndReadsItBack) {
  // The comparison is on the whole text, so it fixes the member order too: version, link_id,
  // label, salt, return_host.
  const Bytes encoded = AgentNameCodec::encode(kLink, "Helper", kSalt, std::string("app.example.org"));
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()), body("1", R"(,"return_host":"app.example.org")"));
  // The space id, object id and revision 4 are not in the plaintext; decoding takes them from the
  // metadata.
  EXPECT_EQ(AgentNameCodec::decode(nameMetadata(), encoded),
            (AgentNameRecord{kPersonal, "e9000000-0000-4000-8000-000000000001", 4, kLink, "Helper", kSalt,
                             "app.example.org"}));
  EXPECT_EQ(platform::toText(AgentNameSpaces{"acc", "p", std::nullopt}),
            "AgentNameSpaces(accountId=acc, personalSpaceId=p, familySpaceId=null)");
}

TEST(AgentNameCodecTest, FieldRulesOnWriting) {
  // 249 letters plus the four of ".org" make 253, the longest host that survives. One more
  // character gives 254 and the host is dropped.
  const std::string host253 = std::string(249, 'h') + ".org";
  // Encodes and decodes again, so an unusable host shows up as an absent one. A bad host does not
  // make the write fail, unlike a bad label, salt or link id.
  const auto hostOf = [](const std::optional<std::string>& host) {
    return AgentNameCodec::decode(nameMetadata(), AgentNameCodec::encode(kLink, "Helper", kSalt, host)).returnHost;
  };
  EXPECT_EQ(hostOf(host253), host253);
  EXPECT_EQ(hostOf(host253 + "x"), std::nullopt);
  EXPECT_EQ(hostOf(std::string()), std::nullopt);

  // "é" is two UTF-8 bytes: 32 of them make 64 bytes.
  std::string label64;
  for (int i = 0; i < 32; ++i) label64 += "\xc3\xa9";
  EXPECT_NO_THROW(AgentNameCodec::encode(kLink, label64, kSalt, std::nullopt));
  const auto broken = space::testing_support::argument("agent name outside its rules");
  struct Case {
    std::string linkId, label, salt;
  };
  // The first label is 64 + 1 = 65 bytes but only 33 characters, so it is the byte count that is
  // limited. The last two rows show that a link id of zeros and an upper-case spelling of `kLink`
  // are refused as well.
  for (const Case& c : std::vector<Case>{{kLink, label64 + "a", kSalt},
                                         {kLink, "", kSalt},
                                         {kLink, "Helper", std::string(64, 'A')},
                                         {kLink, "Helper", std::string(63, 'a')},
                                         {"00000000-0000-0000-0000-000000000000", "Helper", kSalt},
                                         {"A1B2C3D4-0000-4000-8000-000000000001", "Helper", kSalt}}) {
    EXPECT_EQ(failureOf([&] { AgentNameCodec::encode(c.linkId, c.label, c.salt, std::nullopt); }), broken)
        << c.linkId << " " << c.label << " " << c.salt;
  }
}

// Reading separates two failures: "Check failed." for a value or metadata that breaks a rule, and
// "Required value was null." for text that is no JSON object or lacks a usable label. The expected
// pair {"none", ""} stands for no failure, so a later version and unknown members must stay
// readable.
TEST(AgentNameCodecTest, ReadingRefusesWhatIsNoNameRecord) {
  const auto checkFailed = space::testing_support::state("Check failed.");
  const auto missing = space::testing_support::state("Required value was null.");
  SpaceRecordMetadata child = nameMetadata();
  child.parentId = "e9000000-0000-4000-8000-000000000009";
  SpaceRecordMetadata otherKind = nameMetadata();
  otherKind.kind = encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION);
  struct Case {
    const char* name;
    SpaceRecordMetadata metadata;
    std::string plaintext;
    space::testing_support::Failure expected;
  };
  // 2147483648 is 2^31, one above the largest signed 32-bit integer, so the version has to fit
  // that type. The "version missing" row also lacks a label and salt, yet expects "Check failed.",
  // so those absent members must not be what is reported.
  const std::vector<Case> cases = {
      {"later version", nameMetadata(), body("2"), {"none", ""}},
      {"unknown members", nameMetadata(), body("1", R"(,"extra":[1])"), {"none", ""}},
      {"version as text", nameMetadata(), body("\"1\""), checkFailed},
      {"version zero", nameMetadata(), body("0"), checkFailed},
      {"version fraction", nameMetadata(), body("1.5"), checkFailed},
      {"version too large", nameMetadata(), body("2147483648"), checkFailed},
      {"version missing", nameMetadata(), R"({"link_id":"x"})", checkFailed},
      {"not json", nameMetadata(), "{", missing},
      {"not an object", nameMetadata(), "[1]", missing},
      {"label missing", nameMetadata(),
       R"({"version":1,"link_id":")" + std::string(kLink) + R"(","salt":")" + kSalt + "\"}", missing},
      {"label not text", nameMetadata(),
       R"({"version":1,"link_id":")" + std::string(kLink) + R"(","label":7,"salt":")" + kSalt + "\"}", missing},
      {"upper-case salt", nameMetadata(),
       R"({"version":1,"link_id":")" + std::string(kLink) + R"(","label":"Helper","salt":")" + std::string(64, 'A') +
           "\"}",
       checkFailed},
      {"under a parent", child, body("1"), checkFailed},
      {"another kind", otherKind, body("1"), checkFailed},
  };
  for (const auto& c : cases) {
    // `c.name` is printed on a mismatch, which tells the rows apart when several share the same
    // expected failure.
    EXPECT_EQ(failureOf([&] { AgentNameCodec::decode(c.metadata, bytes(c.plaintext)); }), c.expected) << c.name;
  }
  // A host that is not text reads as no host, while the label 7 above fails the whole record. Only
  // the optional field is forgiving.
  const auto host = AgentNameCodec::decode(nameMetadata(), bytes(body("1", R"(,"return_host":7)")));
  EXPECT_EQ(host.returnHost, std::nullopt);
}

// The names repository over the real record reader and writer and the records stand-in.
class AgentNamesRepoTest : public ::testing::Test, public space::testing_support::ConversationWorld {
 protected:
  // The callback returns the fixture's `spaces` at the time it is called, so a test can move from
  // family to personal space or sign out without building a new repository. `records` is declared
  // before `repo` and must stay so, since `repo` is initialized from it.
  AgentNamesRepoTest()
      : records(std::make_shared<SpaceAgentNameRecords>(reader, writer)),
        repo(records, spy, [this] { return spaces; }) {}

  // The id is computed from the link and the space, so a second write for the same pair lands on
  // the same record. That is what makes a rename an overwrite, and it lets tests predict the id.
  std::string objectIdOf(const std::string& linkId, const std::string& spaceId) {
    return space::derivedObjectId(*world.crypto, encryption::labels::kAgentName, linkId, spaceId, 0);
  }
  // Pairs are link id and commitment in hex. An empty `owner` means the signed-in account; another
  // id builds a list that belongs to someone else.
  model::AgentLinks linksOf(std::vector<std::pair<std::string, std::string>> agents,
                            const std::string& owner = "") {
    const std::string account = owner.empty() ? accountId : owner;
    model::AccountAgentLinks own{account, true, model::AgentListStatus::CURRENT, {}};
    for (const auto& [link, commitment] : agents) {
      own.links.push_back({account, link, {model::AgentSpace::PERSONAL}, commitment});
    }
    return model::AgentLinks{account, {own}};
  }
  void storeRecordFor(const std::string& linkId, const std::string& label, const std::string& salt) {
    standIn.put(seal(kPersonal, objectIdOf(linkId, kPersonal), encryption::SpaceRecordKind::AGENT_NAME, std::nullopt, 1,
                     AgentNameCodec::encode(linkId, label, salt, std::nullopt)));
  }
  std::vector<platform::OrderedJson> puts() { return standIn.calls("record_put"); }

  std::optional<AgentNameSpaces> spaces = AgentNameSpaces{accountId, kPersonal, std::string(kFamily)};
  std::shared_ptr<SpaceAgentNameRecords> records;
  AgentNamesRepo repo;
};

// The expected revision traces the writes: 0 for a record that does not exist yet, then 1 for the
// rename, which leaves the stored record at revision 2. The repeated first name adds no put and
// returns the same commitment, so the stored salt has to be reused there.
TEST_F(AgentNamesRepoTest, TheSameNameTwiceIsWrittenOnceAndRenamingOverwritesWithANewSalt) {
  const Bytes first = repo.writeName(accountId, kLink, "Helper", std::nullopt);
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(repo.writeName(accountId, kLink, "Helper", std::nullopt), first);
  ASSERT_EQ(puts().size(), 1u);
  EXPECT_EQ(puts()[0].at("p_space_id"), kFamily);
  EXPECT_EQ(puts()[0].at("p_object_id"), objectIdOf(kLink, kFamily));
  EXPECT_EQ(puts()[0].at("p_expected_record_revision"), 0);
  const std::string firstSalt = records->list(accountId, kFamily).at(0).salt;

  const Bytes renamed = repo.writeName(accountId, kLink, "Butler", std::string("app.example.org"));
  EXPECT_NE(renamed, first);
  ASSERT_EQ(puts().size(), 2u);
  EXPECT_EQ(puts()[1].at("p_object_id"), objectIdOf(kLink, kFamily));
  EXPECT_EQ(puts()[1].at("p_expected_record_revision"), 1);
  const auto stored = records->list(accountId, kFamily);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].label, "Butler");
  EXPECT_EQ(stored[0].revision, 2);
  EXPECT_NE(stored[0].salt, firstSalt);

  // Only a new return host: same salt and commitment, one more write.
  EXPECT_EQ(repo.writeName(accountId, kLink, "Butler", std::string("other.example.org")), renamed);
  EXPECT_EQ(puts().size(), 3u);
}

// With no family id the same call targets the personal space, and the object id changes with it
// because the space is part of its derivation.
TEST_F(AgentNamesRepoTest, WithoutAFamilyNamesGoToThePersonalSpace) {
  spaces = AgentNameSpaces{accountId, kPersonal, std::nullopt};
  repo.writeName(accountId, kLink, "Helper", std::nullopt);
  ASSERT_EQ(puts().size(), 1u);
  EXPECT_EQ(puts()[0].at("p_space_id"), kPersonal);
  EXPECT_EQ(puts()[0].at("p_object_id"), objectIdOf(kLink, kPersonal));

  EXPECT_EQ(failureOf([&] { repo.writeName("0f000000-0000-4000-8000-000000000000", kLink, "Helper", std::nullopt); }),
            space::testing_support::state("No account to name the link for"));
  spaces.reset();
  EXPECT_EQ(failureOf([&] { repo.writeName(accountId, kLink, "Helper", std::nullopt); }),
            space::testing_support::state("No account to name the link for"));
  EXPECT_EQ(puts().size(), 1u);
}

TEST_F(AgentNamesRepoTest, OnlyRecordsMatchingTheListedCommitmentGiveNames) {
  const std::string host253 = std::string(249, 'h') + ".org";
  const std::string named = platform::toHex(repo.writeName(accountId, kLink, "Helper", host253));
  // A personal-space record for the other link, copied from the first one's label and salt.
  const auto original = records->list(accountId, kFamily).at(0);
  storeRecordFor(kOtherLink, original.label, original.salt);

  // Both links are listed with the same commitment, and the second one's record repeats the first
  // one's label and salt. Only `kLink` may get a name, so copying those two fields must not be
  // enough to carry a name to another link.
  repo.refreshLinks(linksOf({{kLink, named}, {kOtherLink, named}}));
  EXPECT_EQ(repo.names().value(), (AgentNameMap{{kLink, "Helper"}}));
  EXPECT_EQ(repo.returnHosts().value(), (AgentNameMap{{kLink, host253}}));

  // In order: 64 digits that are well-formed but wrong, 64 characters that are not hex, 62 digits
  // or 31 bytes, and 32 bytes of 7. Each must give an empty map and not an exception.
  for (const std::string& commitment : {std::string(64, '0'), std::string("zz") + named.substr(2), named.substr(2),
                                        platform::toHex(Bytes(32, 7))}) {
    repo.refreshLinks(linksOf({{kLink, commitment}}));
    EXPECT_TRUE(repo.names().value().empty()) << commitment;
  }

  // Fills the maps again first, so that the empty result after the next refresh is due to the
  // other account's list and not left over from the loop above.
  repo.refreshLinks(linksOf({{kLink, named}}));
  ASSERT_FALSE(repo.names().value().empty());
  repo.refreshLinks(linksOf({{kLink, named}}, "0f000000-0000-4000-8000-000000000000"));
  EXPECT_TRUE(repo.names().value().empty());
  EXPECT_TRUE(repo.returnHosts().value().empty());

  // Refilled once more for the same reason: `forget` has to be what empties the map.
  repo.refreshLinks(linksOf({{kLink, named}}));
  repo.forget();
  EXPECT_TRUE(repo.names().value().empty());
}

// 250 + 4 = 254 characters, one over the limit. The write still succeeds and the commitment still
// matches, so the name appears without a return host.
TEST_F(AgentNamesRepoTest, AReturnHostTooLongIsNotStored) {
  const std::string tooLong = std::string(250, 'h') + ".org";
  const std::string named = platform::toHex(repo.writeName(accountId, kLink, "Helper", tooLong));
  EXPECT_EQ(records->list(accountId, kFamily).at(0).returnHost, std::nullopt);
  repo.refreshLinks(linksOf({{kLink, named}}));
  EXPECT_EQ(repo.names().value(), (AgentNameMap{{kLink, "Helper"}}));
  EXPECT_TRUE(repo.returnHosts().value().empty());
}

TEST_F(AgentNamesRepoTest, FollowingTheListRefreshesForEveryPublishedValue) {
  using namespace std::chrono_literals;
  const std::string named = platform::toHex(repo.writeName(accountId, kLink, "Helper", std::nullopt));
  platform::MutableStateStream<std::optional<model::AgentLinks>> links{std::nullopt};
  platform::Scope scope = platform::Scope::create();
  repo.follow(links.asStateStream(), scope);
  links.set(linksOf({{kLink, named}}));
  // The refresh runs in the scope, apart from this thread, so the test waits for the map to fill.
  // The timeout turns a refresh that does not come into a failure instead of a hang.
  scope
      .async([&] {
        return platform::withTimeout(10s, [&] {
          return repo.names().waitUntil([](const AgentNameMap& names) { return !names.empty(); });
        });
      })
      .await();
  EXPECT_EQ(repo.names().value(), (AgentNameMap{{kLink, "Helper"}}));
  // Without a signed-in account the next value empties the maps.
  spaces.reset();
  // `spaces` is cleared before this value is published, because the refresh it triggers is the one
  // that must find no account.
  links.set(linksOf({{kOtherLink, named}}));
  scope
      .async([&] {
        return platform::withTimeout(10s, [&] {
          return repo.names().waitUntil([](const AgentNameMap& names) { return names.empty(); });
        });
      })
      .await();
  // `join` waits until the following work has ended, so nothing still uses `links` or the
  // repository when the test returns.
  scope.cancel();
  scope.join();
}

}  // namespace
}  // namespace vorla::family::agent_names_test
