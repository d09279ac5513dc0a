#pragma once
// The chat pane's view model over the shared chat view model: the rows of the shown
// conversation with their reply blocks, the secure-chain chip and the input bar. It follows
// the shared chat state on the main thread through the bridge (the current state is applied
// before the constructor returns) and forwards each action of the pane as one call.
//
// The input bar's field shows what the user types before the chat echoes it, and the chat's
// states may reach the pane late and merged, so the echo of a typed text may never be shown.
// The pane keeps the text the field last reported: a state whose draft differs from it and is
// still the chat's current draft (a send's clear, another conversation's draft) replaces the
// field's text for good (inputReplacement), even when it equals the draft shown before. An
// older state, with newer drafts on their way, replaces nothing: the field refuses an older echo
// of the user's typing itself.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/view_model.hpp"
#include "app/chat/chat_message_list_rows.hpp"
#include "app/chat/message_row_model.hpp"
#include "app/reply/secure_chain_qml.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
}

namespace vorla::app {

// The message list's row inputs of `state` (the pane knows no member colours), and its
// callbacks over `chat` (none without a chat).
chat::ChatMessageListRowInputs chatPaneRowInputs(const sharedviewmodel::ChatUiState& state);
chat::ChatMessageListCallbacks chatPaneCallbacks(const std::shared_ptr<sharedviewmodel::ChatSharedViewModel>& chat);

// The list's inputs: {key (the conversation id, or "new-chat"), responseAnchorMessageId,
// targetMessageId (text or null), hasMoreHistory, isLoadingMore, isSyncing,
// isLoadingInitialHistory, isCompacting, isSharedReviewPending, sharedReview
// (sharedReplyReviewValue's map or null)}.
QVariantMap chatPaneListValue(const sharedviewmodel::ChatUiState& state);
// The review card's: {shows (a review not being shared and no command to recover), review
// (the map or null), isSubmitting, error (text or null)}.
QVariantMap chatPaneReviewValue(const sharedviewmodel::ChatUiState& state);

// The chat's model options as the input bar takes them: {id, label, isActive, effortLabel,
// brand} with brand "google", "liquidAi", "apple", "deepseek" or null.
QVariantList chatPaneModelOptions(const std::vector<sharedviewmodel::ChatModelOption>& options);

// Sending waits while the model loads, the chat compacts, a shared reply waits for review, the
// history loads, failed or shows what was kept, a command waits for recovery or the chat moves
// to the family.
bool chatPaneSendDisabled(const sharedviewmodel::ChatUiState& state);

class ChatPaneViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the window presenter")
  Q_PROPERTY(vorla::app::chat::MessageRowModel* rowModel READ rowModel CONSTANT)
  Q_PROPERTY(QObject* rows READ rows CONSTANT)
  Q_PROPERTY(vorla::app::reply::SecureChainView* secureChain READ secureChain CONSTANT)
  Q_PROPERTY(QString inputText READ inputText NOTIFY composerChanged)
  Q_PROPERTY(int inputCursor READ inputCursor NOTIFY composerChanged)
  // How often the chat's draft replaced the text the field showed: at each new count the field
  // shows inputText for good, whatever was typed since.
  Q_PROPERTY(int inputReplacement READ inputReplacement NOTIFY composerChanged)
  Q_PROPERTY(bool isResponding READ isResponding NOTIFY composerChanged)
  // Whether the bar offers to stop a reply (not for a reply to another member).
  Q_PROPERTY(bool canStop READ canStop NOTIFY composerChanged)
  Q_PROPERTY(bool isSendDisabled READ isSendDisabled NOTIFY composerChanged)
  // "Chat with Vorla together" for a shared conversation, "Ask about this note" with a focused
  // note, else "Chat with Vorla".
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY composerChanged)
  // The pending attachments as the bar takes them (pendingAttachmentToQml).
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY composerChanged)
  Q_PROPERTY(bool isFamily READ isFamily NOTIFY composerChanged)
  Q_PROPERTY(QVariantList modelOptions READ modelOptions NOTIFY composerChanged)
  // The send failure's text, or null.
  Q_PROPERTY(QVariant sendFailure READ sendFailure NOTIFY composerChanged)
  // The mascot's activity map for the message list (see activityValue), or undefined.
  Q_PROPERTY(QVariant quibActivity READ quibActivity NOTIFY quibActivityChanged)
  // The message list's inputs (chatPaneListValue) and the review card's (chatPaneReviewValue).
  Q_PROPERTY(QVariantMap list READ list NOTIFY listChanged)
  Q_PROPERTY(QVariantMap review READ review NOTIFY reviewChanged)

 public:
  // Over the process container's chat view model.
  explicit ChatPaneViewModel(QObject* parent = nullptr);
  ChatPaneViewModel(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat, QObject* parent = nullptr);
  ~ChatPaneViewModel() override;

  chat::MessageRowModel* rowModel() { return &rows_; }
  QObject* rows() { return rows_.rows(); }
  reply::SecureChainView* secureChain() { return &chain_; }
  QString inputText() const { return inputText_; }
  int inputCursor() const { return state_.inputCursor; }
  int inputReplacement() const { return inputReplacement_; }
  bool isResponding() const { return state_.isResponding; }
  bool canStop() const { return !state_.isReplyToOtherMember; }
  bool isSendDisabled() const { return chatPaneSendDisabled(state_); }
  QString placeholder() const;
  QVariantList attachments() const { return attachments_; }
  bool isFamily() const { return state_.isSharedConversation; }
  QVariantList modelOptions() const { return modelOptions_; }
  QVariant sendFailure() const;
  QVariant quibActivity() const { return quibActivity_; }
  QVariantMap list() const { return list_; }
  QVariantMap review() const { return review_; }
  const sharedviewmodel::ChatUiState& state() const { return state_; }

  // The input bar's entries.
  Q_INVOKABLE void setInputText(const QString& text);
  Q_INVOKABLE void setInputCursor(int position);
  Q_INVOKABLE void send();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void checkSecureChain(bool force);
  // The secure chain's problem report address, or null.
  Q_INVOKABLE QVariant secureChainReportUrl() const;
  Q_INVOKABLE void dismissSendFailure();
  // An attachment map the bar prepared (pendingAttachmentToQml), and a pending one by id.
  Q_INVOKABLE void addAttachment(const QVariant& attachment);
  Q_INVOKABLE void removeAttachment(const QString& id);
  // The list's callbacks and the review card's decision ("accept", "deny" or "cancel").
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void consumeTargetMessage();
  Q_INVOKABLE void reviewSharedReply(const QString& action);

 Q_SIGNALS:
  void composerChanged();
  void quibActivityChanged();
  void listChanged();
  void reviewChanged();

 protected:
  // Over the actions of `chat` (none without one) and the states of `states` (none shown without
  // them); a test's pane hands in states of its own.
  ChatPaneViewModel(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat,
                    std::optional<platform::StateStream<sharedviewmodel::ChatUiState>> states, QObject* parent);
  // Shows `state`, as each state the stream gives.
  void apply(const sharedviewmodel::ChatUiState& state);

 private:
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat_;
  chat::ChatMessageListCallbacks callbacks_;
  chat::MessageRowModel rows_;
  reply::SecureChainView chain_;
  std::optional<platform::StateStream<sharedviewmodel::ChatUiState>> states_;
  sharedviewmodel::ChatUiState state_;
  // What the field shows: the text it last reported, or the draft that last replaced it.
  std::string fieldText_;
  int inputReplacement_ = 0;
  QString inputText_;  // state_.inputText, converted once for each change rather than at every read
  QVariantList modelOptions_;
  QVariantList attachments_;
  QVariant quibActivity_;
  QVariantMap list_;
  QVariantMap review_;
};

}  // namespace vorla::app
