#pragma once
// The shared view model of the home and notes screens: the home feed with its greeting, the
// notes, the archive, the waiting items and an opened note's detail, all in one screen state
// rebuilt from the notes, the home document, the suggested updates, the action proposals and
// the chat list whenever one of them changes; and the user's actions on them. Every action
// returns at once and runs its work as a task of the view model's scope.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/clock.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/note_seen_store.hpp"
#include "shared/note/suggested_update_repo.hpp"
#include "shared/sharedviewmodel/notes/connector_names.hpp"
#include "shared/sharedviewmodel/notes/declines.hpp"
#include "shared/sharedviewmodel/notes/home_day_clock.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"
#include "shared/sharedviewmodel/notes/waiting_decisions.hpp"

namespace vorla::sharedviewmodel {

// How the root navigation shows the notes screens; the container builds it from the root
// coordinator.
struct NotesHost {
  // The root flow is in one of the steps in which the notes screens exist.
  platform::Flow<bool> presented;
  // The root flow is at its main step, where the home screen is the front screen.
  platform::Flow<bool> inFront;
  // The root flow can take a push open (fewer steps than `presented`).
  platform::Flow<bool> ready;
  // Brings the root flow to its main step.
  std::function<void()> present;
};

class NotesSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "notes";
  // The failure reason of a write against a stale revision.
  static constexpr std::string_view RECORD_CHANGED = "record_changed";
  // The states of notes that are not let go.
  static const std::set<note::NoteState>& LIVE_STATES();
  // Record kinds a push open can carry.
  static constexpr std::int32_t NOTE_RECORD_KIND = 12;
  static constexpr std::int32_t CONVERSATION_RECORD_KIND = 1;
  static constexpr std::int32_t PROPOSAL_RECORD_KIND = 20;

  using SeenSnapshot = std::pair<std::string, note::SeenRevisions>;

  // True for an account failure whose reason is RECORD_CHANGED.
  static bool defaultIsStaleRevision(std::exception_ptr failure);
  static platform::Instant systemNow();

  // What the view model is built from, in its order. A stream left at its default gives one
  // empty value; an absent repository or operation makes the work that needs it do nothing.
  struct Collaborators {
    std::shared_ptr<flowcoordinator::NotesFlowCoordinator> coordinator;
    // Its `notes` are the note repository; its chat flow's shown flag is the chat's.
    std::shared_ptr<NoteChats> noteChats;
    std::shared_ptr<chat::IConversationRepo> conversations;
    std::shared_ptr<note::INoteSeenStore> seen;
    NotesHost host;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    std::shared_ptr<flowcoordinator::PushOpenRouter> pushOpens;
    // Told once, the first time a held note is shown.
    std::function<void()> onHeldNoteShown;
    platform::Flow<std::vector<std::string>> familyMemberNames =
        platform::flowOf(std::vector<std::vector<std::string>>{{}});
    std::function<void()> refreshFamily;
    std::function<bool(std::exception_ptr)> isStaleRevision = defaultIsStaleRevision;
    // None: the plain body of each note.
    std::shared_ptr<const NoteBodyReader> bodies;
    // Blocks; moves one conversation to the family space.
    std::function<void(const std::string& conversationId)> moveChatToFamily;
    std::shared_ptr<note::ISuggestedUpdateRepo> suggestions;
    platform::Flow<std::optional<std::string>> preferredName =
        platform::flowOf(std::vector<std::optional<std::string>>{std::nullopt});
    platform::Flow<bool> foreground = platform::flowOf(std::vector<bool>{true});
    platform::Flow<bool> mailOrCalendar = platform::flowOf(std::vector<bool>{false});
    platform::Flow<ConnectorNameTable> connectorNames = platform::flowOf(std::vector<ConnectorNameTable>{{}});
    // Agent link id to the host its agent returns to.
    platform::Flow<std::map<std::string, std::string>> agentReturnHosts =
        platform::flowOf(std::vector<std::map<std::string, std::string>>{{}});
    std::shared_ptr<note::IActionProposalRepo> proposals;
    std::function<platform::Instant()> clock = systemNow;
    // None: the system's day clock.
    std::shared_ptr<const HomeDayClock> dayClock;
    // Every task runs in a child of it.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
  };

