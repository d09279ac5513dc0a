/*
 * Answers authorization checks on the bus from a script and records what was asked. The handler
 * runs on the connection's event loop thread while the test calls the other methods from its own,
 * so the script, the recorded requests and the held replies share `mutex_`. A held request leaves
 * its reply object in `held_`, where `awaitHeld` counts it and `releaseHeld` takes it out to
 * answer it.
 */
#include "testing/systembus/fake_authority.hpp"

#include <sdbus-c++/sdbus-c++.h>

namespace vorla::localservices {

namespace {
constexpr const char* kPolicyKitName = "org.freedesktop.PolicyKit1";
constexpr const char* kPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kInterface = "org.freedesktop.PolicyKit1.Authority";

using Reply = sdbus::Struct<bool, bool, std::map<std::string, std::string>>;
using Subject = sdbus::Struct<std::string, std::map<std::string, sdbus::Variant>>;
}  // namespace

// Owns the pending reply of one call; the caller gets no answer while it is kept here.
struct FakeAuthority::Held {
  sdbus::Result<Reply> result;
};

FakeAuthority::FakeAuthority(AuthorityAnswer answer)
    : connection_(sdbus::createSystemBusConnection(kPolicyKitName)), answer_(std::move(answer)) {
  authority_ = sdbus::createObject(*connection_, kPath);
  authority_->registerMethod("CheckAuthorization").onInterface(kInterface)
      .implementedAs([this](sdbus::Result<Reply>&& result, Subject subject, std::string actionId,
                            std::map<std::string, std::string> details, std::uint32_t flags,
                            std::string cancellationId) {
        AuthorityRequest request{subject.get<0>(), {}, actionId, details, flags, cancellationId, {}};
        // The message is available only while the handler runs, so the sender is copied now,
        // before a reply may be put off.
        if (const auto* message = authority_->getCurrentlyProcessedMessage()) request.sender = message->getSender();
        auto& subjectDetails = subject.get<1>();
        if (auto it = subjectDetails.find("name"); it != subjectDetails.end() && it->second.containsValueOfType<std::string>()) {
          request.subjectName = it->second.get<std::string>();
        }
        AuthorityAnswer answer;
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
          answer = answer_;
          // Recorded and held under one lock, so a waiter woken by the notification finds the
          // request in both lists. The answer is fixed here: a later `answerWith` does not change
          // a request already held.
          if (std::holds_alternative<AuthorityHold>(answer)) {
            held_.push_back(std::make_unique<Held>(Held{std::move(result)}));
          }
          changed_.notify_all();
        }
        // Sent from the copy, outside the lock. A hold matches neither branch, so the `result`
        // moved from above is not used again.
        if (auto* reply = std::get_if<AuthorityResult>(&answer)) {
          result.returnResults(Reply(reply->authorized, reply->challenge, reply->details));
        } else if (auto* error = std::get_if<AuthorityError>(&answer)) {
          result.returnError(sdbus::Error(error->name, "Refused by the script"));
        }
      });
  authority_->finishRegistration();
  connection_->enterEventLoopAsync();
}

// The handler uses `this`, so the loop has to end before the members are destroyed.
FakeAuthority::~FakeAuthority() { connection_->leaveEventLoop(); }

void FakeAuthority::answerWith(AuthorityAnswer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<AuthorityRequest> FakeAuthority::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeAuthority::awaitHeld(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // Counts what is held now, not in total: after two requests are released, a count of 1 waits for
  // a new one. False when the bound passes first.
  return changed_.wait_for(lock, bound, [&] { return held_.size() >= count; });
}

void FakeAuthority::releaseHeld(const AuthorityResult& result) {
  std::vector<std::unique_ptr<Held>> held;
  {
    std::lock_guard lock(mutex_);
    // Emptied under the lock and answered outside it, so each reply is sent once and a request
    // held from here on waits for the next release.
    held.swap(held_);
  }
  for (auto& h : held) h->result.returnResults(Reply(result.authorized, result.challenge, result.details));
}

}  // namespace vorla::localservices
