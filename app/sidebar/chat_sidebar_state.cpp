#include "app/sidebar/chat_sidebar_state.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QEventPoint>
#include <QGuiApplication>
#include <QPointerEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include <utility>

#include "app/chat/chat_view_model.hpp"
#include "app/chatlist/chat_list_qml.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/localized_plural.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/model/presentation/chat_list_sections.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

using Kind = MacSidebarItem::Case;

namespace {

QString sidebarText(const char* text) { return QCoreApplication::translate("MacChatSidebarView", text); }

QVariant itemForQml(const std::optional<MacSidebarItem>& item) {
  return item ? QVariant(item->toVariant()) : QVariant();
}

QString text(const std::string& value) { return QString::fromStdString(value); }

FeedViewModel* processFeed() {
  RootViewModel* root = MacWindowPresenter::shared().root();
  return root ? root->feedViewModel() : nullptr;
}

}  // namespace

MacSidebarToggleLook sidebarToggleLook(bool isCollapsed, bool requiresAttention, bool threadsNeedAttention) {
  if (isCollapsed && requiresAttention) {
    return {sidebarText("Show sidebar, Vodora & Devozovu needs attention"), true, QStringLiteral("errorColor")};
  }
  if (isCollapsed && threadsNeedAttention) {
    return {sidebarText("Show sidebar, a chat has something new"), true, QStringLiteral("accent")};
  }
  if (isCollapsed) return {sidebarText("Show sidebar"), false, QStringLiteral("accent")};
  return {sidebarText("Hide sidebar"), false, QStringLiteral("accent")};
}

bool isRefreshBusy(bool isRefreshing, bool online, bool isSyncing, bool hasChats, bool requiresAttention) {
  return isRefreshing || (online && isSyncing && hasChats && !requiresAttention);
}

int sidebarRowLineLimit(double scale) { return scale > 1.0 ? 2 : 1; }

QString searchFinishedAnnouncement(long long resultCount) {
  if (resultCount == 0) return platform::localized("No matches", QStringLiteral("No matches"));
  return platform::localizedPlural("^[%lld result](inflect: true)", resultCount,
                                   {.one = QStringLiteral("%lld result"), .other = QStringLiteral("%lld results")});
}

MacChatSidebarState::MacChatSidebarState(QObject* parent) : QObject(parent) {}

MacChatSidebarState::~MacChatSidebarState() {
  disconnect(stateConnection_);
  disconnect(shellConnection_);
  disconnect(threadsConnection_);
  disconnect(columnConnection_);
}

void MacChatSidebarState::setPresenter(MacWindowPresenter* presenter) { presenter_ = presenter; }

void MacChatSidebarState::setCalls(MacChatSidebarCalls calls) {
  calls_ = std::move(calls);
  callsFilled_ = false;
}

MacWindowPresenter& MacChatSidebarState::presenter() const {
  return presenter_ ? *presenter_ : MacWindowPresenter::shared();
}

MacChatSidebarCalls& MacChatSidebarState::calls() {
  if (callsFilled_) return calls_;
  callsFilled_ = true;
  auto& c = calls_;
  const auto vm = [this] { return viewModel_.data(); };
  if (!c.selectConversation) c.selectConversation = [vm](const QString& id) { if (vm()) vm()->selectConversation(id); };
  if (!c.openSearchResult) c.openSearchResult = [vm](int index) { if (vm()) vm()->openSearchResult(index); };
  if (!c.beginSearch) c.beginSearch = [vm] { if (vm()) vm()->beginSearch(); };
  if (!c.updateSearchQuery) c.updateSearchQuery = [vm](const QString& q) { if (vm()) vm()->updateSearchQuery(q); };
  if (!c.endSearch) c.endSearch = [vm] { if (vm()) vm()->endSearch(); };
  if (!c.renameConversation) {
    c.renameConversation = [vm](const QString& id, const QString& name, std::function<void(bool stored)> done) {
      if (vm()) vm()->renameConversation(id, name, std::move(done));
    };
  }
  if (!c.deleteConversation) c.deleteConversation = [vm](const QString& id) { if (vm()) vm()->deleteConversation(id); };
  if (!c.setConversationPinned) {
    c.setConversationPinned = [vm](const QString& id, bool pinned) { if (vm()) vm()->setConversationPinned(id, pinned); };
  }
  if (!c.regenerateTitle) c.regenerateTitle = [vm](const QString& id) { if (vm()) vm()->regenerateTitle(id); };
  if (!c.refresh) c.refresh = [vm] { if (vm()) vm()->refresh(); };
  if (!c.loadMoreChats) c.loadMoreChats = [vm] { if (vm()) vm()->loadMoreChats(); };
  if (!c.toMain) {
    c.toMain = [vm] {
      if (vm() && vm()->rootCoordinator()) vm()->rootCoordinator()->toMain(std::nullopt);
    };
  }
  if (!c.closeChatCard) {
    c.closeChatCard = [](std::function<void()> then) {
      if (FeedViewModel* feed = processFeed()) {
        feed->closeChatCard(then);
      } else if (then) {
        then();  // no feed yet: no chat card either
      }
    };
  }
  if (!c.hideChatSheet) c.hideChatSheet = [] { if (FeedViewModel* feed = processFeed()) feed->setChatSheetShown(false); };
  if (!c.closeChat) {
    c.closeChat = [] {
      if (FeedViewModel* feed = processFeed(); feed && feed->shared()) feed->shared()->closeChat();
    };
  }
  if (!c.showFeed) c.showFeed = [] { di::Inject().notesSharedViewModel()->showFeed(); };
  if (!c.openDestination) {
    c.openDestination = [this](int destination) { presenter().openDestination(destination); };
  }
  if (!c.announce) c.announce = [](const QString& text) { MacAnnouncements::announce(text); };
  if (!c.online) c.online = [] { return currentlyOnline(); };
  return c;
}

