#pragma once
// The quick-chat panel's controller: one floating panel with the chat composer that the hot key
// and the "Quick Chat" command open at the bottom centre of the screen under the pointer. Its
// content is the main window's own chat and home feed view models, so a chat open in the panel
// is the main window's; the panel gives way whenever the main window takes over (it becomes
// key, the application leaves its main step, the notes flow focuses a note). It fades in and out
// over 0.15 s; a fade-out's completion acts only while the `fade` generation still holds the
// value its hide set. It can be dragged by the composer's background or a MacQuickChatHandle,
// keeps the user's offset from its natural place under "macQuickChatMoved" and always keeps its
// visible content inside a screen's visible area (quick_chat_geometry.hpp).
//
// The controller acts through three narrow faces: its window (IQuickChatWindow; the process's
// is MacQuickChatPanel), the desktop (pointer, screens, reduce motion, key window) and its host
// (the presenter and the home feed and chat view models; the process's is over
// MacWindowPresenter::shared()). The host's observations arrive through the on… handlers; each
// acts on a later main turn, so that it sees the state after the event. Main thread only.
//
// QML (import Vorla.Shell.QuickChat): MacQuickChat.isUp, MacQuickChat.isOpen, MacQuickChat.hide(),
// MacQuickChat.dragMoved(), MacQuickChat.endDrag(), MacQuickChat.settle().

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/mac_quick_chat_link.hpp"
#include "app/shell/quickchat/quick_chat_geometry.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

class QQmlEngine;
class QJSEngine;

namespace platform {
class SettingsStore;
}

namespace vorla::app {

class MacQuickChat;

// What the controller does to its panel window. Frames are in screen coordinates, y down.
class IQuickChatWindow {
 public:
  virtual ~IQuickChatWindow() = default;
  virtual QRectF frame() const = 0;
  virtual void setFrame(const QRectF& frame) = 0;
  // Moves to `frame` over `seconds` on the ease-out curve; at once for 0.
  virtual void animateFrame(const QRectF& frame, double seconds) = 0;
  virtual void setAlpha(double alpha) = 0;
  // Fades to `alpha` over `seconds`, then runs `done` on the main thread; a fade that a later
  // one replaces still runs its `done`.
  virtual void animateAlpha(double alpha, double seconds, std::function<void()> done) = 0;
  // Shows the panel in front without taking the keyboard.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Gives the panel the keyboard and brings it to the front.
  virtual void makeKey() = 0;
  virtual bool isKey() const = 0;
  // A dialog or popup is open on the panel.
  virtual bool hasSheet() const = 0;
  // A text view holding some text lies under `screenPoint`.
  virtual bool isTextAt(QPointF screenPoint) const = 0;
};

// The desktop as the controller reads it. Empty entries are Qt's (reduce motion: off).
struct QuickChatDesktop {
  // The pointer's place in screen coordinates.
  std::function<QPointF()> pointer;
  // The screens in the system's order, the primary first.
  std::function<std::vector<quickchat::QuickChatScreen>()> screens;
  std::function<bool()> reduceMotion;
  // Some window of this application has the keyboard.
  std::function<bool()> hasKeyWindow;
};

// The presenter and the home feed and chat view models, as the controller uses them.
class IQuickChatHost {
 public:
  virtual ~IQuickChatHost() = default;
  // Connects the observations to `quick`'s on… handlers, each called once at once with the
  // current value (the host keeps the connections for its life).
  virtual void observe(MacQuickChat& quick) = 0;
  virtual bool canStartNewChat() const = 0;
  // Activates the application and brings the main window forward (which hides the panel first).
  virtual void showMainWindow() = 0;
  virtual flowcoordinator::NotesFlowStep notesStep() const = 0;
  virtual bool isChatSheetShown() const = 0;
  virtual void setChatSheetShown(bool shown) = 0;
  virtual bool isHomePathEmpty() const = 0;
  virtual void popHomeToRoot() = 0;
  virtual void setChatInPanel(bool inPanel) = 0;
  virtual bool isShowingFeed() const = 0;
  virtual void showFeed() = 0;
  virtual void closeChat() = 0;
  virtual bool isInputFocused() const = 0;
  virtual void setInputFocused(bool focused) = 0;
  // The flag down and at once up again (the chat view model's refocusInput).
  virtual void refocusInput() {
    setInputFocused(false);
    setInputFocused(true);
  }
  virtual void setPendingFocus(bool pending) = 0;
  virtual void consumeComposerFocus() = 0;
};

// What a controller acts through; host, makeWindow and defaults are required.
struct MacQuickChatEnvironment {
  std::unique_ptr<IQuickChatHost> host;
  // Makes the panel on its first use.
  std::function<std::unique_ptr<IQuickChatWindow>(MacQuickChat& quick)> makeWindow;
  QuickChatDesktop desktop;
  // Where the offset is kept.
  std::shared_ptr<platform::SettingsStore> defaults;
};

// The process's: the host over MacWindowPresenter::shared(), a MacQuickChatPanel, Qt's desktop
// with the environment's reduce-motion default, the standard suite.
MacQuickChatEnvironment processQuickChatEnvironment();

class MacQuickChat : public QObject, public IMacQuickChat {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool isUp READ isUp NOTIFY isUpChanged)
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

