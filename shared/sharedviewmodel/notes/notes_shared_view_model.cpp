/*
 * Merges notes, chats, suggestions, proposals and local state into the single NotesUiState of the
 * notes screens. The constructor builds its helpers and then starts long-lived tasks, each of
 * which waits for change signals, reads the latest values and acts on them. A change to a screen
 * input runs through transform, screenState, noteRow and noteDetail into state_. looking_,
 * seenAtLook_, epoch_ and shownLayout_ belong together: a new look clears the snapshot and raises
 * the epoch, markSeen fills the snapshot again, and the layout built with it is held for the rest
 * of that look.
 */
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

#include <algorithm>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/account_access.hpp"
#include "shared/note/note_event.hpp"
#include "shared/sharedviewmodel/notes/home_layout.hpp"
#include "shared/sharedviewmodel/notes/note_suggestion.hpp"
#include "shared/sharedviewmodel/notes/ready_notes.hpp"

namespace vorla::sharedviewmodel {

namespace {

constexpr const char* kTag = "NotesSharedViewModel";

using flowcoordinator::NoteKey;
using flowcoordinator::NotesFlowState;
using flowcoordinator::NotesFlowStep;
using note::NoteRecord;
using note::NoteState;
using note::notes_state::Ready;

// Runs `body` for one value of a stream; a failure other than a cancellation is logged with the
// stream's name and its type name, and the stream goes on with its next value.
template <class F>
void perValue(const char* name, F&& body) {
  // The try encloses the handling of one value. Around a whole collect it would end the stream at
  // the first failure.
  try {
    body();
  } catch (...) {
    platform::rethrowIfCancelled();
    lumar::logWarning(kTag, std::string(name) + " skipped a value: " + platform::shortTypeName(std::current_exception()));
  }
}

// The latest value of a cold stream, none until its first; equal values in a row are one.
template <class T>
platform::MutableStateStream<std::optional<T>> latestIn(const platform::Scope& scope, platform::Flow<T> flow) {
  // The task writes to its own copy of the stream and the caller reads the returned one, so this
  // relies on copies sharing one value. The none before the first value lets readers tell "not
  // known yet" from a real value.
  platform::MutableStateStream<std::optional<T>> latest{std::nullopt};
  scope.launch([latest, flow = std::move(flow)]() mutable { flow.collect([&](const T& value) { latest.set(value); }); });
  return latest;
}

// A source that is always at one value.
template <class T>
platform::StateStream<T> constant(T value) {
  // Lets an absent collaborator be watched like a present one: it has a value to read and signals
  // no change.
  return platform::MutableStateStream<T>(std::move(value)).asStateStream();
}

bool isFamilySpace(const Ready& ready, const std::string& spaceId) {
  // Without a family space nothing matches, so every note counts as personal.
  return ready.spaces.familySpaceId && *ready.spaces.familySpaceId == spaceId;
}

// The personal object id a family note was moved from, if any.
std::optional<std::string> originId(const Ready& ready, const NoteRecord& note) {
  if (!isFamilySpace(ready, note.spaceId)) return std::nullopt;
  // The map leads from personal to family ids, so the reverse lookup walks it and takes the first
  // match.
  for (const auto& [personal, family] : ready.movedToFamily) {
    if (family == note.objectId) return personal;
  }
  return std::nullopt;
}

bool linkedTo(const model::ChatListItem& chat, const std::string& objectId, const NoteLinks& links) {
  // A link counts from either side: the note ids that the chat carries, or the local links kept
  // under the chat's id.
  if (std::find(chat.noteIds.begin(), chat.noteIds.end(), objectId) != chat.noteIds.end()) return true;
  const auto found = links.find(chat.id);
  return found != links.end() && found->second.contains(objectId);
}

}  // namespace

const std::set<note::NoteState>& NotesSharedViewModel::LIVE_STATES() {
  // Notes in other states get no live row, and followBar does not open the chat bar for them. The
  // set is built on first use and lives on, so returning a reference is sound.
  static const std::set<note::NoteState> states{NoteState::HELD, NoteState::SUGGESTED};
  return states;
}

bool NotesSharedViewModel::defaultIsStaleRevision(std::exception_ptr failure) {
  // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const model::AccountRpcException& error) {
    // An error without a reason counts as not stale.
    return error.reason() && *error.reason() == RECORD_CHANGED;
  } catch (...) {
    return false;
  }
}

platform::Instant NotesSharedViewModel::systemNow() { return platform::systemWallClock().now(); }

