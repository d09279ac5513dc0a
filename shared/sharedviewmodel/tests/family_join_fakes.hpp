/*
 * Lets tests hold, fail, count and await the calls a view model makes from its tasks. The scripted
 * operations of the repositories go through Script::call first and then answer from public fields
 * the test has set. That function records the call, then raises a count in a state stream, and
 * only then waits at the gate or throws, so a test can see a call that is still held. Gates and
 * failures belong in place before the action that leads to the call. The storage and the landing
 * do without Script and pair their own lock with a stream to wait on.
 */
#pragma once
// Scripted stand-ins for the invitation, join and family host repositories the invitations,
// join, join setup and family step view models call. Every call is recorded with the task it
// ran in, so a test can wait for that task to end; a call waits at its gate when one is set.

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/sharedviewmodel/family/join_landing.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"

namespace vorla::sharedviewmodel::testing_support {

// What every scripted repository shares: the calls in order, the task of each operation's last
// call, gates and failures by operation name.
class Script {
 public:
  // Holds for every later call of the operation until it is replaced; a null pointer clears it.
  // The name is given without arguments.
  void fail(const std::string& operation, std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    failures_[operation] = std::move(failure);
  }
  // Applies to calls made from now on. A call already waiting has its own reference to the old
  // gate, so replacing or removing the gate here does not release it.
  void gate(const std::string& operation, std::shared_ptr<Gate> gate) {
    std::lock_guard lock(mutex_);
    gates_[operation] = std::move(gate);
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Matches a whole recorded call or its beginning up to a space. "refresh" counts "refresh ada"
  // but not "refreshInBackground true", and "cancel ada inv-1" counts that one cancellation.
  std::size_t count(const std::string& operation) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
      return call == operation || call.rfind(operation + " ", 0) == 0;
    }));
  }
  // Waits (at most `bound`) until `operation` was called at least `times` times.
  bool called(const std::string& operation, std::size_t times = 1,
              std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    // The stream holds the totals so far, so calls made before this wait count too. A timeout
    // gives no value and thus false.
    return platform::withTimeoutOrNull(bound, [&] {
      return calledTimes_.asStateStream().waitUntil([&](const std::map<std::string, std::size_t>& all) {
        const auto found = all.find(operation);
        return found != all.end() && found->second >= times;
      });
    }).has_value();
  }
  // The calls of `operation` made outside every task: by the test itself, through a view model
  // operation it called, whatever the tasks under test call beside it.
  std::size_t countOutsideTasks(const std::string& operation) {
    std::lock_guard lock(mutex_);
    const auto& jobs = jobs_[operation];
    // A call made outside a task was recorded with a null job, so counting the nulls counts those
    // calls. An operation never called has an empty list and gives 0.
    return static_cast<std::size_t>(std::count(jobs.begin(), jobs.end(), nullptr));
  }
  // Waits (at most 10 s) until `operation` was called `index` + 1 times (by default: at least
  // once, then its last call), then until the task of that call has ended: what the task did
  // after the call is done.
  bool ended(const std::string& operation, std::optional<std::size_t> index = std::nullopt) {
    // An index counts from zero among this operation's calls: index 1 needs two calls.
    const std::size_t needed = index ? *index + 1 : 1;
    const bool called = platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
      return calledTimes_.asStateStream().waitUntil([&](const std::map<std::string, std::size_t>& times) {
        const auto found = times.find(operation);
        return found != times.end() && found->second >= needed;
      });
    }).has_value();
    if (!called) return false;
    std::shared_ptr<platform::Job> job;
    {
      std::lock_guard lock(mutex_);
      const auto& jobs = jobs_[operation];
      // In range, because call() stores the job before it raises the count that was awaited above.
      job = index ? jobs[*index] : jobs.back();
    }
    // Joined without the lock, since the task may call this script again before it ends. A call
    // made outside a task has nothing to join. The 10 s cover only the wait for the call, so open
    // the gate of a held call before waiting for its task.
    if (job) job->join();
    return true;
  }

 protected:
  // Records the call, passes its gate, then fails when a failure is set.
  void call(const std::string& operation, const std::string& arguments = "") {
    // Both are copied under the lock and used after it, so a held call does not block the test
    // from reading calls or setting gates. A failure set while the call waits does not touch it.
    std::shared_ptr<Gate> gate;
    std::exception_ptr failure;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(arguments.empty() ? operation : operation + " " + arguments);
      jobs_[operation].push_back(platform::currentJob());
      if (auto found = gates_.find(operation); found != gates_.end()) gate = found->second;
      if (auto found = failures_.find(operation); found != failures_.end()) failure = found->second;
    }
    // Raised after the record is complete and before the gate, so whoever sees the new count finds
    // the call and its job in place, even while the call is held.
    calledTimes_.update([&](std::map<std::string, std::size_t> times) {
      ++times[operation];
      return times;
    });
    if (gate) gate->pass();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  // One entry for each call of an operation, in order, which is what the index of ended() refers
  // to.
  std::map<std::string, std::vector<std::shared_ptr<platform::Job>>> jobs_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
  std::map<std::string, std::exception_ptr> failures_;
  // A stream instead of a plain map, so that tests can wait for a call rather than poll for it.
  platform::MutableStateStream<std::map<std::string, std::size_t>> calledTimes_{{}};
};

