#pragma once
// The chat input bar's rules and view state. The bar (ChatInputBar.qml) holds no model: it
// hands this object the owner's state, and the object answers what to show (visible mention
// suggestions and their highlight, the send/stop button, the trust chip's model) and turns
// keys, presses and picked files into signals the bar routes to the owner's actions. Pending
// attachments travel to QML as maps (pendingAttachmentToQml); photos, pasted images and picked
// or pasted files are prepared here in intake jobs and come back on the main thread through
// `addAttachment`. Main thread only, apart from the intake jobs it starts.
//
// QML (import Vorla.Composer):
//   ChatInputBarState { id: bar; textView: input.view; inputCursor: root.inputCursor; ...
//       onSend: root.sendAction() }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/composer/composer_text_view.hpp"
#include "app/composer/pending_attachment_builder.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::app {

// A pending attachment as QML sees it: {kind: "Image", id, bytes, thumbnailBytes, widthPx,
// heightPx, recognitionBytes} or {kind: "Document", id, fileName, bytes}; bytes as byte arrays.
QVariantMap pendingAttachmentToQml(const model::PendingAttachment& attachment);
// The attachment back from such a map; none when it is neither kind or has no id.
std::optional<model::PendingAttachment> pendingAttachmentFromQml(const QVariant& value);

// The plain rules of the bar, free of any view.
// URLs as QML hands them (a list of url values or of texts) as texts.
QStringList urlTexts(const QVariant& urls);

namespace input_bar {

// The caret in decimal, ":", the draft: 12 and "hello @we" give "12:hello @we".
QString mentionKey(int cursor, const QString& text);
// Whether `key` is the mention key of caret `cursor` in `text`.
bool isMentionKey(const QString& key, int cursor, const QString& text);
// Empty after trimming white space and line breaks.
bool isTextBlank(const QString& text);
// The ids of suggestion maps ({id, name, ...}) in order.
QStringList suggestionIds(const QVariantList& suggestions);
// The suggestions on show: none while the dismissed key is the mention key of `cursor` in `text`.
QVariantList visibleSuggestions(const QVariantList& suggestions, const std::optional<QString>& dismissedKey,
                                int cursor, const QString& text);
// The highlighted id when it is among the visible ids, else the first visible id, else none.
std::optional<QString> currentHighlight(const QStringList& visibleIds, const std::optional<QString>& highlighted);
// The position after moving by `delta` from `index` among `count`, wrapping at both ends.
int movedIndex(int index, int delta, int count);

struct SendButtonInputs {
  bool isResponding = false;
  bool hasStop = false;
  bool isSendDisabled = false;
  bool isBlank = true;
  bool hasAttachments = false;
  bool hasChain = false;
  bool blocksSend = false;
};

struct SendButtonLook {
  QString icon;
  bool isDisabled = false;
  bool looksDisabled = false;
  QString label;
  QString hint;
  bool operator==(const SendButtonLook&) const = default;
};

SendButtonLook sendButtonLook(const SendButtonInputs& inputs);

// Places left for attachments beside `count` pending ones (never below 0), and the photo
// picker's maximum (never below 1).
int attachmentRoom(int count);
int photoPickerMaximum(int count);

// The trust chip's model: the first active option's label, effort label and brand, else
// "Private AI" alone. Options are maps {id, label, isActive, effortLabel, brand}.
struct ChipModel {
  QString label;
  QVariant effortLabel;  // null when none
  QVariant brand;        // null when none
};
ChipModel chipModel(const QVariantList& modelOptions);

// The trailing padding of the attach menu at text scale s: −(44 − min(36 × s, 44)) / 2.
double attachMenuTrailingPadding(double scale);
// The diameter of the attach menu's focus ring: min(36 × s, 44).
double attachMenuRingDiameter(double scale);

}  // namespace input_bar

class ChatInputBarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // What the owner gives.
  // The draft and the caret notify apart: a key re-reads what depends on them alone (the send
  // button only when the draft becomes or stops being blank, the suggestions only when their
  // dismissal starts or stops holding).
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // The text input's view, whose text becomes `text` as it changes (read in place, not through a
  // binding that hands the whole draft over at every key).
  Q_PROPERTY(vorla::app::ComposerTextView* textView READ textView WRITE setTextView NOTIFY textViewChanged)
  // The caret: the text view's as it moves, once the bar has one.
  Q_PROPERTY(int inputCursor READ inputCursor WRITE setInputCursor NOTIFY inputCursorChanged)
  Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY inputsChanged)
  Q_PROPERTY(bool isResponding READ isResponding WRITE setIsResponding NOTIFY inputsChanged)
  Q_PROPERTY(bool hasStop READ hasStop WRITE setHasStop NOTIFY inputsChanged)
  Q_PROPERTY(bool isSendDisabled READ isSendDisabled WRITE setIsSendDisabled NOTIFY inputsChanged)
  Q_PROPERTY(int attachmentCount READ attachmentCount WRITE setAttachmentCount NOTIFY inputsChanged)
  Q_PROPERTY(bool hasChain READ hasChain WRITE setHasChain NOTIFY inputsChanged)
  Q_PROPERTY(bool blocksSend READ blocksSend WRITE setBlocksSend NOTIFY inputsChanged)
  Q_PROPERTY(QVariantList mentionSuggestions READ mentionSuggestions WRITE setMentionSuggestions NOTIFY inputsChanged)
  Q_PROPERTY(QVariantList modelOptions READ modelOptions WRITE setModelOptions NOTIFY inputsChanged)
  // View state.
  Q_PROPERTY(bool actionFeedback READ actionFeedback NOTIFY actionFeedbackChanged)
  Q_PROPERTY(bool showsChain READ showsChain WRITE setShowsChain NOTIFY showsChainChanged)
  Q_PROPERTY(bool showPhotosPicker READ showPhotosPicker WRITE setShowPhotosPicker NOTIFY showPhotosPickerChanged)
  Q_PROPERTY(QVariant highlightedMention READ highlightedMentionValue WRITE setHighlightedMentionValue NOTIFY
                 mentionStateChanged)
  Q_PROPERTY(QVariant dismissedMentionKey READ dismissedMentionKeyValue NOTIFY mentionStateChanged)
  // What the bar shows.
  Q_PROPERTY(QString mentionKey READ mentionKey NOTIFY mentionKeyChanged)
  Q_PROPERTY(QVariantList visibleMentionSuggestions READ visibleMentionSuggestions NOTIFY mentionStateChanged)
  Q_PROPERTY(QVariant currentMentionHighlight READ currentMentionHighlightValue NOTIFY mentionStateChanged)
  Q_PROPERTY(QString shownPlaceholder READ shownPlaceholder NOTIFY inputsChanged)
  Q_PROPERTY(QString sendIcon READ sendIcon NOTIFY inputsChanged)
  Q_PROPERTY(bool sendIsDisabled READ sendIsDisabled NOTIFY inputsChanged)
  Q_PROPERTY(bool sendLooksDisabled READ sendLooksDisabled NOTIFY inputsChanged)
  Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY inputsChanged)
  Q_PROPERTY(QString sendHint READ sendHint NOTIFY inputsChanged)
  Q_PROPERTY(QString chipModelLabel READ chipModelLabel NOTIFY inputsChanged)
  Q_PROPERTY(QVariant chipEffortLabel READ chipEffortLabel NOTIFY inputsChanged)
  Q_PROPERTY(QVariant chipBrand READ chipBrand NOTIFY inputsChanged)
  Q_PROPERTY(int photoPickerMaximum READ photoPickerMaximum NOTIFY inputsChanged)
  // The photo picker's filter: every image format this build reads.
  Q_PROPERTY(QStringList photoNameFilters READ photoNameFilters CONSTANT)

 public:
  explicit ChatInputBarState(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  ComposerTextView* textView() const { return textView_; }
  void setTextView(ComposerTextView* view);
  int inputCursor() const { return inputCursor_; }
  void setInputCursor(int cursor);
  QString placeholder() const { return placeholder_; }
  void setPlaceholder(const QString& placeholder);
  bool isResponding() const { return isResponding_; }
  void setIsResponding(bool responding);
  bool hasStop() const { return hasStop_; }
  void setHasStop(bool hasStop);
  bool isSendDisabled() const { return isSendDisabled_; }
  void setIsSendDisabled(bool disabled);
  int attachmentCount() const { return attachmentCount_; }
  void setAttachmentCount(int count);
  bool hasChain() const { return hasChain_; }
  void setHasChain(bool hasChain);
  bool blocksSend() const { return blocksSend_; }
  void setBlocksSend(bool blocks);
  QVariantList mentionSuggestions() const { return mentionSuggestions_; }
  void setMentionSuggestions(const QVariantList& suggestions);
  QVariantList modelOptions() const { return modelOptions_; }
  void setModelOptions(const QVariantList& options);

  bool actionFeedback() const { return actionFeedback_; }
  bool showsChain() const { return showsChain_; }
  void setShowsChain(bool shows);
  bool showPhotosPicker() const { return showPhotosPicker_; }
  void setShowPhotosPicker(bool shows);
  const std::optional<QString>& highlightedMention() const { return highlightedMention_; }
  QVariant highlightedMentionValue() const;
  void setHighlightedMentionValue(const QVariant& id);
  const std::optional<QString>& dismissedMentionKey() const { return dismissedMentionKey_; }
  QVariant dismissedMentionKeyValue() const;

  QString mentionKey() const { return input_bar::mentionKey(inputCursor_, text_); }
  QVariantList visibleMentionSuggestions() const;
  std::optional<QString> currentMentionHighlight() const;
  QVariant currentMentionHighlightValue() const;
  QString shownPlaceholder() const;
  input_bar::SendButtonLook sendLook() const;
  QString sendIcon() const { return sendLook().icon; }
  bool sendIsDisabled() const { return sendLook().isDisabled; }
  bool sendLooksDisabled() const { return sendLook().looksDisabled; }
  QString sendLabel() const { return sendLook().label; }
  QString sendHint() const { return sendLook().hint; }
  QString chipModelLabel() const { return input_bar::chipModel(modelOptions_).label; }
  QVariant chipEffortLabel() const { return input_bar::chipModel(modelOptions_).effortLabel; }
  QVariant chipBrand() const { return input_bar::chipModel(modelOptions_).brand; }
  int photoPickerMaximum() const { return input_bar::photoPickerMaximum(attachmentCount_); }
  QStringList photoNameFilters() const;

  // The send/stop button: flips actionFeedback, then stop, a blocked send's check, or send.
  Q_INVOKABLE void sendOrStop();
  // Return in the text input: send when allowed; while a reply is being made, something typed
  // is refused (never flips actionFeedback).
  Q_INVOKABLE void submit();
  // A key the text input offers first (ExpandingTextKey); true when consumed.
  Q_INVOKABLE bool handleKey(int key);
  // Moves the highlight by `delta` among the visible suggestions and announces its name.
  Q_INVOKABLE void moveMentionHighlight(int delta);

  // The attach menu's choices.
  Q_INVOKABLE void choosePhotos();
  Q_INVOKABLE void chooseFiles();
  // The folder the photo picker opens in (PendingAttachmentBuilder::photosPanelFolder).
  Q_INVOKABLE QUrl photosFolder() const;
  // The photo picker's selection (local file URLs, in selection order): its folder is kept as
  // the last one picked from; an empty list does nothing.
  Q_INVOKABLE void handlePickedPhotos(const QVariant& urls) { handlePickedPhotos(urlTexts(urls)); }
  // Pasted image data and pasted files (URLs).
  Q_INVOKABLE void pasteImage(const QByteArray& data);
  Q_INVOKABLE void pasteFiles(const QVariant& urls);
  // A strip item's remove badge or its tile's Remove: asks the owner (`removeRequested`).
  Q_INVOKABLE void removeAttachment(const QString& id) { Q_EMIT removeRequested(id); }
  // Stores the item's frame in window coordinates into the send motion's composerFrame (a
  // ChatSendMotion; nothing without one).
  Q_INVOKABLE void storeInputFrame(QQuickItem* input, QObject* sendMotion);

  // Where refusals go (tests); the default is the process's toasts.
  void setToast(AttachmentToast toast) { toast_ = std::move(toast); }
  // Where the attachment open panel comes from (tests); the default is presentAttachmentOpenPanel.
  using OpenPanel = std::function<void(std::function<void(std::vector<std::filesystem::path>)>)>;
  void setOpenPanel(OpenPanel panel) { openPanel_ = std::move(panel); }

 Q_SIGNALS:
  void inputsChanged();
  void textChanged();
  void inputCursorChanged();
  void mentionKeyChanged();
  void textViewChanged();
  void actionFeedbackChanged();
  void showsChainChanged();
  void showPhotosPickerChanged();
  void mentionStateChanged();
  // Routed to the owner's actions.
  void send();
  void stop();
  // Return with something typed while a reply is being made: nothing is sent.
  void refusedWhileReplying();
  void checkSecureChain(bool force);
  void selectCapability(const QString& id);
  void addAttachment(const QVariant& attachment);
  void removeRequested(const QString& id);

 private:
  void setInput(auto& field, const auto& value);
  // Whether the suggestions are dismissed for the mention key now.
  bool suggestionsDismissed() const;
  // Announces a new draft or caret: what depends on them, when it changed.
  void draftMoved(bool wasBlank, bool wasDismissed);
  PendingAttachmentBuilder::Add adder();
  void startPhotoLoad(std::vector<std::filesystem::path> urls);
  void handlePickedPhotos(const QStringList& urls);

  QString text_;
  bool isBlank_ = true;
  QPointer<ComposerTextView> textView_;
  QMetaObject::Connection textViewConnection_;
  QMetaObject::Connection caretConnection_;
  int inputCursor_ = 0;
  QString placeholder_;
  bool isResponding_ = false;
  bool hasStop_ = false;
  bool isSendDisabled_ = false;
  int attachmentCount_ = 0;
  bool hasChain_ = false;
  bool blocksSend_ = false;
  QVariantList mentionSuggestions_;
  QVariantList modelOptions_;

  bool actionFeedback_ = false;
  bool showsChain_ = false;
  bool showPhotosPicker_ = false;
  std::optional<QString> highlightedMention_;
  std::optional<QString> dismissedMentionKey_;

  AttachmentToast toast_;
  OpenPanel openPanel_;
};

}  // namespace vorla::app
