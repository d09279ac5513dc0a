#pragma once
// The home screen's view model, as far as it exists so far: the shared notes view model it
// wraps (`shared`), whether the chat card is meant to be up (`isChatSheetShown`, from the notes
// state's isChatShown at construction; its owners set it), and closeChatCard, which runs the
// given action once the chat card has left the screen. No chat card exists before the home
// screen does, so for now the action runs at once. One instance lives for the application, in
// the root view model. Main thread.

#include <QObject>

#include <functional>
#include <memory>

#include "app/bridge/view_model.hpp"

namespace vorla::sharedviewmodel {
class NotesSharedViewModel;
}

namespace vorla::app {

class FeedViewModel : public ViewModel {
  Q_OBJECT
  Q_PROPERTY(bool isChatSheetShown READ isChatSheetShown WRITE setChatSheetShown NOTIFY isChatSheetShownChanged)

 public:
  // Over the process's notes view model (through the accessor object).
  explicit FeedViewModel(QObject* parent = nullptr);
  explicit FeedViewModel(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared, QObject* parent = nullptr);
  ~FeedViewModel() override;

  const std::shared_ptr<sharedviewmodel::NotesSharedViewModel>& shared() const { return shared_; }
  bool isChatSheetShown() const { return isChatSheetShown_; }
  // Notifies only a change.
  void setChatSheetShown(bool shown);

  // Runs `then` (when given) once no chat card is on screen: at once while none is.
  void closeChatCard(const std::function<void()>& then = {});

 Q_SIGNALS:
  void isChatSheetShownChanged();

 private:
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared_;
  bool isChatSheetShown_ = false;
};

}  // namespace vorla::app
