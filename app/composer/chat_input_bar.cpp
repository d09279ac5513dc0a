/*
 * Keeps the state behind the chat input bar and decides what the send button, the keys and the
 * mention list do with it. The rules are free functions in input_bar that take plain values;
 * ChatInputBarState passes them its fields and emits signals when their answers may have changed.
 * Sending, stopping and choosing a mention leave the bar as signals, so the conversation itself is
 * handled elsewhere. Picked and pasted files go to jobs launched on attachmentIntakeScope, which
 * carry their own copies of the paths or bytes and report back through adder() and toast_.
 */
#include "app/composer/chat_input_bar.hpp"

#include <QFile>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/composer/dropped_file_intake.hpp"
#include "app/composer/composer_text_view.hpp"
#include "app/mascot/chat_send_motion.hpp"
#include "app/shell/mac_announcements.hpp"
#include "platform/async/job.hpp"
#include "platform/qt/localized.hpp"
#include "shared/desktop/stored_attachment_service.hpp"
#include "shared/runner/attachments.hpp"

namespace vorla::app {

namespace fs = std::filesystem;
using Builder = PendingAttachmentBuilder;

namespace {

QString localizedText(const char* key) { return platform::localized(key, QString::fromUtf8(key)); }

// The explicit size keeps zero bytes inside the data, and the result is a copy that does not
// depend on the vector.
QByteArray byteArray(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A missing or unconvertible value becomes an empty vector. The local array keeps the bytes alive
// until the vector has copied them.
std::vector<std::uint8_t> bytesOf(const QVariant& value) {
  const QByteArray array = value.toByteArray();
  return {reinterpret_cast<const std::uint8_t*>(array.constData()),
          reinterpret_cast<const std::uint8_t*>(array.constData()) + array.size()};
}

// Covers both of QML's empty values: undefined arrives as an invalid variant, null as a valid one
// that is null.
bool isNull(const QVariant& value) { return !value.isValid() || value.isNull(); }

// An empty optional becomes a nullptr variant, which QML sees as null; a default QVariant would
// show up as undefined.
QVariant optionalValue(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

// Only undefined and null give nullopt; an empty string is still a value.
std::optional<QString> optionalText(const QVariant& value) {
  if (isNull(value)) return std::nullopt;
  return value.toString();
}

// A URL as QML hands it ("file:///..."), or a plain path.
fs::path localPath(const QString& url) {
  const QUrl parsed(url);
  const QString path = parsed.isLocalFile() ? parsed.toLocalFile() : url;
  return fs::path(QFile::encodeName(path).toStdString());
}

// Keeps the order and any duplicates, one path per entry, so photos load in the order they were
// selected.
std::vector<fs::path> localPaths(const QStringList& urls) {
  std::vector<fs::path> paths;
  for (const auto& url : urls) paths.push_back(localPath(url));
  return paths;
}

}  // namespace

QStringList urlTexts(const QVariant& urls) {
  QStringList texts;
  if (urls.metaType() == QMetaType::fromType<QList<QUrl>>()) {
    for (const auto& url : urls.value<QList<QUrl>>()) texts.append(url.toString());
    return texts;
  }
  // Entries may be QUrl or plain text, even mixed in one list; localPath accepts both forms
  // afterwards.
  for (const auto& url : urls.toList()) {
    texts.append(url.metaType() == QMetaType::fromType<QUrl>() ? url.toUrl().toString() : url.toString());
  }
  return texts;
}

// The keys and the two "kind" names must match those read in pendingAttachmentFromQml, or an
// attachment is lost or loses fields on its way back from QML.
QVariantMap pendingAttachmentToQml(const model::PendingAttachment& attachment) {
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        QVariantMap map;
        map.insert(QStringLiteral("id"), QString::fromStdString(value.id));
        map.insert(QStringLiteral("bytes"), byteArray(value.bytes));
        // Every alternative that is not an Image takes the else branch, so a new type in the
        // variant needs its own branch here.
        if constexpr (std::is_same_v<T, model::pending_attachment::Image>) {
          map.insert(QStringLiteral("kind"), QStringLiteral("Image"));
          map.insert(QStringLiteral("thumbnailBytes"), byteArray(value.thumbnailBytes));
          map.insert(QStringLiteral("widthPx"), value.widthPx);
          map.insert(QStringLiteral("heightPx"), value.heightPx);
          map.insert(QStringLiteral("recognitionBytes"), byteArray(value.recognitionBytes));
        } else {
          map.insert(QStringLiteral("kind"), QStringLiteral("Document"));
          map.insert(QStringLiteral("fileName"), QString::fromStdString(value.fileName));
        }
        return map;
      },
      attachment);
}

// Returns nullopt for a value that is not a map, an empty id or an unknown kind. Other absent
// fields do not fail: bytes and names come back empty, sizes as 0.
std::optional<model::PendingAttachment> pendingAttachmentFromQml(const QVariant& value) {
  const QVariantMap map = value.toMap();
  const QString kind = map.value(QStringLiteral("kind")).toString();
  const std::string id = map.value(QStringLiteral("id")).toString().toStdString();
  if (id.empty()) return std::nullopt;
  if (kind == QLatin1String("Image")) {
    model::pending_attachment::Image image;
    image.id = id;
    image.bytes = bytesOf(map.value(QStringLiteral("bytes")));
    image.thumbnailBytes = bytesOf(map.value(QStringLiteral("thumbnailBytes")));
    image.widthPx = map.value(QStringLiteral("widthPx")).toInt();
    image.heightPx = map.value(QStringLiteral("heightPx")).toInt();
    image.recognitionBytes = bytesOf(map.value(QStringLiteral("recognitionBytes")));
    return image;
  }
  if (kind == QLatin1String("Document")) {
    model::pending_attachment::Document document;
    document.id = id;
    document.fileName = map.value(QStringLiteral("fileName")).toString().toStdString();
    document.bytes = bytesOf(map.value(QStringLiteral("bytes")));
    return document;
  }
  return std::nullopt;
}

namespace input_bar {

// Caret 3 in "@ca" gives "3:@ca". Because the key holds both caret and text, a dismissal stops
// applying as soon as either changes. Neither setter clears the stored key, so coming back to the
// same caret and text hides the suggestions again.
QString mentionKey(int cursor, const QString& text) { return QString::number(cursor) + QLatin1Char(':') + text; }

bool isMentionKey(const QString& key, int cursor, const QString& text) {
  // Compared in place: a keystroke never copies the draft.
  const QString caret = QString::number(cursor);
  const QStringView view(key);
  // The size test comes first because it keeps the index and the slice within the view. The colon
  // test is needed too: key "12:ab" against caret 1 and text ":ab" has the right size and starts
  // with "1", but has '2' where the colon belongs.
  return view.size() == caret.size() + 1 + text.size() && view.startsWith(caret) && view[caret.size()] == u':' &&
         view.sliced(caret.size() + 1) == text;
}

// An empty text is blank as well, since all_of is true for an empty range.
bool isTextBlank(const QString& text) {
  // Stops at the first character that is not white space.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// An entry without an id adds an empty string instead of being skipped, so positions match the
// suggestion list; moveMentionHighlight uses one index for both.
QStringList suggestionIds(const QVariantList& suggestions) {
  QStringList ids;
  for (const auto& suggestion : suggestions) ids.append(suggestion.toMap().value(QStringLiteral("id")).toString());
  return ids;
}

QVariantList visibleSuggestions(const QVariantList& suggestions, const std::optional<QString>& dismissedKey,
                                int cursor, const QString& text) {
  if (dismissedKey && isMentionKey(*dismissedKey, cursor, text)) return {};
  return suggestions;
}

// A stored highlight that is no longer visible gives way to the first suggestion, so there is a
// highlight whenever the list is not empty.
std::optional<QString> currentHighlight(const QStringList& visibleIds, const std::optional<QString>& highlighted) {
  if (highlighted && visibleIds.contains(*highlighted)) return highlighted;
  if (!visibleIds.isEmpty()) return visibleIds.first();
  return std::nullopt;
}

// In C++ the remainder keeps the sign of the dividend, hence the second step: index 0, delta -1,
// count 3 gives -1, then 2, the last entry. The early return avoids a division by zero.
int movedIndex(int index, int delta, int count) {
  if (count <= 0) return 0;
  return (((index + delta) % count) + count) % count;
}

// The order of the cases matters. A running reply that can be stopped turns the button into Stop
// whatever the draft holds; one that cannot leaves the arrow disabled. Being blocked does not by
// itself disable the button, because pressing it is how sendOrStop gets to show the chain.
SendButtonLook sendButtonLook(const SendButtonInputs& in) {
  const QString send = localizedText("Send");
  if (in.isResponding && in.hasStop) return {QStringLiteral("ic_square"), false, false, localizedText("Stop"), QString()};
  if (in.isResponding) return {QStringLiteral("ic_arrow_up"), true, false, send, QString()};
  const bool blocked = in.hasChain && in.blocksSend;
  return {QStringLiteral("ic_arrow_up"), in.isSendDisabled || (in.isBlank && !in.hasAttachments), blocked, send,
          blocked ? localizedText("Vorla can’t reach your family’s host. Shows why.") : QString()};
}

// Stays at 0 when the count already exceeds the limit, which lets handlePickedPhotos cast it to an
// unsigned size.
int attachmentRoom(int count) { return std::max(0, runner::RunnerAttachmentLimits::MAX_ATTACHMENTS - count); }

// Unlike attachmentRoom this is at least 1, even at the limit; handlePickedPhotos cuts the
// selection to the real room.
int photoPickerMaximum(int count) { return std::max(1, runner::RunnerAttachmentLimits::MAX_ATTACHMENTS - count); }

// The first active option wins. A missing effort or brand is turned into null, and with no active
// option the chip shows a general label with both null.
ChipModel chipModel(const QVariantList& modelOptions) {
  for (const auto& option : modelOptions) {
    const QVariantMap map = option.toMap();
    if (!map.value(QStringLiteral("isActive")).toBool()) continue;
    const QVariant effort = map.value(QStringLiteral("effortLabel"));
    const QVariant brand = map.value(QStringLiteral("brand"));
    return {map.value(QStringLiteral("label")).toString(), isNull(effort) ? QVariant::fromValue(nullptr) : effort,
            isNull(brand) ? QVariant::fromValue(nullptr) : brand};
  }
  return {localizedText("Private AI"), QVariant::fromValue(nullptr), QVariant::fromValue(nullptr)};
}

// Scale 1 gives 36; from about 1.22 upwards the ring stays at 44.
double attachMenuRingDiameter(double scale) { return std::min(36.0 * scale, 44.0); }

// Half of what the ring lacks to 44, as a negative padding: -4 at scale 1, and zero once the ring
// has reached its cap.
double attachMenuTrailingPadding(double scale) { return -(44.0 - attachMenuRingDiameter(scale)) / 2.0; }

}  // namespace input_bar

ChatInputBarState::ChatInputBarState(QObject* parent)
    : QObject(parent), toast_([](const std::string& message) { showAttachmentToast(message); }) {}

// An equal value emits nothing. The field is written before the signals because directly connected
// slots read it back while the signal is being emitted.
void ChatInputBarState::setInput(auto& field, const auto& value) {
  if (field == value) return;
  field = value;
  Q_EMIT inputsChanged();
  // The mention state reads the key and the suggestions.
  Q_EMIT mentionStateChanged();
}

bool ChatInputBarState::suggestionsDismissed() const {
  return dismissedMentionKey_ && input_bar::isMentionKey(*dismissedMentionKey_, inputCursor_, text_);
}

// Runs after a change, with the two answers taken before it, and signals only what flipped. Typing
// "a" into an empty draft emits inputsChanged; going on to "ab" does not.
void ChatInputBarState::draftMoved(bool wasBlank, bool wasDismissed) {
  Q_EMIT mentionKeyChanged();
  if (wasBlank != isBlank_) Q_EMIT inputsChanged();
  if (wasDismissed != suggestionsDismissed()) Q_EMIT mentionStateChanged();
}

void ChatInputBarState::setText(const QString& text) {
  if (text_ == text) return;
  // Both answers must be taken before text_ changes, since suggestionsDismissed compares the key
  // with the current text.
  const bool wasBlank = isBlank_;
  const bool wasDismissed = suggestionsDismissed();
  text_ = text;
  isBlank_ = input_bar::isTextBlank(text_);
  Q_EMIT textChanged();
  draftMoved(wasBlank, wasDismissed);
}

void ChatInputBarState::setTextView(ComposerTextView* view) {
  if (textView_ == view) return;
  // Without this, edits in the replaced view would still trigger the handlers. A null view leaves
  // the last text and caret in place.
  QObject::disconnect(textViewConnection_);
  QObject::disconnect(caretConnection_);
  textView_ = view;
  if (view != nullptr) {
    textViewConnection_ = connect(view, &ComposerTextView::textChanged, this, [this] {
      if (textView_) setText(textView_->text());
    });
    caretConnection_ = connect(view, &ComposerTextView::caretChanged, this, [this] {
      if (textView_) setInputCursor(textView_->caret());
    });
    setText(view->text());
  }
  Q_EMIT textViewChanged();
}
void ChatInputBarState::setInputCursor(int cursor) {
  if (inputCursor_ == cursor) return;
  const bool wasDismissed = suggestionsDismissed();
  inputCursor_ = cursor;
  Q_EMIT inputCursorChanged();
  // Moving the caret cannot change blankness, so the current value also serves as the earlier one.
  draftMoved(isBlank_, wasDismissed);
}
void ChatInputBarState::setPlaceholder(const QString& placeholder) { setInput(placeholder_, placeholder); }
void ChatInputBarState::setIsResponding(bool responding) { setInput(isResponding_, responding); }
void ChatInputBarState::setHasStop(bool hasStop) { setInput(hasStop_, hasStop); }
void ChatInputBarState::setIsSendDisabled(bool disabled) { setInput(isSendDisabled_, disabled); }
void ChatInputBarState::setAttachmentCount(int count) { setInput(attachmentCount_, count); }
void ChatInputBarState::setHasChain(bool hasChain) { setInput(hasChain_, hasChain); }
void ChatInputBarState::setBlocksSend(bool blocks) { setInput(blocksSend_, blocks); }
void ChatInputBarState::setModelOptions(const QVariantList& options) { setInput(modelOptions_, options); }

// Has no shortcut for an equal list, so both signals go out on each call; a changed name under the
// same id still reaches QML.
void ChatInputBarState::setMentionSuggestions(const QVariantList& suggestions) {
  const QStringList before = input_bar::suggestionIds(mentionSuggestions_);
  const QStringList after = input_bar::suggestionIds(suggestions);
  mentionSuggestions_ = suggestions;
  // A hover highlight survives new suggestions only while its id stays among them.
  if (before != after && highlightedMention_ && !after.contains(*highlightedMention_)) highlightedMention_.reset();
  Q_EMIT inputsChanged();
  Q_EMIT mentionStateChanged();
}

void ChatInputBarState::setShowsChain(bool shows) {
  if (shows == showsChain_) return;
  showsChain_ = shows;
  Q_EMIT showsChainChanged();
}

void ChatInputBarState::setShowPhotosPicker(bool shows) {
  if (shows == showPhotosPicker_) return;
  showPhotosPicker_ = shows;
  Q_EMIT showPhotosPickerChanged();
}

QVariant ChatInputBarState::highlightedMentionValue() const { return optionalValue(highlightedMention_); }

void ChatInputBarState::setHighlightedMentionValue(const QVariant& id) {
  auto value = optionalText(id);
  if (value == highlightedMention_) return;
  highlightedMention_ = std::move(value);
  Q_EMIT mentionStateChanged();
}

QVariant ChatInputBarState::dismissedMentionKeyValue() const { return optionalValue(dismissedMentionKey_); }

QVariantList ChatInputBarState::visibleMentionSuggestions() const {
  return input_bar::visibleSuggestions(mentionSuggestions_, dismissedMentionKey_, inputCursor_, text_);
}

std::optional<QString> ChatInputBarState::currentMentionHighlight() const {
  return input_bar::currentHighlight(input_bar::suggestionIds(visibleMentionSuggestions()), highlightedMention_);
}

QVariant ChatInputBarState::currentMentionHighlightValue() const { return optionalValue(currentMentionHighlight()); }

QString ChatInputBarState::shownPlaceholder() const {
  return isResponding_ ? localizedText("Add your next thought…") : placeholder_;
}

input_bar::SendButtonLook ChatInputBarState::sendLook() const {
  return input_bar::sendButtonLook({isResponding_, hasStop_, isSendDisabled_, isBlank_,
                                    attachmentCount_ > 0, hasChain_, blocksSend_});
}

// actionFeedback_ flips on each press, so its change is the message and not its value. Stop is
// tested before the chain, as in sendButtonLook. Blank and disabled drafts are not tested here,
// unlike in submit; sendLook reports them for the button.
void ChatInputBarState::sendOrStop() {
  actionFeedback_ = !actionFeedback_;
  Q_EMIT actionFeedbackChanged();
  if (isResponding_ && hasStop_) {
    Q_EMIT stop();
    return;
  }
  if (hasChain_ && blocksSend_) {
    Q_EMIT checkSecureChain(true);
    setShowsChain(true);
    return;
  }
  Q_EMIT send();
}

// Attachments alone are enough to send. The blank test comes first, so an empty draft does nothing
// even during a reply, and the reply test precedes isSendDisabled_ so that the refusal is
// signalled rather than swallowed.
void ChatInputBarState::submit() {
  if (isBlank_ && attachmentCount_ == 0) return;
  if (isResponding_) {
    Q_EMIT refusedWhileReplying();
    return;
  }
  if (isSendDisabled_) return;
  if (hasChain_ && blocksSend_) {
    Q_EMIT checkSecureChain(true);
    setShowsChain(true);
    return;
  }
  Q_EMIT send();
}

// True means the key was used up here. With no visible suggestions, Up, Down, Tab and Return give
// false.
bool ChatInputBarState::handleKey(int key) {
  const bool hasSuggestions = !visibleMentionSuggestions().isEmpty();
  switch (static_cast<ExpandingTextKey>(key)) {
    case ExpandingTextKey::CommandPeriod:
      if (isResponding_ && hasStop_) sendOrStop();
      // Taken even when there is nothing to stop.
      return true;
    case ExpandingTextKey::Up:
      if (!hasSuggestions) return false;
      moveMentionHighlight(-1);
      return true;
    case ExpandingTextKey::Down:
      if (!hasSuggestions) return false;
      moveMentionHighlight(1);
      return true;
    case ExpandingTextKey::Tab:
    case ExpandingTextKey::ReturnKey:
      if (!hasSuggestions) return false;
      if (auto id = currentMentionHighlight()) {
        // id is a copy, so it outlives the reset; clearing first means the next list starts at its
        // first entry.
        highlightedMention_.reset();
        Q_EMIT mentionStateChanged();
        Q_EMIT selectCapability(*id);
      }
      return true;
    case ExpandingTextKey::Escape:
      // Suggestions take precedence: the first Escape hides them, and a second one at the same
      // caret and text stops the reply.
      if (hasSuggestions) {
        dismissedMentionKey_ = mentionKey();
        Q_EMIT mentionStateChanged();
        return true;
      }
      if (isResponding_ && hasStop_) {
        sendOrStop();
        return true;
      }
      return false;
  }
  return false;
}

// Starts from the effective highlight, not the stored one. With three suggestions and none stored,
// the first counts as current, so Down goes to index 1 and Up wraps round to index 2.
void ChatInputBarState::moveMentionHighlight(int delta) {
  const QVariantList visible = visibleMentionSuggestions();
  const int count = static_cast<int>(visible.size());
  if (count == 0) return;
  const QStringList ids = input_bar::suggestionIds(visible);
  const auto current = currentMentionHighlight();
  const int index = current ? static_cast<int>(ids.indexOf(*current)) : 0;
  const int moved = input_bar::movedIndex(std::max(index, 0), delta, count);
  highlightedMention_ = ids[moved];
  Q_EMIT mentionStateChanged();
  MacAnnouncements::announce(visible[moved].toMap().value(QStringLiteral("name")).toString());
}

PendingAttachmentBuilder::Add ChatInputBarState::adder() {
  // The attachment reaches the bar that asked for it while it lives.
  QPointer<ChatInputBarState> self(this);
  return [self](model::PendingAttachment attachment) {
    if (self) Q_EMIT self->addAttachment(pendingAttachmentToQml(attachment));
  };
}

void ChatInputBarState::choosePhotos() {
  if (input_bar::attachmentRoom(attachmentCount_) < 1) {
    toast_(Builder::attachmentLimitMessage());
    return;
  }
  setShowPhotosPicker(true);
}

void ChatInputBarState::chooseFiles() {
  const auto existing = static_cast<std::int64_t>(attachmentCount_);
  // Captures no pointer to the bar itself: add checks its QPointer when called, so the panel may
  // outlast the bar. The attachment count is the one from when the panel was opened.
  auto onPick = [add = adder(), toast = toast_, existing](std::vector<fs::path> urls) {
    attachmentIntakeScope().launch([urls = std::move(urls), add, toast, existing] {
      Builder::readAttachments(urls, existing, add, toast);
    });
  };
  if (openPanel_) {
    openPanel_(std::move(onPick));
  } else {
    presentAttachmentOpenPanel(std::move(onPick), toast_);
  }
}

QStringList ChatInputBarState::photoNameFilters() const {
  QStringList filters;
  for (const auto& filter : Builder::nameFilters({kImageContentType})) filters.append(QString::fromStdString(filter));
  return filters;
}

void ChatInputBarState::storeInputFrame(QQuickItem* input, QObject* sendMotion) {
  // qobject_cast gives null for a null object as well as for another type, so one test covers
  // both.
  auto* motion = qobject_cast<ChatSendMotion*>(sendMotion);
  if (input == nullptr || motion == nullptr) return;
  // Scene coordinates give the frame a reference that does not depend on where the input sits
  // among its parents.
  motion->setComposerFrame(input->mapRectToScene(QRectF(0, 0, input->width(), input->height())));
}

QUrl ChatInputBarState::photosFolder() const {
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray(Builder::photosPanelFolder().c_str())));
}

