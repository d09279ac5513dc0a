#pragma once
// What the chat view shows of the chat screen's view model and does by itself, in one object the
// view owns: the message list's rows (app/chat's row model, with the members' colours) and its
// other inputs, the values worked out on every state (the conversation's identity, the mascot's
// activity, its rest and whether the latest reply finished, the history error's text, whether
// drops are taken), the focus hand-over to the composer, the report sheet's context, and the
// list's and the error panel's calls, each one call of the shared chat view model.
//
// Focus: a request is the view model's pendingFocus, honoured by takePendingFocus once the
// screen may take focus (canAcquireFocus), a model is available and the first page of history
// is not loading: isInputFocused is set, then the request is cleared. It runs on every change of
// the request, of canAcquireFocus turning true, of the model's availability and of the first
// page's loading ending; focus is dropped when canAcquireFocus turns false or the initial
// history starts loading. A chat that turns new raises a request. While another control keeps
// the keyboard (keyboardKeptElsewhere, asked each time a request would be taken: a list walked
// by its arrows beside the conversation) a request is dropped, whenever it was raised: the
// keyboard moves into the composer only when the person moves it there.
//
// Report sheet: a report context arriving in the chat state (a new message id) makes a new
// feedbackContext with a fresh id, also while one is shown; closeReport clears it and consumes
// the chat's context. Main thread.
//
// QML (import Vorla.Chat.Screen):
//   ChatViewState { id: state; viewModel: root.viewModel; familyMembers: members; canAcquireFocus: ... }
//   ChatMessageList { rowModel: state.rowModel; isLoadingMore: state.list.isLoadingMore ... }

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

#include "app/chat/chat_message_list_rows.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/chat/message_row_model.hpp"
#include "app/chat/screen/chat_view_rules.hpp"
#include "app/family/family_members_view_model.hpp"
#include "shared/model/feedback.hpp"

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
}

namespace vorla::app {

// The list's callbacks over `chat`: retry, the ratings (UP, DOWN), report, report of a failure,
// compact, and the attachment loaders (a failed load, or one without bytes, gives none). None
// without a chat; each holds the chat weakly.
chat::ChatMessageListCallbacks chatViewCallbacks(const std::shared_ptr<sharedviewmodel::ChatSharedViewModel>& chat);

// The list's other inputs: {responseAnchorMessageId, targetMessageId (text or null),
// hasMoreHistory, isLoadingMore, isSyncing, isLoadingInitialHistory, isResponding, isCompacting,
// isModelMissing, isSharedReviewPending, sharedReview (sharedReplyReviewValue's map or null)}.
QVariantMap chatViewListValue(const sharedviewmodel::ChatUiState& state);

class ChatViewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::ChatViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(vorla::app::FamilyMembersViewModel* familyMembers READ familyMembers WRITE setFamilyMembers NOTIFY
                 familyMembersChanged)
  // The screen may put the keyboard focus into the composer now (given by the screen's caller).
  Q_PROPERTY(bool canAcquireFocus READ canAcquireFocus WRITE setCanAcquireFocus NOTIFY canAcquireFocusChanged)
  // A function: whether another control keeps the keyboard now (none: nothing does).
  Q_PROPERTY(QJSValue keyboardKeptElsewhere READ keyboardKeptElsewhere WRITE setKeyboardKeptElsewhere NOTIFY
                 keyboardKeptElsewhereChanged)
  Q_PROPERTY(vorla::app::chat::MessageRowModel* rowModel READ rowModel CONSTANT)
  // The conversation id, or "new-chat".
  Q_PROPERTY(QString conversationKey READ conversationKey NOTIFY conversationKeyChanged)
  // See chatViewListValue.
  Q_PROPERTY(QVariantMap list READ list NOTIFY listChanged)
  // The mascot's activity map (activityValue), or undefined.
  Q_PROPERTY(QVariant quibActivity READ quibActivity NOTIFY quibActivityChanged)
  // The mascot's state at rest (a QuibState raw value) and whether the latest reply finished.
  Q_PROPERTY(QString restingQuibState READ restingQuibState NOTIFY restChanged)
  Q_PROPERTY(bool replyFinished READ replyFinished NOTIFY restChanged)
  // The history error panel's message, or null while the history did not fail.
  Q_PROPERTY(QVariant historyError READ historyError NOTIFY flagsChanged)
  Q_PROPERTY(bool acceptsDrops READ acceptsDrops NOTIFY flagsChanged)
  Q_PROPERTY(bool isModelMissing READ isModelMissing NOTIFY flagsChanged)
  Q_PROPERTY(bool isResponding READ isResponding NOTIFY flagsChanged)
  // The account ids in lower case to the member's position ({id: n}).
  Q_PROPERTY(QVariantMap memberColors READ memberColorsValue NOTIFY memberColorsChanged)
  // The report sheet's item while it is shown: {id (fresh for each context), messageId,
  // conversationId}; null otherwise.
  Q_PROPERTY(QVariant feedbackContext READ feedbackContextValue NOTIFY feedbackContextChanged)
  // The reply to report while the sheet is shown (a model::ResponseReportContext), else null.
  Q_PROPERTY(QVariant reportContext READ reportContextValue NOTIFY feedbackContextChanged)

