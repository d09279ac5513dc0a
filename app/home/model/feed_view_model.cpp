#include "app/home/model/feed_view_model.hpp"

#include <utility>

#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

FeedViewModel::FeedViewModel(QObject* parent) : FeedViewModel(di::Inject().notesSharedViewModel(), parent) {}

FeedViewModel::FeedViewModel(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared, QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)), isChatSheetShown_(shared_->uiState().value().isChatShown) {}

FeedViewModel::~FeedViewModel() { end(); }

void FeedViewModel::setChatSheetShown(bool shown) {
  if (isChatSheetShown_ == shown) return;
  isChatSheetShown_ = shown;
  Q_EMIT isChatSheetShownChanged();
}

void FeedViewModel::closeChatCard(const std::function<void()>& then) {
  // No chat card is ever on screen yet: nothing to wait for.
  if (then) then();
}

}  // namespace vorla::app