// The base is initialised before the members, so collaborators.analytics is read before the move
// into k_. The later initialisers read k_, because the parameter has been moved from by then.
NotesSharedViewModel::NotesSharedViewModel(Collaborators collaborators)
    : SharedViewModel(std::string(SCREEN_NAME), collaborators.analytics, screenClassOf<NotesSharedViewModel>()),
      k_(std::move(collaborators)),
      notes_(k_.noteChats ? k_.noteChats->notes() : nullptr),
      bodies_(k_.bodies ? k_.bodies : std::shared_ptr<const NoteBodyReader>(PlainNoteBody::instance())),
      dayClock_(k_.dayClock ? k_.dayClock : std::make_shared<const HomeDayClock>(HomeDayClock::system())),
      greeting_(dayClock_->greeting(std::nullopt)),
      tasks_(k_.scope) {
  // The default clock has to be in place before WaitingDecisions is built with k_.clock below.
  if (!k_.clock) k_.clock = systemNow;
  if (!k_.isStaleRevision) k_.isStaleRevision = defaultIsStaleRevision;
  // declines_ and waitingSheet_ come before waitingDecisions_, whose constructor call dereferences
  // both.
  declines_ = std::make_unique<Declines>(tasks_.scope());
  waitingSheet_ = std::make_unique<WaitingSheetRequest>(tasks_.scope());
  waitingDecisions_ = std::make_unique<WaitingDecisions>(
      k_.suggestions, k_.proposals, busy_, *declines_, tasks_.scope(), *waitingSheet_, k_.clock,
      [this] { refreshNotesQuietly(); },
      [this] { notices_.update([](Notices n) { return n.noteUpdateFailed = true, n; }); },
      [this](const std::string& proposalId, ProposalDecisionError error) {
        // Error and proposal id change in one update, so no reader pairs a new error with an older
        // proposal. transform needs both to show it.
        notices_.update([&](Notices n) {
          n.error = error;
          n.errorProposal = proposalId;
          return n;
        });
      });
  // Comes last because the streams use the helpers and defaults set above.
  startStreams();
}

NotesSharedViewModel::~NotesSharedViewModel() = default;

