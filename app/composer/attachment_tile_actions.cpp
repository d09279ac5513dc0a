/*
 * Runs the preview and save actions of an attachment tile from request to result. An action notes
 * its purpose and asks for the bytes; loaded then either starts a job that writes a preview copy,
 * or keeps the bytes until the save dialog answers. File work runs in jobs, and results return
 * through postToMain. An answer that arrives with no purpose noted is ignored.
 */
#include "app/composer/attachment_tile_actions.hpp"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>

#include <string_view>

#include "app/composer/dropped_file_intake.hpp"
#include "platform/core/atomic_file.hpp"
#include "app/composer/intake_files.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

namespace fs = std::filesystem;

namespace {

QString text(const char* key) { return platform::localized(key, QString::fromUtf8(key)); }

QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray(path.c_str())); }

// The most of a text copy the preview window shows.
constexpr qint64 kPreviewTextLimit = 512 * 1024;

}  // namespace

QStringList attachmentTileMenu(bool keepsFile, bool hasRemove) {
  QStringList items;
  if (keepsFile) items << text("Preview") << text("Save…");
  if (hasRemove) {
    // The divider needs an entry on both sides: with only a remove action the menu is just
    // "Remove".
    if (keepsFile) items << QStringLiteral("-");
    items << text("Remove");
  }
  return items;
}

QStringList attachmentSaveFilters(const QString& fileName) {
  const QString everything = text("All files") + QStringLiteral(" (*)");
  const QString suffix = QFileInfo(fileName).suffix();
  if (suffix.isEmpty()) return {everything};
  const QMimeDatabase database;
  // Matches by extension alone, since the name is only a proposal and need not exist on disk. For
  // "notes.txt" the first filter ends in "(*.txt)".
  const auto type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return {everything};
  return {type.comment() + QStringLiteral(" (*.") + suffix + QLatin1Char(')'), everything};
}

QString attachmentPreviewKind(const fs::path& file) {
  QImageReader reader(qtPath(file));
  // Images are tried first, so a format that is both text and a readable picture is shown as a
  // picture.
  if (reader.canRead()) return QStringLiteral("image");
  const QMimeDatabase database;
  const auto type = database.mimeTypeForFile(qtPath(file));
  // Types derived from plain text count as text too.
  if (type.inherits(QStringLiteral("text/plain"))) return QStringLiteral("text");
  return QStringLiteral("file");
}

MacAttachmentTileActions::MacAttachmentTileActions(QObject* parent)
    : QObject(parent), toast_([](const std::string& message) { showAttachmentToast(message); }) {}

MacAttachmentTileActions::~MacAttachmentTileActions() = default;

void MacAttachmentTileActions::setFileName(const QString& name) {
  if (name == fileName_) return;
  fileName_ = name;
  Q_EMIT inputsChanged();
}

void MacAttachmentTileActions::setKeepsFile(bool keeps) {
  if (keeps == keepsFile_) return;
  keepsFile_ = keeps;
  Q_EMIT inputsChanged();
}

void MacAttachmentTileActions::setHasRemove(bool has) {
  if (has == hasRemove_) return;
  hasRemove_ = has;
  Q_EMIT inputsChanged();
}

QUrl MacAttachmentTileActions::proposedSaveUrl() const {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QUrl::fromLocalFile(QDir(folder).filePath(fileName_));
}

void MacAttachmentTileActions::setFailed(bool failed) {
  if (failed == failed_) return;
  failed_ = failed;
  Q_EMIT failedChanged();
}

void MacAttachmentTileActions::setIsOpening(bool opening) {
  if (opening == isOpening_) return;
  isOpening_ = opening;
  Q_EMIT isOpeningChanged();
}

void MacAttachmentTileActions::openPreview() {
  Q_EMIT focusRequested();
  if (!keepsFile_) {
    setFailed(true);
    return;
  }
  if (isOpening_) return;
  purpose_ = Purpose::Preview;
  // Purpose and opening state are set before the signal, because a loader may answer while it is
  // being emitted. Set afterwards, that answer would be ignored and the tile would stay in the
  // opening state.
  setIsOpening(true);
  Q_EMIT loadRequested();
}

void MacAttachmentTileActions::saveCopy() {
  if (isOpening_) return;
  purpose_ = Purpose::Save;
  setIsOpening(true);
  Q_EMIT loadRequested();
}