  // The latest values of the sources of the screen state.
  struct Inputs {
    note::NotesState state;
    std::vector<model::ChatListItem> chats;
    NoteLinks links;
    std::vector<std::string> names;
    note::SuggestedUpdates suggested;
    ConnectorNameTable connectorNames;
    note::ActionProposals proposed;
    std::map<std::string, std::string> agentHosts;

    bool operator==(const Inputs&) const = default;
  };
  // How the user sees the notes now.
  struct View {
    bool looking = false;
    std::optional<SeenSnapshot> seenAtLook;
    std::set<std::string> busy;
    std::set<Declined> declined;
    std::int32_t epoch = 0;
    bool chatShown = false;

    bool operator==(const View&) const = default;
  };
  // Failures waiting to be shown.
  struct Notices {
    std::optional<ProposalDecisionError> error;
    std::optional<std::string> errorProposal;
    bool noteUpdateFailed = false;

    bool operator==(const Notices&) const = default;
  };
  // What the chat bar follows.
  struct BarContext {
    flowcoordinator::NotesFlowState flow;
    bool looking = false;
    std::optional<flowcoordinator::NoteKey> barNote;
    std::optional<note::notes_state::Ready> ready;

    bool operator==(const BarContext&) const = default;
  };

  // Starts following at once and never waits.
  explicit NotesSharedViewModel(Collaborators collaborators);
  // Cancels and joins the view model's tasks.
  ~NotesSharedViewModel() override;

  // Always has a value: the initial state (IDLE, loading) until every source has spoken.
  platform::StateStream<NotesUiState> uiState() const { return state_.asStateStream(); }

  // Navigation. Shows the note's detail.
  void open(const NoteRow& note);
  // From a note's detail back to the feed; elsewhere nothing.
  void back();
  // The feed without a note, the chat hidden, and the root flow asked for its main step.
  void showFeed();
  // Hides the chat; its own state stays as it was.
  void closeChat();
  // A new chat about the note, shared when the note is a family note, shown.
  void startChat(const NoteRow& note);
  // That chat, about the note whose detail is shown (none on the feed).
  void openConversation(const NoteConversation& conversation);
  // A conversation at a message, about no note.
  void openConversation(const std::string& conversationId, const std::string& messageId);
  // Starts a quiet refresh and returns.
  void refresh();
  // Blocks until a quiet refresh has ended; call it from a task, never from the main thread.
  void refreshAndAwait();

  // Note actions.
  void setPinned(const NoteRow& note, bool pinned);
  void setPartDone(const NoteRow& note, const NotePartRow& part, bool done);
  void letGo(const NoteRow& note);
  void archiveForCancelledEvent(const NoteRow& note);
  // A note that was let go comes back.
  void restore(const NoteRow& note);
  // Keeps a suggested note.
  void track(const NoteRow& note);
  // Rejects a suggested note.
  void notThis(const NoteRow& note);
  void keepDespiteCancelledEvent(const NoteRow& note);
  // Moves the note, and with `withChats` its private chats, to the family; `movedChats` are
  // chats already moved.
  void moveToFamily(const NoteRow& note, bool withChats, const std::vector<std::string>& movedChats);
  // Hands an answer to a question part to the chat; true when the chat took it.
  bool answerPart(const NoteRow& note, const NotePartRow& part, const std::string& answer);
  // Clears noteUpdateFailed, keeping the proposal error.
  void dismissNoteUpdateFailure();
  // Clears the proposal error, keeping noteUpdateFailed.
  void dismissProposalError();

