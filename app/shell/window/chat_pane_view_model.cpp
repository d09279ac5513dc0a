#include "chat_pane_view_model.hpp"

#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

ChatPaneViewModel::ChatPaneViewModel(QObject* parent)
    : ChatPaneViewModel(di::Inject().chatSharedViewModel(), parent) {}

ChatPaneViewModel::ChatPaneViewModel(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat, QObject* parent)
    : QObject(parent), chat_(std::move(chat)) {}

ChatPaneViewModel::~ChatPaneViewModel() = default;

}  // namespace vorla::app
