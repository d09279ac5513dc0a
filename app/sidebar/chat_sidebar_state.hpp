#pragma once
// The sidebar's state and its rules: what MacChatSidebarView stores (the selection, the hover
// marker, the rename and delete dialogs with the chat they act on, the search text and the two
// focus flags) and every rule that reads or changes it: the derived selection and how the list's
// selection follows it, opening an item, going home, opening a destination, the search lifecycle
// with its keys and its announcement, the chat sections and rows, the row actions, the context
// menu's chat, the next page, the refresh button's busy state, the sidebar button's title and
// dot, and Find. The view draws from it and reports each input to it. Main thread.
//
// The sidebar's own rules decide; what they ask of the system goes through MacChatSidebarCalls,
// whose empty entries are the process's: the chat list's shared view model and root coordinator
// (from `viewModel`), the presenter's root view model's feed, the notes view model and the
// presenter's destinations.
//
// QML (import Vorla.Sidebar):
//   MacChatSidebarState { id: state; viewModel: ...; shell: shell; column: column;
//                         requiresAttention: cloudSync.requiresAttention }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chatlist/chat_list_view_model.hpp"
#include "app/chatlist/chat_rename_progress.hpp"
#include "app/sidebar/sidebar_column.hpp"
#include "app/sidebar/sidebar_item.hpp"
#include "app/sidebar/sidebar_shell.hpp"

