#include "app/composer/composer_text_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/composer/dropped_file_intake.hpp"
#include "app/composer/mention_logos.hpp"
#include "app/resources/app_assets.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/key_loop.hpp"

namespace vorla::app {

namespace {

constexpr int kMaxLines = 10;

// Every composer field alive, for the hand-over when the one holding the keyboard leaves.
std::vector<ComposerTextView*>& liveComposers() {
  static std::vector<ComposerTextView*> all;
  return all;
}

void later(QObject* context, std::function<void()> step) {
  QPointer<QObject> guard(context);
  auto run = [guard, step = std::move(step)] {
    if (guard) platform::runGuarded(step);
  };
  if (auto main = platform::Dispatchers::main()) {
    main->dispatch(std::move(run));
  } else {
    QMetaObject::invokeMethod(context, std::move(run), Qt::QueuedConnection);
  }
}

bool hasImageFormat(const QMimeData& data) {
  if (data.hasImage()) return true;
  for (const QString& format : data.formats()) {
    if (format.startsWith(QLatin1String("image/"))) return true;
  }
  return false;
}

}  // namespace

bool acceptsComposerDrop(const QMimeData& data) {
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) return true;
  }
  if (data.hasText()) return false;
  return hasImageFormat(data);
}

std::vector<QUrl> pastedFileUrls(const QMimeData* data) {
  std::vector<QUrl> files;
  if (data == nullptr) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.push_back(url);
  }
  return files;
}

QByteArray pastedImagePng(const QMimeData* data) {
  if (data == nullptr || data->hasText() || !data->hasImage()) return {};
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return png;
}

ComposerTextView::ComposerTextView(QObject* parent) : QObject(parent) {
  measuredHeight_ = std::ceil(lineHeight());
  liveComposers().push_back(this);
}

ComposerTextView::~ComposerTextView() {
  std::erase(liveComposers(), this);
  for (const auto& connection : connections_) QObject::disconnect(connection);
}

// The composer that held the keyboard in `window` left it (its screen went, a loader swapped
// it) with its flag up: another composer of the window whose flag is up takes it over at once,
// as the one that yielded to it would, before a key typed meanwhile falls to what is left.
void ComposerTextView::handOverFrom(QQuickWindow* window) {
  for (ComposerTextView* other : std::vector<ComposerTextView*>(liveComposers())) {
    if (other->textArea_ && other->textArea_->window() == window && other->isFocused_ &&
        !other->textArea_->hasActiveFocus()) {
      other->checkFirstResponder();
      if (other->textArea_ && other->textArea_->hasActiveFocus()) return;
    }
  }
}

QTextDocument* ComposerTextView::document() const { return document_; }

void ComposerTextView::setTextArea(QQuickItem* item) {
  if (textArea_ == item) return;
  for (const auto& connection : connections_) QObject::disconnect(connection);
  connections_.clear();
  keyToken_.reset();
  if (textArea_) textArea_->removeEventFilter(this);
  textArea_ = item;
  document_ = nullptr;
  fieldProperties_ = {};
  if (item != nullptr) {
    const QMetaObject* meta = item->metaObject();
    const auto find = [meta](const char* name) {
      const int index = meta->indexOfProperty(name);
      return index >= 0 ? meta->property(index) : QMetaProperty();
    };
    fieldProperties_ = {find("selectionStart"), find("selectionEnd"), find("preeditText"), find("cursorPosition"),
                        find("topPadding")};
  }
  if (item != nullptr) {
    if (auto* quick = item->property("textDocument").value<QQuickTextDocument*>()) document_ = quick->textDocument();
    item->setFlag(QQuickItem::ItemAcceptsDrops, true);
    item->installEventFilter(this);
    if (document_) {
      document_->setUndoRedoEnabled(true);
      // The document reports its changes only once it has a layout.
      document_->documentLayout();
      mirror_.reset(*document_);
      connections_.push_back(connect(document_, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (document_) mirrorChange(position, removed, added);
      }));
      connections_.push_back(connect(document_, &QTextDocument::contentsChanged, this, [this] {
        platform::runGuarded([this] { textDidChange(); });
      }));
      // A new width, font or layout changes the used height without an edit or an update.
      if (auto* layout = document_->documentLayout()) {
        connections_.push_back(connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
          platform::runGuarded([this] { measureHeight(); });
        }));
      }
    }
    const QMetaObject* meta = item->metaObject();
    const QMetaMethod onSelection = staticMetaObject.method(staticMetaObject.indexOfSlot("onSelectionChanged()"));
    for (const char* property : {"cursorPosition", "selectionStart", "selectionEnd"}) {
      const int index = meta->indexOfProperty(property);
      if (index >= 0 && meta->property(index).hasNotifySignal()) {
        connections_.push_back(QObject::connect(item, meta->property(index).notifySignal(), this, onSelection));
      }
    }
    if (const int index = meta->indexOfProperty("cursorRectangle"); index >= 0 && meta->property(index).hasNotifySignal()) {
      connections_.push_back(QObject::connect(
          item, meta->property(index).notifySignal(), this,
          staticMetaObject.method(staticMetaObject.indexOfSlot("onCursorRectangleChanged()"))));
    }
    connections_.push_back(connect(item, &QQuickItem::activeFocusChanged, this, [this] {
      platform::runGuarded([this] { focusDidChange(); });
    }));
    keyToken_ = platform::KeyHub::shared().listen(item, [this](const QKeyEvent& event) { return handleKey(event); });
  }
  Q_EMIT textAreaChanged();
  scheduleUpdate();
}

