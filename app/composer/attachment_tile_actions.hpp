#pragma once
// What a user can do with an attachment tile, as desktop files behave: Preview (an in-app
// preview window over a preview copy), Save… (a save dialog, written atomically off the main
// thread) and Remove, with the spinner while the bytes are fetched and the failure alert. The
// bytes are never held longer than an action needs them: the tile asks its owner's loader
// when an action starts (`loadRequested`) and hands the answer back (`loaded`).
//
// QML (import Vorla.Composer), inside MacAttachmentTile.qml:
//   MacAttachmentTileActions { id: actions; fileName: ...; keepsFile: ...; hasRemove: ...
//       onLoadRequested: root.load(bytes => actions.loaded(bytes)) }

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/composer/attachment_preview_files.hpp"
#include "app/composer/pending_attachment_builder.hpp"
#include "platform/bytes/bytes.hpp"

namespace vorla::app {

// The tile's context menu in order: "Preview", "Save…" when the file was kept; a divider
// ("-") only with both groups; "Remove" when it can be removed.
QStringList attachmentTileMenu(bool keepsFile, bool hasRemove);

// The save dialog's name filters for a proposed name: the suffix's own type first (when the
// name has a suffix with a known type), then every file; just every file otherwise.
QStringList attachmentSaveFilters(const QString& fileName);

// How the preview window shows a copy: "image" when it decodes, "text" for plain text, else
// "file" (icon and name).
QString attachmentPreviewKind(const std::filesystem::path& file);

class MacAttachmentTileActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY inputsChanged)
  Q_PROPERTY(bool keepsFile READ keepsFile WRITE setKeepsFile NOTIFY inputsChanged)
  Q_PROPERTY(bool hasRemove READ hasRemove WRITE setHasRemove NOTIFY inputsChanged)
  Q_PROPERTY(QStringList menuItems READ menuItems NOTIFY inputsChanged)
  Q_PROPERTY(QStringList saveFilters READ saveFilters NOTIFY inputsChanged)
  // The file the save dialog proposes: `fileName` in the user's documents folder.
  Q_PROPERTY(QUrl proposedSaveUrl READ proposedSaveUrl NOTIFY inputsChanged)
  Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
  Q_PROPERTY(bool failed READ failed WRITE setFailed NOTIFY failedChanged)
  // The copy on show in the preview window; empty while none.
  Q_PROPERTY(QUrl previewUrl READ previewUrl NOTIFY previewChanged)
  Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
  Q_PROPERTY(QString previewKind READ previewKind NOTIFY previewChanged)
  Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)

 public:
  explicit MacAttachmentTileActions(QObject* parent = nullptr);
  ~MacAttachmentTileActions() override;

  QString fileName() const { return fileName_; }
  void setFileName(const QString& name);
  bool keepsFile() const { return keepsFile_; }
  void setKeepsFile(bool keeps);
  bool hasRemove() const { return hasRemove_; }
  void setHasRemove(bool has);
  QStringList menuItems() const { return attachmentTileMenu(keepsFile_, hasRemove_); }
  QStringList saveFilters() const { return attachmentSaveFilters(fileName_); }
  QUrl proposedSaveUrl() const;
  bool isOpening() const { return isOpening_; }
  bool failed() const { return failed_; }
  void setFailed(bool failed);
  QUrl previewUrl() const { return previewUrl_; }
  bool hasPreview() const { return !previewUrl_.isEmpty(); }
  QString previewKind() const { return previewKind_; }
  QString previewText() const { return previewText_; }
  const std::shared_ptr<AttachmentPreviewFile>& previewFile() const { return previewFile_; }

  // Preview: the alert without a kept file; nothing while opening; else fetch and preview.
  Q_INVOKABLE void openPreview();
  // Save…: nothing while opening; else fetch, then ask for a place (`savePanelRequested`).
  Q_INVOKABLE void saveCopy();
  // The loader's answer (bytes, or null / empty for none).
  Q_INVOKABLE void loaded(const QVariant& bytes);
  // The preview window closed: the copy is released (its folder removed).
  Q_INVOKABLE void closePreview();
  // The save dialog's answer: the chosen file, or an empty URL when cancelled.
  Q_INVOKABLE void finishSavePanel(const QUrl& target);

  // Where preview copies are made (tests); the default is the process's store.
  void setPreviewFiles(AttachmentPreviewFiles* files) { previewFiles_ = files; }
  // Where refusals go (tests); the default is the process's toasts.
  void setToast(AttachmentToast toast) { toast_ = std::move(toast); }

 Q_SIGNALS:
  void inputsChanged();
  void isOpeningChanged();
  void failedChanged();
  void previewChanged();
  // The tile takes the keyboard focus (every Preview request does).
  void focusRequested();
  // Fetch the bytes and answer with `loaded`.
  void loadRequested();
  // Show the save dialog proposing `fileName` with `filters`; answer with finishSavePanel.
  void savePanelRequested(const QString& fileName, const QStringList& filters);

 private:
  enum class Purpose { None, Preview, Save };
  void setIsOpening(bool opening);
  void showPreview(std::shared_ptr<AttachmentPreviewFile> file, QString kind, QString text);

  QString fileName_;
  bool keepsFile_ = false;
  bool hasRemove_ = false;
  bool isOpening_ = false;
  bool failed_ = false;
  Purpose purpose_ = Purpose::None;
  std::optional<platform::Bytes> saving_;
  QUrl previewUrl_;
  QString previewKind_;
  QString previewText_;
  std::shared_ptr<AttachmentPreviewFile> previewFile_;
  AttachmentPreviewFiles* previewFiles_ = nullptr;
  AttachmentToast toast_;
};

}  // namespace vorla::app
