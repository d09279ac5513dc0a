#pragma once
// The message list's scrolling (import Vorla.Chat): ChatMessageList.qml gives it its inputs, its
// ListView and its rows; it forwards every event that matters for scrolling to its one
// ChatMessageListScrollState, performs the scrolls the state asks for on the ListView, records
// the frames of the instantiated rows, lands on the target message, reports the reading place
// to the home restoration and decides when the top sentinel asks for older history.
//
// Inputs watched for changes fire their events only once the list is shown (`appear`), never
// for their first value. Every scroll lays the ListView out first (its rows are placed at
// polish). The ListView takes no mouse drags (a drag over a bubble selects its text); the list
// scrolls by the wheel (`scrollByWheel`), the keys and the indicator.

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/keys/chat_message_list_scroll_state.hpp"
#include "app/chat/message_row_model.hpp"

namespace vorla::app::chat {

class ListViewScrollActions;

class ChatMessageListController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The inputs.
  Q_PROPERTY(vorla::app::chat::MessageRowModel* rowModel READ rowModel WRITE setRowModel NOTIFY rowModelChanged)
  Q_PROPERTY(QQuickItem* listView READ listView WRITE setListView NOTIFY listViewChanged)
  Q_PROPERTY(QVariant responseAnchorMessageId READ responseAnchorMessageId WRITE setResponseAnchorMessageId NOTIFY
                 inputsChanged)
  Q_PROPERTY(QVariant targetMessageId READ targetMessageId WRITE setTargetMessageId NOTIFY inputsChanged)
  Q_PROPERTY(bool isLoadingInitialHistory READ isLoadingInitialHistory WRITE setIsLoadingInitialHistory NOTIFY
                 inputsChanged)
  Q_PROPERTY(bool isResponding READ isResponding WRITE setIsResponding NOTIFY inputsChanged)
  Q_PROPERTY(bool isSyncing READ isSyncing WRITE setIsSyncing NOTIFY inputsChanged)
  Q_PROPERTY(bool hasMoreHistory READ hasMoreHistory WRITE setHasMoreHistory NOTIFY inputsChanged)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore WRITE setIsLoadingMore NOTIFY inputsChanged)
  Q_PROPERTY(bool isSharedReviewPending READ isSharedReviewPending WRITE setIsSharedReviewPending NOTIFY
                 inputsChanged)
  Q_PROPERTY(double keyboardAvoidanceInset READ keyboardAvoidanceInset WRITE setKeyboardAvoidanceInset NOTIFY
                 inputsChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
  // What the list shows from the scroll state.
  Q_PROPERTY(bool isInitialLoadComplete READ isInitialLoadComplete NOTIFY scrollStateChanged)
  Q_PROPERTY(bool isScrollToBottomButtonVisible READ isScrollToBottomButtonVisible NOTIFY scrollStateChanged)
  Q_PROPERTY(bool isLandingOnTarget READ isLandingOnTarget NOTIFY scrollStateChanged)
  // The index of the runway's first row, or -1 without a runway.
  Q_PROPERTY(int runwayStartIndex READ runwayStartIndex NOTIFY runwayChanged)
  // The edge kept fixed when the content's size changes: "top" or "bottom".
  Q_PROPERTY(QString sizeChangeAnchor READ sizeChangeAnchor NOTIFY runwayChanged)
  Q_PROPERTY(int messageCount READ messageCount NOTIFY runwayChanged)
  // The room the runway keeps below its rows and what the list shows after them (the draft and
  // the compacting indicator, `tailHeight`): the block is at least the viewport less 16 and
  // less the bottom inset plus 24. 0 without a runway.
  Q_PROPERTY(double runwayRoom READ runwayRoom NOTIFY runwayRoomChanged)
  Q_PROPERTY(double tailHeight READ tailHeight WRITE setTailHeight NOTIFY runwayRoomChanged)
  // The newest end is in view (the last edge state's isAtBottom).
  Q_PROPERTY(bool isAtNewestEnd READ isAtNewestEnd NOTIFY edgeChanged)

 public:
  explicit ChatMessageListController(QObject* parent = nullptr);
  ~ChatMessageListController() override;

  MessageRowModel* rowModel() const { return rowModel_; }
  void setRowModel(MessageRowModel* model);
  QQuickItem* listView() const { return listView_; }
  void setListView(QQuickItem* view);
  QVariant responseAnchorMessageId() const;
  void setResponseAnchorMessageId(const QVariant& id);
  QVariant targetMessageId() const;
  void setTargetMessageId(const QVariant& id);
  bool isLoadingInitialHistory() const { return isLoadingInitialHistory_; }
  void setIsLoadingInitialHistory(bool loading);
  bool isResponding() const { return isResponding_; }
  void setIsResponding(bool responding);
  bool isSyncing() const { return isSyncing_; }
  void setIsSyncing(bool syncing);
  bool hasMoreHistory() const { return hasMoreHistory_; }
  void setHasMoreHistory(bool more);
  bool isLoadingMore() const { return isLoadingMore_; }
  void setIsLoadingMore(bool loading);
  bool isSharedReviewPending() const { return isSharedReviewPending_; }
  void setIsSharedReviewPending(bool pending);
  double keyboardAvoidanceInset() const { return inset_; }
  void setKeyboardAvoidanceInset(double inset);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);

  bool isInitialLoadComplete() const { return state_->isInitialLoadComplete(); }
  bool isScrollToBottomButtonVisible() const { return state_->isScrollToBottomButtonVisible(); }
  bool isLandingOnTarget() const { return state_->isLandingOnTarget(); }
  int runwayStartIndex() const { return runwayStartIndex_; }
  QString sizeChangeAnchor() const;
  int messageCount() const { return static_cast<int>(count_); }
  double runwayRoom() const { return runwayRoom_; }
  double tailHeight() const { return tailHeight_; }
  void setTailHeight(double height);
  bool isAtNewestEnd() const { return edge_ && edge_->isAtBottom; }

  ChatMessageListScrollState& scrollState() { return *state_; }
  // The clock the scroll states of lists made from now on sleep on; null: the system's.
  static void setTaskClockForProcess(std::shared_ptr<platform::TimerClock> clock);
  // Where the list hands its reading place (the home restoration's by default).
  void setReadingPlaceReceiver(std::function<void(const ChatReadingView&)> receiver);
  // Where the landing offset of a target comes from (the home restoration's by default).
  void setLandingOffsetSource(std::function<double(const std::string&)> source);

  // The list is on screen: its first values are taken and the appearance is handled.
  Q_INVOKABLE void appear();
  // A row delegate came or went (its frame is read from `item`, under `messageId`).
  Q_INVOKABLE void trackRow(const QString& messageId, QQuickItem* item);
  Q_INVOKABLE void untrackRow(const QString& messageId, QQuickItem* item);
  // The scroll-to-bottom button.
  Q_INVOKABLE void jumpToLatest();
  // A `ChatScrollKey` from the key monitor; true when used.
  Q_INVOKABLE bool handleKey(int key);
  // A wheel turn of `pixels` (positive moves the content down, towards older messages).
  Q_INVOKABLE void scrollByWheel(double pixels);
  // The focus moved by Tab shows a control of a row: the list jumps to `offset` (in the
  // geometry's offsets) as a key's scroll does, settled at once (the button shows or hides with
  // the key, not a wheel's quiet time later).
  Q_INVOKABLE void scrollToFocusedRow(double offset);

 Q_SIGNALS:
  void rowModelChanged();
  void listViewChanged();
  void inputsChanged();
  void scrollStateChanged();
  void runwayChanged();
  void runwayRoomChanged();
  void edgeChanged();
  // The target was found and its landing has started.
  void targetConsumed();
  // The top sentinel asks for the next page of older history.
  void loadMore();

 private Q_SLOTS:
  void geometryChanged();
  void refreshPhase();

 private:
  friend class ListViewScrollActions;
  struct Derived {
    std::size_t count = 0;
    bool newestIsOwn = false;
    std::optional<std::string> anchorId;
  };
  Derived derive() const;
  void rowsChanged();
  void refreshRunway();
  void refreshRunwayRoom();
  // Tells the room's change. The room shown moves the list's content (its footer), which measures
  // the room again while the item showing it is still taking the value told: a change found then
  // is told once that telling is done, never from within it.
  void tellRunwayRoom();
  void landOnTarget();
  ChatScrollPhase currentPhase() const;
  void refreshFrames();
  void refreshReadingShown();
  void considerLoadMore();
  bool sentinelInView() const;
  std::optional<platform::ScrollGeometry> geometry() const;
  // The row index of `messageId`, or -1.
  int indexOf(const std::string& messageId) const;

  std::shared_ptr<ChatMessageListScrollState> state_;
  std::shared_ptr<ListViewScrollActions> actions_;
  std::unique_ptr<ChatReadingReporter> reporter_;
  std::function<double(const std::string&)> landingOffset_;
  QPointer<MessageRowModel> rowModel_;
  QPointer<QQuickItem> listView_;
  std::map<std::string, QPointer<QQuickItem>, std::less<>> rows_;
  QTimer wheelIdle_;
  bool wheeling_ = false;

  bool shown_ = false;
  std::optional<std::string> responseAnchorMessageId_;
  std::optional<std::string> targetMessageId_;
  bool isLoadingInitialHistory_ = false;
  bool isResponding_ = false;
  bool isSyncing_ = false;
  bool hasMoreHistory_ = false;
  bool isLoadingMore_ = false;
  bool isSharedReviewPending_ = false;
  double inset_ = 0;
  bool reduceMotion_ = false;

  std::size_t count_ = 0;
  std::optional<std::string> anchorId_;
  int runwayStartIndex_ = -1;
  double runwayRoom_ = 0;
  double tailHeight_ = 0;
  bool tellingRoom_ = false;
  bool roomChangedWhileTelling_ = false;
  bool runwayAnchorTop_ = false;
  std::optional<ChatMessageScrollEdgeState> edge_;
  ChatScrollPhase phase_ = ChatScrollPhase::idle;
  bool landing_ = false;
  // Older history: the count when the running page started, and whether the last page added
  // no rows (then the sentinel asks again only once scrolled into view).
  std::size_t countAtLoadStart_ = 0;
  bool lastPageAddedNothing_ = false;
  bool loadMorePending_ = true;
};

}  // namespace vorla::app::chat
