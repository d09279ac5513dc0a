/*
 * Turns a sample name into a fixed notes state and hands it to a feed view model through
 * applyState, once on construction and again on each change of the name. One feed object lives as
 * long as the sample does, so a new name replaces the state inside it and not the object QML
 * holds. The state is built afresh from the same note each time, so nothing of the earlier sample
 * carries over. In setSample the state is applied before the signal goes out, so a listener that
 * reads the feed finds it up to date.
 */
#include "app/home/note_focus_sample.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::NoteConversation;
using sharedviewmodel::NoteDetail;
using sharedviewmodel::NotePartRow;
using sharedviewmodel::NotesUiState;

NoteDetail sampleDetail() {
  NoteDetail detail;
  detail.note.spaceId = "personal";
  detail.note.objectId = "dentist";
  detail.note.text = "Dentist on Thursday";
  detail.note.face.cover.emoji = "\xF0\x9F\xA6\xB7";
  detail.note.face.cover.headline = "Dentist on Thursday";
  detail.note.face.cover.detail = "Bring the insurance card";
  detail.note.face.cover.color = note::NoteCoverColor::YELLOW;
  detail.note.face.isWritten = true;
  detail.note.parts = {NotePartRow{.id = "p1", .text = "Call to confirm", .isDone = false},
                       NotePartRow{.id = "p2", .text = "Find the insurance card", .isDone = false}};
  return detail;
}

}  // namespace

NotesUiState noteFocusSampleState(const QString& sample) {
  NotesUiState state;
  // The feed step: the screen shows without the chat bar.
  state.step = flowcoordinator::NotesFlowStep::FEED;
  state.isLoading = false;
  // Returns before a detail is set, so the missing flag comes with no note beside it.
  if (sample == QLatin1String("missing")) {
    state.detailMissing = true;
    return state;
  }
  NoteDetail detail = sampleDetail();
  if (sample == QLatin1String("suggested")) {
    detail.note.isSuggested = true;
    detail.note.sourceName = "Google Calendar";
  } else if (sample == QLatin1String("archived")) {
    detail.isArchived = true;
    detail.sources = {NoteConversation{"c1", "Booking the dentist", false, std::nullopt}};
  } else {
    detail.canMoveToFamily = true;
    detail.note.isPinned = true;
    detail.sources = {NoteConversation{"c1", "Booking the dentist", false, std::nullopt}};
    detail.conversations = {NoteConversation{"c2", "", true, std::nullopt},
                            NoteConversation{"c3", "Insurance questions", false, std::string("agent_logo_claude")}};
    // The note's source c1 can move in this branch. For "moving" the last conversation, c3, is
    // added, which makes c1 and c3; c2 stays behind.
    detail.movableChats = {detail.sources.front()};
    // "moving": two of its chats can move with it.
    if (sample == QLatin1String("moving")) detail.movableChats.push_back(detail.conversations.back());
  }
  state.detail = std::move(detail);
  return state;
}

// The order of the members matters: chatFlow's initializer uses scope, so scope has to be declared
// before it.
struct NoteFocusSample::Parts {
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, scope);
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes;
  std::unique_ptr<FeedViewModel> feed;

  Parts() {
    sharedviewmodel::NotesSharedViewModel::Collaborators k;
    k.coordinator = notesFlow;
    k.noteChats = std::make_shared<sharedviewmodel::NoteChats>(chatFlow, nullptr, nullptr,
                                                               sharedviewmodel::NoteChats::LinkNotes{},
                                                               sharedviewmodel::NoteChats::OnFailure{}, notesFlow);
    // The notes view model gets a scope of its own, apart from the one given to chatFlow.
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    notes = std::make_shared<sharedviewmodel::NotesSharedViewModel>(std::move(k));
    feed = std::make_unique<FeedViewModel>(notes);
  }
  // Takes things down in the reverse order of building: the feed lets go of the notes view model
  // first, then this struct lets go of its own reference. The scope is cancelled before the join,
  // so that the join does not wait for work nobody has told to stop.
  ~Parts() {
    feed.reset();
    notes.reset();
    scope.cancel();
    scope.join();
  }
};

NoteFocusSample::NoteFocusSample(QObject* parent) : QObject(parent), parts_(std::make_unique<Parts>()) {
  parts_->feed->applyState(noteFocusSampleState(sample_));
}

// Defined here because the header only declares Parts, and unique_ptr needs the whole type to
// delete it.
NoteFocusSample::~NoteFocusSample() = default;

void NoteFocusSample::setSample(const QString& sample) {
  if (sample_ == sample) return;
  sample_ = sample;
  parts_->feed->applyState(noteFocusSampleState(sample_));
  Q_EMIT changed();
}

// The pointer stays owned by parts_ and must not be used after this object is gone.
QObject* NoteFocusSample::feed() const { return parts_->feed.get(); }

}  // namespace vorla::app