void NotesSharedViewModel::startStreams() {
  const platform::Scope& scope = tasks_.scope();
  const auto chatShown = k_.noteChats->chatShown();
  const auto inFront = latestIn(scope, k_.host.inFront);

  // 1. Presenting: the notes flow shows the feed while the host presents the notes screens and
  // is back at its start when it stops.
  scope.launch([this] {
    // distinct drops repeated equal values, so the flow is not started again while it is already
    // presented.
    platform::distinct(k_.host.presented).collect([&](const bool& presented) {
      perValue("presenting", [&] {
        if (presented) {
          k_.coordinator->start();
          if (k_.refreshFamily) k_.refreshFamily();
        } else {
          k_.coordinator->dismiss();
        }
      });
    });
  });

  // 2. Looking: the home screen is in front and the chat is not shown. A look clears the seen
  // snapshot, raises the epoch and refreshes before the next value is taken.
  scope.launch([this, inFront, chatShown] {
    // Starts as none, so the first known value takes effect even when it is false.
    std::optional<bool> last;
    platform::changeSignals({inFront.changeSource(), chatShown.changeSource()}).collect([&](const std::monostate&) {
      perValue("looking", [&] {
        const auto front = inFront.value();
        // Until the host has reported whether it is in front, nothing is decided.
        if (!front) return;
        const bool value = *front && !chatShown.value();
        // Either source can signal without changing the outcome: if the chat is already shown,
        // leaving the front goes from false to false and must not clear the snapshot again.
        if (last == value) return;
        last = value;
        // Cleared when a look starts and when it ends, so markSeen reads the stored revisions
        // afresh for the next look.
        seenAtLook_.set(std::nullopt);
        // The epoch first: the screen state reads these apart, so a look it sees has its own
        // epoch, and a layout it holds for the look is never one of the look before.
        if (value) raiseEpoch();
        looking_.set(value);
        if (value) refreshQuietly();
      });
    });
  });

  // 3. The screen state.
  followScreenState();

  // 4. The greeting: the name at once, the time of day only while the home screen is in front
  // and the application in the foreground.
  {
    const auto foreground = latestIn(scope, k_.foreground);
    const auto name = latestIn(scope, k_.preferredName);
    scope.launch([this, inFront, foreground, name] {
      using Ticking = std::pair<bool, std::optional<std::string>>;
      // Emits nothing until the name stream has given a value, then one pair per real change of
      // activity or name.
      const auto ticking = platform::distinct(
          platform::filter(platform::map(platform::changeSignals({inFront.changeSource(), foreground.changeSource(),
                                                                   name.changeSource()}),
                                         [=](const std::monostate&) -> std::optional<Ticking> {
                                           if (!name.value()) return std::nullopt;
                                           // A source that has not reported yet counts as
                                           // inactive.
                                           const bool active = inFront.value().value_or(false) &&
                                                               foreground.value().value_or(false);
                                           return Ticking{active, *name.value()};
                                         }),
                           [](const std::optional<Ticking>& value) { return value.has_value(); }));
      // A new pair cancels the handling of the one before, and with it the inner collect on the
      // day clock. That way one clock subscription runs at a time, with the current name, and it
      // stops when the screen becomes inactive.
      platform::collectLatest(ticking, [&](const std::optional<Ticking>& value) {
        perValue("greeting", [&] { greeting_.set(dayClock_->greeting(value->second)); });
        if (!value->first) return;
        dayClock_->changes().collect([&](const std::monostate&) {
          perValue("greeting", [&] { greeting_.set(dayClock_->greeting(value->second)); });
        });
      });
    });
  }

  // 5. The chat bar follows the notes flow while the user looks.
  {
    const auto barNote = latestIn(scope, k_.noteChats->barNoteToKeep());
    const auto flow = k_.coordinator->state();
    const auto notesState = notes_ ? notes_->state() : constant<note::NotesState>(note::notes_state::Loading{});
    scope.launch([this, barNote, flow, notesState] {
      std::optional<BarContext> last;
      platform::changeSignals(
          {flow.changeSource(), looking_.changeSource(), barNote.changeSource(), notesState.changeSource()})
          .collect([&](const std::monostate&) {
            perValue("chat bar", [&] {
              const auto note = barNote.value();
              if (!note) return;
              // While the user does not look the bar is left alone: no context is built.
              if (!looking_.value()) {
                // Forgetting the context makes the next look act again, even if the flow, the note
                // and the notes are the same as before.
                last.reset();
                return;
              }
              // readyOf points into this value, so it is kept in a local for as long as ready is
              // used.
              const auto state = notesState.value();
              const Ready* ready = readyOf(state);
              BarContext context{flow.value(), looking_.value(), *note,
                                 ready ? std::optional<Ready>(*ready) : std::nullopt};
              // Each signal leads here, so an equal context is skipped to leave the bar alone.
              if (last == context) return;
              last = context;
              followBar(context);
            });
          });
    });
  }

  // 6. Confirmed moves of notes whose chats the chat moved itself.
  scope.launch([this] {
    k_.noteChats->confirmedMoves().collect(
        [&](const NoteMove& move) { perValue("confirmed moves", [&] { confirmedMove(move); }); });
  });

  // Anything placed after this return runs only when there is a push source, so a stream that does
  // not depend on pushes belongs above it.
  if (!k_.pushOpens) return;
  // 7. Push opens, once the host can take them.
  {
    const auto ready = latestIn(scope, k_.host.ready);
    const auto pending = k_.pushOpens->pendingOpen();
    scope.launch([this, ready, pending] {
      std::optional<flowcoordinator::PushPointer> last;
      platform::changeSignals({ready.changeSource(), pending.changeSource()}).collect([&](const std::monostate&) {
        perValue("push opens", [&] {
          // While the host is not ready the pointer reads as none and stays pending; the signal
          // from ready brings it back here.
          const auto pointer = ready.value().value_or(false) ? pending.value() : std::nullopt;
          if (pointer == last) return;
          // Stored before opening, so further signals for the same pointer do not open it twice,
          // even if opening fails. Once the pending value turns to none, last follows, and an
          // equal pointer can open again later.
          last = pointer;
          if (pointer) open(*pointer);
        });
      });
    });
  }
  // 8. Every arrived push refreshes.
  scope.launch([this] {
    k_.pushOpens->arrivals().collect(
        [&](const flowcoordinator::PushPointer&) { perValue("arrived pushes", [&] { refreshQuietly(); }); });
  });
}

