#pragma once
// What the composer bar shows of the chat screen's view model, for now: the input bar's inputs
// (the draft with its caret, the placeholder rule, the send gate, the pending attachments, the
// model options, the secure-chain chip, the send failure) and the shared-reply review card's,
// and the input bar's actions, each one call of the shared chat view model (sending through the
// chat screen's view model, which answers the new message's id). It follows every state the
// view model applies. While its input bar is on screen it counts in the view model's
// macShownInputBars (+1 when it comes on screen, -1 when it leaves or the model goes).
//
// The input field shows what the user types before the chat echoes it, and the chat's states
// may reach the bar late and merged, so the echo of a typed text may never be shown. The model
// keeps the text the field last reported: a state whose draft differs from it and is still the
// chat's current draft (a send's clear, another conversation's draft) replaces the field's text
// for good (inputReplacement), even when it equals the draft shown before. An older state, with
// newer drafts on their way, replaces nothing: the field refuses an older echo of the user's
// typing itself. Main thread.
//
// QML (import Vorla.Composer.Bar): ChatComposerBarModel { viewModel: chatViewModel; idlePlaceholder: "..." }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/reply/secure_chain_qml.hpp"
#include "app/settings/family_host_prompt_view_model.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
}

namespace vorla::app {

// The chat's model options as the input bar takes them: {id, label, isActive, effortLabel,
// brand} with brand "google", "liquidAi", "apple", "deepseek" or null.
QVariantList composerModelOptions(const std::vector<sharedviewmodel::ChatModelOption>& options);

// Sending waits while the model loads, the chat compacts, a shared reply waits for review, the
// history loads, failed or shows what was kept, a command waits for recovery or the chat moves
// to the family.
bool composerSendDisabled(const sharedviewmodel::ChatUiState& state);

// "Chat with Vorla together" for a shared conversation, "Ask about this note" with a focused
// note, else `idlePlaceholder` when given, else "Chat with Vorla".
QString composerPlaceholder(const sharedviewmodel::ChatUiState& state, const QString& idlePlaceholder);

// The review card's inputs: {shows (a review not being shared and no command to recover), review
// (the map or null), isSubmitting, error (text or null)}.
QVariantMap composerReviewValue(const sharedviewmodel::ChatUiState& state);

class ChatComposerBarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::ChatViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  // Used by the placeholder rule when no other applies; empty: "Chat with Vorla".
  Q_PROPERTY(QString idlePlaceholder READ idlePlaceholder WRITE setIdlePlaceholder NOTIFY composerChanged)
  // Whether the input bar is on screen: it then counts in the view model's macShownInputBars.
  Q_PROPERTY(bool inputBarShown READ inputBarShown WRITE setInputBarShown NOTIFY inputBarShownChanged)
  Q_PROPERTY(vorla::app::reply::SecureChainView* secureChain READ secureChain CONSTANT)
  // The bar's own family host prompt, made on first read (see ownHostPrompt).
  Q_PROPERTY(vorla::app::FamilyHostPromptViewModel* ownHostPrompt READ ownHostPrompt CONSTANT)
  Q_PROPERTY(QString inputText READ inputText NOTIFY composerChanged)
  Q_PROPERTY(int inputCursor READ inputCursor NOTIFY composerChanged)
  // How often the chat's draft replaced the text the field showed: at each new count the field
  // shows inputText for good, whatever was typed since.
  Q_PROPERTY(int inputReplacement READ inputReplacement NOTIFY composerChanged)
  Q_PROPERTY(bool isResponding READ isResponding NOTIFY composerChanged)
  // Whether the bar offers to stop a reply (not for a reply to another member).
  Q_PROPERTY(bool canStop READ canStop NOTIFY composerChanged)
  Q_PROPERTY(bool isSendDisabled READ isSendDisabled NOTIFY composerChanged)
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY composerChanged)
  // The pending attachments as the bar takes them (pendingAttachmentToQml).
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY composerChanged)
  Q_PROPERTY(bool isFamily READ isFamily NOTIFY composerChanged)
  Q_PROPERTY(QVariantList modelOptions READ modelOptions NOTIFY composerChanged)
  // The send failure's text, or null.
  Q_PROPERTY(QVariant sendFailure READ sendFailure NOTIFY composerChanged)
  // See composerReviewValue.
  Q_PROPERTY(QVariantMap review READ review NOTIFY reviewChanged)

 public:
  explicit ChatComposerBarModel(QObject* parent = nullptr);
  ~ChatComposerBarModel() override;

  chat::ChatViewModel* viewModel() const { return viewModel_; }
  void setViewModel(chat::ChatViewModel* viewModel);
  QString idlePlaceholder() const { return idlePlaceholder_; }
  void setIdlePlaceholder(const QString& text);
  bool inputBarShown() const { return inputBarShown_; }
  void setInputBarShown(bool shown);

  reply::SecureChainView* secureChain() { return &chain_; }
  // Made once, on the first read, over the process's family host repository and owned by the
  // model; null when the process has none to give (no container), and then on every later read.
  FamilyHostPromptViewModel* ownHostPrompt();
  QString inputText() const { return inputText_; }
  int inputCursor() const { return state_.inputCursor; }
  int inputReplacement() const { return inputReplacement_; }
  bool isResponding() const { return state_.isResponding; }
  bool canStop() const { return !state_.isReplyToOtherMember; }
  bool isSendDisabled() const { return composerSendDisabled(state_); }
  QString placeholder() const { return composerPlaceholder(state_, idlePlaceholder_); }
  QVariantList attachments() const { return attachments_; }
  bool isFamily() const { return state_.isSharedConversation; }
  QVariantList modelOptions() const { return modelOptions_; }
  QVariant sendFailure() const;
  QVariantMap review() const { return review_; }
  const sharedviewmodel::ChatUiState& state() const { return state_; }

  // The ids of the conversation's messages, in list order (for the send motion's begin).
  Q_INVOKABLE QStringList messageIds() const;

  // The input bar's entries.
  Q_INVOKABLE void setInputText(const QString& text);
  Q_INVOKABLE void setInputCursor(int position);
  // The chat screen view model's send(): the id of the user's new message, or null.
  Q_INVOKABLE QVariant send();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void checkSecureChain(bool force);
  // The secure chain's problem report address, or null.
  Q_INVOKABLE QVariant secureChainReportUrl() const;
  Q_INVOKABLE void dismissSendFailure();
  // An attachment map the bar prepared (pendingAttachmentToQml), and a pending one by id.
  Q_INVOKABLE void addAttachment(const QVariant& attachment);
  Q_INVOKABLE void removeAttachment(const QString& id);
  // The review card's decision ("accept", "deny" or "cancel").
  Q_INVOKABLE void reviewSharedReply(const QString& action);

 Q_SIGNALS:
  void viewModelChanged();
  void inputBarShownChanged();
  void composerChanged();
  void reviewChanged();

 protected:
  // Shows `state`, as each state the view model applies; `current` is the chat's current state
  // (the shared stream's value), which decides whether a draft replaces the field's text.
  void apply(const sharedviewmodel::ChatUiState& state, const sharedviewmodel::ChatUiState* current);

 private:
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat() const;
  void count(int delta);

  QPointer<chat::ChatViewModel> viewModel_;
  bool hostPromptMade_ = false;
  FamilyHostPromptViewModel* hostPrompt_ = nullptr;
  QMetaObject::Connection applied_;
  QString idlePlaceholder_;
  bool inputBarShown_ = false;
  // Where this bar's input bar counts: the view model it counted in.
  QPointer<chat::ChatViewModel> counted_;
  reply::SecureChainView chain_;
  sharedviewmodel::ChatUiState state_;
  // What the field shows: the text it last reported, or the draft that last replaced it.
  std::string fieldText_;
  int inputReplacement_ = 0;
  QString inputText_;  // state_.inputText, converted once for each change rather than at every read
  QVariantList modelOptions_;
  QVariantList attachments_;
  QVariantMap review_;
};

}  // namespace vorla::app
