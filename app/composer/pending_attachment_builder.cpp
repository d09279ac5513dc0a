#include "app/composer/pending_attachment_builder.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cerrno>

#include "app/composer/file_dialog_look.hpp"
#include "app/composer/intake_files.hpp"
#include "app/composer/picker_folders.hpp"
#include "app/composer/intake_text.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/bytes/random.hpp"
#include "platform/qt/image_formats.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/desktop/document_text_extractor.hpp"
#include "shared/desktop/stored_attachment_service.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/runner/attachments.hpp"

namespace vorla::app {

namespace fs = std::filesystem;
using Builder = PendingAttachmentBuilder;

namespace {

QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray(path.c_str())); }

// Closes a descriptor on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether the contents begin as a picture's do, whatever the file is called. Only a hint: the
// signatures of some formats are weak (a text starting "P1 " reads as a bitmap, "/* XPM */" as
// an XPM picture).
bool looksLikeAPicture(const PendingAttachmentBuilder::Bytes& bytes) {
  const auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  const auto type = QMimeDatabase().mimeTypeForData(data);
  return type.isValid() && !type.isDefault() && PendingAttachmentBuilder::isImageType(type.name().toStdString());
}

// Whether the file's name alone says it is a picture.
bool namedAsAPicture(const fs::path& url) {
  const auto type = QMimeDatabase().mimeTypeForFile(qtPath(url.filename()), QMimeDatabase::MatchExtension);
  return type.isValid() && !type.isDefault() && PendingAttachmentBuilder::isImageType(type.name().toStdString());
}

}  // namespace

void showAttachmentToast(const std::string& message) {
  model::ToastManager::shared().showToast(message, kAttachmentToastIcon);
}

void postToMain(std::function<void()> task) {
  if (auto main = platform::Dispatchers::main()) {
    main->dispatch(std::move(task));
  } else {
    task();
  }
}

std::string Builder::AttachmentReadResult::toText() const {
  return std::visit(
      [](const auto& result) -> std::string {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, Success>) {
          return "AttachmentReadResult.Success(bytes=" + std::to_string(result.bytes.size()) + ")";
        } else if constexpr (std::is_same_v<T, Empty>) {
          return "AttachmentReadResult.Empty";
        } else if constexpr (std::is_same_v<T, TooLarge>) {
          return "AttachmentReadResult.TooLarge";
        } else {
          return "AttachmentReadResult.Unreadable";
        }
      },
      value);
}

std::string Builder::attachmentLimitMessage() { return sharedviewmodel::ChatFailureMessages::attachmentLimitMessage(); }

std::string Builder::tooLargeMessage() {
  const auto megabytes = desktop::AttachmentStoragePolicy::instance().documentMaxBytes() / 1'048'576;
  return platform::localized("That file is too large (max %1 MB).", QStringLiteral("That file is too large (max %1 MB)."))
      .arg(megabytes)
      .toStdString();
}

void Builder::readAttachments(const std::vector<fs::path>& urls, std::int64_t existingCount, const Add& add,
                              const AttachmentToast& toast) {
  if (urls.empty()) return;
  const std::int64_t room = std::max<std::int64_t>(runner::RunnerAttachmentLimits::MAX_ATTACHMENTS - existingCount, 0);
  if (room < static_cast<std::int64_t>(urls.size())) postToMain([toast, message = attachmentLimitMessage()] { toast(message); });
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(room), urls.size());
  for (std::size_t i = 0; i < count; ++i) {
    platform::ensureActive();
    readAttachment(urls[i], add, toast);
  }
}