// Wires the inputs of the screen to state_. Absent collaborators are replaced by constant sources,
// so the collector needs no null checks for their values.
void NotesSharedViewModel::followScreenState() {
  const platform::Scope& scope = tasks_.scope();
  const auto notesState = notes_ ? notes_->state() : constant<note::NotesState>(note::notes_state::Loading{});
  const auto chats = k_.conversations ? k_.conversations->conversations()
                                      : constant<std::vector<model::ChatListItem>>({});
  const auto agentHosts = latestIn(scope, k_.agentReturnHosts);
  const auto links = k_.noteChats->localLinks();
  const auto names = latestIn(scope, k_.familyMemberNames);
  const auto suggested =
      k_.suggestions ? k_.suggestions->state() : constant<note::SuggestedUpdates>(note::SuggestedUpdates{});
  const auto connectorNames = latestIn(scope, k_.connectorNames);
  const auto proposed =
      k_.proposals ? k_.proposals->state() : constant<note::ActionProposals>(note::ActionProposals{});
  const auto flow = k_.coordinator->state();
  const auto chatShown = k_.noteChats->chatShown();
  const auto declined = declines_->declined();
  const auto pending = waitingSheet_->pending();
  const auto mailOrCalendar = latestIn(scope, k_.mailOrCalendar);
  // The stream handles are captured by copy, because this function returns while the task keeps
  // running.
  scope.launch([=, this] {
    // A signal says that something changed, not what, so each one rebuilds the state from current
    // values. A new input must be listed here as well as read below, or its changes will not reach
    // the screen.
    platform::changeSignals({notesState.changeSource(), chats.changeSource(), agentHosts.changeSource(),
                             links.changeSource(), names.changeSource(), suggested.changeSource(),
                             connectorNames.changeSource(), proposed.changeSource(), flow.changeSource(),
                             looking_.changeSource(), seenAtLook_.changeSource(), busy_.changeSource(),
                             declined.changeSource(), epoch_.changeSource(), chatShown.changeSource(),
                             greeting_.changeSource(), notices_.changeSource(), pending.changeSource(),
                             mailOrCalendar.changeSource()})
        .collect([&](const std::monostate&) {
          perValue("screen state", [&] {
            const auto hosts = agentHosts.value();
            const auto memberNames = names.value();
            const auto connectors = connectorNames.value();
            const auto mail = mailOrCalendar.value();
            // These streams have no value at first. Until each has given one, state_ keeps its
            // previous value instead of showing a half-filled screen.
            if (!hosts || !memberNames || !connectors || !mail) return;
            const Inputs inputs{notesState.value(), chats.value(), links.value(), *memberNames,
                                suggested.value(),  *connectors,  proposed.value(), *hosts};
            const View view{looking_.value(), seenAtLook_.value(), busy_.value(),
                            declined.value(), epoch_.value(),      chatShown.value()};
            const NotesUiState next = transform(inputs, flow.value(), view, *mail);
            state_.set(next);
            if (view.looking && !next.notes.empty() && !heldNoteReported_) {
              // Set before the callback runs, so the report is made at most once by this view
              // model, even if the callback throws.
              heldNoteReported_ = true;
              if (k_.onHeldNoteShown) k_.onHeldNoteShown();
            }
          });
        });
  });
}

// Keeps two things apart: the snapshot of what had been seen before this look, and the saved
// record of what is there now. With stored revision 3 and the note at 5, the snapshot keeps 3 and
// 5 is saved, so the note stays marked new during this look and not in the next.
void NotesSharedViewModel::markSeen(const Ready& ready) {
  const std::string& account = ready.spaces.accountId;
  const auto snapshot = seenAtLook_.value();
  if (!snapshot || snapshot->first != account) {
    std::optional<note::SeenRevisions> stored;
    if (k_.seen) {
      try {
        // If the read fails or there is no store, the snapshot becomes an empty map, and noteRow
        // then treats the notes as not seen before.
        stored = k_.seen->seen(account);
      } catch (...) {
        platform::rethrowIfCancelled();
        lumar::logWarning(kTag, "reading the seen notes failed: " + platform::shortTypeName(std::current_exception()));
      }
    }
    // One update: a write that marked its own revision meanwhile keeps a snapshot of this account.
    seenAtLook_.update([&](const std::optional<SeenSnapshot>& current) -> std::optional<SeenSnapshot> {
      if (current && current->first == account) return current;
      return SeenSnapshot{account, stored.value_or(note::SeenRevisions{})};
    });
  }
  note::SeenRevisions current;
  // Built from the current notes alone, so entries of notes that are gone drop out of the saved
  // record.
  for (const auto& note : ready.notes) current[note::seenKey(note)] = note.revision;
  // This runs on each rebuild of the state while the user looks, so an unchanged record is not
  // written again.
  if (!k_.seen || (lastSaved_ && lastSaved_->first == account && lastSaved_->second == current)) return;
  // A failing save is logged; the state is built all the same.
  try {
    k_.seen->save(account, current);
    // Remembered only after the save succeeded, so a failed save is tried again on the next pass.
    lastSaved_ = SeenSnapshot{account, std::move(current)};
  } catch (...) {
    platform::rethrowIfCancelled();
    lumar::logWarning(kTag, "saving the seen notes failed: " + platform::shortTypeName(std::current_exception()));
  }
}