 public:
  explicit ChatViewState(QObject* parent = nullptr);
  ~ChatViewState() override;

  chat::ChatViewModel* viewModel() const { return viewModel_; }
  void setViewModel(chat::ChatViewModel* viewModel);
  FamilyMembersViewModel* familyMembers() const { return familyMembers_; }
  void setFamilyMembers(FamilyMembersViewModel* members);
  bool canAcquireFocus() const { return canAcquireFocus_; }
  void setCanAcquireFocus(bool can);
  QJSValue keyboardKeptElsewhere() const { return keyboardKeptElsewhere_; }
  void setKeyboardKeptElsewhere(const QJSValue& kept);

  chat::MessageRowModel* rowModel() { return &rows_; }
  QString conversationKey() const { return conversationKey_; }
  QVariantMap list() const { return list_; }
  QVariant quibActivity() const { return quibActivity_; }
  QString restingQuibState() const;
  bool replyFinished() const { return replyFinished_; }
  QVariant historyError() const;
  bool acceptsDrops() const { return ChatViewRules::acceptsDrops(state_); }
  bool isModelMissing() const { return state_.rest().isModelMissing; }
  bool isResponding() const { return state_.rest().isResponding; }
  const ChatMemberColors& memberColors() const { return memberColors_; }
  QVariantMap memberColorsValue() const;
  const std::optional<model::ResponseReportContext>& reportContext() const { return reportContext_; }
  QVariant feedbackContextValue() const;
  QVariant reportContextValue() const;
  const sharedviewmodel::ChatUiState& state() const { return state_; }

  // The screen came on screen: refreshes the members of a shared chat, raises a request for a
  // new chat, then takes a pending request.
  Q_INVOKABLE void appeared();
  // Raises a focus request (pendingFocus) and takes it when it may.
  Q_INVOKABLE void requestFocus();
  Q_INVOKABLE void takePendingFocus();
  // On a change of conversationKey from `oldKey`: whether the journey and `sendMotion` (a
  // ChatSendMotion) carry on (ChatViewRules::carriesMotionOn).
  Q_INVOKABLE bool carriesMotionOn(const QString& oldKey, QObject* sendMotion) const;
  // Makes `target` (a MacAttachmentDropTarget) hand its dropped files to the view model's
  // attachFiles, on the main thread, while drops are taken.
  Q_INVOKABLE void receiveDrops(QObject* target);
  // The report sheet closed, by any means: no item, and the chat's context is consumed.
  Q_INVOKABLE void closeReport();

  // The shared chat view model's calls: the error panel's "Try again", the list's paging and
  // target, the chat coming into view.
  Q_INVOKABLE void retryHistory();
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void consumeTargetMessage();
  Q_INVOKABLE void chatVisible();

 Q_SIGNALS:
  void viewModelChanged();
  void familyMembersChanged();
  void canAcquireFocusChanged();
  void keyboardKeptElsewhereChanged();
  void conversationKeyChanged();
  // conversationKey changed from `oldKey` to `newKey`, after the state is shown.
  void conversationChanged(const QString& oldKey, const QString& newKey);
  void listChanged();
  void quibActivityChanged();
  void restChanged();
  void flagsChanged();
  void memberColorsChanged();
  void feedbackContextChanged();

 private:
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat() const;
  void apply();
  void applyMembers();
  void showRows();
  void updateRest();

  QPointer<chat::ChatViewModel> viewModel_;
  QPointer<FamilyMembersViewModel> familyMembers_;
  QMetaObject::Connection applied_, pending_, focused_, members_;
  bool canAcquireFocus_ = false;
  QJSValue keyboardKeptElsewhere_;
  chat::ChatMessageListCallbacks callbacks_;
  chat::MessageRowModel rows_;
  sharedviewmodel::ChatUiState state_;
  QString conversationKey_ = QString::fromLatin1(ChatViewRules::kNewChatKey.data());
  QVariantMap list_;
  QVariant quibActivity_;
  QuibState rest_ = QuibState::ready;
  bool replyFinished_ = false;
  ChatMemberColors memberColors_;
  std::optional<model::ResponseReportContext> reportContext_;
  QString feedbackId_;
};

}  // namespace vorla::app
