// The stored capability hints: the exact compact text, the strict read, the list rules that
// refuse a whole list, one record for the whole app, and failures that never reach the caller.

#include "shared/connectors/connector_capability_cache.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/connectors/tests/live_repo_fixture.hpp"

namespace vorla::connectors::connector_capability_cache_test {
namespace {

using model::dto::ConnectorCapability;
using testing_support::MemorySecureStorage;

// Checks the hint cache from both sides: what load() returns and which raw text lies under the one
// key. save() replaces the whole record or, for a refused list, leaves it as it was; load() gives
// hints to the account named in the record and otherwise an empty list; clear() removes a record
// that reads and belongs to its caller. An empty load therefore does not mean empty storage, so
// the tests also read the text. The key is written out here, so changing it in the cache fails
// these tests.
constexpr const char* kKey = "connector_capability_hints_v1";

// Name and description are derived from the id and stay within the rules for short ids. A list
// built from it is thus refused for its ids or its length and for nothing else: hint("Mail") fails
// on the capital letter alone.
ConnectorCapability hint(const std::string& id, std::optional<std::string> toolkit = std::nullopt) {
  return {id, "Name of " + id, "About " + id, std::move(toolkit)};
}

class ConnectorCapabilityCacheTest : public ::testing::Test {
 protected:
  // Must stay above the cache: members are initialised in the order of their declaration, and the
  // cache's initialiser uses this pointer.
  std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
  ConnectorCapabilityCache cache{storage};
};

TEST_F(ConnectorCapabilityCacheTest, StoresCompactTextWithTheToolkitOnlyWhenPresent) {
  cache.save("acct-A", {hint("mail", "gmail"), {"notes", "Notes", "", std::nullopt}});
  // Compared character by character, so field order and the absence of spaces are part of the
  // format. A missing toolkit leaves its key out and is not written as null, while an empty
  // description is still written.
  EXPECT_EQ(storage->text(kKey),
            R"({"accountId":"acct-A","capabilities":[{"id":"mail","name":"Name of mail","description":"About mail",)"
            R"("toolkit":"gmail"},{"id":"notes","name":"Notes","description":""}]})");
  EXPECT_EQ(cache.load("acct-A"), (std::vector<ConnectorCapability>{hint("mail", "gmail"), {"notes", "Notes", "", {}}}));
  EXPECT_EQ(platform::toText(CachedCapabilities{"acct-A", {}}), "CachedCapabilities(accountId=acct-A, capabilities=[])");
}

TEST_F(ConnectorCapabilityCacheTest, OneRecordForTheAppThatOnlyItsOwnAccountReadsOrClears) {
  cache.save("acct-A", {hint("mail")});
  EXPECT_EQ(cache.load("acct-B"), std::vector<ConnectorCapability>{});
  EXPECT_EQ(cache.load("ACCT-A"), std::vector<ConnectorCapability>{});  // exact match only
  // The record names acct-A, so a clear for acct-B has to leave it. The load that follows would
  // come back empty if clear went by the key alone.
  cache.clear("acct-B");
  EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{hint("mail")});

  cache.save("acct-B", {hint("notes")});  // replaces A's record
  EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{});
  cache.clear("acct-B");
  // Looks at the raw text because load() would be empty either way: the key itself must be gone,
  // not replaced by a record without hints.
  EXPECT_EQ(storage->text(kKey), std::nullopt);
  cache.clear("acct-B");  // nothing stored: nothing happens
}