NotesUiState NotesSharedViewModel::transform(const Inputs& inputs, const NotesFlowState& flow, const View& view,
                                             bool mailOrCalendar) {
  // The view was read before this call, so a snapshot filled here is not yet in it. Filling it
  // changes seenAtLook_, one of the watched sources, and the pass that follows builds the rows
  // with it.
  if (const Ready* ready = readyOf(inputs.state); ready && view.looking) markSeen(*ready);
  NotesUiState state = screenState(inputs, flow.currentStep, flow.note, view);
  const Notices notices = notices_.value();
  // Reads the cards in state.proposals, so it is usable only once screenState has filled them.
  const auto awaiting = [&](const std::string& id) {
    return std::any_of(state.proposals.begin(), state.proposals.end(), [&](const ProposalCard& card) {
      return card.id == id && card.status == ProposalCardStatus::AWAITING;
    });
  };
  // An error is shown while its proposal still has an awaiting card. It stays in notices_
  // otherwise and is merely not shown.
  state.proposalError =
      notices.error && notices.errorProposal && awaiting(*notices.errorProposal) ? notices.error : std::nullopt;
  state.noteUpdateFailed = notices.noteUpdateFailed;
  const auto requested = waitingSheet_->pending().value().ids;
  // A request for a proposal that has not arrived stays pending and takes effect on a later pass,
  // once its card is awaiting and the user looks at the feed.
  state.opensWaiting = view.looking && flow.currentStep == NotesFlowStep::FEED &&
                       std::any_of(requested.begin(), requested.end(), awaiting);
  state.greeting = greeting_.value();
  state.hasMailOrCalendar = mailOrCalendar;
  return state;
}

