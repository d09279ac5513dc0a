/*
 * Wires one set of real chat collaborators over the projection fixture's page, history and
 * ownership, so that a test can drive them together. They are built in dependency order: the
 * root-write notes, title watch and device answers go into the observer, the redelivery and
 * observer into the pending commands, and the pending commands and observer into the opening. They
 * run in one scope whose time comes from the virtual clock, so timed waits need a test to drive
 * that clock. Callbacks record what they were told under the callbacks lock, and two optional
 * hooks let a test step in at a review answer or a delivery.
 */
#pragma once
// The collaborators of one open conversation around the projection fixture: a scripted
// execution, a virtual clock under the repository scope, a recording error reporter, the
// observer with its title watch and device answers, the redelivery, the pending commands and
// the opening, each built from the real pieces.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/chat/runner/command_redelivery.hpp"
#include "shared/chat/runner/conversation_opening.hpp"
#include "shared/chat/runner/pending_commands.hpp"
#include "shared/chat/runner/reply_observer.hpp"
#include "shared/chat/tests/conversation_projection_fixture.hpp"
#include "shared/chat/tests/scripted_runner_execution.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"

namespace vorla::chat::testing {

// Hands out the pages created for conversations, and the cached pages, logging every ask.
class OpeningHistory final : public space::IConversationHistory {
 public:
  explicit OpeningHistory(std::shared_ptr<ScriptedHistory> stored) : stored(std::move(stored)) {}

  // The created page is handed out once, whatever conversation id is asked for; the next ask finds
  // nothing until a test sets `created` again.
  std::optional<space::ConversationHistoryPage> takeCreated(const space::ConversationHistoryAccess&,
                                                            const std::string& conversationId) override {
    std::lock_guard lock(mutex);
    asks.push_back("takeCreated " + conversationId);
    auto page = std::move(created);
    // A moved-from optional still counts as holding a value, so without this reset a second ask
    // would get an emptied page instead of none.
    created.reset();
    return page;
  }
  std::optional<space::ConversationHistoryPage> cachedPage(const space::ConversationHistoryAccess& access,
                                                           const std::string& conversationId,
                                                           std::optional<std::int32_t> before) override {
    {
      // The lock ends with this block, before the stored history is asked, so that a slow read
      // there does not hold up asked() or another ask.
      std::lock_guard lock(mutex);
      asks.push_back("cachedPage " + conversationId);
    }
    return stored->cachedPage(access, conversationId, before);
  }
  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const space::ConversationHistoryAccess&, const std::string&,
                                                           const std::vector<std::string>&) override {
    return {};
  }
  // Leaves no entry in `asks`, and neither do the listings, so asked() tells of takeCreated and
  // cachedPage alone.
  space::ConversationHistoryPage page(const std::string& conversationId, std::optional<std::int32_t> before) override {
    return stored->page(conversationId, before);
  }

  std::vector<std::string> asked() {
    // The copy is made under the lock, so a test may compare it while tasks still add asks.
    std::lock_guard lock(mutex);
    return asks;
  }

  std::shared_ptr<ScriptedHistory> stored;
  std::mutex mutex;
  std::optional<space::ConversationHistoryPage> created;
  std::vector<std::string> asks;
};

class RunnerChatCollaboratorsFixture : public ProjectionFixture {
 protected:
  RunnerChatCollaboratorsFixture() { wire(); }
  // The callbacks hold a bare pointer to this fixture, so tasks must have ended before its members
  // go. Cancelling first keeps the join from waiting on a delay that no one drives any more.
  ~RunnerChatCollaboratorsFixture() override {
    scope.cancel();
    scope.join();
  }