namespace vorla::app {

class MacWindowPresenter;

// What the sidebar asks of the system. An empty entry is the process's receiver.
struct MacChatSidebarCalls {
  // The chat list's shared view model.
  std::function<void(const QString& conversationId)> selectConversation;
  std::function<void(int index)> openSearchResult;  // an index into the state's searchResults
  std::function<void()> beginSearch;
  std::function<void(const QString& query)> updateSearchQuery;
  std::function<void()> endSearch;
  // `done` (may be empty) hears whether the name was stored.
  std::function<void(const QString& conversationId, const QString& name, std::function<void(bool stored)> done)>
      renameConversation;
  std::function<void(const QString& conversationId)> deleteConversation;
  std::function<void(const QString& conversationId, bool pinned)> setConversationPinned;
  std::function<void(const QString& conversationId)> regenerateTitle;
  std::function<void()> refresh;
  std::function<void()> loadMoreChats;
  // The root coordinator's main step, without a tab target.
  std::function<void()> toMain;
  // The presenter's root view model's feed: closeChatCard(then:), its isChatSheetShown set to
  // false, and closeChat of its shared notes view model.
  std::function<void(std::function<void()> then)> closeChatCard;
  std::function<void()> hideChatSheet;
  std::function<void()> closeChat;
  // showFeed of the process's notes view model.
  std::function<void()> showFeed;
  // The presenter's open of a destination.
  std::function<void(int destination)> openDestination;
  // Spoken to screen-reader users.
  std::function<void(const QString& text)> announce;
  // Whether the device is online now.
  std::function<bool()> online;
};

// The sidebar button's title, dot and dot colour, by the first matching row: collapsed with the
// sync needing attention, collapsed with a chat that has news, collapsed, expanded.
struct MacSidebarToggleLook {
  QString title;
  bool showsDot = false;
  QString dotColor;  // a colour asset
  bool operator==(const MacSidebarToggleLook&) const = default;
};
MacSidebarToggleLook sidebarToggleLook(bool isCollapsed, bool requiresAttention, bool threadsNeedAttention);

// The refresh button is busy while refreshing, or while online, syncing a non-empty list and the
// sync needing no attention.
bool isRefreshBusy(bool isRefreshing, bool online, bool isSyncing, bool hasChats, bool requiresAttention);

// Two lines of a row above text size 1.0, else one.
int sidebarRowLineLimit(double scale);

// What a finished search announces: "1 result", "2 results", ... or "No matches".
QString searchFinishedAnnouncement(long long resultCount);

class MacChatSidebarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Inputs.
  Q_PROPERTY(vorla::app::ChatListViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(vorla::app::MacSidebarShell* shell READ shell WRITE setShell NOTIFY shellChanged)
  Q_PROPERTY(vorla::app::MacSidebarColumn* column READ column WRITE setColumn NOTIFY columnChanged)
  Q_PROPERTY(bool requiresAttention READ requiresAttention WRITE setRequiresAttention NOTIFY requiresAttentionChanged)

  // The stored state, in the view's order. Items are {kind, id} maps or null; a chat is the
  // row's map (see chatForQml).
  Q_PROPERTY(QVariant selection READ selectionForQml NOTIFY selectionChanged)
  Q_PROPERTY(QVariant hoveredItem READ hoveredItemForQml WRITE setHoveredItemFromQml NOTIFY hoveredItemChanged)
  Q_PROPERTY(bool isRenaming READ isRenaming WRITE setRenaming NOTIFY isRenamingChanged)
  Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
  // The rename alert's Save: saving until stored (the alert closes) or refused (it says so).
  Q_PROPERTY(vorla::app::ChatRenameProgress* renameProgress READ renameProgress CONSTANT)
  Q_PROPERTY(QVariant actionTarget READ actionTargetForQml NOTIFY actionTargetChanged)
  Q_PROPERTY(bool isConfirmingDelete READ isConfirmingDelete WRITE setConfirmingDelete NOTIFY isConfirmingDeleteChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool isSearchFocused READ isSearchFocused WRITE setSearchFocused NOTIFY isSearchFocusedChanged)
  Q_PROPERTY(int searchFocusRequest READ searchFocusRequest NOTIFY searchFocusRequestChanged)
  Q_PROPERTY(bool isListFocused READ isListFocused WRITE setListFocused NOTIFY isListFocusedChanged)
  // The chat row's menu is on screen (the view's).
  Q_PROPERTY(bool isRowMenuShown READ isRowMenuShown WRITE setRowMenuShown NOTIFY isRowMenuShownChanged)

  // Derived.
  Q_PROPERTY(QVariant derivedSelection READ derivedSelectionForQml NOTIFY derivedSelectionChanged)
  // [{title, chats: [chat]}] by groupChatsByRecency.
  Q_PROPERTY(QVariantList sections READ sections NOTIFY contentChanged)
  Q_PROPERTY(QVariant lastChatId READ lastChatIdForQml NOTIFY contentChanged)
  Q_PROPERTY(bool showsEmptyHistory READ showsEmptyHistory NOTIFY contentChanged)
  // Each result with isFirst and isLast.
  Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY contentChanged)
  Q_PROPERTY(bool showsSearchStatus READ showsSearchStatus NOTIFY contentChanged)
  Q_PROPERTY(bool isRefreshBusy READ refreshBusy NOTIFY toolbarChanged)
  Q_PROPERTY(QString sidebarButtonTitle READ sidebarButtonTitle NOTIFY toolbarChanged)
  Q_PROPERTY(bool showsSidebarButtonDot READ showsSidebarButtonDot NOTIFY toolbarChanged)
  Q_PROPERTY(QString sidebarButtonDotColor READ sidebarButtonDotColor NOTIFY toolbarChanged)
  Q_PROPERTY(QString settingsAccessibleValue READ settingsAccessibleValue NOTIFY toolbarChanged)
  Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY actionTargetChanged)

 public:
  explicit MacChatSidebarState(QObject* parent = nullptr);
  ~MacChatSidebarState() override;

  // Tests: their own presenter (null: the process's) and calls.
  void setPresenter(MacWindowPresenter* presenter);
  void setCalls(MacChatSidebarCalls calls);

  ChatListViewModel* viewModel() const { return viewModel_; }
  void setViewModel(ChatListViewModel* viewModel);
  MacSidebarShell* shell() const { return shell_; }
  void setShell(MacSidebarShell* shell);
  MacSidebarColumn* column() const { return column_; }
  void setColumn(MacSidebarColumn* column);
  bool requiresAttention() const { return requiresAttention_; }
  void setRequiresAttention(bool value);

  const std::optional<MacSidebarItem>& selection() const { return selection_; }
  QVariant selectionForQml() const;
  const std::optional<MacSidebarItem>& hoveredItem() const { return hoveredItem_; }
  QVariant hoveredItemForQml() const;
  void setHoveredItemFromQml(const QVariant& item);
  bool isRenaming() const { return isRenaming_; }
  void setRenaming(bool value);
  QString renameText() const { return renameText_; }
  void setRenameText(const QString& text);
  ChatRenameProgress* renameProgress() const { return renameProgress_; }
  const std::optional<model::ChatListItem>& actionTarget() const { return actionTarget_; }
  QVariant actionTargetForQml() const;
  bool isConfirmingDelete() const { return isConfirmingDelete_; }
  void setConfirmingDelete(bool value);
  QString searchText() const { return searchText_; }
  // Runs the search lifecycle on a change.
  void setSearchText(const QString& text);
  bool isSearchFocused() const { return isSearchFocused_; }
  void setSearchFocused(bool value);
  int searchFocusRequest() const { return searchFocusRequest_; }
  bool isListFocused() const { return isListFocused_; }
  // The list taking the keyboard with no row of it current (its selection is what the screen
  // shows, and nothing in the list stands for it: a new chat's conversation not listed yet)
  // makes its first row current, without opening it.
  void setListFocused(bool value);
  bool isRowMenuShown() const { return isRowMenuShown_; }
  void setRowMenuShown(bool value);

  // What the screen shows: Home while no chat shows (or without a shell), else the chat's
  // selection ("draft" for a new chat), both read at once from the chat's flow as it holds them
  // as the shell's or the list's delivery comes, and kept until the next.
  std::optional<MacSidebarItem> derivedSelection() const { return derived_; }
  QVariant derivedSelectionForQml() const;
  QVariantList sections() const;
  std::optional<std::string> lastChatId() const;
  QVariant lastChatIdForQml() const;
  bool showsEmptyHistory() const;
  QVariantList searchResults() const;
  bool showsSearchStatus() const;
  bool refreshBusy() const;
  MacSidebarToggleLook toggleLook() const;
  QString sidebarButtonTitle() const { return toggleLook().title; }
  bool showsSidebarButtonDot() const { return toggleLook().showsDot; }
  QString sidebarButtonDotColor() const { return toggleLook().dotColor; }
  QString settingsAccessibleValue() const;
  QString deleteMessage() const;

  // The view came on screen: the held family is refreshed by the view; the derived selection's
  // handler runs with its first value the first time.
  Q_INVOKABLE void shown();
  // The list's record of its last input: a key press or not (a click, or nothing).
  Q_INVOKABLE void noteInput(bool fromKey);
  // The list writes its selection (null: it cleared it). A click on the conversation on screen
  // asks the presenter for the composer's keyboard focus.
  Q_INVOKABLE void listWrote(const QVariant& item);
  // The list's primary action (double-click or Return) on the first of `items`.
  Q_INVOKABLE void open(const QVariant& item);
  // The destination rows' buttons: "home", "connectors", "agents", "settings".
  Q_INVOKABLE void destinationClicked(const QString& kind);
  // Keys in the list: the next or previous selectable item, the first or the last (Home, End);
  // type-select by title.
  Q_INVOKABLE void moveSelection(int delta);
  Q_INVOKABLE void moveSelectionToEdge(bool last);
  Q_INVOKABLE bool typeSelect(const QString& prefix);
  // The items the list can select, in list order.
  QVariantList selectableItems() const;
  std::vector<MacSidebarItem> selectable() const;

  // The search field's Down and Return (nothing without text typed): whether they handled the
  // key.
  Q_INVOKABLE bool searchDown();
  Q_INVOKABLE bool searchReturn();
  // The search field's Escape: it clears the text typed, or, with none, takes the keyboard to
  // the list (isListFocused). Always handled.
  Q_INVOKABLE bool searchEscape();

  // The four row actions, on a chat's row map.
  // A chat row's menu opens on `item` (a right-click on its row, the Menu key): the row is the
  // list's current row, as a right-click makes a list's row current on this desktop, without
  // opening its conversation; the keyboard comes back to the list on it as the menu, or the alert
  // it led to, closes.
  Q_INVOKABLE void rowMenuOpened(const QVariant& item);
  Q_INVOKABLE void rename(const QVariant& chat);
  Q_INVOKABLE void regenerateTitle(const QVariant& chat);
  Q_INVOKABLE void togglePinned(const QVariant& chat);
  Q_INVOKABLE void requestDelete(const QVariant& chat);
  // The dialogs' buttons; each dismisses its dialog and keeps actionTarget.
  Q_INVOKABLE void saveRename();
  Q_INVOKABLE void cancelRename();
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void cancelDelete();
  // A row came into view.
  Q_INVOKABLE void loadMoreIfNeeded(const QString& conversationId);
  // The context menu's chat for the items it opens on: the chat's row map with exactly one chat
  // item of a listed chat, else null (no menu).
  Q_INVOKABLE QVariant menuChat(const QVariantList& items) const;
  // Toolbar and menu.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void toggleSidebar();
  Q_INVOKABLE void find();
  Q_INVOKABLE int lineLimit(double scale) const { return sidebarRowLineLimit(scale); }

  // Go home and open a destination (0 settings, 1 connectors, 2 agents); `from` the destination
  // row that opened it.
  void goHome();
  void openDestination(int destination, std::optional<MacSidebarItem> from = std::nullopt);

  // A chat's row map: chatRowForQml's, with its sidebar item.
  QVariantMap chatForQml(const model::ChatListItem& chat) const;

 protected:
  // The application's presses of the pointer (pointerPressed).
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void viewModelChanged();
  void shellChanged();
  void columnChanged();
  void requiresAttentionChanged();
  void selectionChanged();
  void hoveredItemChanged();
  void isRenamingChanged();
  void renameTextChanged();
  void actionTargetChanged();
  void isConfirmingDeleteChanged();
  void searchTextChanged();
  void isSearchFocusedChanged();
  void searchFocusRequestChanged();
  void isListFocusedChanged();
  void isRowMenuShownChanged();
  void derivedSelectionChanged();
  void contentChanged();
  void toolbarChanged();

 private:
  // The current row made the selectable item `where` gives for the current index (-1: none)
  // and their count, clamped to the list.
  void moveSelectionTo(const std::function<int(int index, int count)>& where);
  const sharedviewmodel::ChatListUiState* state() const;
  MacWindowPresenter& presenter() const;
  MacChatSidebarCalls& calls();
  void stateArrived();
  // What the chat's flow shows now (derivedSelection's value, as read at a delivery).
  std::optional<MacSidebarItem> shownNow() const;
  void derivedMayHaveChanged();
  // Selection sync: assigns only a different value, then handles the change.
  void setSelection(const std::optional<MacSidebarItem>& item);
  // `item` made the list's current row without opening it: it stands apart from what the screen
  // shows while the list holds the keyboard, or while a row's menu or its alerts are up; once the
  // keyboard is elsewhere with none of them up, the selection is what the screen shows again
  // (followKeyboard, a turn later: the keyboard passes through the list between the menu and
  // its alert; while it is in a layer over the window, which gives it back to the list as it
  // closes, the row stays). Opening it (Return, a click) or moving on opens as ever.
  void showAsCurrent(const std::optional<MacSidebarItem>& item);
  void followKeyboard();
  // A press of the pointer at `scenePoint` in `window`: the row that opened a page is not made
  // current again as the keyboard comes back to the list (the page closed by the pointer, as the
  // list draws no focus ring then); and a row current apart from what the screen shows, the list
  // keeping the keyboard, gives way to what the screen shows once the press lands outside the
  // list (an empty part of a card).
  void pointerPressed(QQuickWindow* window, QPointF scenePoint);
  void selectionChangedTo(const std::optional<MacSidebarItem>& item);
  void openChat(const std::string& conversationId);
  // By id: the first result with it, none: nothing.
  void openSearchResultWithId(const std::string& conversationId);
  void openSearchResultAt(int index);
  void deleteTarget();
  // The chat `conversationId` is being deleted: when its row is the list's current one, the row
  // in its place is (the next, else the previous).
  void chatGoes(const std::string& conversationId);
  // The chat rows in list order (no search text), as the list last showed them.
  std::vector<std::string> chatRowIds() const;
  // A chat row that was the list's current row went from the list (deleted here, from its card,
  // from the menu bar, or by another device): the row in its place, the next one, else the
  // previous one, is the list's current row, without opening it, now while the list holds the
  // keyboard, else as the keyboard comes back to the list (what closed the card gives it back).
  // `asListedNow`: as the chat list holds them now, before its delivery to the view.
  void currentRowsMayHaveGone(bool asListedNow = false);
  std::optional<model::ChatListItem> chatFromQml(const QVariant& chat) const;

  QPointer<ChatListViewModel> viewModel_;
  QPointer<MacSidebarShell> shell_;
  QPointer<MacSidebarColumn> column_;
  bool requiresAttention_ = false;
  QPointer<MacWindowPresenter> presenter_;
  MacChatSidebarCalls calls_;
  bool callsFilled_ = false;

  std::optional<MacSidebarItem> selection_;
  std::optional<MacSidebarItem> hoveredItem_;
  bool isRenaming_ = false;
  ChatRenameProgress* renameProgress_ = new ChatRenameProgress(this);
  QString renameText_;
  std::optional<model::ChatListItem> actionTarget_;
  bool isConfirmingDelete_ = false;
  QString searchText_;
  bool isSearchFocused_ = false;
  int searchFocusRequest_ = 0;
  bool isListFocused_ = false;
  bool isRowMenuShown_ = false;
  // The selection was made current by showAsCurrent and is not what the screen shows.
  bool standsApart_ = false;
  bool followingKeyboard_ = false;
  // The window's keyboard moves, followed while it is in a layer over the window (followKeyboard).
  QMetaObject::Connection layerWatch_;

  bool lastInputFromKey_ = false;
  // The chat row last current in the list (opened or shown as current), until the person makes a
  // row of another kind current; the chat rows as last listed.
  std::optional<std::string> lastCurrentChat_;
  std::vector<std::string> listedChats_;
  // The row in the place of the current chat row that went, current once the list holds the
  // keyboard; whether it is the list's current row now.
  std::optional<MacSidebarItem> placeOfGone_;
  bool placeOfGoneShown_ = false;
  // The destination row that opened its page from the list holding the keyboard: the list's
  // current row again when the keyboard comes back to the list (the page closed), unless the
  // person moved the list's selection meanwhile; whether the list let the keyboard go since.
  std::optional<MacSidebarItem> openedFromList_;
  bool listLeftSinceOpened_ = false;
  // A press of the pointer was the person's last input since the list let the keyboard go to
  // that page (a key since sets it back).
  bool pressedSinceOpened_ = false;
  // The application's presses are followed (from the view's first showing).
  bool followsPresses_ = false;
  bool hasBeenShown_ = false;
  std::optional<MacSidebarItem> derived_ = MacSidebarItem::home();
  bool wasSearching_ = false;
  // The count the last finished search of this search told (none: nothing told since it began).
  std::optional<std::size_t> toldResultCount_;
  QMetaObject::Connection stateConnection_;
  QMetaObject::Connection shellConnection_;
  QMetaObject::Connection threadsConnection_;
  QMetaObject::Connection columnConnection_;
};

}  // namespace vorla::app