// Inputs.

void MacChatSidebarState::setViewModel(ChatListViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  disconnect(stateConnection_);
  viewModel_ = viewModel;
  wasSearching_ = viewModel_ && viewModel_->isSearching();
  if (viewModel_) {
    stateConnection_ = connect(viewModel_, &ChatListViewModel::uiStateChanged, this, [this] { stateArrived(); });
  }
  Q_EMIT viewModelChanged();
  Q_EMIT contentChanged();
  Q_EMIT toolbarChanged();
  derivedMayHaveChanged();
}

void MacChatSidebarState::setShell(MacSidebarShell* shell) {
  if (shell_ == shell) return;
  disconnect(shellConnection_);
  disconnect(threadsConnection_);
  shell_ = shell;
  if (shell_) {
    shellConnection_ = connect(shell_, &MacSidebarShell::isChatShownChanged, this, [this] { derivedMayHaveChanged(); });
    threadsConnection_ =
        connect(shell_, &MacSidebarShell::threadsNeedAttentionChanged, this, [this] { Q_EMIT toolbarChanged(); });
  }
  Q_EMIT shellChanged();
  Q_EMIT toolbarChanged();
  derivedMayHaveChanged();
}

void MacChatSidebarState::setColumn(MacSidebarColumn* column) {
  if (column_ == column) return;
  disconnect(columnConnection_);
  column_ = column;
  if (column_) {
    columnConnection_ =
        connect(column_, &MacSidebarColumn::isCollapsedChanged, this, [this] { Q_EMIT toolbarChanged(); });
  }
  Q_EMIT columnChanged();
  Q_EMIT toolbarChanged();
}

void MacChatSidebarState::setRequiresAttention(bool value) {
  if (requiresAttention_ == value) return;
  requiresAttention_ = value;
  Q_EMIT requiresAttentionChanged();
  Q_EMIT toolbarChanged();
}

const sharedviewmodel::ChatListUiState* MacChatSidebarState::state() const {
  return viewModel_ ? &viewModel_->uiState() : nullptr;
}

void MacChatSidebarState::stateArrived() {
  Q_EMIT contentChanged();
  Q_EMIT toolbarChanged();
  currentRowsMayHaveGone();
  derivedMayHaveChanged();
  // The search finished announcement: on a change of isSearching to false with a query typed,
  // once after the search began and then as the count changes (each edit searches again).
  const bool searching = viewModel_ && viewModel_->isSearching();
  if (searching == wasSearching_) return;
  wasSearching_ = searching;
  if (!searching && !searchText_.isEmpty()) {
    const std::size_t count = state()->searchResults.size();
    if (toldResultCount_ == count) return;
    toldResultCount_ = count;
    calls().announce(searchFinishedAnnouncement(static_cast<long long>(count)));
  }
}

// The stored state.

QVariant MacChatSidebarState::selectionForQml() const { return itemForQml(selection_); }

QVariant MacChatSidebarState::hoveredItemForQml() const { return itemForQml(hoveredItem_); }

void MacChatSidebarState::setHoveredItemFromQml(const QVariant& item) {
  const auto next = MacSidebarItem::fromVariant(item);
  if (next == hoveredItem_) return;
  hoveredItem_ = next;
  Q_EMIT hoveredItemChanged();
}

void MacChatSidebarState::setRenaming(bool value) {
  if (isRenaming_ == value) return;
  isRenaming_ = value;
  renameProgress_->setShown(value);
  Q_EMIT isRenamingChanged();
  if (!value) followKeyboard();
}