 public:
  static constexpr const char* kMovedKey = "macQuickChatMoved";

  // The process's (over processQuickChatEnvironment), made on first use on the main thread and
  // kept for its life; it becomes the drag handles' target.
  static MacQuickChat& shared();
  static MacQuickChat* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own (the offset is read now).
  MacQuickChat(MacQuickChatEnvironment environment, QObject* parent);
  ~MacQuickChat() override;

  // The host's observations (once; later calls do nothing). The hot key's owner calls toggle.
  void start() override;
  bool isStarted() const { return isStarted_; }

  // The hot key: an open panel closes when it has the keyboard and takes it back otherwise; a
  // closed one opens when a new chat may start, else the main window comes forward.
  Q_INVOKABLE void toggle();
  Q_INVOKABLE void show() override;
  void hide(std::function<void()> then) override;
  Q_INVOKABLE void hide() { hide({}); }
  // The chat card's close in the panel: the panel closes first, then the card and the chat.
  Q_INVOKABLE void closeChatCard();

  bool isUp() const { return isUp_; }
  bool isOpen() const override { return isOpen_; }
  // Tests of the process's controller: closed at once, the chat back in the main window, the
  // panel destroyed (made again on its next use).
  void resetForTesting();
  int fade() const { return fade_; }
  QPointF moved() const { return moved_; }
  bool isDragging() const { return drag_.has_value(); }
  bool isSelectingText() const { return isSelectingText_; }

  // The panel window, made on first use.
  IQuickChatWindow& window();
  bool hasWindow() const { return window_ != nullptr; }

  // The visible area of the screen holding `point` (else the primary screen's; else none).
  std::optional<QRectF> visibleFrameContaining(QPointF point) const;
  // `frame` clamped against `visible` for the content shown now.
  QRectF clamped(const QRectF& frame, const QRectF& visible) const;

  // Takes the keyboard for the panel and its composer.
  void focus();
  void takeChatIfKey();
  // Animates the panel back inside its screen's visible area (0.45 s, at once under reduce
  // motion); nothing while a drag is going on or the panel is not up.
  Q_INVOKABLE void settle();
  // Brings the main window forward while the panel is open (which closes it).
  void yieldToMainWindow();

  void beginDrag(std::optional<QPointF> pointer) override;
  Q_INVOKABLE void dragMoved() override;
  Q_INVOKABLE void endDrag() override;

  // The host's observations, each acting on a later main turn; values equal to the last are
  // dropped.
  void onMainWindowKey(bool isKey);
  void onRootStep(flowcoordinator::RootStep step);
  void onNotesStep(flowcoordinator::NotesFlowStep step);
  // The chat state's focusComposer.
  void onFocusComposer(bool focusComposer);
  // The window's own events. The panel taking the keyboard takes the chat over from the main
  // window at once (until then the main window's bar keeps it, with what is typed meanwhile).
  void onPanelBecameKey();
  void onPanelResignedKey();
  void onPanelSheetEnded();

 Q_SIGNALS:
  void isUpChanged();
  void isOpenChanged();

 private:
  struct Drag {
    QPointF pointer;
    QPointF panel;
  };

  void setUp(bool up);
  void setOpen(bool open);
  void finishHide(int generation);
  void panelResignedKey();
  // Runs `work` on a later main turn while this controller lives.
  void later(std::function<void()> work);
  QPointF pointer() const;
  std::vector<quickchat::QuickChatScreen> screens() const;
  void saveMoved();

  MacQuickChatEnvironment environment_;
  // In the order of the controller's fields.
  bool isUp_ = false;
  bool isOpen_ = false;
  std::unique_ptr<IQuickChatWindow> window_;
  bool isStarted_ = false;
  std::function<void()> afterHide_;
  int fade_ = 0;
  std::optional<Drag> drag_;
  bool isSelectingText_ = false;
  QPointF moved_;
  // The last values the observations saw (duplicates removed).
  std::optional<bool> lastMainWindowKey_;
  std::optional<flowcoordinator::RootStep> lastRootStep_;
  std::optional<flowcoordinator::NotesFlowStep> lastNotesStep_;
  std::optional<bool> lastFocusComposer_;
};

}  // namespace vorla::app
