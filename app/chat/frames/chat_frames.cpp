/*
 * Turns the bounds of QML items into combined frames kept by the nearest declaring item at or
 * above them. A chain walks up the parents, stores the space it meets and calls its owner back. A
 * reporter then measures itself, joins or leaves the space and notifies it, and the space folds
 * its reporters' frames together and signals what changed. A reader uses the same walk, but
 * follows the space found and relays its signals. One shared list of chains lets a space that
 * appears or goes away make them all walk again.
 */
#include "app/chat/frames/chat_frames.hpp"

#include <QQmlEngine>

#include <algorithm>

#include "app/chat/frames/chat_frame_keys.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace vorla::app {
namespace {

// Holds plain pointers, so a chain has to leave the list in detach() before its memory goes.
std::vector<ChatFrameChain*>& chains() {
  static std::vector<ChatFrameChain*> all;
  return all;
}

// The child indices from `space` down to `item`: comparing them orders items depth first.
std::vector<qsizetype> pathFrom(const QQuickItem* space, QQuickItem* item) {
  // For an item that is child 0 of the space's child 1 the path is {1, 0}. Paths compare number by
  // number, so it sorts after {1}, its parent, and before {1, 2} and {2}.
  std::vector<qsizetype> path;
  for (QQuickItem* at = item; at != nullptr && at != space; at = at->parentItem()) {
    QQuickItem* parent = at->parentItem();
    path.push_back(parent != nullptr ? parent->childItems().indexOf(at) : 0);
  }
  // The indices were gathered from the item upward, while sorting needs the one nearest the space
  // first.
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

// ---- The chain ------------------------------------------------------------------------------

ChatFrameChain::ChatFrameChain(QObject* context, QQuickItem* item, bool followsGeometry,
                               std::function<void(bool)> changed)
    : context_(context), item_(item), followsGeometry_(followsGeometry), changed_(std::move(changed)) {
  chains().push_back(this);
}

ChatFrameChain::~ChatFrameChain() { detach(); }

// Clearing changed_ also marks the chain as dead: rewatch() returns at once without it. Owners
// call this early in their destructors, and the second call from the chain's own destructor finds
// nothing left to undo.
void ChatFrameChain::detach() {
  disconnectAll();
  auto& all = chains();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  item_ = nullptr;
  space_ = nullptr;
  changed_ = nullptr;
}

void ChatFrameChain::disconnectAll() {
  for (const auto& connection : connections_) QObject::disconnect(connection);
  connections_.clear();
}

void ChatFrameChain::rewatch() {
  if (!changed_) return;
  // Without dropping the old connections first, each re-walk would add a second set and report
  // every move twice.
  disconnectAll();
  space_ = nullptr;
  auto moved = [this] {
    if (changed_) changed_(false);
  };
  auto walk = [this] { rewatch(); };
  if (item_ && followsGeometry_) {
    connections_.push_back(QObject::connect(item_, &QQuickItem::widthChanged, context_, moved));
    connections_.push_back(QObject::connect(item_, &QQuickItem::heightChanged, context_, moved));
    connections_.push_back(QObject::connect(item_, &QQuickItem::visibleChanged, context_, moved));
  }
  // Starts at the item itself, so an item that declares the space finds its own. The walk stops
  // before connecting to the declaring item, because moving the space does not change frames
  // measured inside it. With no space found, every ancestor stays watched for a new parent.
  for (QQuickItem* at = item_; at != nullptr; at = at->parentItem()) {
    if (ChatFrameSpaceAttached* declared = ChatFrameSpaceAttached::declaredOn(at)) {
      space_ = declared;
      break;
    }
    connections_.push_back(QObject::connect(at, &QQuickItem::parentChanged, context_, walk));
    if (followsGeometry_) {
      connections_.push_back(QObject::connect(at, &QQuickItem::xChanged, context_, moved));
      connections_.push_back(QObject::connect(at, &QQuickItem::yChanged, context_, moved));
    }
  }
  // Reported as structural even when the same space was found again, since a new parent can change
  // the item order.
  changed_(true);
}

void ChatFrameChain::rewatchAll() {
  // A re-walk emits signals whose handlers may create or destroy chains, so the loop runs over a
  // copy and looks each pointer up in the live list before using it.
  const std::vector<ChatFrameChain*> snapshot = chains();
  for (ChatFrameChain* chain : snapshot) {
    const auto& all = chains();
    if (std::find(all.begin(), all.end(), chain) != all.end()) chain->rewatch();
  }
}

// ---- Reporters ------------------------------------------------------------------------------

ChatFrameReportAttached::ChatFrameReportAttached(QObject* object)
    : QObject(object),
      chain_(this, qobject_cast<QQuickItem*>(object), true, [this](bool structural) { chainChanged(structural); }) {
  chain_.rewatch();
}

ChatFrameReportAttached::~ChatFrameReportAttached() {
  // The chain stops first, so nothing set off by the removal can call back into this reporter. The
  // space must be told here, or its combined values would keep this frame until the next
  // recombination.
  chain_.detach();
  if (joined_) joined_->remove(this);
}

void ChatFrameReportAttached::setKey(int key) {
  if (key_ == key) return;
  key_ = key;
  Q_EMIT keyChanged();
  // Counts as structural because changing from InputBar to ToolResult can leave the frame equal,
  // and the space would then not be asked to recombine.
  chainChanged(true);
}

void ChatFrameReportAttached::chainChanged(bool structural) {
  // Without a key the reporter joins no space, just as if none were found.
  ChatFrameSpaceAttached* space = key_ != ChatFrameReport::None ? chain_.space() : nullptr;
  if (joined_ != space) {
    if (joined_) joined_->remove(this);
    joined_ = space;
    if (joined_) joined_->add(this);
    structural = true;
  }
  QQuickItem* item = chain_.item();
  std::optional<QRectF> frame;
  if (joined_ && item != nullptr && item->isVisible()) {
    // An item at (20, 10) inside a parent at (0, 600) of the space gives a frame at (20, 610).
    frame = item->mapRectToItem(joined_->item(), QRectF(0, 0, item->width(), item->height()));
  }
  const bool frameChanged = frame.has_value() != frame_.has_value() || (frame && !sameRect(*frame, *frame_));
  // Stored before the signal and before the space is told, since both read it back through
  // frame().
  frame_ = frame;
  if (frameChanged) Q_EMIT this->frameChanged();
  if (joined_ && (frameChanged || structural)) joined_->reporterChanged(this, structural);
}

ChatFrameReportAttached* ChatFrameReport::qmlAttachedProperties(QObject* object) {
  return new ChatFrameReportAttached(object);
}

// ---- Spaces ---------------------------------------------------------------------------------

ChatFrameSpaceAttached::ChatFrameSpaceAttached(QObject* object)
    : QObject(object),
      inputBarFrame_(ChatInputBarFrameKey::defaultValue()),
      toolResultFrames_(ToolResultInteractionFramesKey::defaultValue()),
      chain_(this, qobject_cast<QQuickItem*>(object), false, [this](bool) { chainChanged(); }) {
  chain_.rewatch();
}

ChatFrameSpaceAttached::~ChatFrameSpaceAttached() {
  const bool declared = declaresChatSpace();
  // With the name gone, declaredOn() no longer returns this object while the other chains re-walk
  // below.
  name_.clear();
  chain_.detach();
  for (const auto& connection : sourceConnections_) disconnect(connection);
  // Reporters and readers below find their space again (another one, or none).
  if (declared) ChatFrameChain::rewatchAll();
}

ChatFrameSpaceAttached* ChatFrameSpaceAttached::declaredOn(QQuickItem* item) {
  auto* attached = platform::qmlAttachedTo<ChatFrameSpace, ChatFrameSpaceAttached>(item, false);
  return attached != nullptr && attached->declaresChatSpace() ? attached : nullptr;
}

bool ChatFrameSpaceAttached::declaresChatSpace() const { return name_ == QLatin1String(kChatDrawerSpace); }

void ChatFrameSpaceAttached::setName(const QString& name) {
  if (name_ == name) return;
  const bool declared = declaresChatSpace();
  name_ = name;
  Q_EMIT nameChanged();
  // Only gaining or losing the declaring name matters to the chains; a change between two other
  // names causes no walk.
  if (declared != declaresChatSpace()) ChatFrameChain::rewatchAll();
}

QRectF ChatFrameSpaceAttached::inputBarFrame() const {
  return source_ ? source_->inputBarFrame_ : ChatInputBarFrameKey::defaultValue();
}

QList<QRectF> ChatFrameSpaceAttached::toolResultFrames() const {
  return source_ ? source_->toolResultFrames_ : ToolResultInteractionFramesKey::defaultValue();
}

QVariantList ChatFrameSpaceAttached::toolResultFramesValue() const {
  QVariantList frames;
  for (const QRectF& frame : toolResultFrames()) frames.append(frame);
  return frames;
}

// Does not recombine yet: the reporter still holds the frame from before it joined, and calls
// reporterChanged() once it has measured the new one.
void ChatFrameSpaceAttached::add(ChatFrameReportAttached* reporter) {
  reporters_.emplace_back(reporter);
  orderDirty_ = true;
}

void ChatFrameSpaceAttached::remove(ChatFrameReportAttached* reporter) {
  const auto end = std::remove_if(reporters_.begin(), reporters_.end(),
                                  [reporter](const QPointer<ChatFrameReportAttached>& r) { return r == reporter || !r; });
  if (end == reporters_.end()) return;
  reporters_.erase(end, reporters_.end());
  recombine();
}

void ChatFrameSpaceAttached::reporterChanged(ChatFrameReportAttached*, bool orderChanged) {
  if (orderChanged) orderDirty_ = true;
  recombine();
}

void ChatFrameSpaceAttached::recombine() {
  // Drops the pointers that have become null, because the loops below use each reporter unchecked.
  reporters_.erase(std::remove_if(reporters_.begin(), reporters_.end(),
                                  [](const QPointer<ChatFrameReportAttached>& r) { return !r; }),
                   reporters_.end());
  // Plain moves keep the order, so the paths are rebuilt only after a structural change.
  if (orderDirty_) {
    std::vector<std::pair<std::vector<qsizetype>, QPointer<ChatFrameReportAttached>>> keyed;
    keyed.reserve(reporters_.size());
    for (const auto& reporter : reporters_) keyed.emplace_back(pathFrom(item(), reporter->item()), reporter);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) reporters_[i] = keyed[i].second;
    orderDirty_ = false;
  }
  QRectF bar = ChatInputBarFrameKey::defaultValue();
  QList<QRectF> tools = ToolResultInteractionFramesKey::defaultValue();
  for (const auto& reporter : reporters_) {
    if (!reporter->frame()) continue;
    if (reporter->key() == ChatFrameReport::InputBar) ChatInputBarFrameKey::reduce(bar, *reporter->frame());
    if (reporter->key() == ChatFrameReport::ToolResult) ToolResultInteractionFramesKey::reduce(tools, {*reporter->frame()});
  }
  const bool barChanged = !sameRect(bar, inputBarFrame_);
  const bool toolsChanged = !sameRects(tools, toolResultFrames_);
  inputBarFrame_ = bar;
  toolResultFrames_ = tools;
  // While this object does not follow itself yet, the values are only stored. follow() compares
  // old and new when it switches and signals the difference then.
  if (source_ != this) return;
  if (barChanged) Q_EMIT inputBarFrameChanged();
  if (toolsChanged) Q_EMIT toolResultFramesChanged();
}

void ChatFrameSpaceAttached::chainChanged() { follow(chain_.space()); }

void ChatFrameSpaceAttached::follow(ChatFrameSpaceAttached* source) {
  if (source_ == source) return;
  // Read through the old source before the switch, to be compared with the new one's values at the
  // end.
  const QRectF bar = inputBarFrame();
  const QList<QRectF> tools = toolResultFrames();
  for (const auto& connection : sourceConnections_) disconnect(connection);
  sourceConnections_.clear();
  source_ = source;
  // A space that follows itself signals from recombine(); connecting its signals to themselves
  // would recurse without end.
  if (source_ && source_ != this) {
    sourceConnections_.push_back(connect(source_, &ChatFrameSpaceAttached::inputBarFrameChanged, this,
                                         &ChatFrameSpaceAttached::inputBarFrameChanged));
    sourceConnections_.push_back(connect(source_, &ChatFrameSpaceAttached::toolResultFramesChanged, this,
                                         &ChatFrameSpaceAttached::toolResultFramesChanged));
  }
  if (!sameRect(bar, inputBarFrame())) Q_EMIT inputBarFrameChanged();
  if (!sameRects(tools, toolResultFrames())) Q_EMIT toolResultFramesChanged();
}

ChatFrameSpaceAttached* ChatFrameSpace::qmlAttachedProperties(QObject* object) {
  return new ChatFrameSpaceAttached(object);
}

}  // namespace vorla::app