// With room for 2 and 5 picked, the limit message appears and the first 2 are loaded. With no
// room, the message appears and no job starts.
void ChatInputBarState::handlePickedPhotos(const QStringList& urls) {
  if (urls.isEmpty()) return;
  const int room = input_bar::attachmentRoom(attachmentCount_);
  if (room < urls.size()) toast_(Builder::attachmentLimitMessage());
  auto paths = localPaths(urls);
  // Comes before the cut, so the folder is remembered even when no photo fits.
  Builder::rememberPickedFolder(paths);
  // Without the minimum, a room larger than the selection would make resize append empty paths.
  paths.resize(std::min<std::size_t>(paths.size(), static_cast<std::size_t>(room)));
  if (!paths.empty()) startPhotoLoad(std::move(paths));
}

void ChatInputBarState::startPhotoLoad(std::vector<fs::path> urls) {
  // One after the other, in selection order, each prepared off the main thread.
  attachmentIntakeScope().launch([urls = std::move(urls), add = adder(), toast = toast_] {
    const auto maxBytes = desktop::AttachmentStoragePolicy::instance().documentMaxBytes();
    for (const auto& url : urls) {
      platform::ensureActive();
      auto result = Builder::readFile(url, maxBytes);
      auto* success = std::get_if<Builder::AttachmentReadResult::Success>(&result.value);
      // An empty file counts as unreadable. Either way the loop goes on, so one bad photo does not
      // hold back the rest.
      if (success == nullptr || success->bytes.empty()) {
        // This code runs inside the job, so the toast is posted to the main thread, with its text
        // moved along by value.
        postToMain([toast, message = localizedText("Couldn’t read that image.").toStdString()] { toast(message); });
        continue;
      }
      Builder::addImageAttachment(success->bytes, add, toast);
    }
  });
}

// Copies the data into a buffer the job owns, because the caller's array may be gone by the time
// the job runs.
void ChatInputBarState::pasteImage(const QByteArray& data) {
  // No room check: the chat refuses an attachment beyond the limit itself.
  platform::Bytes bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                        reinterpret_cast<const std::uint8_t*>(data.constData()) + data.size());
  attachmentIntakeScope().launch([bytes = std::move(bytes), add = adder(), toast = toast_] {
    Builder::addImageAttachment(bytes, add, toast);
  });
}

void ChatInputBarState::pasteFiles(const QVariant& urls) {
  // The captures are evaluated before launch, so the URLs are converted and the count is read on
  // the calling side; only the file reading is left to the job.
  attachmentIntakeScope().launch(
      [paths = localPaths(urlTexts(urls)), add = adder(), toast = toast_, existing = static_cast<std::int64_t>(attachmentCount_)] {
        Builder::readAttachments(paths, existing, add, toast);
      });
}

}  // namespace vorla::app
