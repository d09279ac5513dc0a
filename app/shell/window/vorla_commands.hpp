#pragma once
// The menu bar's command set: what each item of the main window's menus is titled and enabled
// from, and what it does. Enabling reads the window presenter (readiness, the main step, whether
// a new chat may start), the menu model's state, the text size, the key window's Back and
// Refresh offers and its published Find action (`vorlaFind`); `changed` follows every one of
// them. Command is Ctrl here, Control is Meta. Main thread only.
//
// QML (import Vorla.Shell.Window): VorlaCommands { id: commands }; commands.canStartNewChat,
// commands.newChat(), commands.quit(), …

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vorla::app {

class IMacQuickChat;
class IWindowSystem;
class MacKeyWindowAction;
class MacMenuAction;
class MacMenuModel;
class MacTextSize;
class MacWindowPresenter;

// The application delegate's part of the menu bar, installed by the start-up (the delegate sits
// above the window). Empty entries do nothing.
struct MacCommandsDelegate {
  // "Vorla Help": the support mail, else its alert.
  std::function<void()> showSupportEmailAlert;
  // Refresh's first step: the chat list, unless it is already refreshing.
  std::function<void()> refreshConversationsIfIdle;
};

// The application's name: the bundle's "CFBundleName" when it is a text, else "Vorla".
QString appName();

class VorlaCommands : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString appName READ appNameText CONSTANT)
  Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
  Q_PROPERTY(bool isAppReady READ isAppReady NOTIFY changed)
  Q_PROPERTY(bool isMainStep READ isMainStep NOTIFY changed)
  Q_PROPERTY(bool canStartNewChat READ canStartNewChat NOTIFY changed)
  Q_PROPERTY(QString quickChatTitle READ quickChatTitle CONSTANT)
  // The quick chat's key in Qt's portable form ("Ctrl+Alt+Space"); empty: no key.
  Q_PROPERTY(QString quickChatShortcut READ quickChatShortcut WRITE setQuickChatShortcut NOTIFY changed)
  Q_PROPERTY(bool canFind READ canFind NOTIFY changed)
  Q_PROPERTY(QString sidebarTitle READ sidebarTitle NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
  Q_PROPERTY(bool canActualSize READ canActualSize NOTIFY changed)
  Q_PROPERTY(bool canBigger READ canBigger NOTIFY changed)
  Q_PROPERTY(bool canSmaller READ canSmaller NOTIFY changed)
  Q_PROPERTY(bool canStopReply READ canStopReply NOTIFY changed)

 public:
  // Over the process's presenter, menu model, text size, key-window actions and windows.
  explicit VorlaCommands(QObject* parent = nullptr);
  struct Sources {
    MacWindowPresenter* presenter = nullptr;
    MacMenuModel* menu = nullptr;
    MacTextSize* textSize = nullptr;
    IWindowSystem* windows = nullptr;
    MacKeyWindowAction* flowBack = nullptr;
    MacKeyWindowAction* flowRefresh = nullptr;
    // Null: the presenter's quick chat.
    IMacQuickChat* quickChat = nullptr;
    // Quit's two steps (empty: the home restoration's freeze; the application's quit).
    std::function<void()> freeze;
    std::function<void()> terminate;
  };
  // Tests: every null source is the process's.
  VorlaCommands(Sources sources, QObject* parent);
  ~VorlaCommands() override;

  // The start-up installs the delegate's part (kept for the process).
  static void setDelegate(MacCommandsDelegate delegate);

  QString appNameText() const { return appName(); }
  QString quitTitle() const;
  bool isAppReady() const;
  bool isMainStep() const;
  bool canStartNewChat() const;
  QString quickChatTitle() const;
  QString quickChatShortcut() const { return quickChatShortcut_; }
  void setQuickChatShortcut(const QString& shortcut);
  // The key window's published find action, or null.
  MacMenuAction* find() const;
  bool canFind() const { return find() != nullptr; }
  QString sidebarTitle() const;
  bool canGoBack() const;
  bool canActualSize() const;
  bool canBigger() const;
  bool canSmaller() const;
  bool canStopReply() const;

  // The items' actions. Each checks its own condition again when it runs.
  // Freezes the home screen's reading place, then ends the application.
  Q_INVOKABLE void quit();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void openConnectors();
  Q_INVOKABLE void openAgents();
  Q_INVOKABLE void newChat();
  Q_INVOKABLE void newFamilyChat();
  // Closes an open quick-chat panel, else opens it.
  Q_INVOKABLE void toggleQuickChat();
  Q_INVOKABLE void performFind();
  Q_INVOKABLE void toggleSidebar();
  // The home feed returns home while it can, else the key window's Back offer runs.
  Q_INVOKABLE void back();
  // The chat list unless it is refreshing; then the key window's Refresh offer, else the notes.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void actualSize();
  Q_INVOKABLE void bigger();
  Q_INVOKABLE void smaller();
  Q_INVOKABLE void stopReply();
  Q_INVOKABLE void showMainWindow();
  Q_INVOKABLE void showHelp();

 Q_SIGNALS:
  void changed();

 private:
  MacWindowPresenter& presenter() const;
  MacMenuModel& menu() const;
  MacTextSize& textSize() const;
  IMacQuickChat* quickChat() const;
  void refreshNotes();

  Sources sources_;
  QString quickChatShortcut_;
};

}  // namespace vorla::app