void ComposerTextView::setFlickable(QQuickItem* flickable) {
  if (flickable_ == flickable) return;
  flickable_ = flickable;
  contentY_ = QMetaProperty();
  if (flickable != nullptr) {
    const int index = flickable->metaObject()->indexOfProperty("contentY");
    if (index >= 0) contentY_ = flickable->metaObject()->property(index);
  }
  Q_EMIT textAreaChanged();
}

QRectF ComposerTextView::caretLine() const {
  // The line's place is kept in the layout; the field's cursorRectangle would also place the
  // caret along the line, which shapes the line's paragraph again.
  if (document_ && textArea_) {
    const int position = fieldProperties_.cursorPosition.read(textArea_).toInt();
    const QTextBlock block = document_->findBlock(position);
    if (const QTextLayout* layout = block.isValid() ? block.layout() : nullptr) {
      const QTextLine line = layout->lineForTextPosition(position - block.position());
      if (line.isValid()) {
        const double top = fieldProperties_.topPadding.read(textArea_).toDouble() + layout->position().y() + line.y();
        return {0, top, 1, line.height()};
      }
    }
  }
  return textArea_ ? textArea_->property("cursorRectangle").toRectF() : QRectF();
}

void ComposerTextView::keepCaretVisible() {
  if (!flickable_ || !textArea_) return;
  const QRectF caret = caretLine();
  const double top = contentY_.read(flickable_).toDouble();
  const double height = flickable_->height();
  double next = top;
  if (caret.top() < top) {
    next = caret.top();
  } else if (caret.bottom() > top + height) {
    next = caret.bottom() - height;
  }
  if (next != top) contentY_.write(flickable_, std::max(0.0, next));
}

// --- inputs ---

void ComposerTextView::announceText(bool wasEmpty) {
  Q_EMIT textChanged();
  if (wasEmpty != text_.isEmpty()) Q_EMIT isEmptyChanged();
}

void ComposerTextView::setText(const QString& text) {
  const bool changed = text != text_;
  const bool wasEmpty = text_.isEmpty();
  text_ = text;
  ownerText_ = text;
  ownerTextArrived_ = true;
  if (changed) announceText(wasEmpty);
  scheduleUpdate();
}

void ComposerTextView::setTextReplacement(int replacement) {
  if (replacement == textReplacement_) return;
  textReplacement_ = replacement;
  edits_.reset();
  const bool changed = ownerText_ != text_;
  const bool wasEmpty = text_.isEmpty();
  text_ = ownerText_;
  ownerTextArrived_ = true;
  if (changed) announceText(wasEmpty);
  Q_EMIT inputsChanged();
  scheduleUpdate();
}

void ComposerTextView::setIsFocused(bool focused) {
  const bool changed = focused != isFocused_;
  if (changed) stopYielding();
  isFocused_ = focused;
  if (changed) Q_EMIT isFocusedChanged();
  scheduleUpdate();
  // Asked to take the keyboard: at once, where the field is on screen, so that no key typed in
  // the meantime falls to what holds it now (a screen on its way out, a loader).
  if (changed && focused && textArea_ && textArea_->window() != nullptr && textArea_->isVisible()) {
    checkFirstResponder();
  }
}

