#pragma once
// The composer's text view: one bridge over a QML TextArea (its QQuickTextDocument) that keeps
// the view in step with its owner and turns the view's keys, clipboard, drops and focus into
// the owner's callbacks.
//
// Downward, every change of an input but the caret (read only when the content is built anew)
// schedules one update (a later main turn, so the owner's text, mentions and caret arrive
// together): it skips an older echo of the user's own typing
// (NativeTextEdits), rebuilds the content with its mention logos when the plain text, the
// logos or the appearance differ, restores or moves the caret, measures the height and queues
// the focus check. A new `textReplacement` takes the owner's last text for good, the edit record
// forgotten (a sent draft cleared, though the owner's bound text never changed). Upward: `text`
// (mentions read as "@") and the caret after every edit, the caret after every selection
// change, focus both ways (a loss reported a main turn later, only if still lost), the keys,
// pastes and drops.
//
// `text` and `isFocused` change inside the bridge as the user edits, without breaking the
// owner's binding on them (as a TextField's text does). Callbacks are function properties;
// null (or anything not callable) switches the behaviour off. Keys go through the key hub:
// Shift, Alt or Meta (Option, Control) with Return break the line (nothing with
// `disableReturnKey`); Return, keypad Enter and Ctrl (Command) + Return go to `keyAction` as
// ReturnKey, then to `submitAction`; a Return that confirms a composition is the input
// method's; Ctrl+. is CommandPeriod; Up, Down, Tab and Escape go to `keyAction` first, and
// unhandled Tab moves the focus on, Shift+Tab back, Escape passes on. Main thread only.
//
// QML (import Vorla.Composer): ExpandingTextInput.qml holds it; see there.

#include <QFont>
#include <QJSValue>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

#include "app/composer/composer_mention_text.hpp"
#include "app/composer/native_text_edits.hpp"
#include "platform/qt/quick/key_hub.hpp"

class QMimeData;
class QQuickWindow;
class QTextDocument;

namespace vorla::app {

// The keys the text view offers its owner first, in this order.
class ExpandingTextKeyValues : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ExpandingTextKey)
  QML_UNCREATABLE("ExpandingTextKey only has constants")

 public:
  enum Key { Up = 0, Down, Tab, ReturnKey, Escape, CommandPeriod };
  Q_ENUM(Key)
};
using ExpandingTextKey = ExpandingTextKeyValues::Key;

// Whether a drag onto the text field brings files or an image: a local file among its URLs;
// else not when it carries text (a text drag stays the text field's); else whether it carries
// an image.
bool acceptsComposerDrop(const QMimeData& data);

// The local files on the clipboard, or none.
std::vector<QUrl> pastedFileUrls(const QMimeData* data);
// The clipboard's image as PNG when it holds an image and no text; else empty.
QByteArray pastedImagePng(const QMimeData* data);

