#pragma once
// The home restoration: at each launch the home screen comes back as the user left it (the
// open note, the chat with its conversation at the same message, or the family draft).
//
// `MacHomeRestoration::shared()` is the process-wide object the user interface reaches it
// through: the home feed's view model calls `start`, the quit calls `freeze`, the chat screen
// reports its reading place and asks for the landing offset. `MacHomeRestorer` does the work:
// a tracking task keeps the restore point up to date while the user works, and at start a
// restore task waits (at most 30 s) for the same account with its space ready, checks (at most
// 15 s each) that the conversation is still listed and the notes still held, and replays the
// navigation unless the user has already moved on.
//
// Threads: both tasks run on the Default pool (they wait); the replay calls the coordinators'
// atomic operations; `started`, `restoring` and the store's frozen flag are atomics, and the
// landing place is claimed in one exchange.

#include <boost/describe.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_state.hpp"
#include "shared/chat/conversation/listed_conversations.hpp"
#include "shared/desktop/restoration/reading_place.hpp"
#include "shared/desktop/restoration/restore_point.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/model/account_access.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

namespace platform {
class SettingsStore;
}

namespace vorla::desktop {

enum class MacRestoreVerdict { WAIT, RESTORE, GIVE_UP };
BOOST_DESCRIBE_ENUM(MacRestoreVerdict, WAIT, RESTORE, GIVE_UP)

// Where a launch's restore stands, for what waits on it (the keyboard of the window): PENDING
// while a stored point is being restored; CHAT_SHOWN once it showed the chat again (its composer
// takes the keyboard as it appears); SETTLED when there was nothing to restore or the restore
// ended without showing the chat (gone from the list, another account, moved on meanwhile).
enum class MacRestorePhase { SETTLED, PENDING, CHAT_SHOWN };
BOOST_DESCRIBE_ENUM(MacRestorePhase, SETTLED, PENDING, CHAT_SHOWN)

// The launch state the verdict reads.
struct MacHomeLaunch {
  flowcoordinator::RootStep root = flowcoordinator::RootStep::LOADING;
  account::AuthState auth;
  flowcoordinator::LoginFlowStep login = flowcoordinator::LoginFlowStep::IDLE;
  std::optional<model::AccountAccessState> access;
  bool operator==(const MacHomeLaunch&) const = default;
};

class MacHomeRestorer {
 public:
  static constexpr std::chrono::seconds VERDICT_TIMEOUT{30};
  static constexpr std::chrono::seconds LOOKUP_TIMEOUT{15};
  static constexpr std::array<flowcoordinator::RootStep, 4> HOME_STEPS{
      flowcoordinator::RootStep::MAIN, flowcoordinator::RootStep::SETTINGS_FLOW,
      flowcoordinator::RootStep::CONNECTORS_FLOW, flowcoordinator::RootStep::AGENTS_FLOW};

  // The observed home.
  struct HomeNow {
    flowcoordinator::NotesFlowState notes;
    flowcoordinator::ChatFlowState chat;
    std::optional<flowcoordinator::NoteKey> chatNote;
    sharedviewmodel::ChatUiState composer;
    bool chatShown = false;
    bool operator==(const HomeNow&) const = default;
  };

  // What the restorer reads and drives: the process's shared objects (see fromContainer), or a
  // test's.
  struct Collaborators {
    std::shared_ptr<platform::SettingsStore> settings;
    // The chat view model's state and its scope restore.
    platform::StateStream<sharedviewmodel::ChatUiState> chatModel;
    std::function<void(bool shared)> restoreScope;
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow;
    std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow;
    // The notes view model's state.
    platform::StateStream<sharedviewmodel::NotesUiState> notesModel;
    platform::StateStream<std::shared_ptr<const model::AccountAccessState>> accountAccess;
    platform::StateStream<flowcoordinator::RootState> rootState;
    platform::StateStream<account::AuthState> authState;
    platform::StateStream<flowcoordinator::LoginFlowState> loginState;
    // The conversation list's listing.
    platform::Flow<std::optional<chat::ListedConversations>> listed;
    // Where both tasks run; the application's is never cancelled.
    platform::Scope scope;
    // What the streams and operations above belong to, kept alive with the restorer.
    std::vector<std::shared_ptr<const void>> owners;
    // Where the restorer publishes its phase (a stream of its own when not given).
    std::optional<platform::MutableStateStream<MacRestorePhase>> phase;
  };

  // The process container's objects, resolved in this order: the settings store, the chat
  // view model, the chat flow, the notes flow, the notes view model, the account access, the
  // root coordinator, the auth repository, the login flow, the conversation list; then a
  // supervisor scope of its own on the Default pool.
  static Collaborators fromContainer();

  explicit MacHomeRestorer(Collaborators collaborators);
  // Cancels and joins the tasks (the application's restorer goes at exit, once the pools'
  // threads have ended).
  ~MacHomeRestorer();
  MacHomeRestorer(const MacHomeRestorer&) = delete;
  MacHomeRestorer& operator=(const MacHomeRestorer&) = delete;

  // Reads the stored point; when there is one, marks a restore pending and launches the
  // restore task; then launches the tracking task. Returns at once.
  void begin();