void ComposerTextView::setCanTakeKeyboard(bool can) {
  if (can == canTakeKeyboard_) return;
  canTakeKeyboard_ = can;
  Q_EMIT inputsChanged();
  scheduleUpdate();
}

void ComposerTextView::setIsDisabled(bool disabled) {
  isDisabled_ = disabled;
  Q_EMIT inputsChanged();
  scheduleUpdate();
}

void ComposerTextView::setDisableReturnKey(bool disable) {
  disableReturnKey_ = disable;
  Q_EMIT inputsChanged();
}

void ComposerTextView::setMinLines(int lines) {
  if (minLines_ == lines) return;
  minLines_ = lines;
  Q_EMIT metricsChanged();
  Q_EMIT measuredHeightChanged();
  scheduleUpdate();
}

void ComposerTextView::setPasteImageAction(const QJSValue& action) {
  pasteImageAction_ = action;
  Q_EMIT inputsChanged();
}
void ComposerTextView::setSubmitAction(const QJSValue& action) {
  submitAction_ = action;
  Q_EMIT inputsChanged();
}
void ComposerTextView::setCursorChangeAction(const QJSValue& action) {
  cursorChangeAction_ = action;
  Q_EMIT inputsChanged();
}
void ComposerTextView::setPasteFilesAction(const QJSValue& action) {
  pasteFilesAction_ = action;
  Q_EMIT inputsChanged();
}
void ComposerTextView::setKeyAction(const QJSValue& action) {
  keyAction_ = action;
  Q_EMIT inputsChanged();
}

void ComposerTextView::setMentions(const QVariant& mentions) {
  mentionsValue_ = mentions;
  mentions_ = mentionsFromQml(mentions);
  logoPlan_ = MentionLogoPlan(mentions_, images_);
  Q_EMIT mentionsChanged();
  scheduleUpdate();
}

void ComposerTextView::setImages(const QVariantMap& images) {
  imagesValue_ = images;
  images_ = mentionImagesFromQml(images);
  logoPlan_ = MentionLogoPlan(mentions_, images_);
  Q_EMIT inputsChanged();
  scheduleUpdate();
}

void ComposerTextView::setCursor(const QVariant& cursor) {
  // Read only when the content is built anew, which a change of the text, the mentions or the
  // looks schedules itself: the owner's echo of the caret at every key costs no update.
  cursor_ = cursor;
  Q_EMIT inputsChanged();
}

void ComposerTextView::setColorScheme(int scheme) {
  if (colorScheme_ == scheme) return;
  colorScheme_ = scheme;
  Q_EMIT metricsChanged();
  scheduleUpdate();
}

void ComposerTextView::setTextScale(double scale) {
  if (textScale_ == scale || !(scale > 0)) return;
  textScale_ = scale;
  Q_EMIT metricsChanged();
  Q_EMIT measuredHeightChanged();
  scheduleUpdate();
}

QFont ComposerTextView::font() const { return composerFont(textScale_); }
double ComposerTextView::lineHeight() const { return appearance().lineHeight; }

double ComposerTextView::minHeight() const {
  const double line = lineHeight();
  return std::max(std::ceil(line), std::ceil(line * minLines_));
}

double ComposerTextView::frameHeight() const { return std::max(measuredHeight_, minHeight()); }

bool ComposerTextView::isEditable() const {
  return textArea_ && !isDisabled_ && !textArea_->property("readOnly").toBool();
}

void ComposerTextView::mirrorChange(int position, int removed, int added) {
  // Outside the changed characters and their two neighbours the text stays as it was: a mention's
  // "@" reads only its neighbours.
  const qsizetype sizeBefore = mirror_.text().size();
  const qsizetype from = std::clamp<qsizetype>(position - 1, 0, sizeBefore);
  const qsizetype toBefore = std::clamp<qsizetype>(qsizetype(position) + removed + 1, from, sizeBefore);
  QString before = isUpdating_ ? QString() : mirror_.text().sliced(from, toBefore - from);
  mirror_.apply(*document_, position, removed, added);
  if (isUpdating_) return;  // the owner's text, or its looks
  const QString& text = mirror_.text();
  const qsizetype toAfter = text.size() - (sizeBefore - toBefore);
  if (toAfter < from) {
    // The mirror read the document again: what it held no longer leads back to the earlier texts.
    edits_.reset();
    return;
  }
  if (QStringView(text).sliced(from, toAfter - from) == before) return;  // a change of looks
  edits_.documentChanged(from, std::move(before), toAfter - from);
}

