#pragma once
// The sidebar's two flags from the shared core: whether the main area shows a chat (the notes
// view model's isChatShown) and whether some chat needs the user's attention (the chat view
// model's threadsNeedAttention). Both start from the shared states' current values; a mirror
// runs only while the sidebar shows (`observing`, or observeNotes/observeChat from C++) and
// assigns a flag only when it changes, one notice each. When a mirror ends the flag keeps its
// last value until a mirror runs again. Main thread.
//
// QML (import Vorla.Sidebar): the sidebar keeps one per sidebar, made with it:
//   MacSidebarShell { id: shell; observing: sidebar.visible }

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
class NotesSharedViewModel;
}  // namespace vorla::sharedviewmodel

namespace vorla::app {

class MacSidebarShell : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isChatShown READ isChatShown NOTIFY isChatShownChanged)
  Q_PROPERTY(bool threadsNeedAttention READ threadsNeedAttention NOTIFY threadsNeedAttentionChanged)
  // While true both mirrors run; false ends them.
  Q_PROPERTY(bool observing READ observing WRITE setObserving NOTIFY observingChanged)

 public:
  // Over the process's notes and chat view models (through the accessor object): the state
  // object the sidebar makes.
  explicit MacSidebarShell(QObject* parent = nullptr);
  MacSidebarShell(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes,
                  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat, QObject* parent = nullptr);
  ~MacSidebarShell() override;

  bool isChatShown() const { return isChatShown_; }
  bool threadsNeedAttention() const { return threadsNeedAttention_; }
  bool observing() const { return observing_; }
  void setObserving(bool observing);

  const std::shared_ptr<sharedviewmodel::NotesSharedViewModel>& notes() const { return notes_; }
  const std::shared_ptr<sharedviewmodel::ChatSharedViewModel>& chat() const { return chat_; }

  // One mirror each, until dropped or cancelled, or until the shared stream ends.
  [[nodiscard]] SharedStateObservation observeNotes();
  [[nodiscard]] SharedStateObservation observeChat();

 Q_SIGNALS:
  void isChatShownChanged();
  void threadsNeedAttentionChanged();
  void observingChanged();

 private:
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes_;
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat_;
  bool isChatShown_ = false;
  bool threadsNeedAttention_ = false;
  bool observing_ = false;
  SharedStateObservation notesMirror_;
  SharedStateObservation chatMirror_;
  // Ended in the destructor, before the members the deliveries touch.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorla::app