void MacChatSidebarState::setRenameText(const QString& text) {
  if (renameText_ == text) return;
  renameText_ = text;
  Q_EMIT renameTextChanged();
}

QVariant MacChatSidebarState::actionTargetForQml() const {
  return actionTarget_ ? QVariant(chatForQml(*actionTarget_)) : QVariant();
}

void MacChatSidebarState::setConfirmingDelete(bool value) {
  if (isConfirmingDelete_ == value) return;
  isConfirmingDelete_ = value;
  Q_EMIT isConfirmingDeleteChanged();
  if (!value) followKeyboard();
}

void MacChatSidebarState::setSearchText(const QString& text) {
  if (searchText_ == text) return;
  const QString old = searchText_;
  searchText_ = text;
  Q_EMIT searchTextChanged();
  Q_EMIT contentChanged();
  // The search lifecycle; the text is never trimmed.
  if (old.isEmpty() && !text.isEmpty()) calls().beginSearch();
  calls().updateSearchQuery(text);
  if (text.isEmpty()) {
    toldResultCount_.reset();
    calls().endSearch();
    setSelection(derivedSelection());
  }
}

void MacChatSidebarState::setSearchFocused(bool value) {
  if (isSearchFocused_ == value) return;
  isSearchFocused_ = value;
  Q_EMIT isSearchFocusedChanged();
}

void MacChatSidebarState::setListFocused(bool value) {
  if (isListFocused_ == value) return;
  isListFocused_ = value;
  Q_EMIT isListFocusedChanged();
  if (!value) {
    if (placeOfGoneShown_) placeOfGone_.reset();
    placeOfGoneShown_ = false;
    if (openedFromList_) listLeftSinceOpened_ = true;
    followKeyboard();
    return;
  }
  if (placeOfGone_ && !placeOfGoneShown_) {
    // Back in the list from where the current chat row went (its card, the menu bar).
    const auto items = selectable();
    if (std::find(items.begin(), items.end(), placeOfGone_) != items.end()) {
      openedFromList_.reset();
      showAsCurrent(placeOfGone_);
      placeOfGoneShown_ = true;
      return;
    }
    placeOfGone_.reset();
  }
  if (openedFromList_ && listLeftSinceOpened_) {
    // Back in the list from the page its row opened: that row is current again, as the keyboard
    // comes back to what opened the page; the page closed by the pointer (no focus ring shows in
    // the list then), what the screen shows is.
    const auto row = *openedFromList_;
    openedFromList_.reset();
    if (std::exchange(pressedSinceOpened_, false)) {
      setSelection(derivedSelection());
    } else {
      showAsCurrent(row);
    }
  }
  // The current chat row may be going this moment (deleted from its card, whose closing gave the
  // keyboard back): the row in its place is current as the list takes the keyboard.
  if (lastCurrentChat_ && selection_ == MacSidebarItem::chat(*lastCurrentChat_)) {
    currentRowsMayHaveGone(true);
    if (placeOfGoneShown_) return;
  }
  const auto items = selectable();
  if (!items.empty() && std::find(items.begin(), items.end(), selection_) == items.end()) showAsCurrent(items.front());
}

void MacChatSidebarState::setRowMenuShown(bool value) {
  if (isRowMenuShown_ == value) return;
  isRowMenuShown_ = value;
  Q_EMIT isRowMenuShownChanged();
  if (!value) followKeyboard();
}

void MacChatSidebarState::rowMenuOpened(const QVariant& item) {
  const auto row = MacSidebarItem::fromVariant(item);
  if (!row) return;
  openedFromList_.reset();
  placeOfGone_.reset();
  showAsCurrent(row);
}

void MacChatSidebarState::showAsCurrent(const std::optional<MacSidebarItem>& item) {
  if (item && item->kind == Kind::chat) lastCurrentChat_ = item->id;
  if (item == derivedSelection()) {
    setSelection(item);
    return;
  }
  standsApart_ = true;
  if (item == selection_) return;
  selection_ = item;
  Q_EMIT selectionChanged();
}

namespace {

// The window whose keyboard is in a layer over its content (a sheet, an alert, a menu of its
// menu bar), which gives it back to what held it as it closes; else null.
QQuickWindow* keyboardInALayer() {
  auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
  if (window == nullptr || window->contentItem() == nullptr) return nullptr;
  QQuickItem* focus = window->activeFocusItem();
  const bool inLayer = (focus != nullptr && platform::keyLayerOf(focus) != nullptr) || !platform::openPopupLayers(window).empty();
  return inLayer ? window : nullptr;
}

}  // namespace