const QString& ComposerTextView::documentText() {
  if (!mirror_.fits(*document_)) mirror_.reset(*document_);
  return mirror_.text();
}

void ComposerTextView::setLastSelection(std::pair<int, int> selection) {
  const bool moved = selection.first != lastSelection_.first;
  lastSelection_ = selection;
  if (moved) Q_EMIT caretChanged();
}

int ComposerTextView::selectionStart() const {
  return textArea_ ? fieldProperties_.selectionStart.read(textArea_).toInt() : 0;
}
int ComposerTextView::selectionEnd() const {
  return textArea_ ? fieldProperties_.selectionEnd.read(textArea_).toInt() : 0;
}
bool ComposerTextView::isComposing() const {
  return textArea_ && !fieldProperties_.preeditText.read(textArea_).toString().isEmpty();
}

const ComposerTextView::Appearance& ComposerTextView::appearance() const {
  // The key and the font's metrics are made once for each scheme and text size.
  if (!appearance_ || appearance_->scheme != colorScheme_ || appearance_->scale != textScale_) {
    appearance_ = Appearance{colorScheme_, textScale_, composerAppearanceKey(scheme(), textScale_),
                             composerLineHeight(textScale_)};
  }
  return *appearance_;
}

bool ComposerTextView::call(const QJSValue& action, const QJSValueList& arguments) {
  if (!action.isCallable()) return false;
  QJSValue result = QJSValue(action).call(arguments);
  if (result.isError()) {
    platform::runGuarded([&] { throw std::runtime_error(result.toString().toStdString()); });
    return false;
  }
  return result.toBool();
}

// --- the update ---

void ComposerTextView::scheduleUpdate() {
  if (updateScheduled_) return;
  updateScheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    updateScheduled_ = false;
    platform::runGuarded([this] { update(); });
  }, Qt::QueuedConnection);
}

void ComposerTextView::update() {
  if (!textArea_ || !document_) return;
  if (auto* engine = qmlEngine(textArea_)) installMentionLogoProvider(*engine);
  // Until the owner writes its text again, `text` is the user's own latest edit: an update for
  // another input then keeps the record, so an older echo arriving later is still refused.
  const bool ownEdit = !ownerTextArrived_ && edits_.pending && *edits_.pending == text_;
  if (!ownEdit && !edits_.accepts(text_)) return;
  QTextDocument& document = *document_;
  const bool composing = isComposing();
  if (!composing) {
    const bool sameText = documentText() == text_;
    const QString appearance = this->appearance().key;
    const bool matches = edits_.appliedAppearance == appearance && sameText && mirror_.hasSignatures(logoPlan_);
    edits_.appliedAppearance = appearance;
    if (!matches) {
      isUpdating_ = true;
      const int oldStart = selectionStart();
      const int oldEnd = selectionEnd();
      const bool wasBlank = !sameText && documentText().isEmpty();
      // The owner's content is no step of the user's to undo; a new text drops the old steps.
      document.setUndoRedoEnabled(false);
      composerAttributedText(document, text_, mentions_, images_, scheme(), textScale_);
      const int length = static_cast<int>(text_.size());
      const bool ownCaret = !cursor_.isValid() || cursor_.isNull();
      if (wasBlank && ownCaret) {
        // A field given back its text (a draft shown again) has its caret after it, as a text
        // field given its text has on this desktop; it was left before the text, where the
        // next key went.
        textArea_->setProperty("cursorPosition", length);
      } else if (sameText || ownCaret) {
        const int start = std::min(length, oldStart);
        const int end = start + std::max(0, std::min(length - start, oldEnd - oldStart));
        if (end > start) {
          QMetaObject::invokeMethod(textArea_, "select", Q_ARG(int, start), Q_ARG(int, end));
        } else {
          textArea_->setProperty("cursorPosition", start);
        }
      } else {
        textArea_->setProperty("cursorPosition", std::clamp(cursor_.toInt(), 0, length));
      }
      document.setUndoRedoEnabled(true);
      setLastSelection({selectionStart(), selectionEnd()});
      isUpdating_ = false;
    }
    // Without mentions the whole text takes the field's colour: the placeholder's while disabled.
    if (!matches) appliedTextColor_ = composerTypingAttributes(textScale_, scheme()).foreground().color();
    if (mentions_.empty()) {
      const QColor color =
          AppAssets::shared().color(isDisabled_ ? "placeholderTextColor" : "primaryTextColor").in(scheme());
      if (appliedTextColor_ != color) {
        isUpdating_ = true;
        document.setUndoRedoEnabled(false);
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setForeground(color);
        all.mergeCharFormat(format);
        document.setUndoRedoEnabled(true);
        isUpdating_ = false;
        appliedTextColor_ = color;
      }
    }
  }
  measureHeight();
  later(this, [this] { checkFirstResponder(); });
}

