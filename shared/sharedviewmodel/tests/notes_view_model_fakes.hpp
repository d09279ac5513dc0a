/*
 * The fakes hand out read-only views of streams that the test sets directly. Each logged call is
 * recorded before its hook runs, so a call that throws still shows in the log. Only the note
 * repository's unscripted writes change published state by themselves; suggested updates and
 * proposals stay as they are until the test sets them. The record builders share the ids "acc",
 * "p" and "f", so their results fit together in one account.
 */
#pragma once
// Stand-ins for the notes view model's repositories: notes whose writes the test scripts, the
// seen revisions, suggested updates and action proposals. States are state streams the test
// sets; calls are logged in order; a write without a script succeeds one revision higher and
// lands in the published notes.

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>
#include <stdexcept>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/testing/call_log.hpp"
#include "shared/model/account_access.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/note_seen_store.hpp"
#include "shared/note/suggested_update_repo.hpp"

namespace vorla::sharedviewmodel::testing {

// The space id and the object id together are the key by which put finds a note, so two records
// that share both replace each other.
inline note::NoteRecord noteRecord(std::string spaceId, std::string objectId, std::int64_t revision,
                                   note::NoteState state = note::NoteState::HELD, std::string text = "A note") {
  note::NoteRecord record;
  record.spaceId = std::move(spaceId);
  record.objectId = std::move(objectId);
  record.revision = revision;
  record.payload.text = std::move(text);
  record.payload.state = state;
  return record;
}

// The account "acc" with the personal space "p" and, unless `family` is false, the family "f".
inline note::notes_state::Ready readyNotes(std::vector<note::NoteRecord> notes, bool family = true) {
  note::notes_state::Ready ready;
  ready.spaces.accountId = "acc";
  ready.spaces.personalSpaceId = "p";
  if (family) ready.spaces.familySpaceId = "f";
  ready.notes = std::move(notes);
  return ready;
}

// Returned as an exception_ptr so that a test can keep it and a write script can raise it with
// std::rethrow_exception.
inline std::exception_ptr staleRevision() {
  return std::make_exception_ptr(model::AccountRpcException(409, std::string("record_changed")));
}

// The write methods share one path: log the call, then either run the test's script or build the
// next revision and publish it. Scripts may be replaced while calls run on other threads, as both
// sides take the mutex.
class ScriptedNoteRepo final : public note::INoteRepo {
 public:
  // Called with the write's name and the record it was given; throws, or returns the written
  // record. Unset: the record one revision higher.
  using Write = std::function<note::NoteRecord(const std::string& call, const note::NoteRecord& record)>;

  // Starts as loading, and put and remove change nothing until the test sets a ready state.
  platform::MutableStateStream<note::NotesState> notesState{note::notes_state::Loading{}};
  platform::testing::CallLog log;
  // Counts the refreshes that have ended.
  platform::MutableStateStream<int> refreshes{0};

  // Holds for writes that start afterwards; a write that has already copied the old script goes on
  // with it. An empty function brings back the default behaviour.
  void onWrite(Write write) {
    std::lock_guard lock(mutex_);
    write_ = std::move(write);
  }
  void onRefresh(std::function<void()> refresh) {
    std::lock_guard lock(mutex_);
    refresh_ = std::move(refresh);
  }

