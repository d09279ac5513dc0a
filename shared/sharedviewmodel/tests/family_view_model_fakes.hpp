/*
 * Stands in for the family repositories and the device owner check, so a test can hold, fail or
 * observe a view model's calls. The repository's scripted operations go through one private helper
 * that records the call, then waits, throws or runs the follow-up scripted under that name.
 * Operations never change the published state themselves; the test sets it, directly or from a
 * follow-up. One mutex guards the call list and is released before anything waits, so the test can
 * inspect calls in flight.
 */
#pragma once
// A family repository the family view models' tests script: a published state the test sets,
// each operation recorded, failing with a failure the test sets, and waiting at a gate when
// one is set.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::testing_support {

class FakeFamilyRepo final : public family::IFamilyRepo, public family::IFamilyMembersRepo {
 public:
  platform::MutableStateStream<family::FamilyState> published{family::FamilyState{}};

  // By operation name ("approve", "pendingRequests", "removeMember", ...).
  std::map<std::string, std::exception_ptr> failures;
  std::map<std::string, std::shared_ptr<Gate>> gates;
  std::vector<family::PendingFamilyAccessRequest> pending;  // what pendingRequests answers
  // Runs after a successful operation, before it returns (a state the server's answer brings).
  std::map<std::string, std::function<void()>> after;

  // Returns a copy, so the test can go through it while further calls are being recorded.
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Matches the whole operation name: "leave" counts "leave account-1" but not "leaveHeld
  // account-1 family-1", because the prefix compared ends with a space.
  std::size_t count(const std::string& operation) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
      return call == operation || call.rfind(operation + " ", 0) == 0;
    }));
  }
  // The entry stays, so later calls of the operation fail as well; setting a null failure lets
  // them succeed again.
  void fail(const std::string& operation, std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    failures[operation] = std::move(failure);
  }
  void gate(const std::string& operation, std::shared_ptr<Gate> gate) {
    std::lock_guard lock(mutex_);
    gates[operation] = std::move(gate);
  }

  platform::StateStream<family::FamilyState> state() const override { return published.asStateStream(); }
  void approve(const std::string& accountId, const family::PendingFamilyAccessRequest& request) override {
    call("approve", accountId + " " + request.id);
  }
  family::FamilyAccessRequest askAgain(const std::string& accountId) override {
    call("askAgain", accountId);
    // Answers the same request each time and leaves the published state alone; a test that needs a
    // pending state publishes it from `after`.
    return family::FamilyAccessRequest{"request-new", family::FamilyAccessRequestState::PENDING, "c", "e", {}};
  }
  void cancelRequest(const std::string& accountId, const std::string& requestId) override {
    call("cancelRequest", accountId + " " + requestId);
  }
  family::FamilyState current(const std::string& accountId) override {
    call("current", accountId);
    return published.value();
  }
  void decline(const std::string& accountId, const std::string& requestId) override {
    call("decline", accountId + " " + requestId);
  }
  void invalidate(const std::string&) override {}
  std::optional<std::string> knownName(const std::string&) const override { return std::nullopt; }
  void leaveHeld(const std::string& accountId, const std::string& familyId) override {
    call("leaveHeld", accountId + " " + familyId);
  }
  std::vector<family::PendingFamilyAccessRequest> pendingRequests(const std::string& accountId) override {
    call("pendingRequests", accountId);
    // Locked only once `call` has returned, since `call` takes the same non-recursive mutex. The
    // list is read after the gate, so a test may replace it while the call waits.
    std::lock_guard lock(mutex_);
    return pending;
  }
  void refresh(const std::string&) override {}
  std::optional<std::string> shownFamily(const std::string&) override { return std::nullopt; }
  family::FamilyAccessStatus status(const std::string&) override { return {}; }

  void end(const std::string& accountId) override { call("end", accountId); }
  void leave(const std::string& accountId) override { call("leave", accountId); }
  family::FamilyMembers members(const std::string& accountId) override {
    call("members", accountId);
    return published.value().members;
  }
  void removeMember(const std::string& accountId, const std::string& member) override {
    call("removeMember", accountId + " " + member);
  }

 private:
  // The call is recorded before it waits or fails, so failed calls count too. The script is looked
  // up before the gate: a failure set while a call waits there applies to the next call, not to
  // that one.
  void call(const std::string& operation, const std::string& arguments) {
    std::shared_ptr<Gate> gate;
    std::exception_ptr failure;
    std::function<void()> then;
    {
      // The lock ends with this block. Held across the gate it would block `recorded` and `count`,
      // and a follow-up that calls either would deadlock.
      std::lock_guard lock(mutex_);
      calls_.push_back(operation + " " + arguments);
      if (auto found = gates.find(operation); found != gates.end()) gate = found->second;
      if (auto found = failures.find(operation); found != failures.end()) failure = found->second;
      if (auto found = after.find(operation); found != after.end()) then = found->second;
    }
    if (gate) gate->pass();
    if (failure) std::rethrow_exception(failure);
    if (then) then();
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A scripted device owner whose check may wait at a gate or fail.
class GatedDeviceOwner final : public services::IDeviceOwnerRepo {
 public:
  model::DeviceOwnerDecision decision = model::device_owner::Authenticated{};
  std::exception_ptr failure;
  std::shared_ptr<Gate> gate;
  std::atomic<int> checks{0};

  model::DeviceOwnerDecision check(const std::string&) override {
    // Counted before the gate, so a waiting check is already visible to the test.
    ++checks;
    if (gate) gate->pass();
    // Read after the gate, as the decision is, so a test can choose the outcome while the check
    // waits.
    if (failure) std::rethrow_exception(failure);
    return decision;
  }
};

// Waits (at most 10 s) until `stream` satisfies `done`.
template <class T>
bool becomes(const platform::StateStream<T>& stream, const std::function<bool(const T&)>& done) {
  // A timeout gives an empty optional and so false, which lets the test fail with an assertion
  // instead of hanging.
  return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] { return stream.waitUntil(done); }).has_value();
}

}  // namespace vorla::sharedviewmodel::testing_support