// --- upward reports ---

void ComposerTextView::textDidChange() {
  if (isUpdating_ || !document_) return;
  const QString edited = documentText();
  if (edited == text_ && !edits_.pending) return;  // a change of looks, not of text
  edits_.recordEdit(text_, edited);
  const bool changed = edited != text_;
  const bool wasEmpty = text_.isEmpty();
  text_ = edited;
  ownerTextArrived_ = false;
  if (textArea_) setLastSelection({selectionStart(), selectionEnd()});
  Q_EMIT textEdited(edited);
  if (changed) announceText(wasEmpty);
  if (textArea_) call(cursorChangeAction_, {QJSValue(lastSelection_.first)});
  measureHeight();
}

void ComposerTextView::selectionDidChange() {
  if (isUpdating_ || !document_ || !textArea_) return;
  // The field tells its caret, selection start and end apart: one move is one report.
  const std::pair selection{selectionStart(), selectionEnd()};
  if (selection == lastSelection_) return;
  setLastSelection(selection);
  if (documentText() != text_) return;  // an edit under way reports itself
  call(cursorChangeAction_, {QJSValue(selectionStart())});
}

void ComposerTextView::focusDidChange() {
  if (!textArea_) return;
  if (textArea_->hasActiveFocus()) {
    lossPending_ = false;
    stopYielding();
    reportFocus(true);
    return;
  }
  // Given up at the owner's word: nothing to report.
  if (releasing_) return;
  // A focus that comes straight back within this turn is no loss.
  lossPending_ = true;
  QPointer<QQuickItem> area = textArea_;
  if (QPointer<QQuickWindow> window = textArea_->window(); window && isFocused_) {
    // Leaving the window with the keyboard (this view may go with it): handed over.
    later(window, [area, window] {
      if (!area || area->window() == nullptr) handOverFrom(window);
    });
  }
  later(this, [this, area] {
    lossPending_ = false;
    if (!area || !area->window() || area->hasActiveFocus()) return;
    // Nor is one that another composer took: the feed's bar and a chat card's show one chat,
    // and one takes over from the other as the card opens or closes; and the quick chat's panel
    // shows the chat of the main window, whose keyboard it takes as it opens. The chat's
    // composer still holds the keyboard, so nothing is reported (the owner's flag stays, and the
    // other composer keeps it); this one only stops asking for it.
    QQuickItem* now = area->window()->activeFocusItem();
    if (auto* keyWindow = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        now == nullptr && keyWindow != nullptr && keyWindow != area->window()) {
      // The keyboard left the window for another of ours: what holds it there.
      now = keyWindow->activeFocusItem();
    }
    if (now != nullptr && now != area.data() && platform::KeyLoop::roleOf(now) == platform::KeyLoop::Composer) {
      yieldTo(now);
      return;
    }
    reportFocus(false);
  });
}

// This field's flag is up and `holder`, another composer of the same flag, holds the keyboard:
// this one leaves it there. Should the holder go (a card closing unloads its composer) while the
// flag is still up, this one takes the keyboard back as the holder leaves the window, before the
// next key arrives; should the holder lose it to anything else, the holder reports the loss and
// the owner's flag comes down.
void ComposerTextView::yieldTo(QQuickItem* holder) {
  stopYielding();
  yieldedTo_ = holder;
  yielding_ = true;
  const auto recheck = [this] { later(this, [this] { checkFirstResponder(); }); };
  yieldWatch_.push_back(connect(holder, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
    if (window == nullptr) checkFirstResponder();
  }));
  yieldWatch_.push_back(connect(holder, &QObject::destroyed, this, recheck));
  if (QQuickWindow* window = holder->window()) {
    yieldWatch_.push_back(connect(window, &QQuickWindow::activeFocusItemChanged, this, recheck));
  }
}

