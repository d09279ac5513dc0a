#pragma once
// The chat pane's view model over the shared chat view model: the rows of the shown
// conversation with their reply blocks, the secure-chain chip and the input bar.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
}

namespace vorla::app {

class ChatPaneViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the window presenter")

 public:
  // Over the process container's chat view model.
  explicit ChatPaneViewModel(QObject* parent = nullptr);
  ChatPaneViewModel(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat, QObject* parent = nullptr);
  ~ChatPaneViewModel() override;

 private:
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat_;
};

}  // namespace vorla::app
