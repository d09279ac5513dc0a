/*
 * Remembers where the user was in chat and notes and brings that place back at the next launch.
 * begin() starts a tracking job and, if a point was stored, a restore job beside it. The restore
 * waits for the account to be decided, looks up the saved conversation and notes, and opens them
 * only on a home that is still blank. Both jobs write the store under writeMutex_, which also
 * guards lastTracked_, while phase_ tells others how far the restore is. MacHomeRestoration builds
 * the one restorer of the process and forwards to it.
 */
#include "shared/desktop/restoration/home_restoration.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "platform/async/dispatcher.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::desktop {

using flowcoordinator::ChatFlowState;
using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowState;
using flowcoordinator::NotesFlowStep;
using flowcoordinator::RootStep;
namespace access = model::account_access;

// ---- the restorer

MacHomeRestorer::Collaborators MacHomeRestorer::fromContainer() {
  auto& c = platform::Container::global();
  auto settings = c.get<platform::SettingsStore>();
  auto chatModel = c.get<sharedviewmodel::ChatSharedViewModel>();
  auto chatFlow = c.get<flowcoordinator::ChatFlowCoordinator>();
  auto notesFlow = c.get<flowcoordinator::NotesFlowCoordinator>();
  auto notesModel = c.get<sharedviewmodel::NotesSharedViewModel>();
  auto accountAccess = c.get<account::IAccountAccessRepo>();
  auto root = c.get<flowcoordinator::RootCoordinator>();
  auto auth = c.get<account::IAuthRepo>();
  auto login = c.get<flowcoordinator::LoginFlowCoordinator>();
  auto list = c.get<chat::ConversationListRepo>();
  // `owners` holds objects whose streams are used here but which no other field keeps; the chat
  // model lives on in the restoreScope closure. With a supervisor job, a restore that fails does
  // not take the tracking down with it.
  return Collaborators{
      .settings = settings,
      .chatModel = chatModel->uiState(),
      .restoreScope = [chatModel](bool shared) { chatModel->restoreScope(shared); },
      .chatFlow = chatFlow,
      .notesFlow = notesFlow,
      .notesModel = notesModel->uiState(),
      .accountAccess = accountAccess->state(),
      .rootState = root->rootState(),
      .authState = auth->state(),
      .loginState = login->state(),
      .listed = list->listed(),
      .scope = platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher()),
      .owners = {notesModel, accountAccess, root, auth, login, list},
  };
}

MacHomeRestorer::MacHomeRestorer(Collaborators c)
    : chatModel_(std::move(c.chatModel)),
      restoreScope_(std::move(c.restoreScope)),
      chatFlow_(std::move(c.chatFlow)),
      notesFlow_(std::move(c.notesFlow)),
      notesModel_(std::move(c.notesModel)),
      accountAccess_(std::move(c.accountAccess)),
      rootState_(std::move(c.rootState)),
      authState_(std::move(c.authState)),
      loginState_(std::move(c.loginState)),
      listed_(std::move(c.listed)),
      owners_(std::move(c.owners)),
      store_(std::move(c.settings)),
      phase_(c.phase ? std::move(*c.phase) : platform::MutableStateStream<MacRestorePhase>(MacRestorePhase::SETTLED)),
      scope_(std::move(c.scope)) {}

// The jobs use `this`, so the destructor waits for them to end before any member is destroyed.
MacHomeRestorer::~MacHomeRestorer() {
  scope_.cancel("The home restoration ended");
  scope_.job()->joinNonCancellable();
}

void MacHomeRestorer::begin() {
  const auto point = store_.read();
  if (point) {
    // Set before either job is launched, so the tracking cannot see a settled phase and overwrite
    // the stored point with the blank home of a fresh launch.
    phase_.set(MacRestorePhase::PENDING);
    restoreJob_ = scope_.launch([this, point = *point] {
      try {
        // The phase must leave PENDING on every way out, a cancellation included; otherwise
        // whoever waits for the restore would go on waiting.
        restore(point);
      } catch (...) {
        finishRestore();
        throw;
      }
      finishRestore();
    });
  }
  scope_.launch([this] { track(); });
}

void MacHomeRestorer::finishRestore() {
  // Held from the snapshot to the write, so the tracking job cannot put a newer point in between
  // and have it overwritten by this older one.
  std::lock_guard lock(writeMutex_);
  const Tracked now = trackedNow();
  lastTracked_ = now;
  // Published before the write, which may fail: what waits on the restore waits no longer.
  phase_.set(showedChat_ ? MacRestorePhase::CHAT_SHOWN : MacRestorePhase::SETTLED);
  store_.write(now.point);
}

