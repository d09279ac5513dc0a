#pragma once
// The shared chat view model's actions as QML calls them: one invokable per action, each
// forwarding one call with its arguments converted (texts from UTF-8 QStrings, attachments from
// pendingAttachmentToQml's maps). The two actions that take a value of the state act on the
// shared view model's current one: recoverCommand on its commandRecovery, reviewSharedReply on
// its sharedReview ("accept", "deny" or "cancel"; nothing without a review or for another word).
// Without a shared view model every action does nothing. Main thread.
//
// QML: viewModel.sharedViewModel.loadMore(), viewModel.sharedViewModel.retryReply(id), ...

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vorla::sharedviewmodel {
class ChatSharedViewModel;
}

namespace vorla::app::chat {

class ChatSharedActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chat view model's sharedViewModel")

 public:
  explicit ChatSharedActions(std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared, QObject* parent = nullptr);
  ~ChatSharedActions() override;

  // The composer.
  Q_INVOKABLE void sendMessage();
  Q_INVOKABLE void dismissSendFailure();
  Q_INVOKABLE void setInputText(const QString& text);
  // False when the draft had gone on without the field that showed `base`.
  Q_INVOKABLE bool setInputEdit(const QString& base, const QString& text, int cursor);
  Q_INVOKABLE void setInputCursor(int position);
  Q_INVOKABLE void selectCapability(const QString& capabilityId);
  Q_INVOKABLE void removeCapability(const QString& capabilityId);
  Q_INVOKABLE void toggleTool(const QString& toolId);
  Q_INVOKABLE void setAutomaticToolSelection(bool automatic);
  Q_INVOKABLE void selectModel(const QString& modelId);
  Q_INVOKABLE void setThinkingEnabled(bool enabled);
  Q_INVOKABLE void dismissModelGate();
  // A pendingAttachmentToQml map; nothing for a map of neither kind or without an id.
  Q_INVOKABLE void addAttachment(const QVariant& attachment);
  Q_INVOKABLE void removeAttachment(const QString& attachmentId);
  Q_INVOKABLE void clearAttachments();
  Q_INVOKABLE void dismissPreviewUpgrade();
  Q_INVOKABLE void composerFocused();
  Q_INVOKABLE void consumeComposerFocus();

  // The audience.
  Q_INVOKABLE void chooseAudience(bool family);
  Q_INVOKABLE void chooseScope(bool shared);
  Q_INVOKABLE void restoreScope(bool shared);
  Q_INVOKABLE void confirmMoveToFamily(bool withNotes);
  Q_INVOKABLE void dismissAudienceNotice();

  // Switching.
  Q_INVOKABLE void startNewChat(bool family);
  // pendingAttachmentToQml maps; the ones of neither kind or without an id are left out.
  Q_INVOKABLE void startNewChatWithAttachments(const QVariantList& attachments);
  Q_INVOKABLE void openThread(const QString& conversationId);
  Q_INVOKABLE void openAgents();
  Q_INVOKABLE void consumeTargetMessage();
  Q_INVOKABLE void clearNoteFocus();

  // The open conversation.
  Q_INVOKABLE void deleteConversation();
  // The name as given (not trimmed here).
  Q_INVOKABLE void renameConversation(const QString& name);
  // `done` hears whether the name was stored (on the shared view model's thread) and shows a
  // refusal itself (ChatRenameProgress).
  void renameConversation(const QString& name, std::function<void(bool stored)> done);
  // The conversation shown ("" while none is).
  QString displayedConversationId() const;
  Q_INVOKABLE void regenerateTitle();
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void retryHistory();
  Q_INVOKABLE void stopGeneration();
  Q_INVOKABLE void retryReply(const QString& messageId);
  Q_INVOKABLE void recoverCommand();
  Q_INVOKABLE void reviewSharedReply(const QString& action);
  // "up" or "down"; nothing for another word.
  Q_INVOKABLE void rateResponse(const QString& messageId, const QString& value);
  Q_INVOKABLE void prepareResponseReport(const QString& messageId);
  Q_INVOKABLE void consumeResponseReportContext();
  Q_INVOKABLE void reportFailedReply(const QString& messageId);
  Q_INVOKABLE void openResponseReview(const QString& messageId);
  Q_INVOKABLE void compact();
  Q_INVOKABLE void onChatVisible();
  // The empty text without a shared view model.
  Q_INVOKABLE QString conversationTranscript() const;

  // The attested host.
  Q_INVOKABLE void checkSecureChain(bool force);
  // The report address, or null.
  Q_INVOKABLE QVariant secureChainReportUri() const;

 private:
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> shared_;
};

}  // namespace vorla::app::chat
