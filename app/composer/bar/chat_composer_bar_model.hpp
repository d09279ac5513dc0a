#pragma once
// What the composer bar shows of the chat screen's view model and of its five account and family
// view models (the PIN prompt, encrypted access, the family host prompt, the held family access
// and the join invitation; each bar owns its own set, made when it first shows, unless a surface
// hands one in): which card the strip holds (`slot`, composerSlot's rule), the blocker card's
// record, the command recovery card's inputs, the progress row, the input bar's inputs (the draft
// with its caret, the placeholder rule, the send gate, the pending attachments, the mentions, the
// model options, the secure-chain chip, the audience, the send failure), the shared-reply review
// card's, and the family audience alert (its title from the last notice that arrived, its message
// and buttons from the current one) with the leave-family confirmation. Each action is one call
// of the shared chat view model or of the view model it belongs to (sending through the chat
// screen's view model, which answers the new message's id). It follows every state the view
// model applies and every change of its own view models. While its input bar is on screen it
// counts in the view model's macShownInputBars (+1 when it comes on screen, -1 when it leaves or
// the model goes).
//
// The input field shows what the user types before the chat echoes it, and the chat's states
// may reach the bar late and merged, so the echo of a typed text may never be shown. The model
// keeps the text the field last reported: a state whose draft differs from it and is still the
// chat's current draft (a send's clear, another conversation's draft) replaces the field's text
// for good (inputReplacement), even when it equals the draft shown before. An older state, with
// newer drafts on their way, replaces nothing: the field refuses an older echo of the user's
// typing itself. Main thread.
//
// The field (`field`, the input bar's text view) and the model talk in C++, so that a draft of
// any length never passes through QML at a key: each edit of the user's goes to the chat as one
// change of text and caret, with the text the field showed before it (setInputEdit), a text
// written into the field otherwise goes as a new draft (setInputText), and the model writes its
// replacements into the field itself (its text, then its textReplacement). An edit of a text the
// chat no longer holds (the send's clear or another draft still on its way to the bar, or a bar
// that came on screen showing the chat screen's late state) goes into the chat's draft, and the
// field shows that draft from then on: the chat's draft is never written over with a text it left.
//
// QML (import Vorla.Composer.Bar): ChatComposerBarModel { viewModel: chatViewModel; idlePlaceholder: "..." }

#include <QObject>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/composer/bar/composer_blockers.hpp"
#include "app/composer/composer_text_view.hpp"
#include "app/family/held_family_access_view_model.hpp"
#include "app/reply/secure_chain_qml.hpp"
#include "app/settings/cloud_sync_view_model.hpp"
#include "app/settings/family_host_prompt_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "app/settings/model_card_view_model.hpp"
#include "app/settings/pin_prompt_view_model.hpp"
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

// The line under a draft too long to send, with the characters to remove written for the
// locale ("This message is too long to send. Shorten it by 1,234 characters.").
QString composerTooLongText(long long characters);

// The review card's inputs: {shows (a review not being shared and no command to recover), review
// (the map or null), isSubmitting, error (text or null)}.
QVariantMap composerReviewValue(const sharedviewmodel::ChatUiState& state);

// A blocker as the action card takes it: {icon, tint: {light, dark}, title, message,
// actionTitle, secondaryTitle (text, or null when the button does not show), isWorking,
// showsProgress}.
QVariantMap composerBlockerValue(const ComposerBlocker& blocker);

