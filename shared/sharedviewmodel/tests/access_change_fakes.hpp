/*
 * Keeps everything in memory: a test fills the public fields, runs the code and then reads back
 * which questions were asked. The notice fake guards its own methods with a mutex, while the label
 * and name fakes have none and suit calls from one thread at a time. The account passed in is at
 * most recorded and never filters the notices or labels.
 */
#pragma once
// Scripted notices, device labels and member names for the access-change tests; each records
// what it was asked.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shared/family/devices/device_labels.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"

namespace vorla::sharedviewmodel::testing_support {

class FakeNoticeLists final : public family::IRecipientListRepo {
 public:
  // The order matters: takeNoticeToasts reads from the back to hand out the oldest first.
  std::vector<family::RecipientNotice> stored;  // newest first
  std::vector<std::string> calls;

  // Takes up to three of the oldest untoasted notices and marks every pending one toasted.
  std::pair<std::vector<family::RecipientNotice>, std::int32_t> takeNoticeToasts(const std::string& accountId) override {
    // record takes mutex_ itself and the mutex is not recursive, so this has to come before the
    // lock below.
    record("takeNoticeToasts " + accountId);
    std::lock_guard lock(mutex_);
    std::vector<family::RecipientNotice> pending;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
      // Copied before the flag is set, so the returned notices still read as untoasted. With
      // stored {c, b, a} and a already toasted, pending becomes {b, c}.
      if (!it->toasted) pending.push_back(*it);
      it->toasted = true;
    }
    // The second value counts what was left out: 7 pending give 3 notices and 4, while 2 pending
    // give 2 notices and 0.
    const auto shown = std::min<std::size_t>(pending.size(), 3);
    return {std::vector<family::RecipientNotice>(pending.begin(), pending.begin() + static_cast<long>(shown)),
            static_cast<std::int32_t>(pending.size() - shown)};
  }
  void markNoticesSeen(const std::string& accountId) override {
    record("markNoticesSeen " + accountId);
    std::lock_guard lock(mutex_);
    for (auto& notice : stored) notice.seen = true;
  }
  std::vector<family::RecipientNotice> notices(const std::string& accountId) override {
    record("notices " + accountId);
    std::lock_guard lock(mutex_);
    return stored;
  }
  // Returns a copy made under the lock, so it can be read while other threads still call the fake.
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex_);
    return calls;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(call));
  }
  std::mutex mutex_;
};

class FakeOwnLabels final : public family::IOwnDeviceLabels {
 public:
  platform::OrderedMap<std::string, family::ProvenOwnDevice> devices;
  // Counts both kinds of query together; zero means that neither was made.
  int asked = 0;

  platform::OrderedMap<std::string, family::ProvenOwnDevice> provenOwnDevices(const std::string&) override {
    ++asked;
    return devices;
  }
  platform::OrderedMap<std::string, std::string> provenOwnLabels(const std::string&) override {
    ++asked;
    platform::OrderedMap<std::string, std::string> labels;
    // Built from the same map as provenOwnDevices, so the two answers cannot disagree.
    for (const auto& [key, device] : devices) labels.put(key, device.label);
    return labels;
  }
};

class FakeMemberNames final : public family::IMemberNames {
 public:
  std::map<std::string, std::string> known;
  std::vector<std::string> asked;

  // Goes through name, so either call leaves exactly one entry in `asked`.
  std::optional<std::string> memberName(const std::string& accountId) override { return name(accountId); }
  std::optional<std::string> name(const std::string& accountId) override {
    // Recorded before the search, so unknown accounts and repeated lookups show up too.
    asked.push_back(accountId);
    auto it = known.find(accountId);
    if (it == known.end()) return std::nullopt;
    return it->second;
  }
};

// Fields without a parameter, such as seen or subjectKeyId, keep their defaults; a test sets them
// on the result.
inline family::RecipientNotice accessNotice(std::string id, family::NoticeChange change, std::int64_t at,
                                            std::optional<std::string> subject = std::nullopt,
                                            std::optional<std::string> signer = std::nullopt) {
  family::RecipientNotice notice;
  notice.id = std::move(id);
  notice.change = change;
  notice.observedAtMs = at;
  notice.subjectAccount = std::move(subject);
  notice.signerAccount = std::move(signer);
  return notice;
}

}  // namespace vorla::sharedviewmodel::testing_support