// Builds rows first, then sections from the rows, and then notes, detail and waiting lists from
// those. It also writes shownLayout_, so a call influences the layout of the next one.
NotesUiState NotesSharedViewModel::screenState(const Inputs& inputs, NotesFlowStep step,
                                               const std::optional<NoteKey>& noteKey, const View& view) {
  const Ready* ready = readyOf(inputs.state);
  // The seen map counts only while the user looks, for the ready account.
  std::optional<note::SeenRevisions> seen;
  // During an account change the snapshot can still belong to the account before, and its
  // revisions say nothing about these notes.
  if (ready && view.looking && view.seenAtLook && view.seenAtLook->first == ready->spaces.accountId) {
    seen = view.seenAtLook->second;
  }
  // The live notes in order, each with its row's place: held rows and every suggested row
  // (declined ones too) are built once and never copied for the lookup.
  struct Live {
    // Points into ready->notes, which belongs to inputs and outlives this call.
    const NoteRecord* note;
    bool held;
    // An index rather than a pointer, since a row vector may reallocate while it grows.
    std::size_t index;
  };
  std::vector<Live> live;
  std::vector<std::pair<const NoteRecord*, NoteRow>> archivedPairs;
  std::vector<NoteRow> heldRows;
  std::vector<NoteRow> allSuggested;
  std::vector<NoteRow> suggestedRows;
  if (ready) {
    std::map<std::string, note::SuggestedUpdateRecord> suggestions;
    const auto& family = ready->spaces.familySpaceId;
    // Suggestions from another account than the notes are ignored, as happens when one of the two
    // sources switches first.
    if (family && inputs.suggested.accountId == ready->spaces.accountId) {
      for (const auto& record : inputs.suggested.open) {
        if (record.spaceId != ready->spaces.personalSpaceId || record.payload.familySpaceId != *family) continue;
        if (view.declined.contains(Declined{declined::Update{record.objectId}})) continue;
        const auto [at, added] = suggestions.try_emplace(record.payload.noteId, record);
        // One suggestion per note: the smallest object id wins whatever the list order, so "b"
        // followed by "a" leaves "a".
        if (!added && record.objectId < at->second.objectId) at->second = record;
      }
    }
    live.reserve(ready->notes.size());
    heldRows.reserve(ready->notes.size());
    for (const auto& note : ready->notes) {
      if (!LIVE_STATES().contains(note.payload.state)) continue;
      const bool held = note.payload.state == NoteState::HELD;
      auto& rows = held ? heldRows : allSuggested;
      // The size is taken before the push, which makes it the index that the new row gets.
      live.push_back(Live{&note, held, rows.size()});
      rows.push_back(noteRow(note, *ready, seen, suggestions, inputs.connectorNames));
    }
    // Declined rows are left out of the feed but stay in allSuggested, so an open detail of such a
    // note still finds its row.
    for (const auto& row : allSuggested) {
      if (!view.declined.contains(Declined{declined::Note{row.id()}})) suggestedRows.push_back(row);
    }
    for (const auto& note : ready->notes) {
      if (note.payload.state != NoteState::LET_GO) continue;
      // The personal original of a moved note is left out, since its family counterpart stands for
      // it; a merged note is skipped below as well.
      if (note.spaceId == ready->spaces.personalSpaceId && ready->movedToFamily.contains(note.objectId)) continue;
      if (note.payload.mergedInto) continue;
      // Built without seen revisions, suggestions or connector names, so an archived row is not
      // marked new and carries no suggestion.
      archivedPairs.emplace_back(&note, noteRow(note, *ready, std::nullopt, {}, {}));
    }
  }
  const std::optional<std::int64_t> homeRevision =
      ready && ready->home ? std::optional<std::int64_t>(ready->home->revision) : std::nullopt;

  NotesUiState state;
  const HomeLayout& layout = HomeLayout::instance();
  // Within one look the sections are carried over, so rows do not jump about under the user. A
  // raised epoch or another home revision leads to a fresh layout.
  if (shownLayout_ && view.looking && shownLayout_->epoch == view.epoch && shownLayout_->homeRevision == homeRevision) {
    std::map<std::string, std::string> movedKeys;
    if (ready && ready->spaces.familySpaceId) {
      for (const auto& [personal, family] : ready->movedToFamily) {
        // Keys have the form of NoteRow::id, so a held place can follow a moved note: "p/n7" maps
        // to "f/n9".
        movedKeys[ready->spaces.personalSpaceId + "/" + personal] = *ready->spaces.familySpaceId + "/" + family;
      }
    }
    state.sections = layout.held(shownLayout_->sections, heldRows, movedKeys, suggestedRows);
  } else {
    // Long-lived empty values let the conditionals below yield references, so the real notes and
    // moves are not copied.
    static const std::vector<NoteRecord> noNotes;
    static const std::map<std::string, std::string> noMoves;
    state.sections = layout.sections(ready && ready->home ? std::optional<note::HomeDoc>(ready->home->home) : std::nullopt,
                                     ready ? ready->notes : noNotes, ruledFeedOrder(heldRows),
                                     ready ? ready->movedToFamily : noMoves, suggestedRows);
  }
  // Waits for the seen snapshot, so the first pass of a look, made while it is still cleared, does
  // not fix the layout.
  if (view.looking && seen) shownLayout_ = ShownLayout{view.epoch, homeRevision, state.sections};

  for (const auto& section : state.sections) {
    for (const auto& row : section.rows) {
      // Takes the order of the sections, so state.notes matches what the feed shows.
      if (!row.isSuggested) state.notes.push_back(row);
    }
  }
  if (noteKey && ready) {
    for (const Live& entry : live) {
      if (key(*entry.note) == *noteKey) {
        const NoteRow& row = entry.held ? heldRows[entry.index] : allSuggested[entry.index];
        state.detail = noteDetail(*entry.note, row, *ready, inputs);
        break;
      }
    }
    // Archived rows are searched only when no live note has the key.
    if (!state.detail) {
      for (const auto& [note, row] : archivedPairs) {
        if (key(*note) != *noteKey) continue;
        NoteDetail detail = noteDetail(*note, row, *ready, inputs);
        // noteDetail decides by space and suggestion state alone, so the move offers have to be
        // withdrawn here for an archived note.
        detail.offersMoveToFamily = false;
        detail.canMoveToFamily = false;
        detail.isArchived = true;
        state.detail = std::move(detail);
        break;
      }
    }
    if (state.detail) {
      const NoteRow& row = state.detail->note;
      // Archiving is offered for a live, writable note whose event was cancelled, unless the user
      // has already declined that for this note.
      state.detail->offersArchiveForCancelledEvent =
          row.event && row.event->isCancelled && !state.detail->isArchived && !row.isSuggested && !row.isReadOnly &&
          !view.declined.contains(Declined{declined::CancelledEvent{row.id()}});
    }
  }
  state.archived.reserve(archivedPairs.size());
  // Moves the rows away, so it must stay after the detail lookup that copies from them.
  for (auto& [note, row] : archivedPairs) state.archived.push_back(std::move(row));
  // Suggested notes come first, followed by feed notes that carry a suggested change.
  state.waiting = suggestedRows;
  for (const auto& row : state.notes) {
    if (row.suggestion) state.waiting.push_back(row);
  }
  for (const auto& chat : inputs.chats) {
    if (chat.isAwaitingMyReview) state.waitingChats.push_back(chat);
  }
  state.proposals = waitingProposals(inputs.proposed, ready ? std::optional<Ready>(*ready) : std::nullopt, view.busy,
                                     view.declined);
  // NotReady counts as loading too, so detailMissing is not raised before the notes could have
  // arrived.
  const bool loading = std::holds_alternative<note::notes_state::Loading>(inputs.state) ||
                       std::holds_alternative<note::notes_state::NotReady>(inputs.state);
  state.step = step;
  state.isLoading = loading;
  state.isUnavailable = std::holds_alternative<note::notes_state::Unavailable>(inputs.state);
  state.detailMissing = noteKey.has_value() && !state.detail && !loading;
  state.hasFamily = ready && ready->spaces.familySpaceId.has_value();
  state.familyMemberNames = inputs.names;
  state.workingNoteIds = view.busy;
  state.isChatShown = view.chatShown;
  return state;
}

