#include "shared/sharedviewmodel/chat/thread_summary.hpp"

#include <utility>

namespace vorla::sharedviewmodel {

ThreadSummary::ThreadSummary(platform::MutableStateStream<ChatUiState> state) : state_(std::move(state)) {}

void ThreadSummary::showThreadSummary(const std::vector<model::ChatListItem>&) {}

std::set<std::string> ThreadSummary::tracked() const {
  std::lock_guard lock(mutex_);
  return tracked_;
}

}  // namespace vorla::sharedviewmodel