void MacChatSidebarState::followKeyboard() {
  if (followingKeyboard_) return;
  followingKeyboard_ = true;
  QTimer::singleShot(0, this, [this] {
    followingKeyboard_ = false;
    if (!standsApart_ || isListFocused_ || isRowMenuShown_ || isRenaming_ || isConfirmingDelete_) return;
    // Gone to a layer over the window (Settings by Ctrl+, a menu of the bar by F10), the keyboard
    // comes back to the list on the row it left; looked at again as it moves on from there.
    if (QQuickWindow* window = keyboardInALayer()) {
      if (layerWatch_) return;
      layerWatch_ = connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] {
        disconnect(std::exchange(layerWatch_, {}));
        followKeyboard();
      });
      return;
    }
    setSelection(derivedSelection());
  });
}

// Selection.

std::optional<MacSidebarItem> MacChatSidebarState::shownNow() const {
  if (!shell_) return MacSidebarItem::home();
  // Both halves as the chat's flow holds them now. The shell's flag and the list's selection each
  // follow it by a delivery of their own, a moment apart (longer under load): read together they
  // can be half old, half new, the chat shown with the new chat's draft it left, which no row
  // stands for (a Down then went to the first row, Home, and closed the card).
  sharedviewmodel::ChatListSharedViewModel::ShownChat shown{shell_->isChatShown(),
                                                            state() ? state()->selectedConversationId : std::nullopt};
  if (viewModel_ && viewModel_->sharedViewModel()) shown = viewModel_->sharedViewModel()->shownChatNow();
  if (!shown.isShown) return MacSidebarItem::home();
  if (shown.selectedConversationId) return MacSidebarItem::chat(*shown.selectedConversationId);
  return std::nullopt;
}

QVariant MacChatSidebarState::derivedSelectionForQml() const { return itemForQml(derivedSelection()); }

void MacChatSidebarState::derivedMayHaveChanged() {
  // Taken once per delivery and kept until the next: the flow also changes off the main thread
  // (a new chat's conversation made as its first message goes), and a rule reads the derived
  // selection more than once as it decides.
  const auto derived = shownNow();
  if (derived == derived_) return;
  derived_ = derived;
  Q_EMIT derivedSelectionChanged();
  if (derived && derived->kind == Kind::chat) {
    // Another conversation opens: the list's current row follows it.
    placeOfGone_.reset();
    placeOfGoneShown_ = false;
  } else if (placeOfGoneShown_ && standsApart_ && selection_ == placeOfGone_) {
    // The chat that went closes (the home shows): the row in its place stays current.
    return;
  }
  if (hasBeenShown_) setSelection(derived);
}

void MacChatSidebarState::shown() {
  if (hasBeenShown_) return;
  hasBeenShown_ = true;
  // The conversation shown deleted from its card or the menu bar.
  if (RootViewModel* root = presenter().root(); root != nullptr && root->chatViewModel() != nullptr) {
    connect(root->chatViewModel(), &chat::ChatViewModel::conversationDeleting, this,
            [this](const QString& id) { chatGoes(id.toStdString()); });
  }
  derived_ = shownNow();
  setSelection(derived_);
  if (!followsPresses_ && QCoreApplication::instance() != nullptr) {
    followsPresses_ = true;
    QCoreApplication::instance()->installEventFilter(this);
  }
}

bool MacChatSidebarState::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A key after a press on the page the row opened (its Back clicked, then Escape): the page is
  // closed by the keys, whatever the pointer did in it before. A key the window's shortcuts take
  // (a sheet's Escape) comes to what holds the keyboard as the override asked first.
  if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
    pressedSinceOpened_ = false;
    return false;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::TouchBegin) return false;
  // Once, as the window gets it (its items get it after).
  auto* window = qobject_cast<QQuickWindow*>(watched);
  if (window == nullptr) return false;
  auto* pointer = static_cast<QPointerEvent*>(event);
  if (pointer->pointCount() > 0) pointerPressed(window, pointer->point(0).scenePosition());
  return false;
}

void MacChatSidebarState::pointerPressed(QQuickWindow* window, QPointF scenePoint) {
  // The page the row opened is closed by the pointer, unless a key comes after this press: the
  // list, given the keyboard back, shows what the screen shows as current.
  if (openedFromList_ && listLeftSinceOpened_) pressedSinceOpened_ = true;
  if (!standsApart_ || !isListFocused_) return;
  // On the list itself (a row): the row pressed decides.
  QQuickItem* list = window->activeFocusItem();
  if (list == nullptr) return;
  if (list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).contains(scenePoint)) return;
  QTimer::singleShot(0, this, [this] {
    if (standsApart_ && isListFocused_) setSelection(derivedSelection());
  });
}