void ComposerTextView::stopYielding() {
  for (const auto& connection : yieldWatch_) QObject::disconnect(connection);
  yieldWatch_.clear();
  yieldedTo_ = nullptr;
  yielding_ = false;
}

void ComposerTextView::reportFocus(bool focused) {
  if (focused == isFocused_) return;
  isFocused_ = focused;
  Q_EMIT isFocusedChanged();
}

void ComposerTextView::measureHeight() {
  if (!document_) return;
  const double used = document_->size().height() - 2 * document_->documentMargin();
  const double cap = std::ceil(kMaxLines * lineHeight());
  const bool scroller = cap < used;
  if (scroller != showsScroller_) {
    showsScroller_ = scroller;
    Q_EMIT showsScrollerChanged();
  }
  const double height = std::min(std::max(used, minHeight()), cap);
  if (std::abs(height - measuredHeight_) > 0.5) {
    later(this, [this, height] {
      measuredHeight_ = height;
      Q_EMIT measuredHeightChanged();
    });
  }
}

void ComposerTextView::checkFirstResponder() {
  if (!textArea_ || textArea_->window() == nullptr) return;
  if (isFocused_ && !textArea_->hasActiveFocus() && isEditable()) {
    if (!canTakeKeyboard_) return;
    if (yielding_) {
      // The composer holding the keyboard for this flag is still there: it keeps it.
      if (yieldedTo_ && yieldedTo_->window() != nullptr) return;
      stopYielding();
    }
    // The keyboard went to another item (a click, a key) and the loss is reported this turn:
    // an update that comes first must not take it back. A focus that fell back to a scope
    // around the field (its loader swapping it) is nobody's and is taken back.
    const QQuickItem* now = textArea_->window()->activeFocusItem();
    if (lossPending_ && now != nullptr && !now->isAncestorOf(textArea_)) return;
    // The field takes the keyboard showing its owner's latest text: the next key lands after it.
    if (updateScheduled_) update();
    textArea_->forceActiveFocus(Qt::OtherFocusReason);
  } else if (!isFocused_ && textArea_->hasActiveFocus()) {
    releasing_ = true;
    textArea_->setFocus(false);
    if (textArea_->hasActiveFocus()) textArea_->window()->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
    releasing_ = false;
  }
}

// --- keys ---

bool ComposerTextView::offerKey(ExpandingTextKey key) {
  return call(keyAction_, {QJSValue(static_cast<int>(key))});
}

void ComposerTextView::insertLineBreak() {
  if (!textArea_ || !isEditable()) return;
  // A plain Return handed to the field itself (not through the window, so no key rule sees it).
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(textArea_, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(textArea_, &release);
}

bool ComposerTextView::handleReturn(std::uint32_t flags) {
  using namespace platform::keyflags;
  if ((flags & (shift | control | option)) != 0) {
    if (!disableReturnKey_) insertLineBreak();
    return true;
  }
  if (offerKey(ExpandingTextKey::ReturnKey)) return true;
  if (submitAction_.isCallable()) {
    call(submitAction_);
    return true;
  }
  if (!disableReturnKey_) insertLineBreak();
  return true;
}

bool ComposerTextView::handleKey(const QKeyEvent& event) {
  using namespace platform::keyflags;
  if (!textArea_) return false;
  // A key typed while the field is asked to hold the keyboard but has not taken it yet (it takes
  // it a turn after it comes on screen, as a screen or a loader swaps it in): it takes it now,
  // as it would then, and the key lands in it rather than in what the keyboard fell to.
  if (isFocused_ && !textArea_->hasActiveFocus() && textArea_->isVisible()) checkFirstResponder();
  if (!textArea_->hasActiveFocus()) return false;
  // While an input method composes, every key is its own.
  if (isComposing()) return false;
  const int key = event.key();
  // The clipboard's keys carry a modifier or are keys of their own: a plain character is none.
  const bool mayUseClipboard = event.modifiers() != Qt::NoModifier || key == Qt::Key_Copy || key == Qt::Key_Cut ||
                               key == Qt::Key_Paste;
  if (mayUseClipboard && event.matches(QKeySequence::Copy)) {
    copy();
    return true;
  }
  if (mayUseClipboard && event.matches(QKeySequence::Cut)) {
    cut();
    return true;
  }
  if (mayUseClipboard && event.matches(QKeySequence::Paste)) {
    paste();
    return true;
  }
  const std::uint32_t flags = platform::keyFlags(event.modifiers());
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return handleReturn(flags);
  if (key == Qt::Key_Period && (flags & command) != 0) {
    if (!keyAction_.isCallable()) return false;  // Command-period passes on as a cancel
    offerKey(ExpandingTextKey::CommandPeriod);
    return true;
  }
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (flags & shift) != 0)) {
    platform::FocusChain::move(textArea_->window(), false);
    return true;
  }
  if ((flags & (shift | control | option | command)) != 0) return false;
  switch (key) {
    case Qt::Key_Up:
      return offerKey(ExpandingTextKey::Up);
    case Qt::Key_Down:
      return offerKey(ExpandingTextKey::Down);
    case Qt::Key_Escape:
      return offerKey(ExpandingTextKey::Escape);
    case Qt::Key_Tab:
      if (!offerKey(ExpandingTextKey::Tab)) platform::FocusChain::move(textArea_->window(), true);
      return true;
    default:
      return false;
  }
}

