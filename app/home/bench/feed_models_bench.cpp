// 500 notes in 10 sections and 200 states, one note changing in each, through the home feed's
// view model to the rows a view reads:
// - ours: each state applied to the feed's view model, mirrored by the feed's state into its
//   keyed section and note models (one dataChanged, for the changed note's row);
// - the baseline: the same view model, its rows in a plain QAbstractListModel over a
//   std::vector, compared row by row by index, one dataChanged for the changed row, converted
//   when the view reads it.
// In both the view reads every role of each row a dataChanged names.

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/home/feed_view_state.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/notes/note_row_qml.hpp"
#include "platform/async/scope.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace {

using vorla::sharedviewmodel::FeedSection;
using vorla::sharedviewmodel::NoteRow;
using vorla::sharedviewmodel::NotesUiState;

constexpr int kSections = 10;
constexpr int kPerSection = 50;
constexpr int kStates = 200;

NotesUiState base() {
  NotesUiState state;
  state.step = vorla::flowcoordinator::NotesFlowStep::FEED;
  state.isLoading = false;
  for (int s = 0; s < kSections; ++s) {
    FeedSection section;
    section.id = "home-" + std::to_string(s);
    section.heading = "Section " + std::to_string(s);
    for (int n = 0; n < kPerSection; ++n) {
      NoteRow row;
      row.spaceId = "personal";
      row.objectId = "note-" + std::to_string(s) + "-" + std::to_string(n);
      row.text = "Pick up the parcel at the post office before six";
      row.face.cover.headline = "Parcel " + std::to_string(n);
      row.face.cover.detail = "Before six";
      row.parts = {vorla::sharedviewmodel::NotePartRow{.id = "p1", .text = "Bring the card"},
                   vorla::sharedviewmodel::NotePartRow{.id = "p2", .text = "Ask about the second one"}};
      section.rows.push_back(row);
    }
    state.sections.push_back(std::move(section));
  }
  return state;
}

// Each state changes one note's headline, a different note each time.
std::vector<NotesUiState> states() {
  const NotesUiState first = base();
  std::vector<NotesUiState> all(kStates, first);
  for (int i = 0; i < kStates; ++i) {
    const int at = (i * 37) % (kSections * kPerSection);
    all[i].sections[at / kPerSection].rows[at % kPerSection].face.cover.headline = "Changed " + std::to_string(i);
  }
  return all;
}

// Reads every role of the rows each dataChanged names, as a view would.
struct Reader {
  explicit Reader(QAbstractItemModel& model) : model_(model) {
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
      const auto roles = model_.roleNames().keys();
      for (int r = from.row(); r <= to.row(); ++r) {
        for (int role : roles) benchmark::DoNotOptimize(model_.data(model_.index(r, 0), role));
      }
    });
  }
  QAbstractItemModel& model_;
};

// A notes view model over empty flows, never observed: the states handed in are all it shows.
struct Notes {
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::shared_ptr<vorla::flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<vorla::flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<vorla::flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<vorla::flowcoordinator::ChatFlowCoordinator>(std::nullopt, scope);
  std::shared_ptr<vorla::sharedviewmodel::NotesSharedViewModel> shared;

  Notes() {
    vorla::sharedviewmodel::NotesSharedViewModel::Collaborators k;
    k.coordinator = notesFlow;
    k.noteChats = std::make_shared<vorla::sharedviewmodel::NoteChats>(
        chatFlow, nullptr, nullptr, vorla::sharedviewmodel::NoteChats::LinkNotes{},
        vorla::sharedviewmodel::NoteChats::OnFailure{}, notesFlow);
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    shared = std::make_shared<vorla::sharedviewmodel::NotesSharedViewModel>(std::move(k));
  }
  ~Notes() {
    shared.reset();
    scope.cancel();
    scope.join();
  }
};

void FeedModelsOneNoteChanged(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  auto main = platform::installQtMainDispatcher(app);
  Notes notes;
  const auto all = states();
  for (auto _ : state) {
    state.PauseTiming();
    auto feed = std::make_unique<vorla::app::FeedViewModel>(notes.shared);
    feed->applyState(base());
    vorla::app::FeedViewState feedState;
    feedState.setFeed(feed.get());
    std::vector<std::unique_ptr<Reader>> readers;
    for (int s = 0; s < kSections; ++s) {
      readers.push_back(std::make_unique<Reader>(*feedState.sectionNotes("home-" + std::to_string(s))));
    }
    state.ResumeTiming();
    for (const auto& next : all) feed->applyState(next);
    state.PauseTiming();
    readers.clear();
    feedState.setFeed(nullptr);
    feed.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(FeedModelsOneNoteChanged)->Unit(benchmark::kMillisecond);

// The plainest list model over the feed's notes: one role, the sticky's map, converted when read.
class PlainNotes final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  QVariant data(const QModelIndex& index, int) const override {
    return vorla::app::noteRowQml(rows_[static_cast<std::size_t>(index.row())]);
  }
  QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole + 1, "note"}}; }
  void apply(const NotesUiState& next) {
    std::size_t i = 0;
    for (const FeedSection& section : next.sections) {
      for (const NoteRow& row : section.rows) {
        if (i >= rows_.size()) {
          beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
          rows_.push_back(row);
          endInsertRows();
        } else if (!(rows_[i] == row)) {
          rows_[i] = row;
          const QModelIndex at = index(static_cast<int>(i), 0);
          Q_EMIT dataChanged(at, at);
        }
        ++i;
      }
    }
  }

 private:
  std::vector<NoteRow> rows_;
};

void PlainListModelOneNoteChanged(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  auto main = platform::installQtMainDispatcher(app);
  Notes notes;
  const auto all = states();
  for (auto _ : state) {
    state.PauseTiming();
    auto feed = std::make_unique<vorla::app::FeedViewModel>(notes.shared);
    feed->applyState(base());
    PlainNotes rows;
    rows.apply(feed->uiState());
    QObject::connect(feed.get(), &vorla::app::FeedViewModel::uiStateChanged, &rows,
                     [&rows, &feed] { rows.apply(feed->uiState()); });
    Reader reader(rows);
    state.ResumeTiming();
    for (const auto& next : all) feed->applyState(next);
    state.PauseTiming();
    feed.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(PlainListModelOneNoteChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
