#include "mac_quick_chat.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

#include "platform/settings/settings_store.hpp"

namespace vorla::app {

using flowcoordinator::NotesFlowStep;
using flowcoordinator::RootStep;

MacQuickChat::MacQuickChat(MacQuickChatEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
  if (const auto text = environment_.defaults->getString(kMovedKey)) {
    moved_ = quickchat::pointFromText(QString::fromStdString(*text));
  }
}

MacQuickChat::~MacQuickChat() = default;

IQuickChatWindow& MacQuickChat::window() {
  if (!window_) window_ = environment_.makeWindow(*this);
  return *window_;
}

void MacQuickChat::start() {
  if (isStarted_) return;
  isStarted_ = true;
  environment_.host->observe(*this);
}

void MacQuickChat::later(std::function<void()> work) {
  QMetaObject::invokeMethod(
      this, [guard = QPointer<MacQuickChat>(this), work = std::move(work)] {
        if (guard) work();
      },
      Qt::QueuedConnection);
}

void MacQuickChat::setUp(bool up) {
  if (isUp_ == up) return;
  isUp_ = up;
  Q_EMIT isUpChanged();
}

void MacQuickChat::setOpen(bool open) {
  if (isOpen_ == open) return;
  isOpen_ = open;
  Q_EMIT isOpenChanged();
}

QPointF MacQuickChat::pointer() const {
  return environment_.desktop.pointer ? environment_.desktop.pointer() : QPointF(QCursor::pos());
}

std::vector<quickchat::QuickChatScreen> MacQuickChat::screens() const {
  if (environment_.desktop.screens) return environment_.desktop.screens();
  std::vector<quickchat::QuickChatScreen> screens;
  // Qt lists the primary screen first.
  for (QScreen* screen : QGuiApplication::screens()) {
    screens.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
  }
  return screens;
}

std::optional<QRectF> MacQuickChat::visibleFrameContaining(QPointF point) const {
  const auto all = screens();
  return quickchat::visibleFrameContaining(point, all, all.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

QRectF MacQuickChat::clamped(const QRectF& frame, const QRectF& visible) const {
  return quickchat::clamped(frame, visible, environment_.host->isChatSheetShown());
}

void MacQuickChat::toggle() {
  if (isOpen_) {
    if (window().isKey()) {
      hide({});
    } else {
      // Open, but another window has the keyboard.
      focus();
    }
    return;
  }
  if (environment_.host->canStartNewChat()) {
    show();
  } else {
    // The user has something to finish in the main window first.
    environment_.host->showMainWindow();
  }
}

void MacQuickChat::show() {
  setOpen(true);
  ++fade_;
  // A show that interrupts a hide still performs the hide's follow-up.
  if (auto follow = std::exchange(afterHide_, nullptr)) follow();
  IQuickChatHost& host = *environment_.host;
  if (host.notesStep() == NotesFlowStep::FOCUS && !host.isChatSheetShown() && !host.isHomePathEmpty()) {
    host.popHomeToRoot();
  }
  // A show that interrupts a hide: the panel may still have the keyboard.
  takeChatIfKey();
  if (!isUp_) {
    drag_.reset();
    IQuickChatWindow& panel = window();
    if (const auto visible = visibleFrameContaining(pointer())) {
      const QRectF natural = quickchat::naturalFrame(*visible).translated(moved_);
      panel.setFrame(clamped(natural, *visible));
    }
    panel.setAlpha(0);
    panel.orderFront();
  }
  later([this] {
    if (!isOpen_) return;
    setUp(true);
    focus();
    window().animateAlpha(1, quickchat::kFadeSeconds, {});
  });
}

void MacQuickChat::hide(std::function<void()> then) {
  if (!isOpen_ && !isUp_) return;
  // A follow-up given replaces one stored earlier, which is dropped.
  if (then) afterHide_ = std::move(then);
  if (!isOpen_) return;  // The running hide runs the follow-up.
  setOpen(false);
  const int generation = ++fade_;
  window().animateAlpha(0, quickchat::kFadeSeconds, [guard = QPointer<MacQuickChat>(this), generation] {
    if (guard) guard->finishHide(generation);
  });
}

void MacQuickChat::resetForTesting() {
  ++fade_;
  afterHide_ = nullptr;
  drag_.reset();
  setOpen(false);
  setUp(false);
  if (window_) window_->orderOut();
  window_.reset();
  environment_.host->setChatInPanel(false);
}

void MacQuickChat::closeChatCard() {
  hide([this] {
    environment_.host->setChatSheetShown(false);
    environment_.host->closeChat();
  });
}

void MacQuickChat::finishHide(int generation) {
  if (fade_ != generation) return;
  window().orderOut();
  setUp(false);
  if (auto follow = std::exchange(afterHide_, nullptr)) follow();
  environment_.host->setChatInPanel(false);
}

void MacQuickChat::focus() {
  window().makeKey();
  takeChatIfKey();
  // Once the panel is the key window, the panel's composer takes the keyboard: with the flag
  // up, down and up again at once, so that the composer that has it keeps it (never dropped,
  // not even for a key typed meanwhile); with the flag down over the chat card, the card's
  // composer is asked for, and takes it once its screen may (its history loaded).
  later([this] {
    IQuickChatHost& host = *environment_.host;
    if (host.isChatSheetShown() && !host.isInputFocused()) {
      host.setPendingFocus(true);
    } else {
      host.refocusInput();
    }
  });
}

void MacQuickChat::yieldToMainWindow() {
  if (isOpen_) environment_.host->showMainWindow();
}

void MacQuickChat::panelResignedKey() {
  if (!isOpen_) return;
  const bool appHasKeyWindow =
      environment_.desktop.hasKeyWindow ? environment_.desktop.hasKeyWindow() : QGuiApplication::focusWindow() != nullptr;
  // While the chat card shows, a sheet is open or another window of ours has the keyboard, the
  // panel stays.
  if (appHasKeyWindow || window().hasSheet() || environment_.host->isChatSheetShown()) return;
  hide({});
}

void MacQuickChat::settle() {
  if (!isUp_ || drag_) return;
  IQuickChatWindow& panel = window();
  const QRectF frame = panel.frame();
  const auto visible = visibleFrameContaining(quickchat::screenProbe(frame));
  if (!visible) return;
  const QRectF target = clamped(frame, *visible);
  if (target == frame) return;
  const bool reduceMotion = environment_.desktop.reduceMotion && environment_.desktop.reduceMotion();
  panel.animateFrame(target, reduceMotion ? 0 : quickchat::kSettleSeconds);
}

void MacQuickChat::beginDrag(std::optional<QPointF> at) {
  isSelectingText_ = false;
  const QPointF where = at ? *at : pointer();
  if (isUp_) {
    drag_ = Drag{where, window().frame().topLeft()};
  } else {
    drag_.reset();
  }
}

void MacQuickChat::dragMoved() {
  if (!isUp_ || isSelectingText_) return;
  const QPointF mouse = pointer();
  IQuickChatWindow& panel = window();
  if (!drag_) {
    // The drag began on the content rather than on a handle: over text it selects the text.
    if (panel.isTextAt(mouse)) {
      isSelectingText_ = true;
      return;
    }
    drag_ = Drag{mouse, panel.frame().topLeft()};
    return;
  }
  QRectF frame = panel.frame();
  frame.moveTopLeft(mouse + drag_->panel - drag_->pointer);
  panel.setFrame(frame);
}

void MacQuickChat::endDrag() {
  isSelectingText_ = false;
  if (!drag_) return;
  drag_.reset();
  const QRectF frame = window().frame();
  if (const auto visible = visibleFrameContaining(quickchat::screenProbe(frame))) {
    const QRectF target = clamped(frame, *visible);
    const QRectF natural = quickchat::naturalFrame(*visible);
    // The offset of the bottom centre, which is where the panel stands on every screen.
    moved_ = QPointF(target.left() - natural.left(), target.bottom() - natural.bottom());
    saveMoved();
  }
  settle();
}

void MacQuickChat::saveMoved() {
  environment_.defaults->putString(kMovedKey, quickchat::pointText(moved_).toStdString());
}

void MacQuickChat::onMainWindowKey(bool isKey) {
  if (lastMainWindowKey_ == isKey) return;
  lastMainWindowKey_ = isKey;
  if (isKey) later([this] { hide({}); });
}

void MacQuickChat::onRootStep(RootStep step) {
  if (lastRootStep_ == step) return;
  lastRootStep_ = step;
  if (step != RootStep::MAIN) later([this] { yieldToMainWindow(); });
}

void MacQuickChat::onNotesStep(NotesFlowStep step) {
  if (lastNotesStep_ == step) return;
  lastNotesStep_ = step;
  if (step == NotesFlowStep::FOCUS) later([this] { yieldToMainWindow(); });
}

void MacQuickChat::onFocusComposer(bool focusComposer) {
  if (lastFocusComposer_ == focusComposer) return;
  lastFocusComposer_ = focusComposer;
  if (!focusComposer || !isOpen_) return;
  IQuickChatHost& host = *environment_.host;
  if (!host.isShowingFeed()) host.showFeed();
  host.consumeComposerFocus();
  later([this] { environment_.host->setInputFocused(true); });
}

// The chat goes over to the panel as the panel, open and up, has the keyboard: until then the
// main window's bar keeps it, so what is typed meanwhile stays in the chat rather than falling
// where the bar was.
void MacQuickChat::takeChatIfKey() {
  if (isOpen_ && isUp_ && window().isKey()) environment_.host->setChatInPanel(true);
}

void MacQuickChat::onPanelBecameKey() { takeChatIfKey(); }

void MacQuickChat::onPanelResignedKey() {
  later([this] { panelResignedKey(); });
}

void MacQuickChat::onPanelSheetEnded() {
  later([this] {
    if (isOpen_) focus();
  });
}

}  // namespace vorla::app