void Builder::readAttachment(const fs::path& url, const Add& add, const AttachmentToast& toast) {
  const auto type = contentType(url);
  const bool image = type && isImageType(*type);
  auto result = readFile(url, desktop::AttachmentStoragePolicy::instance().documentMaxBytes());
  auto say = [&](std::string message) { postToMain([toast, message = std::move(message)] { toast(message); }); };
  if (auto* success = std::get_if<AttachmentReadResult::Success>(&result.value)) {
    // What the contents are decides over the name: a picture called report.pdf is a picture, a
    // PDF called scan.png a PDF. Contents are a picture only when the picture reader decodes
    // them; others are left to the name and to what the text reader takes (todo.txt whose first
    // line looks like a bitmap's header is text).
    const bool document = desktop::documentFormatOfContents(success->bytes).has_value();
    const bool hinted = looksLikeAPicture(success->bytes);
    const bool named = namedAsAPicture(url);
    std::optional<QImage> picture;
    if (!document && (hinted || image)) {
      picture = platform::readWithEveryImageFormat([&] { return decodedImage(success->bytes); });
    }
    if (picture) {
      addDecodedImage(*picture, add, toast);
    } else if (named && !document) {
      say(intakeText("Couldn’t prepare that image."));
    } else if (desktop::documentFormatOf(url.filename().string(), success->bytes) ==
               model::DocumentFormat::UNSUPPORTED) {
      // Refused here, where it is chosen, rather than when the message is sent; data that begins
      // as a picture does but does not decode is a picture that could not be prepared.
      say(hinted ? intakeText("Couldn’t prepare that image.")
                 : sharedviewmodel::ChatFailureMessages::attachmentMessage(runner::RunnerAttachmentProblem::DOCUMENT_UNSUPPORTED));
    } else {
      auto document = makeDocumentAttachment(std::move(success->bytes), url.filename().string());
      postToMain([add, document = std::move(document)]() mutable { add(std::move(document)); });
    }
  } else if (std::holds_alternative<AttachmentReadResult::Unreadable>(result.value)) {
    say(image ? intakeText("Couldn’t read that image.") : intakeText("Couldn’t read that file."));
  } else if (std::holds_alternative<AttachmentReadResult::TooLarge>(result.value)) {
    say(tooLargeMessage());
  } else {
    say(intakeText("That file is empty."));
  }
}

std::optional<std::string> Builder::contentType(const fs::path& url) {
  const QMimeDatabase database;
  // The name first; where it says nothing or is ambiguous, the contents (a picture without an
  // extension is a picture).
  const auto type = database.mimeTypeForFile(qtPath(url), QMimeDatabase::MatchDefault);
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type.name().toStdString();
}

bool Builder::isImageType(const std::string& contentType) {
  const auto isImage = [](const QString& name) { return name.startsWith(QLatin1String("image/")); };
  const QMimeDatabase database;
  const auto type = database.mimeTypeForName(QString::fromStdString(contentType));
  if (isImage(QString::fromStdString(contentType))) return true;
  if (!type.isValid()) return false;
  if (isImage(type.name())) return true;
  const auto ancestors = type.allAncestors();
  return std::any_of(ancestors.begin(), ancestors.end(), isImage);
}