// Waits cancellably for good: a call that never answers.
inline void neverAnswer() {
  // Nobody else can reach this local stream, so its value stays false and only a cancellation ends
  // the wait.
  const platform::MutableStateStream<bool> never(false);
  never.asStateStream().waitUntil([](bool value) { return value; });
}

class FakeInvitationsRepo final : public family::IInvitationsRepo, public Script {
 public:
  platform::MutableStateStream<family::InvitationsState> published{family::InvitationsState{}};
  std::optional<bool> canEmailAnswer = true;  // none: never answers
  family::InviteEmailResult sendResult = family::InviteEmailResult::SENT;
  std::optional<std::string> link = "https://vorla.example/join#v1.secret";

  platform::StateStream<family::InvitationsState> state() const override { return published.asStateStream(); }
  bool canEmail(const std::string& accountId) override {
    call("canEmail", accountId);
    // neverAnswer() leaves only by an exception, so the line below never dereferences an empty
    // optional.
    if (!canEmailAnswer) neverAnswer();
    return *canEmailAnswer;
  }
  void cancel(const std::string& accountId, const std::string& invitationId) override {
    call("cancel", accountId + " " + invitationId);
  }
  family::CreatedInvitation create(const std::string& accountId, const std::string& email) override {
    call("create", accountId + " " + email);
    // The address and the link differ from the typed address and from the shareLink() answer, so a
    // test can tell where a shown value came from.
    return family::CreatedInvitation{"inv-new", email + ".recorded", "https://vorla.example/join#v1.created"};
  }
  void refresh(const std::string& accountId) override { call("refresh", accountId); }
  family::InviteEmailResult sendEmail(const std::string& accountId, const std::string& invitationId) override {
    call("sendEmail", accountId + " " + invitationId);
    return sendResult;
  }
  std::optional<std::string> shareLink(const std::string& accountId, const std::string& invitationId) override {
    call("shareLink", accountId + " " + invitationId);
    return link;
  }
};

class FakeJoinRepo final : public family::IInvitationJoinRepo, public Script {
 public:
  // Guards the answers, apart from the lock Script keeps for its records.
  std::mutex mutex;
  std::optional<std::string> family;  // memberFamily's answer
  family::InvitationPreview answer{"11111111-2222-4333-8444-555555555555", "family-other", "Ada", "2027-01-01T00:00:00Z"};
  bool ownFamilyInvitation = false;
  std::optional<family::InvitationWait> wait;

  void accept(const std::string& accountId, const family::InvitationLink&, const family::InvitationPreview& p) override {
    call("accept", accountId + " " + p.familyId);
  }
  bool isFamilyInvitation(const std::string& accountId, const std::string& familyId,
                          const std::string& invitationId) override {
    call("isFamilyInvitation", accountId + " " + familyId + " " + invitationId);
    return ownFamilyInvitation;
  }
  std::optional<std::string> memberFamily(const std::string& accountId) override {
    // Comes before the lock, as a call held at its gate would otherwise keep the mutex and block
    // setWait(). The answer is read after the gate, so a test can still change it while the call
    // waits.
    call("memberFamily", accountId);
    std::lock_guard lock(mutex);
    return family;
  }
  family::InvitationPreview preview(const std::string& accountId, const family::InvitationLink& link) override {
    call("preview", accountId + " " + link.invitationId());
    std::lock_guard lock(mutex);
    family::InvitationPreview p = answer;
    // The preview always belongs to the link that was opened; the other fields come from the
    // scripted answer.
    p.invitationId = link.invitationId();
    return p;
  }
  std::optional<family::InvitationWait> waiting(const std::string& accountId) override {
    call("waiting", accountId);
    std::lock_guard lock(mutex);
    return wait;
  }
  void setWait(std::optional<family::InvitationWait> next) {
    std::lock_guard lock(mutex);
    wait = std::move(next);
  }
};

