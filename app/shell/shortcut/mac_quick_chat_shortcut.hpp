#pragma once
// The quick chat's system-wide key combination: loaded from the user defaults
// ("macQuickChatShortcut", or none while "macQuickChatShortcutOff" is true), held as the
// desktop's hot key once started, and recorded, checked, stored and cleared for the settings
// section. A press of the hot key runs the action given to `start`. Main thread only.
//
// Recording watches the application's own key and mouse events: a key-down is the candidate
// (swallowed), releasing every modifier or another window taking the focus checks whether a
// key press went elsewhere (the server's key-press count moved unseen), and a left mouse press
// anywhere ends it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/shortcut/mac_menu_key_equivalents.hpp"
#include "app/shell/shortcut/mac_shortcut_keys.hpp"
#include "platform/hotkey/global_hot_key.hpp"
#include "platform/settings/settings_store.hpp"

class QQmlEngine;
class QJSEngine;
class QSocketNotifier;
class QKeyEvent;

namespace vorla::app {

inline constexpr const char* kQuickChatShortcutKey = "macQuickChatShortcut";
inline constexpr const char* kQuickChatShortcutOffKey = "macQuickChatShortcutOff";
inline constexpr const char* kReleaseBundleIdentifier = "ai.vorlaapp.vorla.macos";

// A key-down as the recorder takes it.
struct MacRecordedKey {
  std::uint16_t keyCode = 0;
  std::string character;
  std::uint64_t modifierFlags = 0;
  bool isRepeat = false;
};

class MacQuickChatShortcut : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool hasKeys READ hasKeys NOTIFY keysChanged)
  Q_PROPERTY(QString displayText READ displayText NOTIFY keysChanged)
  Q_PROPERTY(QString modifierNames READ modifierNames NOTIFY keysChanged)
  Q_PROPERTY(QString keySequence READ keySequence NOTIFY keysChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY problemChanged)
  Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
  // The main window's menu bar, which the recorder compares with (QML: the window hands it over).
  Q_PROPERTY(QObject* menuBar READ menuBar WRITE setMenuBar NOTIFY menuBarChanged)

 public:
  // `bundleIdentifier` picks the default combination: Option+Space for the release build's,
  // Control+Option+Space for any other or none. `menu` may be null (no main menu).
  MacQuickChatShortcut(std::shared_ptr<platform::SettingsStore> defaults, std::unique_ptr<platform::GlobalHotKeys> hotKeys,
                       std::optional<std::string> bundleIdentifier, std::shared_ptr<const MacMenuKeyEquivalents> menu,
                       QObject* parent = nullptr);
  ~MacQuickChatShortcut() override;

  // The process's owner: the standard defaults, the desktop's hot keys and the main bundle's
  // identifier; no menu until the main window hands over its menu bar. Made on first use, never
  // released.
  static MacQuickChatShortcut& shared();
  static MacQuickChatShortcut* create(QQmlEngine*, QJSEngine*);

  static MacShortcutKeys defaultKeys(const std::optional<std::string>& bundleIdentifier);
  // The localized "Quick Chat": the menu item's title, never a menu conflict.
  static QString menuTitle();

  const std::optional<MacShortcutKeys>& keys() const { return keys_; }
  bool hasKeys() const { return keys_.has_value(); }
  QString displayText() const { return keys_ ? keys_->displayText() : QString(); }
  QString modifierNames() const { return keys_ ? keys_->modifierNames() : QString(); }
  QString keySequence() const { return keys_ ? keys_->keySequenceText() : QString(); }
  bool isRecording() const { return isRecording_; }
  const std::optional<QString>& problem() const { return problem_; }
  bool hasProblem() const { return problem_.has_value(); }
  QString problemText() const { return problem_.value_or(QString()); }
  bool isRegistered() const { return isRegistered_; }

  // Keeps `onPress` as the press action (a second start only replaces it) and registers.
  void start(std::function<void()> onPress);
  // Holds `keys` as the hot key again; nothing before `start` or while `keys` is none.
  void registerHotKey();
  Q_INVOKABLE void startRecording();
  Q_INVOKABLE void stopRecording();
  Q_INVOKABLE void clear();
  Q_INVOKABLE void clearProblem();
  void checkSystemConflict();
  // A key-down while recording.
  void apply(const MacRecordedKey& key);

  // The menu the recorder compares with (the window's menu bar, once it has one).
  void setMenu(std::shared_ptr<const MacMenuKeyEquivalents> menu) { menu_ = std::move(menu); }
  QObject* menuBar() const { return menuBar_; }
  // Compares with this Qt Quick Controls menu bar from now on (null: no menu).
  void setMenuBar(QObject* menuBar);
  // The key-down a Qt key event is, read through the keyboard when it can say.
  MacRecordedKey recordedKey(const QKeyEvent& event) const;

 Q_SIGNALS:
  void keysChanged();
  void isRecordingChanged();
  void problemChanged();
  void menuBarChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setKeys(std::optional<MacShortcutKeys> keys);
  void setProblem(std::optional<QString> problem);
  void scheduleDispatch();
  void onFocusWindowChanged();

  std::shared_ptr<platform::SettingsStore> defaults_;
  std::unique_ptr<platform::GlobalHotKeys> hotKeys_;
  std::shared_ptr<const MacMenuKeyEquivalents> menu_;
  QPointer<QObject> menuBar_;
  std::optional<MacShortcutKeys> keys_;
  bool isRecording_ = false;
  std::optional<QString> problem_;
  std::function<void()> onPress_ = [] {};
  bool isRegistered_ = false;
  bool isHandlerInstalled_ = false;
  bool isMonitoring_ = false;
  QMetaObject::Connection focusObserver_;
  std::uint32_t pressesSeen_ = 0;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vorla::app
