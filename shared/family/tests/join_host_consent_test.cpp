/*
 * Checks a stored consent that lets a joined family's host be connected once, without asking the
 * user again. The first tests drive the consent alone: its stored text, its seven-day life and its
 * answer to foreign or damaged entries. The later ones give it to a connector, which looks at the
 * phase of the host settings and then keeps the consent, drops it, or uses it up for one fix call.
 * They do this by direct calls first and then through the host's published states, where the watch
 * runs by itself and the test waits on counters before checking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/async/scope.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/family/tests/storage_fixture.hpp"

namespace vorla::family::join_host_consent_test {
namespace {

using namespace std::chrono_literals;

const std::string kFamily = "33333333-3333-4333-8333-333333333333";
const std::string kOtherFamily = "44444444-4444-4444-8444-444444444444";
constexpr std::int64_t kGiven = 1'700'000'000'000;

// Counts the reads of the consent, so a test knows when the connector has looked at a state.
class ReadCountingStorage final : public lumar::ISecureStorage {
 public:
  explicit ReadCountingStorage(std::shared_ptr<lumar::ISecureStorage> inner) : inner_(std::move(inner)) {}
  void clear() override { inner_->clear(); }
  void deleteItem(const std::string& key) override { inner_->deleteItem(key); }
  bool exists(const std::string& key) override { return inner_->exists(key); }
  std::optional<platform::Bytes> retrieve(const std::string& key) override { return inner_->retrieve(key); }
  std::optional<std::string> retrieveString(const std::string& key) override {
    auto value = inner_->retrieveString(key);
    // Counted after the inner read has returned, so a test that sees the number rise knows the
    // read is over. The other methods leave the count alone.
    reads.update([](int n) { return n + 1; });
    return value;
  }
  void store(const std::string& key, const platform::Bytes& data) override { inner_->store(key, data); }
  void storeString(const std::string& key, const std::string& value) override { inner_->storeString(key, value); }

  platform::MutableStateStream<int> reads{0};

 private:
  std::shared_ptr<lumar::ISecureStorage> inner_;
};

class JoinHostConsentTest : public testing::StorageFixture {
 protected:
  JoinHostConsentTest() {
    // The wrapper shares the fixture's storage. The tests look at `storage` directly, so their own
    // checks do not raise the read count.
    counting = std::make_shared<ReadCountingStorage>(storage);
    consent = std::make_shared<JoinHostConsent>(counting, [this] { return now.load(); });
  }

  bool stored() { return storage->exists(JoinHostConsent::kKey); }

  // Sets just the fields that lead to the wanted phase: family not ready for FAMILY_WAITING, ready
  // but unconnected for CONNECT_HOST, connected without a grant for PERSONAL_ACCESS, and connected
  // with an approved grant for READY. The check at the end asks phase() itself, so a change in its
  // rules shows up here first.
  RunnerSettingsSnapshot snapshot(RunnerSettingsPhase wanted) {
    RunnerSettingsSnapshot s;
    s.accountId = "account";
    s.familyId = kFamily;
    s.familyReady = wanted != RunnerSettingsPhase::FAMILY_WAITING;
    s.connected = wanted == RunnerSettingsPhase::PERSONAL_ACCESS || wanted == RunnerSettingsPhase::READY;
    if (wanted == RunnerSettingsPhase::READY) {
      s.personalAccess = testing::personalGrant(testing::hostIdentity(kFamily, 1), "approved");
    }
    EXPECT_EQ(phase(s), wanted);
    return s;
  }

  // Atomic because the consent can read the clock from the connector's watch while the test's
  // thread owns the fixture.
  std::atomic<std::int64_t> now{kGiven};
  std::shared_ptr<ReadCountingStorage> counting;
  std::shared_ptr<JoinHostConsent> consent;
  std::shared_ptr<testing::FakeFamilyHostRepo> host = std::make_shared<testing::FakeFamilyHostRepo>();
};

TEST_F(JoinHostConsentTest, RecordsCompactObjectInOrder) {
  consent->record("account", kFamily);
  EXPECT_EQ(storage->retrieveString(JoinHostConsent::kKey),
            R"({"account_id":"account","family_id":")" + kFamily + R"(","given_at_ms":1700000000000})");
}

TEST_F(JoinHostConsentTest, CoversForSevenDaysThenDeletes) {
  consent->record("account", kFamily);
  struct Case {
    std::int64_t age;
    bool covers;
  };
  // 604,800,000 ms is 7 × 24 × 60 × 60 × 1000, and that last millisecond still counts. The
  // negative age stands for a clock set back by five seconds after the consent was given, which
  // must not void it.
  for (auto [age, covers] : {Case{-5'000, true}, Case{0, true}, Case{604'800'000, true}}) {
    SCOPED_TRACE(age);
    now = kGiven + age;
    EXPECT_EQ(consent->covers("account", kFamily), covers);
    EXPECT_TRUE(stored());
  }
  // One millisecond past the limit the question itself deletes the entry; no separate cleanup is
  // needed.
  now = kGiven + 604'800'001;
  EXPECT_FALSE(consent->covers("account", kFamily));
  EXPECT_FALSE(stored());
}

TEST_F(JoinHostConsentTest, ForeignOrBrokenConsentNeitherCoversNorDeletes) {
  consent->record("account", kFamily);
  // A question about another family or account is answered with no and leaves the entry for its
  // rightful pair.
  EXPECT_FALSE(consent->covers("account", kOtherFamily));
  EXPECT_FALSE(consent->covers("other", kFamily));
  EXPECT_TRUE(stored());

  for (const std::string text : {std::string(R"({"account_id":null,"family_id":")" + kFamily + R"(","given_at_ms":1})"),
                                 std::string(R"({"account_id":"account","family_id":")" + kFamily + R"("})"),
                                 std::string("not json"), std::string("[1,2]")}) {
    SCOPED_TRACE(text);
    // Equals the given_at_ms of the first text, so its age is zero and the null account alone is
    // the reason for the refusal.
    now = 1;
    storage->storeString(JoinHostConsent::kKey, text);
    EXPECT_FALSE(consent->covers("account", kFamily));
    EXPECT_TRUE(stored());
  }
  // A missing or null field reads as no consent, but a field of the wrong type throws, so callers
  // of covers must expect both.
  storage->storeString(JoinHostConsent::kKey, R"({"account_id":"account","given_at_ms":"soon"})");
  EXPECT_ANY_THROW(consent->covers("account", kFamily));
  storage->storeString(JoinHostConsent::kKey, R"({"account_id":{"a":1},"family_id":"f","given_at_ms":1})");
  EXPECT_ANY_THROW(consent->covers("account", kFamily));
}

TEST_F(JoinHostConsentTest, PhasesDecideWhatTheConsentDoes) {
  JoinedHostConnector connector(consent, host, platform::Scope::create());

  consent->record("account", kFamily);
  // Everything is already connected in this phase, so the consent is deleted unused and no fix is
  // made.
  connector.connectIfConsented(snapshot(RunnerSettingsPhase::READY));
  EXPECT_FALSE(stored());
  EXPECT_EQ(host->fixCalls.value(), 0);

  // Waiting for the family keeps the consent, and either of the two later phases uses it up with
  // one fix. The two rounds therefore add up to two calls.
  for (auto used : {RunnerSettingsPhase::CONNECT_HOST, RunnerSettingsPhase::PERSONAL_ACCESS}) {
    consent->record("account", kFamily);
    connector.connectIfConsented(snapshot(RunnerSettingsPhase::FAMILY_WAITING));
    EXPECT_TRUE(stored());
    connector.connectIfConsented(snapshot(used));
    EXPECT_FALSE(stored());
  }
  EXPECT_EQ(host->fixCalls.value(), 2);

  // Without a consent nothing happens.
  connector.connectIfConsented(snapshot(RunnerSettingsPhase::CONNECT_HOST));
  EXPECT_EQ(host->fixCalls.value(), 2);
}

using JoinHostConsentThreads = JoinHostConsentTest;

TEST_F(JoinHostConsentThreads, WatchIgnoresFixingStatesAndUsesConsentLater) {
  consent->record("account", kFamily);
  FamilyHostState fixing;
  fixing.snapshot = snapshot(RunnerSettingsPhase::CONNECT_HOST);
  // The phase alone would allow a connection, so only this flag holds the connector back.
  fixing.fixing = true;
  host->published.set(fixing);  // the watch sees this value first

  auto scope = platform::Scope::create();
  JoinedHostConnector connector(consent, host, scope);

  FamilyHostState waiting;
  waiting.snapshot = snapshot(RunnerSettingsPhase::FAMILY_WAITING);
  host->published.set(waiting);
  // Waits for proof that the connector has looked at the consent. Without it the two checks below
  // could pass merely because the watch had not run yet.
  platform::withTimeout(10s, [&] { return counting->reads.waitUntil([](int n) { return n >= 1; }); });
  EXPECT_EQ(host->fixCalls.value(), 0);
  EXPECT_TRUE(stored());

  FamilyHostState connectable;
  connectable.snapshot = snapshot(RunnerSettingsPhase::CONNECT_HOST);
  host->published.set(connectable);
  platform::withTimeout(10s, [&] { return host->fixCalls.waitUntil([](int n) { return n >= 1; }); });
  // Checked with no further wait, so the consent has to be gone by the time the fix is counted.
  EXPECT_FALSE(stored());
  // The watch uses the connector and the fixture's members; cancelling and then joining makes sure
  // it has ended before they are destroyed.
  scope.cancel("done");
  scope.join();
}

}  // namespace
}  // namespace vorla::family::join_host_consent_test