  // Builds the collaborators over the fixture's current projection and reads.
  void wire() {
    ownRootWrites = std::make_shared<OwnRootWrites>(access, [this](const space::OwnRootWrite& write) {
      // Throws before the write is recorded, so a failed note leaves `rootWrites` as it was.
      if (failRootNotes) throw platform::IoError("space watcher gone");
      std::lock_guard lock(callbacks);
      rootWrites.push_back(write);
    });
    titleWatch = std::make_shared<TitleWatch>(scope, execution, projection->currentConversationId(),
                                              [](const std::string&, const std::string&) {});
    deviceAnswers = std::make_shared<DeviceRequestAnswers>(nullptr, access, execution, scope, errors);
    // `revoked` and `foreground` are loaded at each call, so a test can flip them after wiring and
    // the observer sees the new value.
    observer = std::make_shared<ReplyObserver>(ReplyObserver::Collaborators{
        scope, execution, access, history, owner, projection, reads, titleWatch, deviceAnswers, ownRootWrites, errors,
        [this] { ++refreshFailed; }, [this] { return revoked.load(); }, [this] { return foreground.load(); },
        [this](const SharedReplyReview& review, SharedReplyAction action) {
          {
            // This block releases the lock before `reviewAnswer` runs; a hook that reads
            // `reviewed` under the same lock would otherwise block itself.
            std::lock_guard lock(callbacks);
            // An entry reads like "<turn id> ACCEPT". DENY and CANCEL both become "other", so this
            // record cannot tell them apart.
            reviewed.push_back(review.turnId + " " + std::string(action == SharedReplyAction::ACCEPT ? "ACCEPT" : "other"));
          }
          if (reviewAnswer) reviewAnswer();
        }});
    redelivery = std::make_shared<CommandRedelivery>(execution, ownership.check());
    // `now` is separate from the virtual clock: driving the timer leaves it at kCreatedAt until a
    // test stores another time.
    pending = std::make_shared<PendingCommands>(PendingCommands::Collaborators{
        execution, redelivery, ownRootWrites, owner, projection, reads, observer, sending, [this] { return now.load(); }});
    opening = std::make_shared<ConversationOpening>(ConversationOpening::Collaborators{
        openingHistory, access, scope, errors, owner, projection, feedback, reads, pending, observer, [this] {
          std::function<void()> hook;
          {
            // The hook is copied under the lock and called after it, so that it may read
            // `delivered` or replace `onDeliver` itself.
            std::lock_guard lock(callbacks);
            delivered.push_back(observer->reviewWait().generation.load());
            hook = onDeliver;
          }
          if (hook) hook();
        }});
  }

  // Runs `body` in a task of the repository scope and drives the clock until it ends.
  template <class F>
  void inTask(F body) {
    auto task = scope.async(std::move(body));
    // The body may wait on virtual time, so the clock is driven first; awaiting straight away
    // would block the thread that has to move it.
    driveClock(*timer, [&] { return task.isCompleted(); });
    task.await();
  }

  std::shared_ptr<platform::VirtualClock> timer = std::make_shared<platform::VirtualClock>();
  // Members are initialised in the order they are declared, so `timer` has to stay above the scope
  // that takes it.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, timer);
  std::shared_ptr<ScriptedExecution> execution = std::make_shared<ScriptedExecution>();
  std::shared_ptr<lumar::testing::RecordingErrorReporting> errors =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
  // Shares no ownership: the pointer aims at the base fixture's `ownership` member without a
  // reference count, so it is valid only while the fixture lives.
  std::shared_ptr<const SessionOwnership> owner{std::shared_ptr<void>(), &ownership};
  std::shared_ptr<OpeningHistory> openingHistory = std::make_shared<OpeningHistory>(history);
  platform::MutableStateStream<bool> sending{false};
  std::atomic<std::int64_t> now{kCreatedAt};
  std::atomic<bool> foreground{true};
  std::atomic<bool> revoked{false};
  std::atomic<bool> failRootNotes{false};
  std::atomic<int> refreshFailed{0};
  std::function<void()> reviewAnswer;
  std::function<void()> onDeliver;
  std::vector<space::OwnRootWrite> rootWrites;
  std::vector<std::string> reviewed;
  // The observer's generation at each delivery.
  std::vector<std::int64_t> delivered;

  std::shared_ptr<OwnRootWrites> ownRootWrites;
  std::shared_ptr<TitleWatch> titleWatch;
  std::shared_ptr<DeviceRequestAnswers> deviceAnswers;
  std::shared_ptr<ReplyObserver> observer;
  std::shared_ptr<CommandRedelivery> redelivery;
  std::shared_ptr<PendingCommands> pending;
  std::shared_ptr<ConversationOpening> opening;
};

}  // namespace vorla::chat::testing