// --- clipboard ---

void ComposerTextView::copy() {
  if (!document_ || !textArea_) return;
  const QString plain = plainText(*document_);
  const int start = selectionStart();
  const int end = selectionEnd();
  if (start < 0 || end <= start || end > plain.size()) return;
  auto* data = new QMimeData();
  data->setText(plain.mid(start, end - start));
  QGuiApplication::clipboard()->setMimeData(data);
}

void ComposerTextView::cut() {
  if (!document_ || !textArea_ || !isEditable()) return;
  const QString plain = plainText(*document_);
  const int start = selectionStart();
  const int end = selectionEnd();
  if (start < 0 || end <= start || end > plain.size()) return;
  const QString selected = plain.mid(start, end - start);
  QMetaObject::invokeMethod(textArea_, "cut");
  auto* data = new QMimeData();
  data->setText(selected);
  QGuiApplication::clipboard()->setMimeData(data);
}

bool ComposerTextView::canPasteAttachments() const {
  if (!isEditable()) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return (pasteFilesAction_.isCallable() && !pastedFileUrls(data).empty()) ||
         (pasteImageAction_.isCallable() && data != nullptr && !data->hasText() && data->hasImage());
}

void ComposerTextView::paste() {
  if (!textArea_ || !isEditable()) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  QJSEngine* engine = qjsEngine(this);
  if (pasteFilesAction_.isCallable() && engine != nullptr) {
    const auto files = pastedFileUrls(data);
    if (!files.empty()) {
      QJSValue list = engine->newArray(static_cast<uint>(files.size()));
      for (std::size_t i = 0; i < files.size(); ++i) list.setProperty(static_cast<quint32>(i), files[i].toString());
      call(pasteFilesAction_, {list});
      return;
    }
  }
  if (pasteImageAction_.isCallable() && engine != nullptr) {
    const QByteArray png = pastedImagePng(data);
    if (!png.isEmpty()) {
      call(pasteImageAction_, {engine->toScriptValue(png)});
      return;
    }
  }
  QMetaObject::invokeMethod(textArea_, "paste");
}

// --- drops and focus events of the field ---

bool ComposerTextView::dragIsAcceptable(const QMimeData* data) const {
  return data != nullptr && isEditable() && macComposerDrop(textArea_).has_value() && acceptsComposerDrop(*data);
}

void ComposerTextView::setFieldTargeted(bool targeted) {
  if (auto drop = macComposerDrop(textArea_); drop && drop->setFieldTargeted) drop->setFieldTargeted(targeted);
}

bool ComposerTextView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != textArea_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
      // A key lands in the owner's latest text: one that changed it (a new chat's empty draft)
      // is shown first, not after the key went into the text it replaces.
      if (updateScheduled_) update();
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!dragIsAcceptable(drag->mimeData())) return false;
      if (event->type() == QEvent::DragEnter) setFieldTargeted(true);
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::DragLeave:
      setFieldTargeted(false);
      return false;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      setFieldTargeted(false);
      if (!dragIsAcceptable(drop->mimeData())) return false;
      const auto channel = macComposerDrop(textArea_);
      DropSnapshot snapshot = DropSnapshot::of(*drop->mimeData());
      attachmentIntakeScope().launch([snapshot = std::move(snapshot), perform = channel->perform] {
        deliverDroppedFiles(readDraggedPasteboard(snapshot), perform);
      });
      textArea_->forceActiveFocus(Qt::OtherFocusReason);
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorla::app
