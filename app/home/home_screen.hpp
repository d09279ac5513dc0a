#pragma once
// What the home screen does beyond its layout, over the home feed's and the chat screen's view
// models (it keeps no state of its own):
// - the composer focus hand-off (handOffComposerFocus): while the chat asks for the composer
//   (focusComposer), the screen may take the focus and the chat is not in the panel, the request
//   is consumed and the input focused on a later main turn if the feed still shows then; over a
//   note or a shown chat the notes flow goes back to the feed first and the request stays
//   raised. It runs on every change of focusComposer, isShowingFeed, canAcquireFocus and
//   isChatInPanel, and once when the screen appears;
// - Back (goBack): never for Command-period; otherwise pops a non-empty path to the root;
// - the note focus screen's Escape (escapeGoesBack): while the screen is visible, the notes are
//   at the focus step, the chat input does not hold the focus and the chat sheet is not shown;
// - the keyboard a closing card gives up: when its composer held it, the home's bar takes it as
//   the card closes and again once the close has settled (the chat no longer shown), unless the
//   keyboard was taken to a list or another field meanwhile; then no more;
// - the drop target's files, handed to the chat's dropFilesOnHome while the screen is visible;
// - the alerts' dismissals (HomeScreenActions).
// Main thread.
//
// QML (import Vorla.Home):
//   HomeScreenState { id: state; feed: root.feed; chat: root.chat; canAcquireFocus: ...; isChatVisible: ... }
//   state.appeared(); state.goBack(false); state.escapeGoesBack; state.receiveDrops(dropTarget)
//   HomeScreenActions.dismissSendFailure(chat); HomeScreenActions.dismissNoteUpdateFailure(feed)

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

#include "app/chat/chat_view_model.hpp"
#include "app/home/home_view_models.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::app {

// Whether a key press is Command-period (Ctrl+. here): the period key with, among Shift,
// Control, Option and Command, Command alone (`flags` are the desktop's, platform::keyFlags).
bool isCommandPeriod(int key, std::uint32_t flags);

// feed and chat: the home feed's and the chat screen's view models (HomeViewModels).
class HomeScreenState : public vorla::app::HomeViewModels {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool canAcquireFocus READ canAcquireFocus WRITE setCanAcquireFocus NOTIFY canAcquireFocusChanged)
  Q_PROPERTY(bool isChatVisible READ isChatVisible WRITE setChatVisible NOTIFY isChatVisibleChanged)
  Q_PROPERTY(bool escapeGoesBack READ escapeGoesBack NOTIFY escapeGoesBackChanged)

 public:
  explicit HomeScreenState(QObject* parent = nullptr);
  ~HomeScreenState() override;

  bool canAcquireFocus() const { return canAcquireFocus_; }
  void setCanAcquireFocus(bool can);
  bool isChatVisible() const { return isChatVisible_; }
  void setChatVisible(bool visible);
  bool escapeGoesBack() const;

  // The screen came on screen: the hand-off runs once.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void handOffComposerFocus();
  // Back; `byCommandPeriod` when Command-period set it off (then nothing).
  Q_INVOKABLE void goBack(bool byCommandPeriod);
  // The drop target (a MacAttachmentDropTarget) hands its files to the chat's dropFilesOnHome
  // while the screen is visible.
  Q_INVOKABLE void receiveDrops(QObject* target);

 Q_SIGNALS:
  void canAcquireFocusChanged();
  void isChatVisibleChanged();
  void escapeGoesBackChanged();

 protected:
  void connectFeed(QList<QMetaObject::Connection>& connections) override;
  void connectChat(QList<QMetaObject::Connection>& connections) override;

 private:
  void chatStateApplied();
  void feedDerivedChanged();
  void refreshEscape();
  void chatInputFocusChanged();
  void chatSheetShownChanged();
  void keyboardToTheBar();

  bool canAcquireFocus_ = true;
  // The chat card's composer held the keyboard when the card was last seen shown.
  bool cardHeldKeyboard_ = false;
  // It did when the card closed: the bar takes the keyboard, until the close has settled.
  bool barTakesKeyboard_ = false;
  bool isChatVisible_ = true;
  bool focusComposer_ = false;
  bool isShowingFeed_ = false;
  bool escape_ = false;
};

// The alerts' dismissals.
class HomeScreenActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // "Couldn’t send" closed: the chat's dismissSendFailure, then the input focused.
  Q_INVOKABLE void dismissSendFailure(QObject* chat) const;
  // "Couldn’t update this note" closed: the feed's dismissNoteUpdateFailure.
  Q_INVOKABLE void dismissNoteUpdateFailure(QObject* feed) const;
  // `flags` as CancelKeys reports them.
  Q_INVOKABLE bool isCommandPeriod(int key, int flags) const;
};

}  // namespace vorla::app