NoteRow NotesSharedViewModel::noteRow(const NoteRecord& note, const Ready& ready,
                                      const std::optional<note::SeenRevisions>& seen,
                                      const std::map<std::string, note::SuggestedUpdateRecord>& suggestions,
                                      const ConnectorNameTable& connectorNames) const {
  const platform::TimeZone zone = platform::currentTimeZone();
  const note::NotePayload& payload = note.payload;
  NoteRow row;
  row.spaceId = note.spaceId;
  row.objectId = note.objectId;
  row.text = payload.text;
  row.isFamily = isFamilySpace(ready, note.spaceId);
  row.isPinned = payload.pinned;
  if (seen) {
    const auto found = seen->find(note::seenKey(note));
    // A note absent from the map gets the lowest value and so counts as new. Seen at 4 with
    // revision 6 is new, seen at 6 is not. Without a map isNew stays false.
    const std::int64_t seenRevision = found == seen->end() ? std::numeric_limits<std::int64_t>::min() : found->second;
    row.isNew = seenRevision < note.revision;
  }
  row.wakeAtMillis = payload.wake;
  row.size = payload.size;
  row.body = bodies_->read(payload, payload.size);
  row.parts = partRows(payload.parts, zone);
  const auto event = note::NoteEvent::readPreserved(note.preserved);
  const auto origin = originId(ready, note);
  // The personal id goes on seeding the default colour, so a note keeps its colour when it moves
  // to the family.
  row.face = coverFace(origin ? *origin : note.objectId, payload, row.parts, event, zone);
  row.isSuggested = payload.state == NoteState::SUGGESTED;
  row.isReadOnly = note.excludedContent;
  // The map is keyed by object id without a space, so the family test keeps a personal note with
  // an equal id from taking the suggestion.
  if (const auto found = suggestions.find(note.objectId);
      found != suggestions.end() && row.isFamily && payload.state == NoteState::HELD) {
    row.suggestion = noteSuggestion(found->second, note, k_.clock(), *bodies_, connectorNames);
  }
  if (row.isSuggested) row.sourceName = connectorSourceName(payload.sources, connectorNames);
  // Needs the finished face, because its headline decides whether the event title is repeated.
  if (event) row.event = noteEventLine(*event, row.face.cardHeadline(), k_.clock(), zone);
  return row;
}

