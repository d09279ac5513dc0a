/*
 * Supplies everything a restorer reads or calls, under the control of a test: it sets the streams,
 * starts a restoration with resolve() or collaborators(), and waits with awaitFixture or
 * completes. Callbacks count settings changes, scope restores and listing collections under one
 * mutex and signal one condition variable, which wakes awaitFixture. The restorer's time limits
 * run on the virtual clock and pass when a test advances it, while the test's own waits use real
 * time. The fixture must outlive the restoration, since those callbacks hold a plain pointer to
 * it.
 */
#pragma once
// A home restorer over real chat and notes flows, state streams standing in for the view
// models, the coordinators and repositories it reads, a settings file in a temporary folder,
// and a virtual clock for its waits.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"

namespace vorla::desktop::testing {

using namespace std::chrono_literals;
using flowcoordinator::NoteKey;
using sharedviewmodel::ChatUiState;
using sharedviewmodel::NotesUiState;
using AccessPtr = std::shared_ptr<const model::AccountAccessState>;

// The default of both ready() and signedIn(), so the two agree unless a test passes another id to
// one of them.
inline constexpr const char* kAccount = "acc-1";
// Must equal the key the store writes under, because tests read and write the text here directly,
// past the store.
inline constexpr const char* kKey = "mac.home.restore";

inline AccessPtr ready(const std::string& accountId = kAccount) {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, "dev", "space"});
}
inline AccessPtr notEvaluated() {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
}
inline account::AuthState signedIn(const std::string& accountId = kAccount) {
  return account::auth_state::Authenticated{account::AuthUser{accountId, "a@example.com"}};
}
inline sharedviewmodel::NoteRow noteRow(const std::string& spaceId, const std::string& objectId) {
  sharedviewmodel::NoteRow row;
  row.spaceId = spaceId;
  row.objectId = objectId;
  return row;
}
inline ChatUiState chatOf(std::optional<std::string> conversationId, std::vector<std::string> messageIds = {}) {
  ChatUiState state;
  state.editRest().conversationId = std::move(conversationId);
  for (const auto& id : messageIds) {
    model::ChatMessage message;
    message.id = id;
    state.editRest().messages = state.rest().messages.withAppended(message);
  }
  return state;
}

// Member order matters: the folder precedes the settings opened in it, flowScope precedes the chat
// flow that takes it, and the mutex and counters precede the listener that uses them.
struct RestorerFixture {
  static std::filesystem::path makeFolder() {
    // mkdtemp replaces the six X in place, hence a writable string and not a path or a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-restore-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }

  std::filesystem::path folder = makeFolder();
  std::shared_ptr<platform::SettingsStore> settings = platform::SettingsStore::openFile(folder / "suite.json");
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<ChatUiState> chat{ChatUiState{}};
  platform::MutableStateStream<NotesUiState> notes{NotesUiState{}};
  // Access not evaluated and sign-in still initialising make a launch that waits, so a stored
  // point stays pending until a test calls readyLaunch or sets the streams itself.
  platform::MutableStateStream<AccessPtr> access{notEvaluated()};
  platform::MutableStateStream<flowcoordinator::RootState> root{flowcoordinator::RootState{}};
  platform::MutableStateStream<account::AuthState> auth{account::auth_state::Initializing{}};
  platform::MutableStateStream<flowcoordinator::LoginFlowState> login{flowcoordinator::LoginFlowState::fresh()};
  // A listing has no value equality: every one set is new.
  platform::MutableStateStream<std::optional<chat::ListedConversations>> listed{
      std::nullopt, [](const std::optional<chat::ListedConversations>&,
                       const std::optional<chat::ListedConversations>&) { return false; }};

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> scopeRestores;
  int writes = 0;
  // Collections of the listing begun so far.
  int listingCollections = 0;
  // Counts every change heard, whoever made it. A test that checks the number of writes therefore
  // starts with nothing stored.
  platform::SettingsStore::ListenerToken listening = settings->addChangeListener([this](const auto&) {
    std::lock_guard lock(mutex);
    ++writes;
    changed.notify_all();
  });

  ~RestorerFixture() {
    // Cancelling and then joining ends the chat flow's work before the members it uses are
    // destroyed. The error_code overload below keeps a failed removal from throwing out of the
    // destructor.
    flowScope.cancel();
    flowScope.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Each call makes a new supervisor scope on the virtual clock, in which one failed child does
  // not cancel the others. The destructor above does not cancel it.
  MacHomeRestorer::Collaborators collaborators() {
    return MacHomeRestorer::Collaborators{
        .settings = settings,
        .chatModel = chat.asStateStream(),
        .restoreScope =
            [this](bool shared) {
              std::lock_guard lock(mutex);
              scopeRestores.push_back(shared);
              changed.notify_all();
            },
        .chatFlow = chatFlow,
        .notesFlow = notesFlow,
        .notesModel = notes.asStateStream(),
        .accountAccess = access.asStateStream(),
        .rootState = root.asStateStream(),
        .authState = auth.asStateStream(),
        .loginState = login.asStateStream(),
        .listed = platform::Flow<std::optional<chat::ListedConversations>>(
            [this](const platform::Flow<std::optional<chat::ListedConversations>>::Emit& emit) {
              {
                // The lock ends before collect, which can run for as long as the listing is
                // watched; holding it would block awaitFixture and the other callbacks.
                std::lock_guard lock(mutex);
                ++listingCollections;
                changed.notify_all();
              }
              listed.asFlow().collect(emit);
            }),
        .scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock),
        .owners = {},
    };
  }
  // Nothing is built until the returned function is called, so a start that does not call it
  // creates no scope.
  MacHomeRestoration::Resolve resolve() {
    return [this] { return collaborators(); };
  }

  void storeText(const std::string& text) { settings->putString(kKey, text); }
  std::optional<std::string> stored() { return settings->getString(kKey); }
  // The launch that restores: the main content, signed in, the space of kAccount ready.
  void readyLaunch() {
    // The root comes last: while it loads the verdict is to wait, so no half-set launch is judged.
    login.set(flowcoordinator::LoginFlowState::fresh(std::nullopt, "session"));
    auth.set(signedIn());
    access.set(ready());
    root.set(flowcoordinator::RootState{flowcoordinator::RootStep::MAIN});
  }
  // Waits (at most ten seconds) until `done` holds of the fixture, under its lock.
  template <class Pred>
  bool awaitFixture(Pred done) {
    // `done` must not lock the mutex again. It is evaluated at the start, on each notification and
    // once more at the timeout, so a change that notifies nobody may be noticed late.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done(); });
  }
  // Waits (at most ten seconds) for a job to complete.
  static bool completes(const std::shared_ptr<platform::Job>& job) {
    // Shared ownership keeps the lock and flag alive for a completion that arrives after the
    // timeout, when this call has returned.
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto flag = std::make_shared<bool>(false);
    job->invokeOnCompletion([done, flag] {
      std::lock_guard lock(done->first);
      *flag = true;
      done->second.notify_all();
    });
    // Locked only after registering, so a callback run at once on this thread can take the mutex;
    // the flag then ends the wait immediately.
    std::unique_lock lock(done->first);
    return done->second.wait_for(lock, 10s, [&] { return *flag; });
  }
};

}  // namespace vorla::desktop::testing