  platform::StateStream<note::NotesState> state() const override { return notesState.asStateStream(); }
  void follow(platform::Flow<bool>) override {}
  bool holds(const std::string&, const std::string&, const note::NotePayload&, const std::optional<note::Json>&) override {
    return true;
  }
  note::NoteRecord letGo(const note::NoteRecord& note) override {
    return write("letGo", note, [](note::NotePayload& p) { p.state = note::NoteState::LET_GO; });
  }
  // The chat ids join the logged name in the set's sorted order: moving n1 at revision 3 with
  // chats c2 and c1 logs "moveToFamily c1 c2 n1 r3". Without a script only the revision changes;
  // the record keeps its space id.
  note::NoteRecord moveToFamily(const note::NoteRecord& note, const std::set<std::string>& movedChats) override {
    std::string chats;
    for (const auto& id : movedChats) chats += " " + id;
    return write("moveToFamily" + chats, note, nullptr);
  }
  void refresh() override {
    log.add("refresh");
    std::function<void()> refresh;
    {
      // The hook is copied under the lock and run after it is released, so it may wait or call
      // onRefresh without a deadlock.
      std::lock_guard lock(mutex_);
      refresh = refresh_;
    }
    // Counting in a destructor makes a refresh that throws count as ended too, and the count rises
    // only after the hook has returned or thrown.
    struct Count {
      platform::MutableStateStream<int>& refreshes;
      ~Count() { refreshes.update([](int n) { return n + 1; }); }
    } count{refreshes};
    if (refresh) refresh();
  }
  note::NoteRecord restore(const note::NoteRecord& note) override {
    return write("restore", note, [](note::NotePayload& p) { p.state = note::NoteState::HELD; });
  }
  // Only the log tells which part was set: the payload's parts stay as they were, and a state
  // other than DONE is logged as OPEN.
  note::NoteRecord setPartState(const note::NoteRecord& note, const std::string& partId,
                                note::NotePartState state) override {
    return write("setPartState " + partId + (state == note::NotePartState::DONE ? " DONE" : " OPEN"), note, nullptr);
  }
  note::NoteRecord setPinned(const note::NoteRecord& note, bool pinned) override {
    return write(pinned ? "setPinned true" : "setPinned false", note, [pinned](note::NotePayload& p) { p.pinned = pinned; });
  }
  // Has the same effect as restore, so the two differ only in the logged name.
  note::NoteRecord track(const note::NoteRecord& note) override {
    return write("track", note, [](note::NotePayload& p) { p.state = note::NoteState::HELD; });
  }
  // Reports success without logging, publishing or running the script.
  bool writeIfUnchanged(const std::string&, const std::string&, std::int64_t, const note::NotePayload&,
                        const std::optional<note::Json>&) override {
    return true;
  }

  // Replaces the note with that key in the ready state (adds it when missing).
  void put(const note::NoteRecord& record) {
    // The function works on its own copy of the state and returns it; a state that is not ready
    // goes back unchanged.
    notesState.update([&](note::NotesState state) {
      if (auto* ready = std::get_if<note::notes_state::Ready>(&state)) {
        auto found = std::find_if(ready->notes.begin(), ready->notes.end(), [&](const note::NoteRecord& n) {
          return n.spaceId == record.spaceId && n.objectId == record.objectId;
        });
        if (found == ready->notes.end()) {
          ready->notes.push_back(record);
        } else {
          *found = record;
        }
      }
      return state;
    });
  }
  // Matches the object id alone, unlike put, so notes with that id in both spaces are removed
  // together.
  void remove(const std::string& objectId) {
    notesState.update([&](note::NotesState state) {
      if (auto* ready = std::get_if<note::notes_state::Ready>(&state)) {
        std::erase_if(ready->notes, [&](const note::NoteRecord& n) { return n.objectId == objectId; });
      }
      return state;
    });
  }

 private:
  note::NoteRecord write(const std::string& call, const note::NoteRecord& note,
                         const std::function<void(note::NotePayload&)>& change) {
    // Logs the revision the caller passed in, not the one written: letting go of n1 at revision 3
    // logs "letGo n1 r3" and by default returns revision 4.
    log.add(call + " " + note.objectId + " r" + std::to_string(note.revision));
    Write scripted;
    {
      std::lock_guard lock(mutex_);
      scripted = write_;
    }
    // A scripted result goes straight to the caller and is not published. A script that wants the
    // note to appear in the state calls put itself.
    if (scripted) return scripted(call, note);
    note::NoteRecord written = note;
    ++written.revision;
    // Null for the writes that change nothing in the payload, such as setPartState.
    if (change) change(written.payload);
    put(written);
    return written;
  }

  std::mutex mutex_;
  Write write_;
  std::function<void()> refresh_;
};

// Keeps one set of revisions per account, the last successful save winning.
class FakeSeenStore final : public note::INoteSeenStore {
 public:
  std::map<std::string, note::SeenRevisions> stored;
  // Counts the saves asked for, failed ones included.
  platform::MutableStateStream<int> saves{0};
  std::atomic<bool> failSaves{false};

