// The "This computer" section's owners for the gallery: a shortcut owner with Option+Space, one
// recording, one switched off, each over defaults of its own, and login items that are on and
// off. Nothing grabs a key.
#include <QObject>
#include <QTemporaryDir>
#include <QtQml/qqml.h>

#include <memory>

#include "app/shell/mac_login_item.hpp"
#include "app/shell/shortcut/mac_quick_chat_shortcut.hpp"

namespace vorla::app {
namespace {

class FixedLoginItem final : public MacLoginItemService {
 public:
  explicit FixedLoginItem(MacLoginItemStatus status) : status_(status) {}
  MacLoginItemStatus status() const override { return status_; }
  long registerItem() override { return 0; }
  long unregisterItem() override { return 0; }

 private:
  MacLoginItemStatus status_;
};

class MacSettingsSectionSamples : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* withShortcut READ withShortcut CONSTANT)
  Q_PROPERTY(QObject* recording READ recording CONSTANT)
  Q_PROPERTY(QObject* off READ off CONSTANT)
  Q_PROPERTY(QObject* loginOn READ loginOn CONSTANT)
  Q_PROPERTY(QObject* loginOff READ loginOff CONSTANT)

 public:
  explicit MacSettingsSectionSamples(QObject* parent = nullptr) : QObject(parent) {
    withShortcut_ = owner("shortcut", false);
    recording_ = owner("recording", false);
    off_ = owner("off", true);
    loginOn_ = new MacLoginItem(std::make_unique<FixedLoginItem>(MacLoginItemStatus::enabled), this);
    loginOff_ = new MacLoginItem(std::make_unique<FixedLoginItem>(MacLoginItemStatus::notRegistered), this);
  }

  QObject* withShortcut() const { return withShortcut_; }
  QObject* recording() const { return recording_; }
  QObject* off() const { return off_; }
  QObject* loginOn() const { return loginOn_; }
  QObject* loginOff() const { return loginOff_; }

  // Called by the gallery once it is drawn in full: the recording owner starts recording.
  Q_INVOKABLE void startRecording() { recording_->startRecording(); }

 private:
  MacQuickChatShortcut* owner(const QString& name, bool isOff) {
    auto defaults = platform::SettingsStore::openFile(folder_.filePath(name + ".json").toStdString());
    if (isOff) defaults->putBoolean(kQuickChatShortcutOffKey, true);
    return new MacQuickChatShortcut(defaults, std::make_unique<platform::UnavailableHotKeys>(), kReleaseBundleIdentifier,
                                    nullptr, this);
  }

  QTemporaryDir folder_;
  MacQuickChatShortcut* withShortcut_ = nullptr;
  MacQuickChatShortcut* recording_ = nullptr;
  MacQuickChatShortcut* off_ = nullptr;
  MacLoginItem* loginOn_ = nullptr;
  MacLoginItem* loginOff_ = nullptr;
};

const bool registered = [] {
  qmlRegisterType<MacSettingsSectionSamples>("Vorla.Settings.Gallery", 1, 0, "MacSettingsSectionSamples");
  return true;
}();

}  // namespace
}  // namespace vorla::app

#include "mac_settings_section_samples.moc"