void MacChatSidebarState::noteInput(bool fromKey) { lastInputFromKey_ = fromKey; }

void MacChatSidebarState::listWrote(const QVariant& item) {
  openedFromList_.reset();
  placeOfGone_.reset();
  placeOfGoneShown_ = false;
  presenter().setSidebarSelectingByKeyboard(lastInputFromKey_);
  auto next = MacSidebarItem::fromVariant(item);
  if (!next) next = derivedSelection();
  if (!next || next->kind != Kind::chat) lastCurrentChat_.reset();
  // A click on the conversation on screen opens nothing, yet is as much a wish to write in it
  // as a click on another: its composer takes the keyboard, as it does when one opens.
  if (!lastInputFromKey_ && next && next->kind == Kind::chat && next == derivedSelection()) {
    presenter().setComposerFocusRequests(presenter().composerFocusRequests() + 1);
  }
  setSelection(next);
}

void MacChatSidebarState::setSelection(const std::optional<MacSidebarItem>& item) {
  // A row current without being opened is opened as it is written again (a click on it).
  const bool apart = std::exchange(standsApart_, false);
  if (item == selection_ && !apart) return;
  if (item != selection_) {
    selection_ = item;
    Q_EMIT selectionChanged();
  }
  if (item && item->kind == Kind::chat) lastCurrentChat_ = item->id;
  selectionChangedTo(item);
}

void MacChatSidebarState::selectionChangedTo(const std::optional<MacSidebarItem>& item) {
  const auto derived = derivedSelection();
  if (!item) {
    if (derived) setSelection(derived);
    return;
  }
  switch (item->kind) {
    case Kind::chat:
      if (derived != item) openChat(item->id);
      return;
    case Kind::home:
      if (derived != item) goHome();
      return;
    case Kind::connectors:
    case Kind::agents:
    case Kind::settings:
      // Their buttons act (or Return): made current by the keys, the row opens nothing and stands
      // apart from what the screen shows, which the list shows again as the keyboard leaves it.
      standsApart_ = true;
      return;
    case Kind::searchResult:
      if (!presenter().isSidebarSelectingByKeyboard()) openSearchResultWithId(item->id);
      return;
  }
}

void MacChatSidebarState::openChat(const std::string& conversationId) {
  calls().selectConversation(text(conversationId));
  calls().toMain();
}

void MacChatSidebarState::open(const QVariant& value) {
  const auto item = MacSidebarItem::fromVariant(value);
  if (!item) return;
  placeOfGone_.reset();
  placeOfGoneShown_ = false;
  if (item->kind != Kind::chat) lastCurrentChat_.reset();
  switch (item->kind) {
    case Kind::chat:
    case Kind::searchResult:
      // Opened (Return, a double click): the keyboard moves into the conversation's composer,
      // also when it is the one already shown beside the list.
      presenter().setSidebarSelectingByKeyboard(false);
      if (item->kind == Kind::chat)
        openChat(item->id);
      else
        openSearchResultWithId(item->id);
      presenter().setComposerFocusRequests(presenter().composerFocusRequests() + 1);
      return;
    case Kind::home:
      // Opened from the list holding the keyboard (a click on its row over a chat's card): Home
      // is the list's current row at once, as a page's row is, not the chat's row until the card
      // has gone (told to a reader as the list took the keyboard, then Home).
      if (isListFocused_) showAsCurrent(item);
      goHome();
      return;
    case Kind::connectors:
      openDestination(static_cast<int>(MacWindowDestination::connectors), item);
      return;
    case Kind::agents:
      openDestination(static_cast<int>(MacWindowDestination::agents), item);
      return;
    case Kind::settings:
      openDestination(static_cast<int>(MacWindowDestination::settings), item);
      return;
  }
}

void MacChatSidebarState::destinationClicked(const QString& kind) {
  const auto item = MacSidebarItem::fromVariant(QVariantMap{{"kind", kind}});
  if (!item || item->hasPayload()) return;
  open(item->toVariant());
}

void MacChatSidebarState::goHome() {
  auto showFeed = calls().showFeed;
  calls().closeChatCard([showFeed] { showFeed(); });
}

void MacChatSidebarState::openDestination(int destination, std::optional<MacSidebarItem> from) {
  calls().openDestination(destination);
  if (from && isListFocused_) {
    // Its row stays current while the list keeps the keyboard, until the page takes it: no
    // other row is made current (and told to a reader) on the way.
    showAsCurrent(from);
    openedFromList_ = from;
    listLeftSinceOpened_ = false;
    pressedSinceOpened_ = false;
    return;
  }
  setSelection(derivedSelection());
}