  void save(const std::string& accountId, const note::SeenRevisions& revisions) override {
    // Counted before the failure check, so a failing save raises the count and leaves the stored
    // revisions alone.
    saves.update([](int n) { return n + 1; });
    if (failSaves) throw std::runtime_error("the settings store is full");
    std::lock_guard lock(mutex_);
    stored[accountId] = revisions;
  }
  // An account that never saved gives nullopt, which differs from one that saved empty revisions.
  std::optional<note::SeenRevisions> seen(const std::string& accountId) override {
    std::lock_guard lock(mutex_);
    const auto found = stored.find(accountId);
    if (found == stored.end()) return std::nullopt;
    return found->second;
  }
  std::optional<note::SeenRevisions> saved(const std::string& accountId) { return seen(accountId); }

 private:
  std::mutex mutex_;
};

// The hooks are plain members read without a lock, so set them before another thread can call in.
class FakeSuggestedUpdates final : public note::ISuggestedUpdateRepo {
 public:
  platform::MutableStateStream<note::SuggestedUpdates> updates{note::SuggestedUpdates{}};
  platform::testing::CallLog log;
  // Run by apply and dismiss; may throw or wait.
  std::function<void(const std::string& call)> onCall;
  std::function<void()> onRefresh;

  platform::StateStream<note::SuggestedUpdates> state() const override { return updates.asStateStream(); }
  // An exception from the hook reaches the caller after the call is logged; otherwise the answer
  // is PREVIEW. The update stays in the published list until the test takes it out.
  note::SuggestionApplied apply(const note::SuggestedUpdateRecord& update) override {
    log.add("apply " + update.objectId);
    if (onCall) onCall("apply");
    return note::SuggestionApplied::PREVIEW;
  }
  void dismiss(const note::SuggestedUpdateRecord& update) override {
    log.add("dismiss " + update.objectId);
    if (onCall) onCall("dismiss");
  }
  void refresh() override {
    log.add("refresh");
    if (onRefresh) onRefresh();
  }
};

// Works like the suggested updates above: log first, then the hook, with no change to the
// published proposals.
class FakeProposals final : public note::IActionProposalRepo {
 public:
  platform::MutableStateStream<note::ActionProposals> proposals{note::ActionProposals{}};
  platform::testing::CallLog log;
  std::function<void(note::ProposalDecision)> onDecide;
  std::function<void()> onRefresh;

  platform::StateStream<note::ActionProposals> state() const override { return proposals.asStateStream(); }
  void decide(const note::ActionProposalRecord& proposal, note::ProposalDecision decision) override {
    // A decision other than APPROVE is logged as "dismiss"; the hook receives the decision itself.
    log.add(std::string(decision == note::ProposalDecision::APPROVE ? "approve " : "dismiss ") + proposal.objectId);
    if (onDecide) onDecide(decision);
  }
  void refresh() override {
    log.add("refresh");
    if (onRefresh) onRefresh();
  }
};

// An open suggested update of "acc" in "p" for the family note `noteId`.
inline note::SuggestedUpdateRecord suggestedUpdate(std::string objectId, std::string noteId,
                                                   std::string change = "Add a step") {
  // Leaves the base revision at its default, so a test that compares it with the note's revision
  // sets it itself.
  note::SuggestedUpdateRecord record;
  record.spaceId = "p";
  record.objectId = std::move(objectId);
  record.revision = 1;
  record.payload.familySpaceId = "f";
  record.payload.noteId = std::move(noteId);
  record.payload.change = std::move(change);
  return record;
}

// An open proposal of the personal space, made at 11:00 on 1 June 2026 and open for a day.
inline note::ActionProposalRecord openProposal(std::string objectId, std::int64_t revision = 1) {
  // The times are fixed text, so a test that depends on the proposal being open needs a clock
  // between the two.
  note::ActionProposalRecord record;
  record.spaceId = "p";
  record.objectId = std::move(objectId);
  record.revision = revision;
  record.payload.summary = "Send the invite";
  record.payload.connectorId = "mail";
  record.payload.connectorName = "Mail";
  record.payload.actionName = "send";
  record.payload.createdAt = "2026-06-01T11:00:00Z";
  record.payload.expiresAt = "2026-06-02T11:00:00Z";
  return record;
}

}  // namespace vorla::sharedviewmodel::testing