class ChatComposerBarModel : public QObject, private chat::ChatViewModel::StateFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::chat::ChatViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  // Used by the placeholder rule when no other applies; empty: "Chat with Vorla".
  Q_PROPERTY(QString idlePlaceholder READ idlePlaceholder WRITE setIdlePlaceholder NOTIFY composerChanged)
  // Whether the input bar is on screen: it then counts in the view model's macShownInputBars.
  Q_PROPERTY(bool inputBarShown READ inputBarShown WRITE setInputBarShown NOTIFY inputBarShownChanged)
  Q_PROPERTY(vorla::app::reply::SecureChainView* secureChain READ secureChain CONSTANT)
  // The bar's account and family view models: the one handed in, else the bar's own, made on
  // the first read over the process's shared view models (null when the process has none to
  // give, and then on every later read). Writing null goes back to the bar's own.
  Q_PROPERTY(vorla::app::FamilyHostPromptViewModel* hostPrompt READ hostPrompt WRITE setHostPrompt NOTIFY sourcesChanged)
  Q_PROPERTY(vorla::app::PinPromptViewModel* pinPrompt READ pinPrompt WRITE setPinPrompt NOTIFY sourcesChanged)
  Q_PROPERTY(vorla::app::CloudSyncViewModel* cloudSync READ cloudSync WRITE setCloudSync NOTIFY sourcesChanged)
  Q_PROPERTY(vorla::app::HeldFamilyAccessViewModel* heldFamily READ heldFamily WRITE setHeldFamily NOTIFY sourcesChanged)
  Q_PROPERTY(vorla::app::JoinInvitationViewModel* joinInvitation READ joinInvitation WRITE setJoinInvitation
                 NOTIFY sourcesChanged)
  // The model card's own view model, made on the first read (null without the process's models).
  Q_PROPERTY(vorla::app::ModelCardViewModel* modelCard READ modelCard CONSTANT)
  // What the strip holds (composerSlotName): "agent", "modelCard", "cloudSync", "recovery",
  // "review", "family" or "inputBar".
  Q_PROPERTY(QString slot READ slot NOTIFY stripChanged)
  Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY stripChanged)
  // The card of the "agent", "cloudSync" and "family" slots (composerBlockerValue); empty for
  // other slots.
  Q_PROPERTY(QVariantMap blocker READ blocker NOTIFY stripChanged)
  // The recovery card's inputs: {action (the action's name), text (or null), isRecovering,
  // failed, showsText}; empty without a command to recover.
  Q_PROPERTY(QVariantMap recovery READ recovery NOTIFY stripChanged)
  // The current audience notice's name, or null; the alert shows while it is set.
  Q_PROPERTY(QVariant audienceNotice READ audienceNotice NOTIFY audienceChanged)
  // The alert's title: the last notice that arrived (kept while the alert closes); empty before.
  Q_PROPERTY(QString audienceTitle READ audienceTitle NOTIFY audienceChanged)
  // {message, buttons: [{title, role ("cancel" or "")}]} of the current notice, the one in the
  // cancel role last (as the alert lays them out); empty without one.
  Q_PROPERTY(QVariantMap audienceAlert READ audienceAlert NOTIFY audienceChanged)
  Q_PROPERTY(bool confirmsLeavingFamily READ confirmsLeavingFamily WRITE setConfirmsLeavingFamily
                 NOTIFY confirmsLeavingFamilyChanged)
  Q_PROPERTY(bool showsAudience READ showsAudience NOTIFY composerChanged)
  Q_PROPERTY(bool canChooseAudience READ canChooseAudience NOTIFY composerChanged)
  Q_PROPERTY(QVariantList draftMentions READ draftMentions NOTIFY mentionsChanged)
  Q_PROPERTY(QVariantList mentionSuggestions READ mentionSuggestions NOTIFY mentionsChanged)
  // Whether the surface receives the bar's dropped files itself (filesDropped).
  Q_PROPERTY(bool hasDropReceiver MEMBER hasDropReceiver_ NOTIFY hasDropReceiverChanged)
  // The input bar's text view, followed while set.
  Q_PROPERTY(vorla::app::ComposerTextView* field READ field WRITE setField NOTIFY fieldChanged)
  Q_PROPERTY(QString inputText READ inputText NOTIFY inputChanged)
  // Notifies when the chat moves the caret elsewhere than where the field has it: the echo of
  // the field's own caret at every key tells the field nothing, nor does the caret of a draft
  // the field does not show (a late state's, the field keeping its own text).
  Q_PROPERTY(int inputCursor READ inputCursor NOTIFY inputCursorChanged)
  // How often the chat's draft replaced the text the field showed: at each new count the field
  // shows inputText for good, whatever was typed since.
  Q_PROPERTY(int inputReplacement READ inputReplacement NOTIFY inputChanged)
  Q_PROPERTY(bool isResponding READ isResponding NOTIFY composerChanged)
  // Whether the bar offers to stop a reply (not for a reply to another member).
  Q_PROPERTY(bool canStop READ canStop NOTIFY composerChanged)
  // Also while the draft is too long to send.
  Q_PROPERTY(bool isSendDisabled READ isSendDisabled NOTIFY composerChanged)
  // The line under a draft too long to send (composerTooLongText), or null.
  Q_PROPERTY(QVariant tooLongMessage READ tooLongMessage NOTIFY tooLongChanged)
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY composerChanged)
  // The pending attachments as the bar takes them (pendingAttachmentToQml).
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY attachmentsChanged)
  Q_PROPERTY(bool isFamily READ isFamily NOTIFY composerChanged)
  Q_PROPERTY(QVariantList modelOptions READ modelOptions NOTIFY modelOptionsChanged)
  // The send failure's text, or null.
  Q_PROPERTY(QVariant sendFailure READ sendFailure NOTIFY composerChanged)
  // See composerReviewValue; once the review no longer shows, its "review" is the one last shown:
  // the card on its way out (its slot changes after) keeps what it showed, never a card of no
  // review (read as another member's, its "Discard their reply" flashed as the review went).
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
  FamilyHostPromptViewModel* hostPrompt();
  void setHostPrompt(FamilyHostPromptViewModel* prompt);
  PinPromptViewModel* pinPrompt();
  void setPinPrompt(PinPromptViewModel* prompt);
  CloudSyncViewModel* cloudSync();
  void setCloudSync(CloudSyncViewModel* cloudSync);
  HeldFamilyAccessViewModel* heldFamily();
  void setHeldFamily(HeldFamilyAccessViewModel* heldFamily);
  JoinInvitationViewModel* joinInvitation();
  void setJoinInvitation(JoinInvitationViewModel* joinInvitation);
  ModelCardViewModel* modelCard();
  QString slot() const { return composerSlotName(slot_); }
  ComposerSlot slotValue() const { return slot_; }
  bool showsProgress() const { return composerShowsProgress(state()); }
  QVariantMap blocker() const { return blocker_; }
  QVariantMap recovery() const { return recovery_; }
  QVariant audienceNotice() const;
  QString audienceTitle() const;
  QVariantMap audienceAlert() const { return audienceAlert_; }
  bool confirmsLeavingFamily() const { return confirmsLeavingFamily_; }
  void setConfirmsLeavingFamily(bool shows);
  bool showsAudience() const { return state().showsAudience(); }
  bool canChooseAudience() const { return state().canChooseAudience(); }
  QVariantList draftMentions() const { return draftMentions_; }
  QVariantList mentionSuggestions() const { return mentionSuggestions_; }
  ComposerTextView* field() const { return field_; }
  void setField(ComposerTextView* field);
  QString inputText() const;
  int inputCursor() const { return state().inputCursor; }
  int inputReplacement() const { return inputReplacement_; }
  bool isResponding() const { return state().rest().isResponding; }
  bool canStop() const { return !state().rest().isReplyToOtherMember; }
  bool isSendDisabled() const { return composerSendDisabled(state()) || charactersOver_ > 0; }
  QVariant tooLongMessage() const { return charactersOver_ > 0 ? QVariant(tooLongText_) : QVariant(); }
  QString placeholder() const { return composerPlaceholder(state(), idlePlaceholder_); }
  QVariantList attachments() const { return attachments_; }
  bool isFamily() const { return state().rest().isSharedConversation; }
  QVariantList modelOptions() const { return modelOptions_; }
  QVariant sendFailure() const;
  QVariantMap review() const { return review_; }
  // The state the bar shows: its view model's current one.
  const sharedviewmodel::ChatUiState& state() const { return viewModel_ ? viewModel_->uiState() : *detached_; }

  // The ids of the conversation's messages, in list order (for the send motion's begin).
  Q_INVOKABLE QStringList messageIds() const;

  // The input bar's entries.
  Q_INVOKABLE void setInputText(const QString& text);
  Q_INVOKABLE void setInputCursor(int position);
  // The chat screen view model's send(): the id of the user's new message, or null.
  Q_INVOKABLE QVariant send();
  Q_INVOKABLE void stop();
  // Return in the field while the chat's reply is being made: the view model's
  // refuseWhileReplying, whose line says the refusal as it shows.
  Q_INVOKABLE void refuseWhileReplying();
  Q_INVOKABLE void checkSecureChain(bool force);
  // The secure chain's problem report address, or null.
  Q_INVOKABLE QVariant secureChainReportUrl() const;
  Q_INVOKABLE void dismissSendFailure();
  // An attachment map the bar prepared (pendingAttachmentToQml), and a pending one by id.
  Q_INVOKABLE void addAttachment(const QVariant& attachment);
  Q_INVOKABLE void removeAttachment(const QString& id);
  // The review card's decision ("accept", "deny" or "cancel").
  Q_INVOKABLE void reviewSharedReply(const QString& action);
  Q_INVOKABLE void selectCapability(const QString& id);
  Q_INVOKABLE void chooseAudience(bool family);
  // The recovery card's button: the shared view model recovers the shown command.
  Q_INVOKABLE void recoverCommand();
  // The blocker card's primary and secondary buttons, over the states as they are now.
  Q_INVOKABLE void blockerAction();
  Q_INVOKABLE void blockerSecondaryAction();
  // The audience alert's button at `index` of audienceAlert.buttons: its own call (the cancel
  // role's dismissal is the closing's); and the alert closing by any means (dismissAudienceNotice).
  Q_INVOKABLE void pressAudienceButton(int index);
  Q_INVOKABLE void dismissAudienceNotice();
  // The leave-family dialog's "Leave family".
  Q_INVOKABLE void leaveFamily();
  // The bar appearing, and its window becoming active again: the PIN status and the host are
  // refreshed (unforced), the held family too while the host's phase says it is held.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void becameActive();
  // Takes the drops of `target` (a MacComposerDropTarget): with hasDropReceiver they are
  // announced through filesDropped, otherwise the chat screen's view model attaches them; on the
  // main thread either way.
  Q_INVOKABLE void receiveDrops(QObject* target);

 Q_SIGNALS:
  void viewModelChanged();
  void inputBarShownChanged();
  // A keystroke changes the input's text and cursor only: those, each list and the rest of
  // the bar notify apart, so that typing re-reads neither the lists nor the other properties.
  void composerChanged();
  void inputChanged();
  void tooLongChanged();
  void fieldChanged();
  void inputCursorChanged();
  void attachmentsChanged();
  void mentionsChanged();
  void modelOptionsChanged();
  void reviewChanged();
  void sourcesChanged();
  void stripChanged();
  void audienceChanged();
  void confirmsLeavingFamilyChanged();
  void hasDropReceiverChanged();
  void filesDropped(const QList<QUrl>& urls);

 protected:
  // Whether a state's draft that differs from the field's text replaces it: always (the first
  // state a view model shows), or only while it is the chat's current draft (the shared
  // stream's), which is read only for such a draft.
  enum class Replacement { ALWAYS, WHILE_CURRENT };
  // Shows the view model's state, as it applies each one. `changes` are what the view model
  // found changed since the state before, which this bar showed: what it did not change is not
  // compared again (the draft's text is not even kept here).
  void apply(Replacement replacement, const chat::ChatViewModel::Changes& changes = {});

 private:
  // Each state the view model applies, as its follower.
  void followState(const chat::ChatViewModel::Changes& changes) override;
  // One of the bar's view models: the one handed in, or the bar's own made on first need.
  template <class T>
  struct Source {
    QPointer<T> given;
    T* own = nullptr;
    bool made = false;
    std::vector<QMetaObject::Connection> changed;
  };
  template <class T>
  T* source(Source<T>& source);
  template <class T>
  void give(Source<T>& source, T* viewModel);
  // Follows the changes of the view model in use for `source`.
  template <class T>
  void watch(Source<T>& source);

  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat() const;
  void count(int delta);
  // The blocker of the current slot, recomputed from the states as they are now.
  std::optional<ComposerBlocker> currentBlocker(ComposerSlot* slot);
  // Which of the parts outside the draft changed, each taken into `shown_`.
  struct RestChanges {
    bool options = false;
    bool attachments = false;
    bool composer = false;
    bool chain = false;
    bool strip = false;
    bool recovery = false;
    bool audience = false;
    bool review = false;
  };
  RestChanges takeRest(const sharedviewmodel::ChatUiState& state);
  void updateStrip();
  void updateAudience();
  void refreshHeldFamily();
  // The field's text changed: a user's edit (with its caret) or a text written into it.
  void fieldEdited(const QString& text, std::optional<int> caret);
  // Writes the draft that replaced the field's text into the field.
  void replaceFieldText();
  // Writes the chat's current draft into the field, for good.
  void showDraftOf(const sharedviewmodel::ChatSharedViewModel& chat);
  // Writes fieldQText_ into the field (there is one), the caret at `cursor`, for good.
  void writeField(int cursor);

  QPointer<chat::ChatViewModel> viewModel_;
  Source<FamilyHostPromptViewModel> hostPrompt_;
  Source<PinPromptViewModel> pinPrompt_;
  Source<CloudSyncViewModel> cloudSync_;
  Source<HeldFamilyAccessViewModel> heldFamily_;
  Source<JoinInvitationViewModel> joinInvitation_;
  Source<ModelCardViewModel> modelCard_;
  ComposerSlot slot_ = ComposerSlot::INPUT_BAR;
  bool showsProgress_ = false;
  QVariantMap blocker_;
  QVariantMap recovery_;
  std::optional<sharedviewmodel::AudienceNotice> presentedNotice_;
  QVariantMap audienceAlert_;
  bool confirmsLeavingFamily_ = false;
  bool hasDropReceiver_ = false;
  QVariantList draftMentions_;
  QVariantList mentionSuggestions_;
  QString idlePlaceholder_;
  bool inputBarShown_ = false;
  // Where this bar's input bar counts: the view model it counted in.
  QPointer<chat::ChatViewModel> counted_;
  reply::SecureChainView chain_;
  // What apply() compared last: the parts of the shown state outside the draft whose change the
  // bar announces, compared when the view model says the rest changed. The bar keeps these
  // rather than the state itself, so the view model's state has one owner and each keystroke's
  // state is written over it in place; of the draft it keeps nothing (the view model says which
  // of its fields changed). The send gate first, which the draft's length also closes.
  struct Shown {
    bool sendDisabled = false;
    std::vector<sharedviewmodel::ChatModelOption> modelOptions;
    std::vector<vorla::model::PendingAttachment> pendingAttachments;
    bool restSendDisabled = false;  // composerSendDisabled, the draft's length aside
    bool isResponding = false;
    bool isReplyToOtherMember = false;
    std::optional<std::string> sendFailure;
    bool isSharedConversation = false;
    bool hasFocusedNote = false;
    bool showsAudience = false;
    bool canChooseAudience = false;
    vorla::runner::SecureChainState secureChain;
    std::optional<sharedviewmodel::AgentConversation> agentConversation;
    bool isModelMissing = false;
    std::optional<vorla::chat::ChatCommandRecovery> commandRecovery;
    bool isRecoveringCommand = false;
    bool commandRecoveryFailed = false;
    bool recoveryShowsText = false;
    std::optional<vorla::chat::SharedReplyReview> sharedReview;
    bool showsProgress = false;
    std::optional<sharedviewmodel::AudienceNotice> audienceNotice;
    std::int32_t movableNotes = 0;
    bool isReviewSubmitting = false;
    std::optional<std::string> reviewError;
  };
  Shown shown_;
  // The state of the view model the bar let go, shown until another arrives.
  std::shared_ptr<const sharedviewmodel::ChatUiState> detached_ = std::make_shared<const sharedviewmodel::ChatUiState>();
  // What the field shows: the text it last reported, or the draft that last replaced it; as
  // the field holds it, to tell its own writes from edits; and the caret last sent with it.
  // fieldText_ is none while the field shows the shown draft itself (a replacement's, or the
  // echo of its own edit has arrived): the draft is then not kept twice, nor compared at a key.
  std::optional<std::string> fieldText_{std::in_place};
  QString fieldQText_;
  std::optional<int> sentCursor_;
  QPointer<ComposerTextView> field_;
  std::vector<QMetaObject::Connection> fieldConnections_;
  int inputReplacement_ = 0;
  bool appliedOnce_ = false;
  // The shown inputText, converted on the first read after a change rather than at every key
  // (the field holds the draft already; the bar reads it when it sends).
  mutable std::optional<QString> inputText_;
  // What must go from the end of the shown draft for it to be sent, and the line that says so.
  std::size_t charactersOver_ = 0;
  QString tooLongText_;
  QVariantList modelOptions_;
  QVariantList attachments_;
  QVariantMap review_;
};

}  // namespace vorla::app