std::vector<MacSidebarItem> MacChatSidebarState::selectable() const {
  std::vector<MacSidebarItem> items;
  const auto* s = state();
  if (!searchText_.isEmpty()) {
    if (s) {
      for (const auto& result : s->searchResults) items.push_back(MacSidebarItem::searchResult(result.conversationId));
    }
    return items;
  }
  items = {MacSidebarItem::home(), MacSidebarItem::connectors(), MacSidebarItem::agents(), MacSidebarItem::settings()};
  if (s) {
    for (const auto& section : model::groupChatsByRecency(s->chats)) {
      for (const auto& chat : section.chats) items.push_back(MacSidebarItem::chat(chat.id));
    }
  }
  return items;
}

QVariantList MacChatSidebarState::selectableItems() const {
  QVariantList out;
  for (const auto& item : selectable()) out.push_back(item.toVariant());
  return out;
}

void MacChatSidebarState::moveSelection(int delta) {
  moveSelectionTo([delta](int index, int count) {
    if (delta == 0) return index;
    return index < 0 ? (delta > 0 ? 0 : count - 1) : index + delta;
  });
}

void MacChatSidebarState::moveSelectionToEdge(bool last) {
  moveSelectionTo([last](int, int count) { return last ? count - 1 : 0; });
}

void MacChatSidebarState::moveSelectionTo(const std::function<int(int index, int count)>& where) {
  openedFromList_.reset();
  const auto items = selectable();
  if (items.empty()) return;
  int index = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (selection_ == items[i]) index = static_cast<int>(i);
  }
  const int count = static_cast<int>(items.size());
  const int next = std::clamp(where(index, count), 0, count - 1);
  if (next == index) return;
  noteInput(true);
  listWrote(items[static_cast<std::size_t>(next)].toVariant());
}

bool MacChatSidebarState::typeSelect(const QString& prefix) {
  openedFromList_.reset();
  const auto* s = state();
  if (!s || prefix.isEmpty() || !searchText_.isEmpty()) return false;
  for (const auto& section : model::groupChatsByRecency(s->chats)) {
    for (const auto& chat : section.chats) {
      const QString title = chat.isUntitled() ? sidebarText("Untitled") : text(chat.name);
      if (!title.startsWith(prefix, Qt::CaseInsensitive)) continue;
      noteInput(true);
      listWrote(MacSidebarItem::chat(chat.id).toVariant());
      return true;
    }
  }
  return false;
}

// Search.

QVariantList MacChatSidebarState::searchResults() const {
  QVariantList out;
  const auto* s = state();
  if (!s) return out;
  const auto& results = s->searchResults;
  for (std::size_t i = 0; i < results.size(); ++i) {
    QVariantMap result = platform::toQml(results[i]).toMap();
    result["isFirst"] = results[i].conversationId == results.front().conversationId;
    result["isLast"] = results[i].conversationId == results.back().conversationId;
    result["item"] = MacSidebarItem::searchResult(results[i].conversationId).toVariant();
    out.push_back(result);
  }
  return out;
}

bool MacChatSidebarState::showsSearchStatus() const {
  const auto* s = state();
  return !s || s->isSearching || s->searchResults.empty();
}

void MacChatSidebarState::openSearchResultWithId(const std::string& conversationId) {
  const auto* s = state();
  if (!s) return;
  for (std::size_t i = 0; i < s->searchResults.size(); ++i) {
    if (s->searchResults[i].conversationId == conversationId) {
      openSearchResultAt(static_cast<int>(i));
      return;
    }
  }
}

void MacChatSidebarState::openSearchResultAt(int index) {
  calls().openSearchResult(index);
  calls().toMain();
  setSearchText(QString());
}

bool MacChatSidebarState::searchDown() {
  const auto* s = state();
  if (!s || searchText_.isEmpty() || s->searchResults.empty()) return false;
  presenter().setSidebarSelectingByKeyboard(true);
  setSelection(MacSidebarItem::searchResult(s->searchResults.front().conversationId));
  setListFocused(true);
  return true;
}