NoteDetail NotesSharedViewModel::noteDetail(const NoteRecord& note, const NoteRow& row, const Ready& ready,
                                            const Inputs& inputs) const {
  std::map<std::string, const model::ChatListItem*> chatsById;
  // The pointers refer to inputs.chats and are used within this call only.
  for (const auto& chat : inputs.chats) chatsById[chat.id] = &chat;
  const NoteRecord* origin = nullptr;
  // For a note moved to the family, the personal original is looked up so that its sources and
  // chats can be shown too. It stays null if there was no move or the record is not in the list.
  if (const auto id = originId(ready, note)) {
    for (const auto& candidate : ready.notes) {
      if (candidate.spaceId == ready.spaces.personalSpaceId && candidate.objectId == *id) {
        origin = &candidate;
        break;
      }
    }
  }
  std::vector<note::NoteSource> allSources = note.payload.sources;
  if (origin) allSources.insert(allSources.end(), origin->payload.sources.begin(), origin->payload.sources.end());
  NoteDetail detail;
  std::set<std::string> sourceIds;
  for (const auto& source : allSources) {
    if (!source.conversationId) continue;
    const auto found = chatsById.find(*source.conversationId);
    // The insert runs only for a known chat and fails on a repeat, so each conversation is listed
    // once, at its first mention.
    if (found == chatsById.end() || !sourceIds.insert(*source.conversationId).second) continue;
    detail.sources.push_back(noteConversation(*found->second, inputs.agentHosts));
  }
  for (const auto& chat : inputs.chats) {
    // A chat already listed as a source is not listed again as a conversation.
    if (sourceIds.contains(chat.id)) continue;
    // A family note takes shared chats and a personal note unshared ones. The origin adds the
    // unshared chats linked to the personal note before its move.
    const bool direct = chat.isShared == row.isFamily && linkedTo(chat, note.objectId, inputs.links);
    const bool fromOrigin = origin && !chat.isShared && linkedTo(chat, origin->objectId, inputs.links);
    if (direct || fromOrigin) detail.conversations.push_back(noteConversation(chat, inputs.agentHosts));
  }
  detail.canMoveToFamily = !row.isFamily && !row.isSuggested && ready.spaces.familySpaceId.has_value();
  // The payload's offer counts only where the move is possible, so offersMoveToFamily implies
  // canMoveToFamily.
  detail.offersMoveToFamily = note.payload.offerMoveToFamily && detail.canMoveToFamily;
  if (!row.isFamily) {
    // Both lists must be complete by now, because the movable chats are picked from them.
    for (const auto* list : {&detail.sources, &detail.conversations}) {
      for (const auto& chat : *list) {
        if (!chat.isFamily && !chat.agentIcon) detail.movableChats.push_back(chat);
      }
    }
  }
  // Read at full size whatever size the note stores, unlike the row's body, which follows
  // payload.size.
  detail.body = bodies_->read(note.payload, note::NoteSize::FULL);
  detail.note = row;
  return detail;
}

std::vector<ProposalCard> NotesSharedViewModel::waitingProposals(const note::ActionProposals& proposed,
                                                                 const std::optional<Ready>& ready,
                                                                 const std::set<std::string>& busy,
                                                                 const std::set<Declined>& declined) const {
  // Without ready notes, or with proposals of no account or of another one, there are no cards.
  if (!ready || !proposed.accountId || *proposed.accountId != ready->spaces.accountId) return {};
  std::vector<note::ActionProposalRecord> records;
  for (const auto& record : proposed.all) {
    if (record.spaceId == ready->spaces.personalSpaceId) records.push_back(record);
  }
  auto cards = proposalCards(records, k_.clock(), busy);
  std::erase_if(cards, [&](const ProposalCard& card) {
    // Declining hides a card only while it is awaiting; a card in another status stays visible.
    return card.status == ProposalCardStatus::AWAITING && declined.contains(Declined{declined::Proposal{card.id}});
  });
  return cards;
}

void NotesSharedViewModel::followBar(const BarContext& context) {
  // Asks for the current chat state, because the context does not carry it and a shown chat must
  // keep its bar.
  if (!context.looking || k_.noteChats->chatShown().value()) return;
  switch (context.flow.currentStep) {
    case NotesFlowStep::IDLE:
      return;
    case NotesFlowStep::FEED:
      k_.noteChats->resetBar();
      return;
    case NotesFlowStep::FOCUS: {
      const auto& key = context.flow.note;
      // If the bar already holds this note it is left untouched, so repeated passes do not open it
      // again.
      if (!key || context.barNote == key || !context.ready) return;
      for (const auto& note : context.ready->notes) {
        // The local key hides the function of the same name, hence the qualified call.
        if (sharedviewmodel::key(note) == *key && LIVE_STATES().contains(note.payload.state)) {
          k_.noteChats->open(*key, isFamilySpace(*context.ready, note.spaceId), false);
          return;
        }
      }
      // The note may not have arrived yet. The bar then stays as it is, and a later change of the
      // notes gives a new context and another try.
      return;
    }
  }
}

bool NotesSharedViewModel::addBusy(const std::string& id) { return markBusy(busy_, id); }

void NotesSharedViewModel::removeBusy(const std::string& id) { clearBusy(busy_, id); }

void NotesSharedViewModel::raiseEpoch() {
  // The held layout carries the epoch it was built in, so raising the value makes screenState lay
  // out the sections anew.
  epoch_.update([](std::int32_t epoch) { return epoch + 1; });
}

}  // namespace vorla::sharedviewmodel