class ComposerTextView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* textArea READ textArea WRITE setTextArea NOTIFY textAreaChanged)
  // The Flickable the text area scrolls in, kept showing the caret.
  Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY textAreaChanged)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // Each new value shows the owner's last `text` for good, whatever the user typed since, even
  // when that text did not change: no older echo of the typing holds it back.
  Q_PROPERTY(int textReplacement READ textReplacement WRITE setTextReplacement NOTIFY inputsChanged)
  Q_PROPERTY(bool isFocused READ isFocused WRITE setIsFocused NOTIFY isFocusedChanged)
  Q_PROPERTY(bool isDisabled READ isDisabled WRITE setIsDisabled NOTIFY inputsChanged)
  Q_PROPERTY(bool canTakeKeyboard READ canTakeKeyboard WRITE setCanTakeKeyboard NOTIFY inputsChanged)
  Q_PROPERTY(bool disableReturnKey READ disableReturnKey WRITE setDisableReturnKey NOTIFY inputsChanged)
  Q_PROPERTY(int minLines READ minLines WRITE setMinLines NOTIFY metricsChanged)
  Q_PROPERTY(QJSValue pasteImageAction READ pasteImageAction WRITE setPasteImageAction NOTIFY inputsChanged)
  Q_PROPERTY(QJSValue submitAction READ submitAction WRITE setSubmitAction NOTIFY inputsChanged)
  Q_PROPERTY(QVariant mentions READ mentions WRITE setMentions NOTIFY mentionsChanged)
  Q_PROPERTY(QVariantMap images READ images WRITE setImages NOTIFY inputsChanged)
  Q_PROPERTY(QVariant cursor READ cursor WRITE setCursor NOTIFY inputsChanged)
  Q_PROPERTY(QJSValue cursorChangeAction READ cursorChangeAction WRITE setCursorChangeAction NOTIFY inputsChanged)
  Q_PROPERTY(QJSValue pasteFilesAction READ pasteFilesAction WRITE setPasteFilesAction NOTIFY inputsChanged)
  Q_PROPERTY(QJSValue keyAction READ keyAction WRITE setKeyAction NOTIFY inputsChanged)
  Q_PROPERTY(int colorScheme READ colorScheme WRITE setColorScheme NOTIFY metricsChanged)
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY metricsChanged)
  // Derived, for the view.
  Q_PROPERTY(QFont font READ font NOTIFY metricsChanged)
  Q_PROPERTY(double lineHeight READ lineHeight NOTIFY metricsChanged)
  Q_PROPERTY(double minHeight READ minHeight NOTIFY metricsChanged)
  Q_PROPERTY(double measuredHeight READ measuredHeight NOTIFY measuredHeightChanged)
  Q_PROPERTY(double frameHeight READ frameHeight NOTIFY measuredHeightChanged)
  Q_PROPERTY(bool showsScroller READ showsScroller NOTIFY showsScrollerChanged)
  Q_PROPERTY(bool hasMentions READ hasMentions NOTIFY mentionsChanged)
  // Whether `text` is empty: what the placeholder shows by, notified only when it flips (a
  // binding on `text` itself would hand the whole draft to QML at every key).
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

 public:
  explicit ComposerTextView(QObject* parent = nullptr);
  ~ComposerTextView() override;

  QQuickItem* textArea() const { return textArea_; }
  void setTextArea(QQuickItem* item);
  QQuickItem* flickable() const { return flickable_; }
  void setFlickable(QQuickItem* flickable);
  QString text() const { return text_; }
  void setText(const QString& text);
  int textReplacement() const { return textReplacement_; }
  void setTextReplacement(int replacement);
  bool isFocused() const { return isFocused_; }
  void setIsFocused(bool focused);
  bool isDisabled() const { return isDisabled_; }
  void setIsDisabled(bool disabled);
  // Whether the field may take the keyboard itself while its flag is up (a click still gives
  // it the keyboard): a screen on its way out leaves it to the composer of the screen in front.
  bool canTakeKeyboard() const { return canTakeKeyboard_; }
  void setCanTakeKeyboard(bool can);
  bool disableReturnKey() const { return disableReturnKey_; }
  void setDisableReturnKey(bool disable);
  int minLines() const { return minLines_; }
  void setMinLines(int lines);
  QJSValue pasteImageAction() const { return pasteImageAction_; }
  void setPasteImageAction(const QJSValue& action);
  QJSValue submitAction() const { return submitAction_; }
  void setSubmitAction(const QJSValue& action);
  QVariant mentions() const { return mentionsValue_; }
  void setMentions(const QVariant& mentions);
  QVariantMap images() const { return imagesValue_; }
  void setImages(const QVariantMap& images);
  QVariant cursor() const { return cursor_; }
  void setCursor(const QVariant& cursor);
  QJSValue cursorChangeAction() const { return cursorChangeAction_; }
  void setCursorChangeAction(const QJSValue& action);
  QJSValue pasteFilesAction() const { return pasteFilesAction_; }
  void setPasteFilesAction(const QJSValue& action);
  QJSValue keyAction() const { return keyAction_; }
  void setKeyAction(const QJSValue& action);
  int colorScheme() const { return colorScheme_; }
  void setColorScheme(int scheme);
  double textScale() const { return textScale_; }
  void setTextScale(double scale);

  QFont font() const;
  double lineHeight() const;
  double minHeight() const;
  double measuredHeight() const { return measuredHeight_; }
  double frameHeight() const;
  bool showsScroller() const { return showsScroller_; }
  bool hasMentions() const { return !mentions_.empty(); }
  bool isEmpty() const { return text_.isEmpty(); }
  // The caret (the selection's start) as the field last reported it: after an edit, where the
  // edit left it.
  int caret() const { return lastSelection_.first; }

  const NativeTextEdits& edits() const { return edits_; }
  QTextDocument* document() const;

  // Applies the inputs now (normally a later main turn after they change).
  Q_INVOKABLE void update();
  // Forgets the edit record: the owner calls it when it sends and when the conversation changes.
  Q_INVOKABLE void resetEdits() { edits_.reset(); }
  // The clipboard commands, as the keys run them.
  Q_INVOKABLE void copy();
  Q_INVOKABLE void cut();
  Q_INVOKABLE void paste();
  // Whether the paste command does something of ours now (files or an image for a callback).
  Q_INVOKABLE bool canPasteAttachments() const;

 Q_SIGNALS:
  void textAreaChanged();
  void textChanged();
  void isFocusedChanged();
  void inputsChanged();
  void mentionsChanged();
  void metricsChanged();
  void measuredHeightChanged();
  void showsScrollerChanged();
  // The user's edit, after `text` took it and before textChanged; caret() is where it left the
  // caret.
  void textEdited(const QString& text);
  void isEmptyChanged();
  // caret() moved.
  void caretChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void onSelectionChanged() { selectionDidChange(); }
  void onCursorRectangleChanged() { keepCaretVisible(); }

 private:
  void scheduleUpdate();
  // Emits textChanged, and isEmptyChanged when `text` became or stopped being empty.
  void announceText(bool wasEmpty);
  void textDidChange();
  void selectionDidChange();
  void focusDidChange();
  void reportFocus(bool focused);
  void yieldTo(QQuickItem* holder);
  void stopYielding();
  void measureHeight();
  // The caret's line in the field's coordinates: its top and height.
  QRectF caretLine() const;
  void keepCaretVisible();
  void checkFirstResponder();
  static void handOverFrom(QQuickWindow* window);
  bool handleKey(const QKeyEvent& event);
  bool handleReturn(std::uint32_t flags);
  void insertLineBreak();
  bool offerKey(ExpandingTextKey key);
  bool call(const QJSValue& action, const QJSValueList& arguments = {});
  bool isCallable(const QJSValue& action) const { return action.isCallable(); }
  bool isEditable() const;
  bool dragIsAcceptable(const QMimeData* data) const;
  void setFieldTargeted(bool targeted);
  platform::ColorScheme scheme() const { return static_cast<platform::ColorScheme>(colorScheme_); }
  int selectionStart() const;
  int selectionEnd() const;
  void setLastSelection(std::pair<int, int> selection);
  // Whether an input method composes in the field.
  bool isComposing() const;
  // composerAppearanceKey and composerLineHeight of the scheme and text size now.
  struct Appearance {
    int scheme = 0;
    double scale = 1.0;
    QString key;
    double lineHeight = 0;
  };
  const Appearance& appearance() const;
  // Keeps the mirror and the edit record in step with a change of the document.
  void mirrorChange(int position, int removed, int added);
  // plainText of the document, from the mirror its change reports keep.
  const QString& documentText();

  QPointer<QQuickItem> textArea_;
  QPointer<QQuickItem> flickable_;
  QPointer<QTextDocument> document_;
  // The field's properties read at every edit, found once (an invalid one reads as nothing).
  struct FieldProperties {
    QMetaProperty selectionStart;
    QMetaProperty selectionEnd;
    QMetaProperty preeditText;
    QMetaProperty cursorPosition;
    QMetaProperty topPadding;
  };
  FieldProperties fieldProperties_;
  QMetaProperty contentY_;  // the flickable's
  platform::KeyHub::Token keyToken_;
  std::vector<QMetaObject::Connection> connections_;

  QString text_;
  QString ownerText_;  // the owner's last `text`
  int textReplacement_ = 0;
  bool isFocused_ = false;
  // The field lost the keyboard and the loss is not reported yet (that waits a turn).
  bool lossPending_ = false;
  // The field gives the keyboard up because its owner lowered the flag: the owner knows, so the
  // loss is not reported (a report coming after the owner raised the flag again would lower it).
  bool releasing_ = false;
  // Another composer of the same flag holds the keyboard (see yieldTo).
  bool yielding_ = false;
  QPointer<QQuickItem> yieldedTo_;
  std::vector<QMetaObject::Connection> yieldWatch_;
  bool isDisabled_ = false;
  bool canTakeKeyboard_ = true;
  bool disableReturnKey_ = false;
  int minLines_ = 1;
  QJSValue pasteImageAction_;
  QJSValue submitAction_;
  QVariant mentionsValue_;
  std::vector<model::DraftToolMention> mentions_;
  QVariantMap imagesValue_;
  MentionImages images_;
  MentionLogoPlan logoPlan_;
  ComposerDocumentMirror mirror_;
  QVariant cursor_;
  QJSValue cursorChangeAction_;
  QJSValue pasteFilesAction_;
  QJSValue keyAction_;
  int colorScheme_ = 0;
  double textScale_ = 1.0;

  NativeTextEdits edits_;
  bool isUpdating_ = false;
  bool ownerTextArrived_ = false;  // the owner wrote `text` since the user's last edit
  std::pair<int, int> lastSelection_{0, 0};
  bool updateScheduled_ = false;
  std::optional<QColor> appliedTextColor_;
  mutable std::optional<Appearance> appearance_;
  double measuredHeight_ = 0;
  bool showsScroller_ = false;
};

}  // namespace vorla::app
