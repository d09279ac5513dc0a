#pragma once
// One of Quib's illustrated scenes at the top of a screen: the drawing keeps an aspect of 1.15,
// at most 380 wide, in a frame whose height is its container's times `heightShare` (at most
// the drawing's height at 380 wide), centred. Still while reduce motion is on (animated images
// follow that setting on this desktop). No input, not exposed to accessibility. QML:
//   QuibScene { name: "unlocking_chats"; stage: flow.step; heightShare: 0.4 }

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/mascot/quib_scene_player.hpp"

namespace vorla::app {

class AnimationCanvas;

struct QuibSceneSize {
  // The frame.
  double width = 0;
  double height = 0;
  // The drawing, centred in the frame.
  double drawingWidth = 0;
  double drawingHeight = 0;
  bool operator==(const QuibSceneSize&) const = default;
};

inline constexpr double kQuibSceneAspect = 1.15;
inline constexpr double kQuibSceneMaxWidth = 380;

QuibSceneSize quibSceneSize(double containerWidth, double containerHeight, double heightShare);

class QuibScene : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A scene's raw value ("family_home"); any other text is refused with a warning.
  Q_PROPERTY(QString name READ nameText WRITE setNameText NOTIFY nameChanged)
  // Empty: no stage (intro, then loop).
  Q_PROPERTY(QString stage READ stage WRITE setStage NOTIFY stageChanged)
  Q_PROPERTY(double heightShare READ heightShare WRITE setHeightShare NOTIFY heightShareChanged)

 public:
  explicit QuibScene(QQuickItem* parent = nullptr);
  explicit QuibScene(QuibScenePlayer::Dependencies dependencies, QQuickItem* parent = nullptr);
  ~QuibScene() override;

  QuibSceneName name() const { return name_; }
  void setName(QuibSceneName name);
  QString nameText() const;
  void setNameText(const QString& text);
  QString stage() const { return stage_; }
  void setStage(const QString& stage);
  double heightShare() const { return heightShare_; }
  void setHeightShare(double share);

  QuibScenePlayer& player() { return *player_; }
  AnimationCanvas* canvas() const { return canvas_; }

 Q_SIGNALS:
  void nameChanged();
  void stageChanged();
  void heightShareChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void componentComplete() override;

 private:
  bool isStill() const;
  std::optional<std::string> stageValue() const;
  void appear();
  void watchReduceMotion();
  void relayout();
  void followContainer(QQuickItem* container);

  std::shared_ptr<QuibScenePlayer> player_;
  AnimationCanvas* canvas_ = nullptr;
  QuibSceneName name_ = QuibSceneName::familyHome;
  QString stage_;
  double heightShare_ = 1;
  bool shown_ = false;
  bool appliedStill_ = false;
  bool watchingReduceMotion_ = false;
  std::vector<QMetaObject::Connection> containerConnections_;
};

}  // namespace vorla::app