// One bad hint refuses the whole list: with mail, notes and mail again, notes is not stored
// either. This differs from the service's list in the repo, where bad entries are dropped one by
// one.
TEST_F(ConnectorCapabilityCacheTest, AListTheRulesRefuseStoresNothingAndTheEarlierRecordStays) {
  std::vector<ConnectorCapability> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(hint("c" + std::to_string(i)));
  auto hundredAndOne = hundred;
  hundredAndOne.push_back(hint("c100"));

  const std::vector<std::pair<std::string, std::vector<ConnectorCapability>>> refused = {
      {"101 hints", hundredAndOne},
      {"a repeated id", {hint("mail"), hint("notes"), hint("mail")}},
      {"a capital letter in an id", {hint("Mail")}},
      {"a 65-character id", {hint(std::string(65, 'a'))}},
      {"an empty name", {{"mail", "", "", {}}}},
      {"a 201-unit name", {{"mail", std::string(201, 'n'), "", {}}}},
      {"a 4,001-unit description", {{"mail", "Mail", std::string(4001, 'd'), {}}}},
  };
  cache.save("acct-A", {hint("earlier")});
  const auto earlier = storage->text(kKey);
  // An earlier record is in place during each attempt, so a refusal that emptied or half-wrote the
  // storage would show. The text is compared as well as the loaded hints.
  for (const auto& [what, list] : refused) {
    cache.save("acct-A", list);
    EXPECT_EQ(storage->text(kKey), earlier) << what;
    EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{hint("earlier")}) << what;
  }

  // The limits themselves are taken; lengths count UTF-16 units (an emoji counts two).
  cache.save("acct-A", hundred);
  EXPECT_EQ(cache.load("acct-A").size(), 100u);
  std::string name;
  // 100 emoji are 400 bytes in UTF-8, 100 code points and 200 UTF-16 units. The name thus lies
  // exactly on its limit of 200, and a count in bytes would refuse it.
  for (int i = 0; i < 100; ++i) name += "\xF0\x9F\x98\x80";
  const std::vector<ConnectorCapability> atLimits = {{std::string(64, 'a'), name, std::string(4000, 'd'), {}}};
  cache.save("acct-A", atLimits);
  EXPECT_EQ(cache.load("acct-A"), atLimits);
}

TEST_F(ConnectorCapabilityCacheTest, ATextThatDoesNotReadLoadsEmptyAndClearLeavesIt) {
  // Also the base of the last two cases. JSON allows spaces after a value, so padding this text
  // changes nothing but its length: at 512,001 units it is refused, at 512,000 it reads.
  const std::string valid = R"({"accountId":"acct-A","capabilities":[{"id":"mail","name":"Mail","description":""}]})";
  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"an extra key", R"({"accountId":"acct-A","capabilities":[],"version":1})"},
      {"an extra key in a hint", R"({"accountId":"acct-A","capabilities":[{"id":"m","name":"M","description":"","x":1}]})"},
      {"a missing field", R"({"accountId":"acct-A"})"},
      {"a hint without a description", R"({"accountId":"acct-A","capabilities":[{"id":"m","name":"M"}]})"},
      {"a list the rules refuse", R"({"accountId":"acct-A","capabilities":[{"id":"M","name":"M","description":""}]})"},
      {"broken JSON", R"({"accountId":"acct-A",)"},
      {"two values", valid + valid},
      {"512,001 units", valid + std::string(512001 - valid.size(), ' ')},
  };
  for (const auto& [what, text] : unreadable) {
    // Written straight to the storage, because save() would never produce such a text. A text that
    // does not read names no owner for clear() to compare with, so it stays until a save replaces
    // it.
    storage->put(kKey, text);
    EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{}) << what;
    cache.clear("acct-A");
    EXPECT_EQ(storage->text(kKey), text) << what;
  }
  // Exactly 512,000 units still reads; a good save replaces what did not.
  storage->put(kKey, valid + std::string(512000 - valid.size(), ' '));
  EXPECT_EQ(cache.load("acct-A").size(), 1u);
  storage->put(kKey, unreadable[0].second);
  cache.save("acct-A", {hint("mail")});
  EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{hint("mail")});
}

TEST_F(ConnectorCapabilityCacheTest, StoreFailuresReachNoCaller) {
  cache.save("acct-A", {hint("mail")});
  storage->setFailAll(true);
  EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{});
  EXPECT_NO_THROW(cache.save("acct-A", {hint("notes")}));
  EXPECT_NO_THROW(cache.clear("acct-A"));
  storage->setFailAll(false);
  // Still the first record: neither the failed save of notes nor the failed clear has changed
  // anything, and the cache works again once the storage does.
  EXPECT_EQ(cache.load("acct-A"), std::vector<ConnectorCapability>{hint("mail")});
}

TEST_F(ConnectorCapabilityCacheTest, CancellationPassesAndReleasesTheLock) {
  // Cancellation is the exception to the rule of the test above: it must reach the caller. The
  // hook throws in the middle of a save, so if the lock were still held afterwards, the next save
  // would hang instead of failing an assertion.
  storage->setBeforeStore([](const std::string&) { throw platform::CancellationError("stopped"); });
  EXPECT_THROW(cache.save("acct-A", {hint("mail")}), platform::CancellationError);
  storage->setBeforeStore(nullptr);
  cache.save("acct-A", {hint("mail")});
  EXPECT_EQ(cache.load("acct-A").size(), 1u);
}

}  // namespace
}  // namespace vorla::connectors::connector_capability_cache_test
