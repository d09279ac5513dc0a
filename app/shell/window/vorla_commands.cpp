/*
 * Answers what the menu items show and runs what they do, keeping almost no state of its own: the
 * getters read the presenter, menu model, text size and key window afresh each time. The
 * constructor fills in the sources that were left null and ties their change signals to the one
 * signal changed, on which bindings read the getters again. Actions test their conditions when
 * they run, because a menu may have been enabled from an older state. The delegate's functions are
 * shared by all instances and may be installed after one is made.
 */
#include "vorla_commands.hpp"

#include <QCoreApplication>

#include <utility>

#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/mac_key_window_action.hpp"
#include "app/shell/mac_menu_action.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "app/shell/mac_quick_chat_link.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/main_window.hpp"
#include "app/shell/window_system.hpp"
#include "platform/bundle/bundle_info.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

using flowcoordinator::RootStep;

namespace {

// Made on first use with empty functions, so Help and Refresh can run before the start-up installs
// anything; they skip an empty entry.
MacCommandsDelegate& installedDelegate() {
  static MacCommandsDelegate delegate;
  return delegate;
}

}  // namespace

QString appName() {
  if (const auto name = platform::mainBundle()->text("CFBundleName")) return QString::fromStdString(*name);
  return QStringLiteral("Vorla");
}

VorlaCommands::VorlaCommands(QObject* parent) : VorlaCommands(Sources{}, parent) {}

VorlaCommands::VorlaCommands(Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
  // The accessors dereference these pointers without a check, so each is filled before the
  // connections below. They are borrowed: nothing here deletes them, and an injected source has to
  // outlive this object.
  if (!sources_.presenter) sources_.presenter = &MacWindowPresenter::shared();
  if (!sources_.menu) sources_.menu = &MacMenuModel::shared();
  if (!sources_.textSize) sources_.textSize = &MacTextSize::shared();
  if (!sources_.windows) sources_.windows = &QtWindowSystem::shared();
  if (!sources_.flowBack) sources_.flowBack = &MacKeyWindowAction::flowBack();
  if (!sources_.flowRefresh) sources_.flowRefresh = &MacKeyWindowAction::flowRefresh();
  // The restoration is looked up when Quit runs, not when the commands are made.
  if (!sources_.freeze) sources_.freeze = [] { desktop::MacHomeRestoration::shared().freeze(); };
  if (!sources_.terminate) sources_.terminate = [] { MacMainWindow::quitApplication(); };

  MacWindowPresenter* windows = sources_.presenter;
  // A getter that starts to read another source needs its signal connected here as well, or its
  // menu item keeps showing the old value.
  connect(windows, &MacWindowPresenter::stepChanged, this, &VorlaCommands::changed);
  connect(windows, &MacWindowPresenter::canStartNewChatChanged, this, &VorlaCommands::changed);
  connect(windows, &MacWindowPresenter::isBackBlockedChanged, this, &VorlaCommands::changed);
  connect(sources_.menu, &MacMenuModel::stateChanged, this, &VorlaCommands::changed);
  connect(sources_.menu, &MacMenuModel::isSidebarCollapsedChanged, this, &VorlaCommands::changed);
  connect(sources_.textSize, &MacTextSize::scaleChanged, this, &VorlaCommands::changed);
  connect(sources_.flowBack, &MacKeyWindowAction::isAvailableChanged, this, &VorlaCommands::changed);
  connect(sources_.flowRefresh, &MacKeyWindowAction::isAvailableChanged, this, &VorlaCommands::changed);
  connect(sources_.windows, &IWindowSystem::keyWindowChanged, this, &VorlaCommands::changed);
  // Not one of the Sources: even with injected ones, the process's focused values are followed
  // here.
  connect(&MacFocusedValues::shared(), &MacFocusedValues::findChanged, this, &VorlaCommands::changed);
}

VorlaCommands::~VorlaCommands() = default;

// Replaces both entries at once: an entry left empty in a later call clears the one installed
// before.
void VorlaCommands::setDelegate(MacCommandsDelegate delegate) { installedDelegate() = std::move(delegate); }

MacWindowPresenter& VorlaCommands::presenter() const { return *sources_.presenter; }
MacMenuModel& VorlaCommands::menu() const { return *sources_.menu; }
MacTextSize& VorlaCommands::textSize() const { return *sources_.textSize; }

IMacQuickChat* VorlaCommands::quickChat() const {
  // Asked for on each use, and the presenter's may be null, which toggleQuickChat checks.
  return sources_.quickChat ? sources_.quickChat : presenter().quickChat();
}

QString VorlaCommands::quitTitle() const { return tr("Quit %1").arg(appName()); }

