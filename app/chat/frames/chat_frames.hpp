#pragma once
// Frames reported upward in a named coordinate space. Qt has no layout preferences, so an
// ancestor declares the space and items below it report their frame to it:
//
//   Item { ChatFrameSpace.name: "chatDrawer"                       // the host of a chat
//     ChatComposerBar { ChatFrameReport.key: ChatFrameReport.InputBar }
//     RichToolPresentationView { ChatFrameReport.key: ChatFrameReport.ToolResult }
//     ChatView { readonly property rect bar: ChatFrameSpace.inputBarFrame } }
//
// A reporter measures its own bounds in the nearest item at or above it that declares
// "chatDrawer" (none: it reports nothing). The space combines what its reporters report in item
// order (depth first, children in their order) by the keys' rules: `inputBarFrame` the last
// non-zero input bar frame (ChatInputBarFrameKey), `toolResultFrames` every card's frame
// (ToolResultInteractionFramesKey). An invisible reporter reports nothing. Reading
// `ChatFrameSpace.inputBarFrame` or `.toolResultFrames` on any item gives the values of the
// nearest "chatDrawer" space at or above it (the zero rectangle and the empty list without
// one). Frames follow moves, resizes and reparenting of every item between a reporter and its
// space (not transforms); each value notifies only when it changes. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace vorla::app {

// The coordinate space the chat's frames are measured in.
inline constexpr const char* kChatDrawerSpace = "chatDrawer";

class ChatFrameSpaceAttached;

// What follows the chain of items from one item up to its space: the space it finds and, for a
// reporter, the moves of every item on the way.
class ChatFrameChain {
 public:
  // `changed(structural)`: after a re-walk (structural) or a move on the way.
  ChatFrameChain(QObject* context, QQuickItem* item, bool followsGeometry, std::function<void(bool)> changed);
  ~ChatFrameChain();
  ChatFrameChain(const ChatFrameChain&) = delete;
  ChatFrameChain& operator=(const ChatFrameChain&) = delete;

  // Walks up again (connections and space), then reports a structural change.
  void rewatch();
  // Follows nothing any more and takes part in no re-walk (its owner is going).
  void detach();
  ChatFrameSpaceAttached* space() const { return space_; }
  QQuickItem* item() const { return item_; }

  // Every chain re-walks (a space was declared, renamed or dropped).
  static void rewatchAll();

 private:
  void disconnectAll();

  QObject* context_;
  QPointer<QQuickItem> item_;
  bool followsGeometry_;
  std::function<void(bool)> changed_;
  QPointer<ChatFrameSpaceAttached> space_;
  std::vector<QMetaObject::Connection> connections_;
};

class ChatFrameReportAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // ChatFrameReport.None (the default), .InputBar or .ToolResult.
  Q_PROPERTY(int key READ key WRITE setKey NOTIFY keyChanged)
  // What this item reports now: its bounds in the space, none (undefined) without a space, a
  // key or while invisible.
  Q_PROPERTY(QVariant frame READ frameValue NOTIFY frameChanged)

 public:
  explicit ChatFrameReportAttached(QObject* object);
  ~ChatFrameReportAttached() override;

  int key() const { return key_; }
  void setKey(int key);
  const std::optional<QRectF>& frame() const { return frame_; }
  QVariant frameValue() const { return frame_ ? QVariant(*frame_) : QVariant(); }
  QQuickItem* item() const { return chain_.item(); }

  // Called by the chain when it changed.
  void chainChanged(bool structural);

 Q_SIGNALS:
  void keyChanged();
  void frameChanged();

 private:

  int key_ = 0;
  std::optional<QRectF> frame_;
  QPointer<ChatFrameSpaceAttached> joined_;
  ChatFrameChain chain_;
};

class ChatFrameReport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ChatFrameReport only has attached properties")
  QML_ATTACHED(vorla::app::ChatFrameReportAttached)

 public:
  enum Key { None = 0, InputBar = 1, ToolResult = 2 };
  Q_ENUM(Key)

  static ChatFrameReportAttached* qmlAttachedProperties(QObject* object);
};

class ChatFrameSpaceAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // The space this item declares ("chatDrawer"); empty: none.
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  // The nearest "chatDrawer" space's combined values (this item's own when it declares it).
  Q_PROPERTY(QRectF inputBarFrame READ inputBarFrame NOTIFY inputBarFrameChanged)
  Q_PROPERTY(QVariantList toolResultFrames READ toolResultFramesValue NOTIFY toolResultFramesChanged)

 public:
  explicit ChatFrameSpaceAttached(QObject* object);
  ~ChatFrameSpaceAttached() override;

  // The attached object of `item` when it declares the chat's space, else null (nothing made).
  static ChatFrameSpaceAttached* declaredOn(QQuickItem* item);

  QString name() const { return name_; }
  void setName(const QString& name);
  bool declaresChatSpace() const;
  QQuickItem* item() const { return chain_.item(); }

  QRectF inputBarFrame() const;
  QList<QRectF> toolResultFrames() const;
  QVariantList toolResultFramesValue() const;

  // What a declaring space collects: reporters join and leave, and tell it when theirs changed.
  void add(ChatFrameReportAttached* reporter);
  void remove(ChatFrameReportAttached* reporter);
  void reporterChanged(ChatFrameReportAttached* reporter, bool orderChanged);

  // Called by the chain when it changed.
  void chainChanged();

 Q_SIGNALS:
  void nameChanged();
  void inputBarFrameChanged();
  void toolResultFramesChanged();

 private:
  void recombine();
  void follow(ChatFrameSpaceAttached* source);

  QString name_;
  // Declared: the reporters (kept in item order once sorted) and the combined values.
  std::vector<QPointer<ChatFrameReportAttached>> reporters_;
  bool orderDirty_ = false;
  QRectF inputBarFrame_;
  QList<QRectF> toolResultFrames_;
  // The space read from (this one when it declares it).
  QPointer<ChatFrameSpaceAttached> source_;
  std::vector<QMetaObject::Connection> sourceConnections_;
  ChatFrameChain chain_;
};

class ChatFrameSpace : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ChatFrameSpace only has attached properties")
  QML_ATTACHED(vorla::app::ChatFrameSpaceAttached)

 public:
  static ChatFrameSpaceAttached* qmlAttachedProperties(QObject* object);
};

}  // namespace vorla::app