MacHomeRestorer::HomeNow MacHomeRestorer::homeNow() const {
  return HomeNow{notesFlow_->currentState(), chatFlow_->currentState(), chatFlow_->noteFocus().value(),
                 chatModel_.value(), chatFlow_->isShown().value()};
}

MacHomeLaunch MacHomeRestorer::launchNow() const {
  const auto accessState = accountAccess_.value();
  // The access state is copied out of its shared pointer, so the launch record stays as it was
  // when later states arrive. No state yet becomes nullopt.
  return MacHomeLaunch{rootState_.value().currentStep, authState_.value(), loginState_.value().currentStep,
                       accessState ? std::optional<model::AccountAccessState>(*accessState) : std::nullopt};
}

MacHomeRestorer::Tracked MacHomeRestorer::trackedNow() const {
  const HomeNow now = homeNow();
  Tracked tracked{MacHomeRestorePoint::capture(now.notes, now.chat, now.chatShown, now.chatNote, now.composer,
                                               reading_.place().value()),
                  isBlankHome(now.notes, now.chat, now.chatShown, now.composer)};
  if (tracked.point) {
    const auto accessState = accountAccess_.value();
    const auto* ready = accessState ? std::get_if<access::SpaceReady>(accessState.get()) : nullptr;
    // The point is tied to an account only while that account's space is ready. Otherwise the id
    // is cleared, and restore() ignores a point without one.
    tracked.point->accountId = ready ? std::optional<std::string>(ready->accountId) : std::nullopt;
  }
  return tracked;
}

std::optional<MacHomeRestorePoint> MacHomeRestorer::snapshot() const { return trackedNow().point; }

void MacHomeRestorer::track() {
  // One signal at once, then one after changes of any of the streams, conflated while a write
  // runs: a burst of reports writes the latest point, not a file each.
  platform::collect(platform::changeSignals({chatFlow_->state().changeSource(), chatFlow_->isShown().changeSource(),
                                             chatFlow_->noteFocus().changeSource(),
                                             notesFlow_->state().changeSource(), chatModel_.changeSource(),
                                             reading_.place().changeSource(), accountAccess_.changeSource()}),
                    [this](const std::monostate&) { writeTracked(); });
}

void MacHomeRestorer::writeTracked() {
  std::lock_guard lock(writeMutex_);
  const Tracked now = trackedNow();
  // Many signals change nothing in the point, such as an access update for the same account; an
  // equal snapshot costs no write.
  if (lastTracked_ == now) return;
  lastTracked_ = now;
  // While a restore is pending, the home a launch starts with leaves the stored point alone.
  if (isRestoring() && now.blank) return;
  try {
    store_.write(now.point);
  } catch (...) {
    // A cancellation also arrives in this handler and must pass on, or the job would continue
    // after its scope has ended.
    platform::rethrowIfCancelled();
    // The settings file could not be written: the next change writes again.
    lastTracked_.reset();
  }
}