  // Waiting decisions. Applies or dismisses the note's suggested change.
  void applySuggestion(const NoteRow& note);
  void dismissSuggestion(const NoteRow& note);
  void approveProposal(const ProposalCard& card);
  void dismissProposal(const ProposalCard& card);
  // The screen opened the waiting sheet.
  void waitingOpened();

  // The proposal cards of the ready account's personal space, without the declined waiting ones.
  std::vector<ProposalCard> waitingProposals(const note::ActionProposals& proposed,
                                             const std::optional<note::notes_state::Ready>& ready,
                                             const std::set<std::string>& busy,
                                             const std::set<Declined>& declined) const;

 private:
  using WriteStep = std::function<note::NoteRecord(const note::NoteRecord&)>;
  using FollowUp = std::function<void(const note::NoteRecord&)>;

  // The pipeline.
  void startStreams();
  void followScreenState();
  NotesUiState transform(const Inputs& inputs, const flowcoordinator::NotesFlowState& flow, const View& view,
                         bool mailOrCalendar);
  NotesUiState screenState(const Inputs& inputs, flowcoordinator::NotesFlowStep step,
                           const std::optional<flowcoordinator::NoteKey>& noteKey, const View& view);
  NoteRow noteRow(const note::NoteRecord& note, const note::notes_state::Ready& ready,
                  const std::optional<note::SeenRevisions>& seen,
                  const std::map<std::string, note::SuggestedUpdateRecord>& suggestions,
                  const ConnectorNameTable& connectorNames) const;
  NoteDetail noteDetail(const note::NoteRecord& note, const NoteRow& row, const note::notes_state::Ready& ready,
                        const Inputs& inputs) const;
  void followBar(const BarContext& context);
  void markSeen(const note::notes_state::Ready& ready);

  // The write path.
  void rewrite(const NoteRow& note, WriteStep step, FollowUp followUp);
  std::optional<note::NoteRecord> writeNote(const NoteRow& note, const WriteStep& step);
  std::optional<note::NoteRecord> writeRetryingStale(const flowcoordinator::NoteKey& key,
                                                     const note::NoteRecord& record, const WriteStep& step);
  std::set<std::string> moveChats(const std::vector<std::string>& ids);
  void raiseEpoch();
  void confirmedMove(const NoteMove& move);

  // Navigation, refresh and pushes.
  void refreshNotesQuietly();
  void refreshQuietly();
  void open(const flowcoordinator::PushPointer& pointer);

  bool addBusy(const std::string& id);
  void removeBusy(const std::string& id);

  Collaborators k_;
  std::shared_ptr<note::INoteRepo> notes_;
  std::shared_ptr<const NoteBodyReader> bodies_;
  std::shared_ptr<const HomeDayClock> dayClock_;
  platform::MutableStateStream<NotesUiState> state_{NotesUiState{}};
  platform::MutableStateStream<std::optional<SeenSnapshot>> seenAtLook_{std::nullopt};
  platform::MutableStateStream<bool> looking_{false};
  platform::MutableStateStream<std::set<std::string>> busy_{std::set<std::string>{}};
  std::unique_ptr<Declines> declines_;
  platform::MutableStateStream<std::int32_t> epoch_{0};
  // Read and written only by the screen state's task.
  std::optional<ShownLayout> shownLayout_;
  platform::MutableStateStream<HomeGreeting> greeting_;
  platform::MutableStateStream<Notices> notices_{Notices{}};
  std::unique_ptr<WaitingSheetRequest> waitingSheet_;
  std::unique_ptr<WaitingDecisions> waitingDecisions_;
  // Read and written only by the screen state's task.
  bool heldNoteReported_ = false;
  // The seen revisions last saved, by account; only the screen state's task uses it.
  std::optional<SeenSnapshot> lastSaved_;
  // Declared last: closed and joined first, while the followers can still use the members.
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
