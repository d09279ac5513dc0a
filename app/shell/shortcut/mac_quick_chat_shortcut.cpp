/*
 * Holds one desktop-wide shortcut: loads it from settings, grabs it, and records a replacement
 * from keys pressed in the application's windows. `start` must run before anything is grabbed.
 * Recording releases the grab and filters the application's events; `eventFilter` hands each full
 * key press to `apply`, which refuses it, reports a conflict or tries it out. `stopRecording`
 * grabs whatever `keys_` holds at that moment, so `keys_` has to be right before it is called.
 * `pressesSeen_` is the key-down count already accounted for; a higher count later means a press
 * the recorder never received.
 */
#include "app/shell/shortcut/mac_quick_chat_shortcut.hpp"

#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QSocketNotifier>
#include <QWindow>

#include <exception>

#include "platform/bundle/bundle_info.hpp"
#include "platform/hotkey/key_codes.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/localized.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace vorla::app {
namespace {

const platform::SystemLogger& logger() {
  // Never destroyed, so it can still be used while other statics are torn down at exit.
  static const auto* const instance = new platform::SystemLogger("ai.vorlaapp.vorla.macos", "QuickChat");
  return *instance;
}

// A failed lookup counts as no value; `defaultKeys` then gives the keys of a build that is not the
// release.
std::optional<std::string> bundleText(const char* key) {
  try {
    return platform::mainBundle()->text(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// Qt's Control becomes Command and Qt's Meta becomes Control: Ctrl+Alt gives `kCommandFlag |
// kOptionFlag`. Other Qt modifiers, such as the keypad's, are dropped.
std::uint64_t flagsOf(Qt::KeyboardModifiers modifiers) {
  std::uint64_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= kShiftFlag;
  if (modifiers & Qt::MetaModifier) flags |= kControlFlag;
  if (modifiers & Qt::AltModifier) flags |= kOptionFlag;
  if (modifiers & Qt::ControlModifier) flags |= kCommandFlag;
  return flags;
}

// The modifier a modifier key itself holds.
std::uint64_t flagOfModifierKey(int key) {
  // The mapping must agree with `flagsOf`, since `eventFilter` takes this flag out of what
  // `flagsOf` returned for the same event.
  switch (key) {
    case Qt::Key_Shift: return kShiftFlag;
    case Qt::Key_Control: return kCommandFlag;
    case Qt::Key_Alt: return kOptionFlag;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return kControlFlag;
    default: return 0;
  }
}

// The texts in place of the pattern's "%@", in order.
QString fillIn(QString pattern, const QStringList& values) {
  qsizetype from = 0;
  for (const QString& value : values) {
    const qsizetype at = pattern.indexOf(QStringLiteral("%@"), from);
    if (at < 0) break;
    pattern.replace(at, 2, value);
    // The search goes on behind the inserted text, so a value that itself contains "%@" is not
    // filled in again. Values left over when the pattern runs out are ignored.
    from = at + value.size();
  }
  return pattern;
}

// A menu entry's title as a sentence names it: without the trailing "…" (or "...") of an entry
// that asks for more, so the sentence's own full stop follows the name.
QString entryNameInSentence(QString title) {
  if (title.endsWith(QChar(0x2026))) {
    title.chop(1);
  } else if (title.endsWith(QStringLiteral("..."))) {
    title.chop(3);
  }
  return title;
}

bool isFunctionKeyCharacter(const std::string& character) {
  const QString text = QString::fromStdString(character);
  // Twenty consecutive characters, both ends included. `apply` accepts these without any modifier.
  return !text.isEmpty() && text.at(0).unicode() >= 0xF704 && text.at(0).unicode() <= 0xF717;
}

}  // namespace

MacQuickChatShortcut::MacQuickChatShortcut(std::shared_ptr<platform::SettingsStore> defaults,
                                           std::unique_ptr<platform::GlobalHotKeys> hotKeys,
                                           std::optional<std::string> bundleIdentifier,
                                           std::shared_ptr<const MacMenuKeyEquivalents> menu, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), hotKeys_(std::move(hotKeys)), menu_(std::move(menu)) {
  std::optional<MacShortcutKeys> stored;
  if (auto json = defaults_->getString(kQuickChatShortcutKey)) stored = MacShortcutKeys::fromJson(*json);
  // The off flag wins over stored keys, because `clear` sets only the flag and leaves the stored
  // keys in place. The default applies only when the shortcut is on and no stored keys could be
  // read.
  if (defaults_->getBoolean(kQuickChatShortcutOffKey).value_or(false)) {
    keys_ = std::nullopt;
  } else {
    keys_ = stored ? *stored : defaultKeys(bundleIdentifier);
  }
  // `onPress_` is looked up at each press, so `start` can replace it later without setting this
  // handler again.
  hotKeys_->setOnPress([this] { onPress_(); });
}

MacQuickChatShortcut::~MacQuickChatShortcut() {
  if (isMonitoring_ && QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
  QObject::disconnect(focusObserver_);
}

MacQuickChatShortcut& MacQuickChatShortcut::shared() {
  static MacQuickChatShortcut* const instance = new MacQuickChatShortcut(
      platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite), platform::openDesktopHotKeys(),
      bundleText("CFBundleIdentifier"), nullptr);
  return *instance;
}

MacQuickChatShortcut* MacQuickChatShortcut::create(QQmlEngine*, QJSEngine*) {
  MacQuickChatShortcut* instance = &shared();
  // QML must not delete this object with its engine, as C++ code holds it through `shared` for the
  // life of the process.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

MacShortcutKeys MacQuickChatShortcut::defaultKeys(const std::optional<std::string>& bundleIdentifier) {
  const bool release = bundleIdentifier && *bundleIdentifier == kReleaseBundleIdentifier;
  // The release build gets Option+Space, any other or unknown one Control+Option+Space, so the two
  // do not claim the same keys by default.
  return MacShortcutKeys{kSpaceKeyCode, " ", release ? kOptionFlag : kControlFlag | kOptionFlag};
}

// Also the title `apply` tells `findMenuConflict` to skip, so that the shortcut's own menu entry
// is no conflict with itself.
QString MacQuickChatShortcut::menuTitle() {
  static const QString title = platform::localized("Quick Chat", QStringLiteral("Quick Chat"));
  return title;
}

void MacQuickChatShortcut::setMenuBar(QObject* menuBar) {
  if (menuBar_ == menuBar) return;
  menuBar_ = menuBar;
  // Without a bar `menu_` is null and `apply` leaves out the comparison with the menus.
  setMenu(menuBar ? std::make_shared<MacMenuBarKeys>(menuBar) : nullptr);
  Q_EMIT menuBarChanged();
}

void MacQuickChatShortcut::start(std::function<void()> onPress) {
  // Calling an empty `std::function` throws, so a missing callback becomes one that does nothing.
  onPress_ = onPress ? std::move(onPress) : [] {};
  // A second `start` changes the callback and grabs again, but must not add a second notifier for
  // the same descriptor.
  if (!isHandlerInstalled_) {
    isHandlerInstalled_ = true;
    const int fd = hotKeys_->fileDescriptor();
    if (fd >= 0) {
      notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      connect(notifier_, &QSocketNotifier::activated, this, [this] { hotKeys_->dispatch(); });
    }
  }
  registerHotKey();
}

// Lets go of the old grab first, so it can be called after any change of `keys_`. With no keys, or
// before `start`, it ends with nothing grabbed. `isRegistered_` is the result that `apply` reads.
void MacQuickChatShortcut::registerHotKey() {
  if (isRegistered_) {
    hotKeys_->ungrab();
    isRegistered_ = false;
  }
  if (!keys_ || !isHandlerInstalled_) return;
  const int status = hotKeys_->grab(keys_->keyCode, MacShortcutKeys::keyboardModifiers(keys_->modifierFlags));
  // The grab's round trip may have read events that the socket will not announce again.
  scheduleDispatch();
  if (status != 0) {
    logger().error("The quick chat shortcut could not be registered: " + std::to_string(status));
    return;
  }
  isRegistered_ = true;
}

void MacQuickChatShortcut::startRecording() {
  if (isRecording_) return;
  isRecording_ = true;
  Q_EMIT isRecordingChanged();
  // While grabbed, the current shortcut would go to the hot key and not to the window, so it could
  // not be recorded.
  if (isRegistered_) {
    hotKeys_->ungrab();
    isRegistered_ = false;
  }
  // The starting point for `checkSystemConflict`: presses from before the recording must not count
  // as taken by someone else.
  pressesSeen_ = hotKeys_->keyDownCount();
  scheduleDispatch();
  if (auto* app = QCoreApplication::instance()) {
    app->installEventFilter(this);
    isMonitoring_ = true;
  }
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    focusObserver_ = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { onFocusWindowChanged(); });
  }
}

void MacQuickChatShortcut::onFocusWindowChanged() {
  // The check has to come first, as it does nothing once the recording has stopped. If it finds a
  // conflict it stops the recording itself, and the call below returns at once.
  checkSystemConflict();
  stopRecording();
}

void MacQuickChatShortcut::stopRecording() {
  if (!isRecording_) return;
  // Cleared before the signal and the new grab, so a nested call returns early.
  isRecording_ = false;
  if (isMonitoring_) {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    isMonitoring_ = false;
  }
  QObject::disconnect(focusObserver_);
  focusObserver_ = {};
  Q_EMIT isRecordingChanged();
  registerHotKey();
}

void MacQuickChatShortcut::clear() {
  // With `keys_` empty, `registerHotKey` below only releases the grab. A failure to store is
  // logged and the shortcut is still turned off.
  setKeys(std::nullopt);
  try {
    defaults_->putBoolean(kQuickChatShortcutOffKey, true);
  } catch (const std::exception& failure) {
    logger().error(std::string("The quick chat shortcut's state could not be stored: ") + failure.what());
  }
  registerHotKey();
}

void MacQuickChatShortcut::clearProblem() { setProblem(std::nullopt); }

void MacQuickChatShortcut::checkSystemConflict() {
  if (!isRecording_) return;
  const std::uint32_t count = hotKeys_->keyDownCount();
  scheduleDispatch();
  // Say Ctrl goes down and `pressesSeen_` becomes 4. If another key follows that the windows never
  // get, the count is 5 when Ctrl is let go, and the shortcut is reported as in use. Had the key
  // arrived, `apply` would have set `pressesSeen_` to 5 as well.
  if (count == pressesSeen_) return;
  stopRecording();
  setProblem(platform::localized("The desktop or another app already uses that shortcut. Try a different one.",
                                 QStringLiteral("The desktop or another app already uses that shortcut. Try a different one.")));
}

void MacQuickChatShortcut::apply(const MacRecordedKey& key) {
  // Done before any return, so that repeats and refused keys are accounted for too and do not look
  // like a conflict later.
  pressesSeen_ = hotKeys_->keyDownCount();
  scheduleDispatch();
  if (key.isRepeat) return;
  const std::uint64_t flags = key.modifierFlags & kShortcutModifierMask;
  // Lower case is what `findMenuConflict` expects; Shift stays in `flags`.
  const MacShortcutKeys candidate{key.keyCode, QString::fromStdString(key.character).toLower().toStdString(), flags};
  // Only Escape on its own cancels and keeps the current keys. With a modifier it is a candidate
  // like any other key.
  if (candidate.keyCode == kEscapeKeyCode && flags == 0) {
    stopRecording();
    return;
  }
  // Shift alone is not enough: Shift+A sounds the bell and the recording goes on. A key that
  // `recordedKey` could not name has an empty character and is refused as well.
  const bool acceptable = !candidate.character.empty() &&
                          (isFunctionKeyCharacter(candidate.character) ||
                           (flags & (kControlFlag | kOptionFlag | kCommandFlag)) != 0);
  if (!acceptable) {
    hotKeys_->bell();
    return;
  }
  if (menu_) {
    if (auto items = menu_->mainMenu()) {
      if (auto conflict = findMenuConflict(QString::fromStdString(candidate.character), flags, menuTitle(), *items)) {
        // `keys_` has not been touched yet, so stopping here grabs the previous shortcut again.
        stopRecording();
        setProblem(fillIn(platform::localized("Vorla uses %@ for %@. Try a different shortcut.",
                                              QStringLiteral("Vorla uses %@ for %@. Try a different shortcut.")),
                          {candidate.displayText(), entryNameInSentence(conflict->title)}));
        return;
      }
    }
  }
  const auto previous = keys_;
  // The order is the test: `stopRecording` grabs the new `keys_`, and `isRegistered_` then tells
  // whether the desktop let it have them.
  setKeys(candidate);
  stopRecording();
  if (isRegistered_) {
    try {
      // The keys and the off flag belong together: keys stored with the flag still on would be
      // ignored at the next launch. If storing fails, the new shortcut stays in use for now.
      defaults_->transaction([&] {
        defaults_->putString(kQuickChatShortcutKey, candidate.toJson());
        defaults_->putBoolean(kQuickChatShortcutOffKey, false);
      });
    } catch (const std::exception& failure) {
      logger().error(std::string("The quick chat shortcut could not be stored: ") + failure.what());
    }
    return;
  }
  // The grab was refused, so the earlier keys return and are grabbed again before the problem is
  // shown.
  setKeys(previous);
  registerHotKey();
  setProblem(fillIn(platform::localized("%@ can’t be used on this computer. Try a different shortcut.",
                                        QStringLiteral("%@ can’t be used on this computer. Try a different shortcut.")),
                    {candidate.displayText()}));
}

MacRecordedKey MacQuickChatShortcut::recordedKey(const QKeyEvent& event) const {
  MacRecordedKey key;
  key.modifierFlags = flagsOf(event.modifiers());
  key.isRepeat = event.isAutoRepeat();
  // Three sources are tried in turn: the scan code, the native key symbol, then Qt's key. If none
  // gives a code, the character is left unset and `apply` refuses the key.
  std::optional<std::uint16_t> code = hotKeys_->keyCodeOfScanCode(event.nativeScanCode());
  if (!code && event.nativeVirtualKey() != 0) {
    if (auto entry = platform::keyCodeEntryForKeysym(event.nativeVirtualKey())) code = entry->keyCode;
  }
  if (!code) code = macKeyCodeOfQtKey(event.key());
  if (code) {
    key.keyCode = *code;
    // Taken from the key code's entry and not from the event's text, which held modifiers can
    // change.
    if (auto entry = platform::keyCodeEntry(*code)) key.character = entry->character;
  }
  return key;
}

bool MacQuickChatShortcut::eventFilter(QObject* watched, QEvent* event) {
  if (!isRecording_) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // The recorder takes every key, so no shortcut of the window acts on it.
      event->accept();
      // An accepted override makes Qt send the key on as an ordinary press, which the next case
      // takes.
      return true;
    case QEvent::KeyPress: {
      // The application's filter sees a key at the window and again at the item it is delivered
      // to; acting only on the window records it once.
      if (!watched->isWindowType()) return false;
      const auto* keyEvent = static_cast<QKeyEvent*>(event);
      if (isModifierKey(keyEvent->key())) {
        // A modifier may raise the count by itself, so it is accounted for here. The event passes
        // on, and the recording waits for the key that completes the shortcut.
        pressesSeen_ = hotKeys_->keyDownCount();
        scheduleDispatch();
        return false;
      }
      apply(recordedKey(*keyEvent));
      return true;
    }
    case QEvent::KeyRelease: {
      if (!watched->isWindowType()) return false;
      const auto* keyEvent = static_cast<QKeyEvent*>(event);
      if (!isModifierKey(keyEvent->key())) return false;
      // A release may still report the released modifier as held. Letting go of Ctrl with Alt down
      // leaves `kOptionFlag` and nothing is checked; letting go of Alt after that leaves 0 and the
      // check runs.
      const std::uint64_t held = flagsOf(keyEvent->modifiers()) & ~flagOfModifierKey(keyEvent->key());
      if ((held & kShortcutModifierMask) == 0) checkSystemConflict();
      return false;
    }
    case QEvent::MouseButtonPress: {
      if (!watched->isWindowType()) return false;
      // A left click in a window ends the recording but is not taken, so it still does what it was
      // meant for.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) stopRecording();
      return false;
    }
    default:
      return false;
  }
}

void MacQuickChatShortcut::setKeys(std::optional<MacShortcutKeys> keys) {
  // Setting equal keys emits nothing, so callers need not compare first.
  if (keys == keys_) return;
  keys_ = std::move(keys);
  Q_EMIT keysChanged();
}

void MacQuickChatShortcut::setProblem(std::optional<QString> problem) {
  if (problem == problem_) return;
  problem_ = std::move(problem);
  Q_EMIT problemChanged();
}

void MacQuickChatShortcut::scheduleDispatch() {
  if (hotKeys_->fileDescriptor() < 0) return;
  // Queued, so a press is handled from the event loop and `onPress_` does not run in the middle of
  // a grab or a change of the recording state. Qt drops the call if this object is gone by then.
  QMetaObject::invokeMethod(this, [this] { hotKeys_->dispatch(); }, Qt::QueuedConnection);
}

}  // namespace vorla::app