void MacAttachmentTileActions::loaded(const QVariant& value) {
  // Taking the purpose out makes each request good for one answer; a second call to loaded finds
  // None and returns.
  const Purpose purpose = std::exchange(purpose_, Purpose::None);
  if (purpose == Purpose::None) return;
  const QByteArray array = value.isNull() ? QByteArray() : value.toByteArray();
  // Null and zero bytes are treated alike, as a failed load.
  if (array.isEmpty()) {
    setIsOpening(false);
    setFailed(true);
    return;
  }
  platform::Bytes bytes(reinterpret_cast<const std::uint8_t*>(array.constData()),
                        reinterpret_cast<const std::uint8_t*>(array.constData()) + array.size());
  if (purpose == Purpose::Save) {
    // The opening state ends before the dialog is shown; from here the bytes wait in saving_ for
    // finishSavePanel.
    setIsOpening(false);
    saving_ = std::move(bytes);
    Q_EMIT savePanelRequested(fileName_, saveFilters());
    return;
  }
  // The copy is written in a job; it comes back to this tile, or is dropped (and removed)
  // when the tile has gone meanwhile.
  QPointer<MacAttachmentTileActions> self(this);
  AttachmentPreviewFiles* files = previewFiles_ != nullptr ? previewFiles_ : &AttachmentPreviewFiles::shared();
  // The job gets its own bytes and name, so a later change of fileName does not affect a copy
  // under way.
  attachmentIntakeScope().launch([self, files, bytes = std::move(bytes), name = fileName_.toStdString()] {
    std::shared_ptr<AttachmentPreviewFile> file;
    QString kind;
    QString shownText;
    try {
      file = files->makeFile(bytes, name);
      kind = attachmentPreviewKind(file->url());
      if (kind == QLatin1String("text")) {
        QFile copy(qtPath(file->url()));
        // Reads at most 524288 bytes. If the copy cannot be opened, the kind stays "text" with an
        // empty text.
        if (copy.open(QIODevice::ReadOnly)) shownText = QString::fromUtf8(copy.read(kPreviewTextLimit));
      }
    } catch (const std::exception& error) {
      attachmentsLogger().error(std::string("A preview copy failed: ") + error.what());
      // Also reached when the copy was written but a later step threw: letting go of it removes
      // its folder, and the null pointer tells showPreview to report failure.
      file.reset();
    }
    postToMain([self, file = std::move(file), kind, shownText]() mutable {
      // The pointer is tested here, on the main thread, and not in the job, where the tile could
      // vanish right after the test.
      if (self) self->showPreview(std::move(file), kind, shownText);
    });
  });
}

void MacAttachmentTileActions::showPreview(std::shared_ptr<AttachmentPreviewFile> file, QString kind, QString text) {
  setIsOpening(false);
  if (!file) {
    setFailed(true);
    return;
  }
  // Assigning lets go of the copy shown before, if there was one.
  previewFile_ = std::move(file);
  previewUrl_ = QUrl::fromLocalFile(qtPath(previewFile_->url()));
  previewKind_ = std::move(kind);
  previewText_ = std::move(text);
  Q_EMIT previewChanged();
}

void MacAttachmentTileActions::closePreview() {
  // Without a preview there is nothing to release, so no change is signalled. Otherwise all the
  // fields are cleared before the one signal, so its receivers do not see a half-closed state.
  if (previewUrl_.isEmpty() && !previewFile_) return;
  previewUrl_.clear();
  previewKind_.clear();
  previewText_.clear();
  previewFile_.reset();
  Q_EMIT previewChanged();
}

void MacAttachmentTileActions::finishSavePanel(const QUrl& target) {
  // The bytes are taken out whatever the answer, so a cancelled dialog frees them as well.
  auto bytes = std::exchange(saving_, std::nullopt);
  if (!bytes || target.isEmpty() || !target.isLocalFile()) return;
  const fs::path path(QFile::encodeName(target.toLocalFile()).toStdString());
  // The job holds copies of the path, bytes and toast function instead of this object, so a save
  // goes on when the tile is gone.
  attachmentIntakeScope().launch([path, bytes = std::move(*bytes), toast = toast_] {
    try {
      // A saved copy is the user's own file: readable by others as files they save usually are.
      platform::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    0644);
    } catch (const std::exception&) {
      postToMain([toast, message = text("Couldn’t save that file.").toStdString()] { toast(message); });
    }
  });
}

}  // namespace vorla::app