Builder::AttachmentReadResult Builder::readFile(const fs::path& url, std::int64_t maxBytes) {
  // Non-blocking, so that opening a FIFO nobody writes to returns at once; it is then refused
  // as no regular file, as are devices (/dev/zero would never end).
  Descriptor file{::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return {AttachmentReadResult::Unreadable{}};
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return {AttachmentReadResult::Unreadable{}};
  if (status.st_size > maxBytes) return {AttachmentReadResult::TooLarge{}};
  // The size may change while it is read: one byte past the limit is enough to refuse it.
  const auto limit = static_cast<std::size_t>(maxBytes) + 1;
  Bytes bytes(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1, limit));
  std::size_t filled = 0;
  while (filled < limit) {
    platform::ensureActive();
    if (filled == bytes.size()) bytes.resize(std::min(limit, std::max<std::size_t>(bytes.size() * 2, 65'536)));
    const auto n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {AttachmentReadResult::Unreadable{}};
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled == 0) return {AttachmentReadResult::Empty{}};
  if (filled > static_cast<std::size_t>(maxBytes)) return {AttachmentReadResult::TooLarge{}};
  bytes.resize(filled);
  return {AttachmentReadResult::Success{std::move(bytes)}};
}

void Builder::addImageAttachment(const Bytes& data, const Add& add, const AttachmentToast& toast) {
  deliverImage(makeImageAttachment(data), add, toast);
}

void Builder::addDecodedImage(const QImage& image, const Add& add, const AttachmentToast& toast) {
  // Written again as JPEG, which may need a format the start still holds back.
  deliverImage(platform::readWithEveryImageFormat([&] { return makeImageAttachment(image); }), add, toast);
}

void Builder::deliverImage(std::optional<Image> image, const Add& add, const AttachmentToast& toast) {
  if (image) {
    postToMain([add, image = std::move(*image)]() mutable { add(std::move(image)); });
  } else {
    postToMain([toast, message = intakeText("Couldn’t prepare that image.")] { toast(message); });
  }
}

Builder::Document Builder::makeDocumentAttachment(Bytes data, const std::string& fileName) {
  return Document{platform::randomUuidV4(), attachmentFileName(fileName), std::move(data)};
}

std::vector<std::string> Builder::attachmentDocumentTypes() {
  // PDF, text (plain text is the root of every text type here, so text and plain text are one
  // entry, and so is source code, whose types all descend from it), comma-separated text, JSON,
  // XML, HTML, RTF, Markdown and tab-separated text; word-processor files are left out, since
  // the intake reads none of them.
  std::vector<std::string> types{"application/pdf", "text/plain",  "text/csv", "application/json",
                                 "application/xml", "text/html", "application/rtf"};
  const QMimeDatabase database;
  for (const char* extension : {"md", "tsv"}) {
    const auto type = database.mimeTypeForFile(QStringLiteral("file.") + QLatin1String(extension), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) continue;
    const auto name = type.name().toStdString();
    if (std::find(types.begin(), types.end(), name) == types.end()) types.push_back(name);
  }
  types.emplace_back(kDataContentType);
  return types;
}

const std::vector<Builder::DocumentFileGroup>& Builder::documentFileGroups() {
  // The extensions the send reads a document by (desktop::documentFormatForFileName).
  static const std::vector<DocumentFileGroup> groups{
      {"PDF documents", {"application/pdf"}, {"pdf"}},
      {"Text files",
       {"text/plain", "text/markdown", "text/csv", "text/tab-separated-values", "application/json", "application/xml",
        "text/html"},
       {"txt",  "text", "md",   "markdown", "csv",   "tsv",  "json", "xml", "html", "htm", "log", "yaml",
        "yml",  "toml", "ini",  "conf",     "cfg",   "kt",   "kts",  "swift", "java", "js", "jsx", "ts",
        "tsx",  "py",   "rb",   "go",       "rs",    "c",    "h",    "cpp", "hpp",  "cs",  "sh",  "sql"}},
      {"Rich text documents", {"application/rtf", "text/rtf"}, {"rtf"}},
  };
  return groups;
}

namespace {

// The file-name patterns of every image format this build reads.
QStringList imageGlobs(const QMimeDatabase& database) {
  QStringList globs;
  for (const auto& format : QImageReader::supportedMimeTypes()) {
    for (const auto& glob : database.mimeTypeForName(QString::fromLatin1(format)).globPatterns()) {
      if (!globs.contains(glob)) globs.append(glob);
    }
  }
  return globs;
}

}  // namespace

namespace {

// One filter of the open panel: its name and its file-name patterns.
struct PanelFilter {
  std::string name;
  QStringList globs;
};

// The named filters for the allowed types, in their order: every readable image for the image
// type, a group of the documents the intake reads for any of its types (once); types the intake
// reads nothing of, and the generic data type, name none.
std::vector<PanelFilter> namedFilters(const std::vector<std::string>& allowedTypes) {
  const QMimeDatabase database;
  std::vector<PanelFilter> filters;
  std::vector<const Builder::DocumentFileGroup*> offered;
  for (const auto& type : allowedTypes) {
    if (type == kImageContentType) {
      QStringList globs = imageGlobs(database);
      if (!globs.isEmpty()) filters.push_back({intakeText("Images"), std::move(globs)});
      continue;
    }
    for (const auto& group : Builder::documentFileGroups()) {
      if (std::find(group.types.begin(), group.types.end(), type) == group.types.end()) continue;
      if (std::find(offered.begin(), offered.end(), &group) != offered.end()) break;
      offered.push_back(&group);
      QStringList globs;
      for (const auto& extension : group.extensions) globs.append(QStringLiteral("*.") + QString::fromStdString(extension));
      filters.push_back({intakeText(group.name.c_str()), std::move(globs)});
      break;
    }
  }
  return filters;
}

std::string filterText(const std::string& name, const QStringList& globs) {
  return name + " (" + globs.join(QLatin1Char(' ')).toStdString() + ")";
}

}  // namespace

std::vector<std::string> Builder::nameFilters(const std::vector<std::string>& allowedTypes) {
  std::vector<std::string> filters;
  for (const auto& filter : namedFilters(allowedTypes)) filters.push_back(filterText(filter.name, filter.globs));
  if (std::find(allowedTypes.begin(), allowedTypes.end(), kDataContentType) != allowedTypes.end()) {
    filters.push_back(intakeText("All files") + " (*)");
  }
  return filters;
}

std::vector<std::string> Builder::openPanelFilters(const std::vector<std::string>& allowedTypes) {
  const auto named = namedFilters(allowedTypes);
  auto filters = nameFilters(allowedTypes);
  if (named.size() > 1) {
    QStringList every;
    for (const auto& filter : named) {
      for (const auto& glob : filter.globs) {
        if (!every.contains(glob)) every.append(glob);
      }
    }
    filters.insert(filters.begin(), filterText(intakeText("All supported files"), every));
  }
  return filters;
}

std::filesystem::path Builder::openPanelFolder() {
  return fs::path(QFile::encodeName(pickerFolder(pickedFolderMemory().folder())).toStdString());
}

std::filesystem::path Builder::photosPanelFolder() {
  return fs::path(QFile::encodeName(pickerFolder(pickedFolderMemory().folder(), {picturesFolder()})).toStdString());
}

void Builder::rememberPickedFolder(const std::vector<fs::path>& picked) {
  if (!picked.empty()) pickedFolderMemory().remember(QFileInfo(qtPath(picked.front())).absolutePath());
}

std::optional<std::size_t> chooseOpenPanelWindow(const std::vector<OpenPanelWindow>& windows,
                                                  std::optional<std::size_t> keyWindow) {
  if (keyWindow && *keyWindow >= windows.size()) keyWindow.reset();
  const auto qualifies = [&](std::size_t index) {
    const auto& window = windows[index];
    if (window.isQuickChatPanel) return keyWindow == index;
    return window.isVisible && window.isNormalLevel && !window.hasTransientParent && !window.isToolWindow &&
           window.acceptsFocus;
  };
  if (keyWindow && qualifies(*keyWindow)) return keyWindow;
  for (std::size_t index = 0; index < windows.size(); ++index) {
    if (qualifies(index)) return index;
  }
  return std::nullopt;
}

OpenPanelWindow describeOpenPanelWindow(const QWindow& window) {
  const auto type = window.type();
  const auto flags = window.flags();
  OpenPanelWindow described;
  described.isQuickChatPanel = window.property(kQuickChatPanelProperty).toBool();
  described.isVisible = window.isVisible() && window.visibility() != QWindow::Minimized;
  described.isNormalLevel = !flags.testFlag(Qt::WindowStaysOnTopHint) && !flags.testFlag(Qt::WindowStaysOnBottomHint);
  described.hasTransientParent = window.transientParent() != nullptr;
  described.isToolWindow = type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
                           type == Qt::Drawer || type == Qt::Sheet || type == Qt::ForeignWindow;
  described.acceptsFocus = !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
  return described;
}

namespace {

// One open panel on screen: the dialog, and what its answer goes to. Lives as a child of the
// window it is a sheet of, until the dialog answers.
class OpenPanelSession : public QObject {
  Q_OBJECT

 public:
  OpenPanelSession(QWindow* window, std::function<void(std::vector<fs::path>)> onPick)
      : QObject(window), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("attachmentOpenPanel"));
  }

  void watch(QObject* dialog) {
    dialog_ = dialog;
    dialog->setParent(this);
    connect(dialog, SIGNAL(accepted()), this, SLOT(accepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(rejected()));
  }

 private Q_SLOTS:
  void accepted() {
    std::vector<fs::path> picked;
    for (const auto& url : dialog_->property("selectedFiles").value<QList<QUrl>>()) {
      if (url.isLocalFile()) picked.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    Builder::rememberPickedFolder(picked);
    auto onPick = std::move(onPick_);
    deleteLater();
    if (!picked.empty() && onPick) platform::runGuarded([&] { onPick(std::move(picked)); });
  }
  void rejected() { deleteLater(); }

 private:
  std::function<void(std::vector<fs::path>)> onPick_;
  QObject* dialog_ = nullptr;
};

// The engine that made the window's scene; else one kept for dialogs of windows made in C++.
QQmlEngine* dialogEngine(QWindow* window) {
  if (auto* engine = qmlEngine(window)) return engine;
  if (auto* quickWindow = qobject_cast<QQuickWindow*>(window)) {
    const auto items = quickWindow->contentItem()->childItems();
    for (auto* item : items) {
      if (auto* engine = qmlEngine(item)) return engine;
    }
  }
  static QQmlEngine* own = new QQmlEngine(QCoreApplication::instance());
  return own;
}

}  // namespace

bool Builder::beginAttachmentOpenPanel(const std::vector<std::string>& allowedTypes, bool allowsMultipleSelection,
                                       std::function<void(std::vector<fs::path>)> onPick) {
  const auto windows = QGuiApplication::topLevelWindows();
  std::vector<OpenPanelWindow> described;
  std::optional<std::size_t> key;
  for (qsizetype i = 0; i < windows.size(); ++i) {
    described.push_back(describeOpenPanelWindow(*windows[i]));
    if (windows[i] == QGuiApplication::focusWindow()) key = static_cast<std::size_t>(i);
  }
  const auto chosen = chooseOpenPanelWindow(described, key);
  if (!chosen) return false;
  QWindow* window = windows[static_cast<qsizetype>(*chosen)];

  // The panel opens on its first filter: every named type at once; each alone and, where the
  // generic type is allowed, every file follow.
  QStringList filters;
  for (const auto& filter : openPanelFilters(allowedTypes)) filters.append(QString::fromStdString(filter));

  QQmlComponent component(dialogEngine(window));
  component.setData(QByteArrayLiteral("import QtQuick\n"
                                      "import QtQuick.Dialogs\n"
                                      "FileDialog {}\n"),
                    QUrl(QStringLiteral("qrc:/Vorla/Composer/AttachmentOpenPanel.qml")));
  QObject* dialog = component.createWithInitialProperties({
      {QStringLiteral("parentWindow"), QVariant::fromValue(window)},
      {QStringLiteral("title"), platform::localized("Add Files", QStringLiteral("Add Files"))},
      {QStringLiteral("nameFilters"), filters},
      {QStringLiteral("currentFolder"), QUrl::fromLocalFile(qtPath(openPanelFolder()))},
      // FileDialog.OpenFiles or FileDialog.OpenFile
      {QStringLiteral("fileMode"), allowsMultipleSelection ? 1 : 0},
  });
  if (dialog == nullptr) {
    attachmentsLogger().error("The file picker could not be made: " + component.errorString().toStdString());
    return false;
  }
  auto* session = new OpenPanelSession(window, std::move(onPick));
  session->watch(dialog);
  FileDialogLook::watch(dialog);
  QMetaObject::invokeMethod(dialog, "open");
  return true;
}

}  // namespace vorla::app

#include "pending_attachment_builder.moc"