bool MacChatSidebarState::searchReturn() {
  const auto* s = state();
  if (!s || searchText_.isEmpty() || s->searchResults.empty()) return false;
  int index = 0;
  if (selection_ && selection_->kind == Kind::searchResult) {
    for (std::size_t i = 0; i < s->searchResults.size(); ++i) {
      if (s->searchResults[i].conversationId == selection_->id) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  openSearchResultAt(index);
  return true;
}

bool MacChatSidebarState::searchEscape() {
  if (!searchText_.isEmpty()) {
    setSearchText(QString());
    return true;
  }
  // Nothing typed: the keyboard leaves the search for the list below it.
  setListFocused(true);
  return true;
}

// Chats.

QVariantMap MacChatSidebarState::chatForQml(const model::ChatListItem& chat) const {
  QVariantMap row = state() ? chatRowForQml(*state(), chat) : chatRowForQml({}, chat);
  row["item"] = MacSidebarItem::chat(chat.id).toVariant();
  return row;
}

QVariantList MacChatSidebarState::sections() const {
  const auto* s = state();
  if (!s) return {};
  QVariantList sections = chatSectionsForQml(*s);
  for (QVariant& section : sections) {
    QVariantMap map = section.toMap();
    QVariantList chats = map.value("chats").toList();
    for (QVariant& chat : chats) {
      QVariantMap row = chat.toMap();
      row["item"] = MacSidebarItem::chat(row.value("id").toString().toStdString()).toVariant();
      chat = row;
    }
    map["chats"] = chats;
    section = map;
  }
  return sections;
}

std::optional<std::string> MacChatSidebarState::lastChatId() const {
  const auto* s = state();
  return s ? lastChatIdOf(*s) : std::nullopt;
}

QVariant MacChatSidebarState::lastChatIdForQml() const {
  const auto id = lastChatId();
  return id ? QVariant(text(*id)) : QVariant();
}

bool MacChatSidebarState::showsEmptyHistory() const {
  const auto* s = state();
  return s && !s->isLoading && s->chats.empty();
}

std::optional<model::ChatListItem> MacChatSidebarState::chatFromQml(const QVariant& chat) const {
  const std::string id = chat.toMap().value("id").toString().toStdString();
  const auto* s = state();
  if (!s) return std::nullopt;
  for (const auto& item : s->chats) {
    if (item.id == id) return item;
  }
  return std::nullopt;
}

void MacChatSidebarState::rename(const QVariant& chat) {
  const auto target = chatFromQml(chat);
  if (!target) return;
  actionTarget_ = target;
  Q_EMIT actionTargetChanged();
  setRenameText(text(target->name));
  setRenaming(true);
}

void MacChatSidebarState::regenerateTitle(const QVariant& chat) {
  calls().regenerateTitle(chat.toMap().value("id").toString());
}

void MacChatSidebarState::togglePinned(const QVariant& chat) {
  const QVariantMap map = chat.toMap();
  calls().setConversationPinned(map.value("id").toString(), !map.value("isPinned").toBool());
}

void MacChatSidebarState::requestDelete(const QVariant& chat) {
  const auto target = chatFromQml(chat);
  if (!target) return;
  actionTarget_ = target;
  Q_EMIT actionTargetChanged();
  setConfirmingDelete(true);
}

void MacChatSidebarState::saveRename() {
  if (renameProgress_->isSaving()) return;
  if (!actionTarget_ || ChatRenameProgress::isBlank(renameText_)) {
    // Nothing to store: the alert closes at once.
    setRenaming(false);
    if (actionTarget_) calls().renameConversation(text(actionTarget_->id), renameText_, {});
    return;
  }
  const QString chatId = text(actionTarget_->id);
  calls().renameConversation(chatId, renameText_,
                             renameProgress_->begin([this] { setRenaming(false); }, chatId, renameText_,
                                                    [this](const QString& id, const QString& typed) {
                                                      // Again over the chat while the list holds it.
                                                      if (isRenaming_ || isConfirmingDelete_) return false;
                                                      const auto target = chatFromQml(QVariantMap{{"id", id}});
                                                      if (!target) return false;
                                                      actionTarget_ = target;
                                                      Q_EMIT actionTargetChanged();
                                                      setRenameText(typed);
                                                      setRenaming(true);
                                                      return true;
                                                    }));
}

void MacChatSidebarState::cancelRename() { setRenaming(false); }

void MacChatSidebarState::confirmDelete() {
  if (actionTarget_) chatGoes(actionTarget_->id);
  setConfirmingDelete(false);
  deleteTarget();
}

void MacChatSidebarState::cancelDelete() { setConfirmingDelete(false); }

void MacChatSidebarState::deleteTarget() {
  if (!actionTarget_) return;
  const auto id = actionTarget_->id;
  if (derivedSelection() == MacSidebarItem::chat(id)) {
    // On screen: the chat closes first.
    calls().hideChatSheet();
    calls().closeChat();
  }
  calls().deleteConversation(text(id));
}

void MacChatSidebarState::chatGoes(const std::string& conversationId) {
  // The row going is current no more: the row in its place is, as the keyboard comes back to the
  // list from the alert (the chat is closed first, then deleted).
  if (lastCurrentChat_ != conversationId || !searchText_.isEmpty()) return;
  const auto ids = chatRowIds();
  const auto at = std::find(ids.begin(), ids.end(), conversationId);
  std::optional<MacSidebarItem> place;
  if (at != ids.end() && std::next(at) != ids.end()) {
    place = MacSidebarItem::chat(*std::next(at));
  } else if (at != ids.end() && at != ids.begin()) {
    place = MacSidebarItem::chat(*std::prev(at));
  }
  lastCurrentChat_.reset();
  placeOfGone_ = place;
  placeOfGoneShown_ = false;
  if (place && (standsApart_ || selection_ == MacSidebarItem::chat(conversationId))) {
    showAsCurrent(place);
    placeOfGoneShown_ = true;
  }
}

std::vector<std::string> MacChatSidebarState::chatRowIds() const {
  std::vector<std::string> ids;
  for (const auto& item : selectable()) {
    if (item.kind == Kind::chat) ids.push_back(item.id);
  }
  return ids;
}

void MacChatSidebarState::currentRowsMayHaveGone(bool asListedNow) {
  if (!searchText_.isEmpty()) return;
  std::vector<std::string> now = chatRowIds();
  std::vector<std::string> before;
  if (asListedNow) {
    // The chats as the list holds them this moment, its delivery to the view still on the way.
    if (!viewModel_ || !viewModel_->sharedViewModel()) return;
    const auto held = viewModel_->sharedViewModel()->uiState().value().chats;
    before = now;
    std::erase_if(now, [&](const std::string& id) {
      return std::none_of(held.begin(), held.end(), [&](const model::ChatListItem& chat) { return chat.id == id; });
    });
  } else {
    before = std::exchange(listedChats_, now);
  }
  if (!lastCurrentChat_ || std::find(now.begin(), now.end(), *lastCurrentChat_) != now.end()) return;
  const auto at = std::find(before.begin(), before.end(), *lastCurrentChat_);
  if (at == before.end()) return;
  // The next row still listed, else the previous one.
  std::optional<MacSidebarItem> place;
  const auto listed = [&](const std::string& id) { return std::find(now.begin(), now.end(), id) != now.end(); };
  for (auto next = std::next(at); next != before.end() && !place; ++next) {
    if (listed(*next)) place = MacSidebarItem::chat(*next);
  }
  for (auto previous = at; previous != before.begin() && !place;) {
    --previous;
    if (listed(*previous)) place = MacSidebarItem::chat(*previous);
  }
  lastCurrentChat_.reset();
  if (!place) return;
  placeOfGone_ = place;
  placeOfGoneShown_ = false;
  if (isListFocused_ || isRowMenuShown_ || isConfirmingDelete_ || isRenaming_) {
    showAsCurrent(place);
    placeOfGoneShown_ = true;
  }
}

QString MacChatSidebarState::deleteMessage() const {
  return deleteChatMessage(actionTarget_ && actionTarget_->isShared);
}

void MacChatSidebarState::loadMoreIfNeeded(const QString& conversationId) {
  const auto last = lastChatId();
  if (last && *last == conversationId.toStdString()) calls().loadMoreChats();
}

QVariant MacChatSidebarState::menuChat(const QVariantList& items) const {
  if (items.size() != 1) return {};
  const auto item = MacSidebarItem::fromVariant(items.front());
  if (!item || item->kind != Kind::chat) return {};
  const auto* s = state();
  if (!s) return {};
  for (const auto& chat : s->chats) {
    if (chat.id == item->id) return chatForQml(chat);
  }
  return {};
}

// Toolbar.

bool MacChatSidebarState::refreshBusy() const {
  const auto* s = state();
  if (!s) return false;
  if (s->isRefreshing) return true;
  if (!s->isSyncing || s->chats.empty() || requiresAttention_) return false;
  // Read only when it decides.
  const bool online = calls_.online ? calls_.online() : currentlyOnline();
  return isRefreshBusy(false, online, true, true, false);
}

MacSidebarToggleLook MacChatSidebarState::toggleLook() const {
  return sidebarToggleLook(column_ && column_->isCollapsed(), requiresAttention_,
                           shell_ && shell_->threadsNeedAttention());
}

QString MacChatSidebarState::settingsAccessibleValue() const {
  return requiresAttention_ ? sidebarText("Vodora & Devozovu needs attention") : QString();
}

void MacChatSidebarState::refresh() { calls().refresh(); }

void MacChatSidebarState::toggleSidebar() {
  if (column_) column_->toggle();
}

void MacChatSidebarState::find() {
  if (column_ && column_->isCollapsed()) column_->toggle();
  ++searchFocusRequest_;
  Q_EMIT searchFocusRequestChanged();
}

}  // namespace vorla::app