void MacHomeRestorer::restore(const MacHomeRestorePoint& point) {
  if (!point.accountId) return;
  const std::string& accountId = *point.accountId;
  // Running out of time gives nullopt, which is not RESTORE, so an undecided launch is handled
  // like one that gave up.
  const auto decided = platform::withTimeoutOrNull(VERDICT_TIMEOUT, [&] {
    MacRestoreVerdict found = MacRestoreVerdict::WAIT;
    // The first signal comes at once, so a launch that is already decided needs no further change.
    // Collecting stops at the first verdict other than WAIT, which makes GIVE_UP final.
    platform::collectWhile(platform::changeSignals({rootState_.changeSource(), authState_.changeSource(),
                                                    loginState_.changeSource(), accountAccess_.changeSource()}),
                           [&](const std::monostate&) {
                             found = verdict(launchNow(), accountId);
                             return found == MacRestoreVerdict::WAIT;
                           });
    return found;
  });
  if (decided != MacRestoreVerdict::RESTORE) return;

  std::optional<std::string> listedConversation;
  // Both lookups may wait for data to load, so they are finished before anything on screen is
  // touched.
  if (point.conversationId && isListed(accountId, *point.conversationId)) listedConversation = point.conversationId;

  const auto noteKey = noteKeyOf(point.noteSpaceId, point.noteObjectId);
  const auto chatNoteKey = noteKeyOf(point.chatNoteSpaceId, point.chatNoteObjectId);
  std::vector<NoteKey> asked;
  if (noteKey) asked.push_back(*noteKey);
  // The same note can be open by itself and beside the chat; it is then looked up once.
  if (chatNoteKey && chatNoteKey != noteKey) asked.push_back(*chatNoteKey);
  const auto held = heldNotes(asked);
  auto isHeld = [&](const std::optional<NoteKey>& key) {
    return key && std::find(held.begin(), held.end(), *key) != held.end();
  };

  const auto accessState = accountAccess_.value();
  const auto* ready = accessState ? std::get_if<access::SpaceReady>(accessState.get()) : nullptr;
  // The lookups may have taken a while. The account is checked again because it can have changed,
  // and the blank home because the user may have started something that must not be replaced.
  if (!ready || ready->accountId != accountId) return;
  const HomeNow now = homeNow();
  if (!isBlankHome(now.notes, now.chat, now.chatShown, now.composer)) return;

  const std::optional<NoteKey> noteToOpen = isHeld(noteKey) ? noteKey : std::nullopt;
  const std::optional<NoteKey> chatNote = isHeld(chatNoteKey) ? chatNoteKey : std::nullopt;
  // A shown chat whose conversation is no longer listed opens nothing. A new chat is started only
  // when the point had no conversation id at all, which means the saved chat was itself still new.
  if (point.chatShown) {
    if (listedConversation) {
      reading_.land(MacReadingPlace{*listedConversation, point.readingMessageId, point.readingOffset});
      chatFlow_->selectConversation(*listedConversation, point.readingMessageId, chatNote, true);
      showedChat_ = true;
    } else if (!point.conversationId) {
      chatFlow_->startNewChat(point.familyDraft, chatNote, true);
      showedChat_ = true;
    }
  }
  // The draft's scope is restored on its own only if there is neither a note to open nor a shown
  // chat in the point. For example, familyDraft with a saved note that is gone ends in
  // restoreScope_(true).
  if (noteToOpen) {
    notesFlow_->openNote(*noteToOpen);
  } else if (!point.chatShown && point.familyDraft) {
    restoreScope_(true);
  }
}

// Collects until listedDecision() has an answer. A timeout, or a stream that ends without one,
// counts as not listed, so a conversation is never opened on a guess.
bool MacHomeRestorer::isListed(const std::string& accountId, const std::string& conversationId) {
  const auto decision = platform::withTimeoutOrNull(LOOKUP_TIMEOUT, [&] {
    std::optional<bool> found;
    platform::collectWhile(listed_, [&](const std::optional<chat::ListedConversations>& value) {
      found = listedDecision(value, accountId, conversationId);
      return !found.has_value();
    });
    return found.value_or(false);
  });
  return decision.value_or(false);
}

std::vector<NoteKey> MacHomeRestorer::heldNotes(const std::vector<NoteKey>& keys) {
  if (keys.empty()) return {};
  const auto state = platform::withTimeoutOrNull(LOOKUP_TIMEOUT, [&] {
    // While the notes are loading, a missing row proves nothing, so the lists are read only after
    // isLoading turns false. If that takes too long, no note is treated as held.
    return notesModel_.waitUntil([](const sharedviewmodel::NotesUiState& s) { return !s.isLoading; });
  });
  if (!state) return {};
  std::set<std::string> seen;
  for (const auto* rows : {&state->notes, &state->archived, &state->waiting}) {
    for (const auto& row : *rows) seen.insert(row.id());
  }
  std::vector<NoteKey> held;
  for (const auto& key : keys) {
    // Rows are matched by the joined id: space "s1" and object "o7" look for "s1/o7". The result
    // keeps the order of `keys`.
    if (seen.contains(key.spaceId + "/" + key.objectId)) held.push_back(key);
  }
  return held;
}

