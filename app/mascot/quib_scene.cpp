/*
 * Connects a QML item to a scene player: property changes, window changes and the reduce-motion
 * setting become load, changeStage and pause calls on the player. Playback starts only through
 * appear(), once the item has a window and its QML properties are complete; shown_ stays set from
 * then until the item leaves its window. Sizing runs apart from playback: the parent's size and
 * heightShare_ give the implicit size, and the size the item is really given places the canvas.
 */
#include "app/mascot/quib_scene.hpp"

#include <QQmlInfo>

#include <algorithm>

#include "app/mascot/animation_canvas.hpp"
#include "platform/qt/quick/environment_values.hpp"

namespace vorla::app {

// The frame is as tall as asked even when the width limits the drawing. A 400 x 600 container at
// 0.4 gives height 240 and a drawing 276 wide; at 200 x 600 the height stays 240 while the drawing
// shrinks to 200 x 173.9. Negative inputs are clamped to zero.
QuibSceneSize quibSceneSize(double containerWidth, double containerHeight, double heightShare) {
  const double height = std::max(0.0, std::min(containerHeight * heightShare, kQuibSceneMaxWidth / kQuibSceneAspect));
  const double widthLimit = std::max(0.0, std::min(containerWidth, kQuibSceneMaxWidth));
  const double drawingWidth = std::min(widthLimit, height * kQuibSceneAspect);
  return QuibSceneSize{drawingWidth, height, drawingWidth, drawingWidth / kQuibSceneAspect};
}

QuibScene::QuibScene(QQuickItem* parent) : QuibScene(QuibScenePlayer::Dependencies{}, parent) {}

QuibScene::QuibScene(QuibScenePlayer::Dependencies dependencies, QQuickItem* parent)
    : QQuickItem(parent), player_(QuibScenePlayer::create(std::move(dependencies))) {
  canvas_ = new AnimationCanvas(this);
  canvas_->setView(player_->view().item());
  // A parent passed to the base constructor is set before this class's itemChange can be reached,
  // so its size has to be followed from here.
  followContainer(parentItem());
}

void QuibScene::watchReduceMotion() {
  // Not in the constructor: QML gives an item it makes its own declarative data after the
  // constructor, and data made before then (by the attached environment) would be lost.
  if (watchingReduceMotion_) return;
  // Null only before the PlatformUI module is registered (nothing can set a value then).
  if (auto* environment = platform::EnvironmentValues::of(this)) {
    watchingReduceMotion_ = true;
    connect(environment, &platform::EnvironmentValues::reduceMotionChanged, this, [this] {
      // A hidden scene needs nothing, since appear() reads the setting afresh. A signal that
      // leaves the resolved value as it was must not reload, as that would restart the loop or the
      // stage's cycle.
      if (!shown_ || isStill() == appliedStill_) return;
      appliedStill_ = isStill();
      player_->load(name_, stageValue(), appliedStill_);
    });
  }
}

QuibScene::~QuibScene() {
  // The item's base still re-resolves its environment while it is taken apart.
  if (auto* environment = platform::EnvironmentValues::of(this, false)) environment->disconnect(this);
  for (const auto& connection : containerConnections_) QObject::disconnect(connection);
  if (shown_) player_->view().pause();
}

bool QuibScene::isStill() const {
  return platform::EnvironmentValues::resolve(this, platform::EnvironmentKey::ReduceMotion).toBool();
}

std::optional<std::string> QuibScene::stageValue() const {
  if (stage_.isEmpty()) return std::nullopt;
  return stage_.toStdString();
}

void QuibScene::setName(QuibSceneName name) {
  if (name == name_) return;
  // Taken up at the next appearance or change of the still flag.
  name_ = name;
  Q_EMIT nameChanged();
}

QString QuibScene::nameText() const { return QString::fromUtf8(id(name_).data(), static_cast<int>(id(name_).size())); }

// Unknown text leaves the current scene in place and emits no signal.
void QuibScene::setNameText(const QString& text) {
  const auto name = quibSceneNameFromId(text.toStdString());
  if (!name) {
    qmlWarning(this) << "QuibScene: unknown scene \"" << text << "\"; keeping " << nameText();
    return;
  }
  setName(*name);
}

void QuibScene::setStage(const QString& stage) {
  if (stage == stage_) return;
  stage_ = stage;
  Q_EMIT stageChanged();
  // Before the scene is shown the stage is only stored, and appear() hands it over. An empty stage
  // becomes none, which changeStage ignores, so clearing the property does not interrupt the stage
  // being played.
  if (shown_) player_->changeStage(stageValue());
}

void QuibScene::setHeightShare(double share) {
  if (share == heightShare_) return;
  heightShare_ = share;
  Q_EMIT heightShareChanged();
  relayout();
}

void QuibScene::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemParentHasChanged) followContainer(value.item);
  if (change != ItemSceneChange) return;
  if (value.window != nullptr) {
    // In QML the window can come before the properties are set; loading then would show the
    // default scene. componentComplete() makes up for the skipped call.
    if (isComponentComplete()) appear();
  } else if (shown_) {
    shown_ = false;
    player_->view().pause();
  }
}

void QuibScene::componentComplete() {
  QQuickItem::componentComplete();
  if (window() != nullptr && !shown_) appear();
}

void QuibScene::appear() {
  watchReduceMotion();
  shown_ = true;
  appliedStill_ = isStill();
  player_->load(name_, stageValue(), appliedStill_);
}

void QuibScene::followContainer(QQuickItem* container) {
  // The former parent's signals must go first, or its resizes would still trigger a relayout here.
  for (const auto& connection : containerConnections_) QObject::disconnect(connection);
  containerConnections_.clear();
  if (container != nullptr) {
    containerConnections_.push_back(connect(container, &QQuickItem::widthChanged, this, &QuibScene::relayout));
    containerConnections_.push_back(connect(container, &QQuickItem::heightChanged, this, &QuibScene::relayout));
  }
  relayout();
}

void QuibScene::relayout() {
  QQuickItem* container = parentItem();
  const QuibSceneSize size = container ? quibSceneSize(container->width(), container->height(), heightShare_) : QuibSceneSize{};
  setImplicitSize(size.width, size.height);
}

void QuibScene::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  // geometryChange can run before the constructor body has made the canvas, hence the null check
  // below. For a 400 x 240 item the drawing is 276 x 240, placed at x 62, y 0.
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // The drawing keeps its aspect inside whatever size the scene is given, centred.
  const double drawingWidth = std::min(width(), height() * kQuibSceneAspect);
  const double drawingHeight = drawingWidth / kQuibSceneAspect;
  if (canvas_ != nullptr) {
    canvas_->setPosition(QPointF((width() - drawingWidth) / 2, (height() - drawingHeight) / 2));
    canvas_->setSize(QSizeF(drawingWidth, drawingHeight));
  }
}

}  // namespace vorla::app
