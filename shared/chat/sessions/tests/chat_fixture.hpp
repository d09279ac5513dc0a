/*
 * Wires a ConcurrentChatRepo so that its session factory ends in make(), which reads the current
 * account access, lets the test configure the new fake, and records fake and session at the same
 * index of two lists. A test opens conversations through chat and reaches the fake behind one by
 * creation index or by conversation id. The mutex guards both lists because opens may run on other
 * threads, and the await methods block within a bound until the factory or the registry has got
 * far enough.
 */
#pragma once
// A concurrent chat repository over fake sessions: a session factory that makes one fake
// repository per session (kept for the test to steer), a mutable account access, and an error
// reporter that counts.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/sessions/concurrent_chat_repo.hpp"
#include "shared/chat/sessions/tests/fake_chat_repo.hpp"

namespace vorla::chat::testing {

class CountingErrorReporting final : public ::lumar::IErrorReportingService {
 public:
  void addBreadcrumb(const std::string&, const std::optional<std::string>&) override {}
  void captureException(const std::exception_ptr& error) override {
    std::lock_guard lock(mutex);
    // The text is stored before the count goes up, so a test that has waited for count to reach 1
    // finds captured filled.
    captured.push_back(messageOf(error));
    count.update([](int n) { return n + 1; });
  }
  void captureMessage(const std::string&) override {}
  void setEnabled(bool) override {}
  void setExtra(const std::string&, const std::string&) override {}
  void setTag(const std::string&, const std::string&) override {}
  void setUserId(const std::optional<std::string>&) override {}

  std::mutex mutex;
  std::vector<std::string> captured;
  platform::MutableStateStream<int> count{0};
};

class ChatFixture {
 public:
  platform::MutableStateStream<AccessStatePtr> access{spaceReady()};
  platform::Scope graph = platform::Scope::create();
  platform::Scope callers = platform::Scope::create();
  std::shared_ptr<CountingErrorReporting> reporting = std::make_shared<CountingErrorReporting>();
  // Set up every new fake before its session is made.
  std::function<void(FakeChatRepo&, int index)> configure;
  std::function<void()> onClose;
  // Throws before making a session (the wiring's refusals).
  std::function<void()> beforeMake;

  // The factory uses members declared further down, such as made_, so no session may be made
  // before the fixture is fully constructed.
  std::unique_ptr<ConcurrentChatRepo> chat = std::make_unique<ConcurrentChatRepo>(ConcurrentChatRepo::Collaborators{
      .sessionFactory = [this] { return make(); },
      .accessState = access.asStateStream(),
      .repoScope = platform::Scope::create(),
      .maxIdleSessions = 4,
      .messageIdFor = [](const std::string& conversationId,
                         const std::string& turnId) { return "human-" + conversationId + "-" + turnId; },
      .awaitUnlock = [] {},
      .canReadHistory = platform::flowOf<bool>({true}),
      .readUnreadHistory = [](const std::string&) -> UnreadHistory { return unread_history::Offline{}; },
      .errorReporting = reporting});

  // Stops the calling tasks first, since they use chat, then destroys chat, and ends the graph
  // scope last because it is the parent of the session scopes.
  ~ChatFixture() {
    callers.cancel();
    callers.join();
    chat.reset();
    graph.cancel();
    graph.join();
  }

  // beforeMake runs before the access is read, so a hook that changes the access gets a session
  // for the new owner. If it throws, or the access is not SpaceReady, nothing is recorded and
  // madeCount() stays as it was.
  std::shared_ptr<ChatSession> make() {
    if (beforeMake) beforeMake();
    auto owner = access.value();
    if (!std::holds_alternative<model::account_access::SpaceReady>(*owner)) {
      throw platform::IllegalArgumentError("Unlock your account first");
    }
    auto repo = std::make_shared<FakeChatRepo>();
    std::lock_guard lock(mutex_);
    // Runs with mutex_ held, so configure must not call fake(), sessionMade() or madeCount(),
    // which lock it again. The index is the number of fakes made before, 0 for the first.
    if (configure) configure(*repo, static_cast<int>(made_.size()));
    made_.push_back(repo);
    auto session = std::make_shared<ChatSession>(repo, owner, platform::Scope::child(graph.job()), onClose);
    sessionsMade_.push_back(session);
    madeSignal_.set(static_cast<int>(made_.size()));
    return session;
  }

  void awaitMade(int count) {
    bounded([&] { madeSignal_.waitUntil([count](int n) { return n >= count; }); });
  }
  int madeCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(made_.size());
  }
  std::shared_ptr<FakeChatRepo> fake(int index) {
    std::lock_guard lock(mutex_);
    return made_.at(static_cast<std::size_t>(index));
  }
  std::shared_ptr<ChatSession> sessionMade(int index) {
    std::lock_guard lock(mutex_);
    return sessionsMade_.at(static_cast<std::size_t>(index));
  }
  // The registered conversation ids in registry order.
  std::vector<std::string> registeredIds() const {
    std::vector<std::string> ids;
    for (const auto& entry : *chat->sessions().value()) ids.push_back(entry.first);
    return ids;
  }
  // Null when the id is not registered, for example after pruning.
  std::shared_ptr<ChatSession> registered(const std::string& id) const {
    for (const auto& entry : *chat->sessions().value()) {
      if (entry.first == id) return entry.second;
    }
    return nullptr;
  }
  std::shared_ptr<FakeChatRepo> repoOf(const std::string& id) const {
    auto session = registered(id);
    // The cast holds because chat gets its sessions from make(), which gives each one a
    // FakeChatRepo.
    return session ? std::static_pointer_cast<FakeChatRepo>(session->repo()) : nullptr;
  }
  void awaitRegistry(const std::vector<std::string>& ids) {
    bounded([&] {
      // Order counts as well as content: {A, B} does not match a registry that lists B before A.
      chat->sessions().waitUntil([&](const ConcurrentChatRepo::RegistryPtr& registry) {
        std::vector<std::string> now;
        for (const auto& entry : *registry) now.push_back(entry.first);
        return now == ids;
      });
    });
  }
  // Waits until no session is claimed any more (the background resumptions have ended).
  void awaitQuiet() {
    bounded([&] {
      for (;;) {
        // Read anew on each pass, since a session may be claimed while another is being waited
        // for; the loop ends after a full pass that found no claim.
        auto registry = chat->sessions().value();
        bool busy = false;
        for (const auto& entry : *registry) {
          if (entry.second->requests().value() > 0) {
            entry.second->awaitRequests();
            busy = true;
          }
        }
        if (!busy) return;
      }
    });
  }

  void send(const std::string& conversationId, const std::string& text) {
    chat->sendToConversation(conversationId, text, {}, {}, {}, std::nullopt, {}, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<FakeChatRepo>> made_;
  std::vector<std::shared_ptr<ChatSession>> sessionsMade_;
  platform::MutableStateStream<int> madeSignal_{0};
};

inline model::ChatMessage row(const std::string& id) {
  model::ChatMessage message;
  message.id = id;
  return message;
}

}  // namespace vorla::chat::testing