// WAIT is for states that can still resolve, GIVE_UP for those that rule the restore out. For a
// point of account "a" with user "a" signed in at a home step, access NOT_EVALUATED waits,
// SpaceReady for "a" restores, and SpaceReady for "b" gives up. The two early WAIT tests come
// before the home and sign-in tests, which would otherwise reject a launch that is merely
// unfinished.
MacRestoreVerdict MacHomeRestorer::verdict(const MacHomeLaunch& launch, const std::optional<std::string>& accountId) {
  if (launch.root == RootStep::LOADING) return MacRestoreVerdict::WAIT;
  if (std::holds_alternative<account::auth_state::Initializing>(launch.auth)) return MacRestoreVerdict::WAIT;
  if (std::find(HOME_STEPS.begin(), HOME_STEPS.end(), launch.root) == HOME_STEPS.end()) {
    return MacRestoreVerdict::GIVE_UP;
  }
  const auto* authenticated = std::get_if<account::auth_state::Authenticated>(&launch.auth);
  if (!authenticated) return MacRestoreVerdict::GIVE_UP;
  if (launch.login == flowcoordinator::LoginFlowStep::ACCOUNT_SETUP_ERROR) return MacRestoreVerdict::GIVE_UP;
  // Compared with the signed-in user before the access state is looked at, so another user's
  // launch gives up at once instead of waiting for an evaluation.
  if (!accountId || *accountId != authenticated->user.id) return MacRestoreVerdict::GIVE_UP;
  if (!launch.access) return MacRestoreVerdict::GIVE_UP;
  if (const auto* unavailable = std::get_if<access::Unavailable>(&*launch.access);
      unavailable && unavailable->reason == model::AccountAccessUnavailableReason::NOT_EVALUATED) {
    return MacRestoreVerdict::WAIT;
  }
  if (const auto* ready = std::get_if<access::SpaceReady>(&*launch.access); ready && ready->accountId == *accountId) {
    return MacRestoreVerdict::RESTORE;
  }
  return MacRestoreVerdict::GIVE_UP;
}

bool MacHomeRestorer::isBlankHome(const NotesFlowState& notes, const ChatFlowState& chat, bool chatShown,
                                  const sharedviewmodel::ChatUiState& composer) {
  // Any one sign of use makes the home not blank: a focused note, a shown chat, a new chat begun,
  // a selected conversation or a pending attachment.
  return notes.currentStep != NotesFlowStep::FOCUS && !chatShown && chat.newChatRevision == 0 && !chat.conversationId &&
         composer.rest().pendingAttachments.empty();
}

std::optional<bool> MacHomeRestorer::listedDecision(const std::optional<chat::ListedConversations>& listed,
                                                    const std::string& accountId, const std::string& conversationId) {
  // nullopt means not known yet. A list that is absent, belongs to another account or is not
  // loaded must not be read as "not listed", or a conversation would be lost to a slow start.
  if (!listed || listed->owner.accountId != accountId || !listed->loaded) return std::nullopt;
  return listed->ids.contains(conversationId);
}

std::optional<NoteKey> MacHomeRestorer::noteKeyOf(const std::optional<std::string>& spaceId,
                                                  const std::optional<std::string>& objectId) {
  // Half a key names no note, so both ids are required.
  if (!spaceId || !objectId) return std::nullopt;
  return NoteKey{*spaceId, *objectId};
}

// ---- the process-wide object

MacHomeRestoration& MacHomeRestoration::shared() {
  static platform::ProcessStatic<MacHomeRestoration> restoration;
  return *restoration;
}

void MacHomeRestoration::start(const Resolve& resolve) {
  // The exchange lets one caller through; later or simultaneous calls return without waiting for
  // the restorer to be built.
  if (started_.exchange(true, std::memory_order_acq_rel)) return;
  try {
    std::call_once(once_, [&] {
      auto collaborators = resolve();
      // The restorer reports through this object's own phase instead of creating a settled one for
      // itself.
      collaborators.phase = phase_;
      restorer_ = std::make_unique<MacHomeRestorer>(std::move(collaborators));
      // Stored after construction is complete and with release order, so a thread that loads the
      // pointer with acquire sees a finished restorer.
      built_.store(restorer_.get(), std::memory_order_release);
    });
  } catch (...) {
    // Nothing was built: a later start tries again.
    started_.store(false, std::memory_order_release);
    throw;
  }
  restorer_->begin();
}

void MacHomeRestoration::freeze() {
  // Before start() there is no restorer and the call does nothing.
  if (auto* built = restorer()) built->store().freeze();
}

void MacHomeRestoration::readingPlaceVisibleIds(const std::vector<std::string>& ids, bool atNewest,
                                                double topOffset) {
  auto* started = restorer();
  // Visible ids reported before the start are dropped, not queued.
  if (!started) return;
  started->reading().readingPlaceVisibleIds(started->chatModel().value(), ids, atNewest, topOffset);
}

double MacHomeRestoration::landingOffsetMessageId(const std::string& messageId) {
  auto* started = restorer();
  // Without a restorer there is no remembered place, so the landing offset is zero.
  if (!started) return 0.0;
  return started->reading().landingOffsetMessageId(started->chatModel().value(), messageId);
}

}  // namespace vorla::desktop