bool VorlaCommands::isAppReady() const { return presenter().isAppReady(); }

bool VorlaCommands::isMainStep() const { return presenter().step() == RootStep::MAIN; }

bool VorlaCommands::canStartNewChat() const { return presenter().canStartNewChat(); }

QString VorlaCommands::quickChatTitle() const { return tr("Quick Chat"); }

void VorlaCommands::setQuickChatShortcut(const QString& shortcut) {
  // Writing the same key again stays silent, so a binding that writes it back on changed cannot
  // loop.
  if (quickChatShortcut_ == shortcut) return;
  quickChatShortcut_ = shortcut;
  Q_EMIT changed();
}

// Depends on the key window and on what it publishes, which is why both keyWindowChanged and
// findChanged lead to changed.
MacMenuAction* VorlaCommands::find() const { return vorlaFind(sources_.windows->keyWindow()); }

QString VorlaCommands::sidebarTitle() const {
  return menu().isSidebarCollapsed() ? tr("Show Sidebar") : tr("Hide Sidebar");
}

// Reads the same two offers that back() tries, in the same order; change them together.
bool VorlaCommands::canGoBack() const { return menu().state().canGoBack || sources_.flowBack->isAvailable(); }

bool VorlaCommands::canActualSize() const { return textSize().scale() != 1.0; }

// Strict, so the item goes off at exactly 1.6, as Smaller does at 0.85.
bool VorlaCommands::canBigger() const { return textSize().scale() < 1.6; }

bool VorlaCommands::canSmaller() const { return textSize().scale() > 0.85; }

bool VorlaCommands::canStopReply() const { return menu().state().canStopReply; }

void VorlaCommands::quit() {
  // The reading place is kept before anything else goes, with or without a window.
  sources_.freeze();
  sources_.terminate();
}

void VorlaCommands::openSettings() {
  if (isMainStep()) presenter().open(MacWindowDestination::settings);
}

void VorlaCommands::openConnectors() {
  if (isMainStep()) presenter().open(MacWindowDestination::connectors);
}

void VorlaCommands::openAgents() {
  if (isMainStep()) presenter().open(MacWindowDestination::agents);
}

// The presenter checks canStartNewChat again itself.
void VorlaCommands::newChat() { presenter().startNewChat(false); }

void VorlaCommands::newFamilyChat() { presenter().startNewChat(true); }

void VorlaCommands::toggleQuickChat() {
  if (!isMainStep()) return;
  IMacQuickChat* quick = quickChat();
  if (!quick) return;
  if (quick->isOpen()) {
    quick->hide({});
  } else {
    quick->show();
  }
}

void VorlaCommands::performFind() {
  // Looked up again, as another window may have become key since the menu was enabled.
  if (MacMenuAction* action = find()) action->perform();
}

void VorlaCommands::toggleSidebar() {
  if (isAppReady()) menu().toggleSidebar();
}

void VorlaCommands::back() {
  // The feed's Back wins over the key window's. Once the menu state offers it, flowBack is not
  // tried, even when there is no root or feed to send home.
  if (menu().state().canGoBack) {
    RootViewModel* root = presenter().root();
    if (FeedViewModel* feed = root ? root->feedViewModel() : nullptr) feed->goHome();
    return;
  }
  sources_.flowBack->perform();
}

void VorlaCommands::refresh() {
  if (!isAppReady()) return;
  // An extra step rather than an alternative: whether or not it is installed, the key window's
  // offer or the notes refresh still follows.
  if (const auto& refreshConversations = installedDelegate().refreshConversationsIfIdle) refreshConversations();
  if (sources_.flowRefresh->isAvailable()) {
    sources_.flowRefresh->perform();
    return;
  }
  refreshNotes();
}

void VorlaCommands::refreshNotes() {
  // Reached only when the key window offers no Refresh; the menu state then decides whether the
  // notes take part.
  if (!menu().state().refreshesNotes) return;
  RootViewModel* root = presenter().root();
  // A quiet refresh that runs on its own; its failure shows nowhere.
  if (FeedViewModel* feed = root ? root->feedViewModel() : nullptr) feed->shared()->refresh();
}

void VorlaCommands::actualSize() {
  if (canActualSize()) textSize().setScale(1.0);
}

void VorlaCommands::bigger() {
  if (canBigger()) textSize().bigger();
}

void VorlaCommands::smaller() {
  if (canSmaller()) textSize().smaller();
}

void VorlaCommands::stopReply() { menu().stopReply(); }

void VorlaCommands::showMainWindow() { presenter().showMainWindow(); }

void VorlaCommands::showHelp() {
  if (const auto& help = installedDelegate().showSupportEmailAlert) help();
}

}  // namespace vorla::app