// A host repository whose state the test sets. `onFix` runs inside fix (a started repair
// raises `fixesStarted` and sets `fixing`, as the repository does before it returns).
class ScriptedHostRepo final : public family::IFamilyHostRepo, public Script {
 public:
  platform::MutableStateStream<family::FamilyHostState> published{family::FamilyHostState{}};
  std::function<void()> onFix;

  platform::StateStream<family::FamilyHostState> state() const override { return published.asStateStream(); }
  // The operations that take a snapshot hand it back unchanged and record nothing, so they cannot
  // be counted, gated or made to fail.
  family::RunnerSettingsSnapshot approvePersonal(const family::RunnerSettingsSnapshot& s) override { return s; }
  family::RunnerSettingsSnapshot connect(const family::RunnerSettingsSnapshot& s) override { return s; }
  void createFamily() override { call("createFamily"); }
  family::RunnerSettingsSnapshot createFamily(const family::RunnerSettingsSnapshot& s) override { return s; }
  void fix() override {
    call("fix");
    // Runs after the gate and the failure, so a fix that is made to fail never starts a repair.
    if (onFix) onFix();
  }
  void publish(const family::RunnerSettingsSnapshot&) override {}
  // The flag is recorded as a word, so count("refresh true") finds only the forced calls.
  void refresh(bool force) override { call("refresh", force ? "true" : "false"); }
  void refreshInBackground(bool force) override { call("refreshInBackground", force ? "true" : "false"); }
  void reloadAccount() override { call("reloadAccount"); }
  family::RunnerSettingsSnapshot replace(const family::RunnerSettingsSnapshot& s) override { return s; }
  family::RunnerSettingsSnapshot revokePersonal(const family::RunnerSettingsSnapshot& s) override { return s; }

  // Changes a copy and publishes it as one new state, so observers do not see an edit of several
  // fields half done.
  void edit(const std::function<void(family::FamilyHostState&)>& change) {
    published.update([&](family::FamilyHostState s) {
      change(s);
      return s;
    });
  }
};

class MemoryStorage final : public lumar::ISecureStorage {
 public:
  void clear() override {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  void deleteItem(const std::string& key) override {
    {
      std::lock_guard lock(mutex_);
      items_.erase(key);
    }
    // Raised after the item is gone and the lock released. It counts calls, also for a key that
    // was not stored, while clear() leaves it alone.
    deletions.update([](int n) { return n + 1; });
  }
  platform::MutableStateStream<int> deletions{0};
  bool exists(const std::string& key) override {
    std::lock_guard lock(mutex_);
    return items_.count(key) != 0;
  }
  std::optional<platform::Bytes> retrieve(const std::string& key) override {
    // Takes the lock inside retrieveString(). Locking here as well would lock the same std::mutex
    // twice in one thread, which is undefined; store() relies on storeString() in the same way.
    auto text = retrieveString(key);
    if (!text) return std::nullopt;
    return platform::Bytes(text->begin(), text->end());
  }
  std::optional<std::string> retrieveString(const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto found = items_.find(key);
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }
  void store(const std::string& key, const platform::Bytes& data) override {
    storeString(key, std::string(data.begin(), data.end()));
  }
  void storeString(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    items_[key] = value;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
};

// Each announcement becomes one line of text, with "null" for an absent name: joined(std::nullopt,
// true) is recorded as "joined null chat".
class RecordingLanding final : public JoinLanding {
 public:
  void accepted(const std::optional<std::string>& inviterName) override {
    record("accepted " + inviterName.value_or("null"));
  }
  void joined(const std::optional<std::string>& inviterName, bool opensFamilyChat) override {
    record("joined " + inviterName.value_or("null") + (opensFamilyChat ? " chat" : " no-chat"));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits (at most 10 s) until `count` announcements were made.
  bool awaitCalls(std::size_t count) {
    return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
      return made_.asStateStream().waitUntil([&](std::size_t n) { return n >= count; });
    }).has_value();
  }

 private:
  void record(std::string call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    // Raised after the text is stored, so once awaitCalls(2) returns true, calls() holds at least
    // two entries.
    made_.update([](std::size_t n) { return n + 1; });
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
  platform::MutableStateStream<std::size_t> made_{0};
};

}  // namespace vorla::sharedviewmodel::testing_support
