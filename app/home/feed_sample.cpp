/*
 * Fills a feed view model with a fixed state, so that a gallery can show the home feed from values
 * written here. The state is built afresh for each sample name and applied to one view model,
 * which lives as long as the sample object. The private parts hold the flows and the notes view
 * model beneath it and take them down in order.
 */
#include "app/home/feed_sample.hpp"

#include "app/home/model/feed_view_model.hpp"
#include "platform/async/scope.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::FeedSection;
using sharedviewmodel::NotePartRow;
using sharedviewmodel::NoteRow;
using sharedviewmodel::NotesUiState;

// The headline serves as the note's text too. What sets a note apart, such as parts, a pin or a
// suggestion, is set by the caller on the returned row.
NoteRow sampleNote(const char* id, const char* emoji, const char* headline, const char* detail,
                   note::NoteCoverColor color) {
  NoteRow row;
  row.spaceId = "personal";
  row.objectId = id;
  row.text = headline;
  row.face.cover.emoji = emoji;
  row.face.cover.headline = headline;
  row.face.cover.detail = detail;
  row.face.cover.color = color;
  row.face.isWritten = true;
  return row;
}

}  // namespace

NotesUiState feedSampleState(const QString& sample) {
  NotesUiState state;
  state.step = flowcoordinator::NotesFlowStep::FEED;
  state.isLoading = false;
  state.greeting = sharedviewmodel::HomeGreeting{sharedviewmodel::DayPeriod::AFTERNOON, "Ann", 1767645900000, true};
  NoteRow dentist = sampleNote("dentist", "\xF0\x9F\xA6\xB7", "Dentist", "Thursday at 3", note::NoteCoverColor::BLUE);
  // Set before the row is copied into week, as later changes to dentist would not reach the copy.
  dentist.parts = {NotePartRow{.id = "p1", .text = "Bring the insurance card"}};
  dentist.isPinned = true;
  FeedSection week;
  week.id = "home-0";
  week.heading = "This week";
  week.intro = "Two things before the weekend.";
  week.rows = {dentist,
               sampleNote("parcel", "\xF0\x9F\x93\xA6", "Parcel at the post office", "Before six",
                          note::NoteCoverColor::YELLOW)};
  FeedSection other;
  other.id = std::string(FeedSection::UNPLACED_ID);
  other.followsHome = true;
  other.rows = {sampleNote("plants", "\xF0\x9F\xAA\xB4", "Water the plants", "Every Sunday", note::NoteCoverColor::GREEN)};
  state.sections = {week, other};
  // The flat list repeats the rows of both sections, so a note added to a section has to be added
  // here too for the two to agree.
  state.notes = {week.rows[0], week.rows[1], other.rows[0]};
  state.archived = {sampleNote("keys", "\xF0\x9F\x94\x91", "Spare keys", "With Sam", note::NoteCoverColor::PINK)};
  NoteRow suggested = sampleNote("swim", "\xF0\x9F\x8F\x8A", "Swimming lessons", "Saturdays at 10", note::NoteCoverColor::PURPLE);
  suggested.isSuggested = true;
  suggested.sourceName = "Google Calendar";
  state.waiting = {suggested};
  // Any name but "sheet" gives the plain feed.
  state.opensWaiting = sample == QLatin1String("sheet");
  return state;
}

struct FeedSample::Parts {
  // Declared ahead of chatFlow, whose initializer takes it: members are initialised in the order
  // of their declaration.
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
    // The notes view model gets a scope apart from the chat flow's.
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    notes = std::make_shared<sharedviewmodel::NotesSharedViewModel>(std::move(k));
    feed = std::make_unique<FeedViewModel>(notes);
    feed->setChatInPanel(true);
  }
  ~Parts() {
    // The feed model stands on the notes view model, so it goes first. The scope is joined while
    // the flows still exist, as members are destroyed after this body.
    feed.reset();
    notes.reset();
    scope.cancel();
    scope.join();
  }
};

FeedSample::FeedSample(QObject* parent) : QObject(parent), parts_(std::make_unique<Parts>()) {
  parts_->feed->applyState(feedSampleState(sample_));
}

// Defaulted here because unique_ptr needs the complete Parts to delete it.
FeedSample::~FeedSample() = default;

void FeedSample::setSample(const QString& sample) {
  if (sample_ == sample) return;
  sample_ = sample;
  // The new state goes into the same view model, so the pointer behind the constant feed property
  // stays valid.
  parts_->feed->applyState(feedSampleState(sample_));
  Q_EMIT changed();
}

QObject* FeedSample::feed() const { return parts_->feed.get(); }

}  // namespace vorla::app
