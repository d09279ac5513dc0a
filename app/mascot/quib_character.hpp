#pragma once
// Quib at its fixed size: a 93.6 × 93.6 drawing in a 72 × 72 frame, bottom-aligned and
// centred, so it overflows by 21.6 at the top and 10.8 at each side. It takes no input and is
// not exposed to accessibility (it has no Accessible properties). It hands its configuration
// to its player when it enters a window and on every change, and stops the player when it
// leaves its window or is destroyed. QML (import Vorla.Mascot):
//   QuibCharacter { quibState: "thinking"; wave: waves; cheer: cheers }
// (`quibState`: Item already has a `state`.)

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/mascot/quib_character_player.hpp"

namespace vorla::app {

class AnimationCanvas;

class QuibCharacter : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A QuibState's raw value; any other text is refused with a warning.
  Q_PROPERTY(QString quibState READ quibStateText WRITE setQuibStateText NOTIFY quibStateChanged)
  Q_PROPERTY(int wave READ wave WRITE setWave NOTIFY waveChanged)
  Q_PROPERTY(int cheer READ cheer WRITE setCheer NOTIFY cheerChanged)
  // Forces the still picture.
  Q_PROPERTY(bool reduceMotionOverride READ reduceMotionOverride WRITE setReduceMotionOverride NOTIFY reduceMotionOverrideChanged)

 public:
  static constexpr double kFrameSide = 72;
  static constexpr double kDrawingSide = 93.6;

  explicit QuibCharacter(QQuickItem* parent = nullptr);
  // With the player's dependencies given (tests).
  explicit QuibCharacter(QuibCharacterPlayer::Dependencies dependencies, QQuickItem* parent = nullptr);
  ~QuibCharacter() override;

  QuibState quibState() const { return state_; }
  void setQuibState(QuibState state);
  QString quibStateText() const;
  void setQuibStateText(const QString& text);
  int wave() const { return wave_; }
  void setWave(int wave);
  int cheer() const { return cheer_; }
  void setCheer(int cheer);
  bool reduceMotionOverride() const { return reduceMotionOverride_; }
  void setReduceMotionOverride(bool value);

  // What the player is given now.
  QuibCharacterPlayer::Configuration configuration() const;
  QuibCharacterPlayer& player() { return *player_; }
  AnimationCanvas* canvas() const { return canvas_; }

 Q_SIGNALS:
  void quibStateChanged();
  void waveChanged();
  void cheerChanged();
  void reduceMotionOverrideChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void componentComplete() override;

 private:
  void appear();
  void watchEnvironment();
  void reconfigure();
  void layoutCanvas();

  std::shared_ptr<QuibCharacterPlayer> player_;
  AnimationCanvas* canvas_ = nullptr;
  QuibState state_ = QuibState::ready;
  int wave_ = 0;
  int cheer_ = 0;
  bool reduceMotionOverride_ = false;
  bool shown_ = false;
  bool watchingEnvironment_ = false;
  std::optional<QuibCharacterPlayer::Configuration> applied_;
};

}  // namespace vorla::app