  MacRestorePointStore& store() { return store_; }
  MacReading& reading() { return reading_; }
  const platform::StateStream<sharedviewmodel::ChatUiState>& chatModel() const { return chatModel_; }
  // A restore is pending.
  bool isRestoring() const { return phase_.value() == MacRestorePhase::PENDING; }
  platform::StateStream<MacRestorePhase> phase() const { return phase_.asStateStream(); }
  // The restore task begin() launched, or null.
  std::shared_ptr<platform::Job> restoreJob() const { return restoreJob_; }

  // The restore of one stored point (blocks: run it in a task).
  void restore(const MacHomeRestorePoint& point);
  // Whether the listing for `accountId` holds the conversation; false after 15 s undecided.
  bool isListed(const std::string& accountId, const std::string& conversationId);
  // The keys whose notes the notes screen holds; none after 15 s loading.
  std::vector<flowcoordinator::NoteKey> heldNotes(const std::vector<flowcoordinator::NoteKey>& keys);
  // The restore point of the present home, its account id that of a ready space.
  std::optional<MacHomeRestorePoint> snapshot() const;

  static MacRestoreVerdict verdict(const MacHomeLaunch& launch, const std::optional<std::string>& accountId);
  // The home a launch starts with, before anything is restored or touched.
  static bool isBlankHome(const flowcoordinator::NotesFlowState& notes, const flowcoordinator::ChatFlowState& chat,
                          bool chatShown, const sharedviewmodel::ChatUiState& composer);
  // Undecided (none) while the listing is absent, of another account or not loaded.
  static std::optional<bool> listedDecision(const std::optional<chat::ListedConversations>& listed,
                                            const std::string& accountId, const std::string& conversationId);
  static std::optional<flowcoordinator::NoteKey> noteKeyOf(const std::optional<std::string>& spaceId,
                                                           const std::optional<std::string>& objectId);

 private:
  // A captured point and whether the home is blank.
  struct Tracked {
    std::optional<MacHomeRestorePoint> point;
    bool blank = false;
    bool operator==(const Tracked&) const = default;
  };

  HomeNow homeNow() const;
  MacHomeLaunch launchNow() const;
  Tracked trackedNow() const;
  void track();
  void writeTracked();
  void finishRestore();

  platform::StateStream<sharedviewmodel::ChatUiState> chatModel_;
  std::function<void(bool)> restoreScope_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow_;
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow_;
  platform::StateStream<sharedviewmodel::NotesUiState> notesModel_;
  platform::StateStream<std::shared_ptr<const model::AccountAccessState>> accountAccess_;
  platform::StateStream<flowcoordinator::RootState> rootState_;
  platform::StateStream<account::AuthState> authState_;
  platform::StateStream<flowcoordinator::LoginFlowState> loginState_;
  platform::Flow<std::optional<chat::ListedConversations>> listed_;
  std::vector<std::shared_ptr<const void>> owners_;
  MacRestorePointStore store_;
  MacReading reading_;
  platform::MutableStateStream<MacRestorePhase> phase_;
  // The restore showed the chat (set by the restore task, read as it ends).
  bool showedChat_ = false;
  // The tracking's writes and the one at the end of the restore, in one order: each captures
  // the present home and writes it under the lock, so an older capture never lands last.
  std::mutex writeMutex_;
  std::optional<Tracked> lastTracked_;
  std::shared_ptr<platform::Job> restoreJob_;
  // Declared last: cancelled and joined first, while the tasks can still use the rest.
  platform::Scope scope_;
};

class MacHomeRestoration {
 public:
  using Resolve = std::function<MacHomeRestorer::Collaborators()>;

  // The process's object.
  static MacHomeRestoration& shared();

  MacHomeRestoration() = default;
  MacHomeRestoration(const MacHomeRestoration&) = delete;
  MacHomeRestoration& operator=(const MacHomeRestoration&) = delete;

  // Builds the restorer over the process container's objects and begins tracking and, when a
  // point is stored, restoring. Only the first call has an effect.
  void start() { start(&MacHomeRestorer::fromContainer); }
  // The same over what `resolve` gives (called once, by the first start).
  void start(const Resolve& resolve);
  // Stops every later write of the restore point, once started; before, nothing.
  void freeze();
  bool isStarted() const { return started_.load(std::memory_order_acquire); }
  // The phase of the launch's restore: SETTLED until a start finds a stored point.
  platform::StateStream<MacRestorePhase> phase() const { return phase_.asStateStream(); }
  // The restorer once started and built, else null.
  MacHomeRestorer* restorer() const { return isStarted() ? built_.load(std::memory_order_acquire) : nullptr; }

  // The chat screen's list shows `ids` (top first), is at its newest message or not, and the
  // first id's top lies `topOffset` above its reading top.
  void readingPlaceVisibleIds(const std::vector<std::string>& ids, bool atNewest, double topOffset);
  // The offset to land `messageId` at: the restored place's when it is for that message, else
  // 0.0. Claims the landing place.
  double landingOffsetMessageId(const std::string& messageId);

 private:
  std::once_flag once_;
  std::unique_ptr<MacHomeRestorer> restorer_;
  std::atomic<MacHomeRestorer*> built_{nullptr};
  std::atomic<bool> started_{false};
  platform::MutableStateStream<MacRestorePhase> phase_{MacRestorePhase::SETTLED};
};

}  // namespace vorla::desktop
