#include "app/mascot/quib_character.hpp"

#include <QQmlInfo>

#include "app/mascot/animation_canvas.hpp"
#include "platform/qt/quick/environment_values.hpp"

namespace vorla::app {

QuibCharacter::QuibCharacter(QQuickItem* parent) : QuibCharacter(QuibCharacterPlayer::Dependencies{}, parent) {}

QuibCharacter::QuibCharacter(QuibCharacterPlayer::Dependencies dependencies, QQuickItem* parent)
    : QQuickItem(parent), player_(QuibCharacterPlayer::create(std::move(dependencies))) {
  setImplicitSize(kFrameSide, kFrameSide);
  setSize(QSizeF(kFrameSide, kFrameSide));
  canvas_ = new AnimationCanvas(this);
  canvas_->setView(player_->view().item());
  layoutCanvas();
  connect(this, &QQuickItem::visibleChanged, this, &QuibCharacter::reconfigure);
}

QuibCharacter::~QuibCharacter() {
  // The item's base still re-resolves its environment and visibility while it is taken apart.
  if (auto* environment = platform::EnvironmentValues::of(this, false)) environment->disconnect(this);
  disconnect(this, nullptr, this, nullptr);
  if (shown_) player_->stop();
}

void QuibCharacter::setQuibState(QuibState state) {
  if (state == state_) return;
  state_ = state;
  Q_EMIT quibStateChanged();
  reconfigure();
}

QString QuibCharacter::quibStateText() const { return QString::fromUtf8(id(state_).data(), static_cast<int>(id(state_).size())); }

void QuibCharacter::setQuibStateText(const QString& text) {
  const auto state = quibStateFromId(text.toStdString());
  if (!state) {
    qmlWarning(this) << "QuibCharacter: unknown state \"" << text << "\"; keeping " << quibStateText();
    return;
  }
  setQuibState(*state);
}

void QuibCharacter::setWave(int wave) {
  if (wave == wave_) return;
  wave_ = wave;
  Q_EMIT waveChanged();
  reconfigure();
}

void QuibCharacter::setCheer(int cheer) {
  if (cheer == cheer_) return;
  cheer_ = cheer;
  Q_EMIT cheerChanged();
  reconfigure();
}

void QuibCharacter::setReduceMotionOverride(bool value) {
  if (value == reduceMotionOverride_) return;
  reduceMotionOverride_ = value;
  Q_EMIT reduceMotionOverrideChanged();
  reconfigure();
}

QuibCharacterPlayer::Configuration QuibCharacter::configuration() const {
  using platform::EnvironmentKey;
  // Animated images follow the reduce-motion setting on this desktop.
  const bool reduceMotion = platform::EnvironmentValues::resolve(this, EnvironmentKey::ReduceMotion).toBool();
  const auto phase = static_cast<platform::ScenePhase>(platform::EnvironmentValues::resolve(this, EnvironmentKey::ScenePhase).toInt());
  return QuibCharacterPlayer::Configuration{
      .state = std::string(id(state_)),
      .moving = isVisible() && phase == platform::ScenePhase::Active,
      .quiet = reduceMotion || reduceMotionOverride_,
      .wave = wave_,
      .cheer = cheer_,
  };
}

void QuibCharacter::reconfigure() {
  if (!shown_) return;
  const auto current = configuration();
  if (applied_ == current) return;
  applied_ = current;
  player_->apply(current);
}

void QuibCharacter::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  // Declared in QML, the item may enter its window before its properties are set: it appears
  // once they are, so the first configuration is the declared one.
  if (value.window != nullptr) {
    if (isComponentComplete()) appear();
  } else if (shown_) {
    shown_ = false;
    applied_.reset();
    player_->stop();
  }
}

void QuibCharacter::componentComplete() {
  QQuickItem::componentComplete();
  if (window() != nullptr && !shown_) appear();
}

void QuibCharacter::watchEnvironment() {
  if (watchingEnvironment_) return;
  // Only once the item is made: values attached while QML is still creating it would be lost
  // with the engine's own data for the item. Null only before the PlatformUI module is
  // registered (nothing can set a value then).
  if (auto* environment = platform::EnvironmentValues::of(this)) {
    watchingEnvironment_ = true;
    connect(environment, &platform::EnvironmentValues::valueChanged, this, [this](platform::EnvironmentKey key) {
      if (key == platform::EnvironmentKey::ReduceMotion || key == platform::EnvironmentKey::ScenePhase) reconfigure();
    });
  }
}

void QuibCharacter::appear() {
  watchEnvironment();
  shown_ = true;
  applied_ = configuration();
  player_->apply(*applied_);
}

void QuibCharacter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  layoutCanvas();
}

void QuibCharacter::layoutCanvas() {
  if (canvas_ == nullptr) return;
  // Centred across, bottom edge on the frame's bottom edge.
  canvas_->setPosition(QPointF((width() - kDrawingSide) / 2, height() - kDrawingSide));
  canvas_->setSize(QSizeF(kDrawingSide, kDrawingSide));
}

}  // namespace vorla::app
