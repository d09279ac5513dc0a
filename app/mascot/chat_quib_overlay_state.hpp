#pragma once
// What the chat's mascot overlay shows: it picks the anchor Quib goes to (the live row of the
// reply while responding, else "review" or "conversation-rest"), turns it into a destination in
// the overlay's own space, hands every change of it to the journey (hop, glide or snap), and
// says where, how large, in which state and how opaque the character is drawn at a moment.
// Main thread only; the QML overlay binds to it and ticks it on each frame while the journey
// moves.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/mascot/chat_quib_journey.hpp"

namespace vorla::app {

// The activity as QML sees it (the "chatQuibActivity" environment value): a map of
// "messageID", "id", "action" (its raw value), "title", "detail" (absent when none) and
// "isTransient".
struct ChatQuibActivity;
QVariant activityValue(const std::optional<ChatQuibActivity>& activity);

class ChatQuibOverlayState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::ChatQuibJourney* journey READ journey WRITE setJourney NOTIFY journeyChanged)
  Q_PROPERTY(QQuickItem* space READ space WRITE setSpace NOTIFY spaceChanged)
  Q_PROPERTY(QVariant activity READ activity WRITE setActivity NOTIFY activityChanged)
  Q_PROPERTY(bool responding READ responding WRITE setResponding NOTIFY respondingChanged)
  Q_PROPERTY(bool replyFinished READ replyFinished WRITE setReplyFinished NOTIFY replyFinishedChanged)
  // The state Quib rests in away from the review anchor while nothing is produced (a QuibState
  // raw value: "ready", "attentive" or "trouble"); "ready" by default.
  Q_PROPERTY(QString rest READ rest WRITE setRest NOTIFY restChanged)
  Q_PROPERTY(bool mascotVisible READ mascotVisible WRITE setMascotVisible NOTIFY mascotVisibleChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(bool animatedImages READ animatedImages WRITE setAnimatedImages NOTIFY animatedImagesChanged)
  // Outputs, for the frame last computed.
  Q_PROPERTY(QString liveID READ liveID NOTIFY frameChanged)
  Q_PROPERTY(QString shownID READ shownID NOTIFY frameChanged)
  Q_PROPERTY(QString characterState READ characterState NOTIFY frameChanged)
  Q_PROPERTY(double mascotX READ mascotX NOTIFY frameChanged)
  Q_PROPERTY(double mascotY READ mascotY NOTIFY frameChanged)
  Q_PROPERTY(double mascotScale READ mascotScale NOTIFY frameChanged)
  Q_PROPERTY(bool onScreen READ onScreen NOTIFY frameChanged)
  Q_PROPERTY(double mascotOpacity READ mascotOpacity NOTIFY frameChanged)
  // True while the opacity change of this frame is the fade of the live destination coming or
  // going (and motion is allowed).
  Q_PROPERTY(bool fades READ fades NOTIFY frameChanged)
  Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

 public:
  static constexpr double kCharacterHeight = 72;
  static constexpr double kSmallScale = 0.85;
  static constexpr double kBottomMargin = 8;

  explicit ChatQuibOverlayState(QObject* parent = nullptr);

  ChatQuibJourney* journey() const { return journey_; }
  void setJourney(ChatQuibJourney* journey);
  QQuickItem* space() const { return space_; }
  void setSpace(QQuickItem* space);
  const QVariant& activity() const { return activity_; }
  void setActivity(const QVariant& activity);
  bool responding() const { return responding_; }
  void setResponding(bool value);
  bool replyFinished() const { return replyFinished_; }
  void setReplyFinished(bool value);
  const QString& rest() const { return rest_; }
  void setRest(const QString& rest);
  bool mascotVisible() const { return mascotVisible_; }
  void setMascotVisible(bool value);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool value);
  bool animatedImages() const { return animatedImages_; }
  void setAnimatedImages(bool value);

  // The first candidate anchor that is published; none otherwise.
  std::optional<QString> targetAnchorID() const;
  std::optional<ChatQuibDestination> liveDestination() const;
  const std::optional<ChatQuibDestination>& live() const { return live_; }

  // Resolves the anchors again (run destination changes) and draws for the current time.
  Q_INVOKABLE void refresh();
  // Draws for the current time (a frame of the timeline).
  Q_INVOKABLE void tick();

  QString liveID() const { return live_ ? live_->id : QString(); }
  QString shownID() const { return shown_ ? shown_->id : QString(); }
  QString characterState() const { return characterState_; }
  double mascotX() const { return x_; }
  double mascotY() const { return y_; }
  double mascotScale() const { return scale_; }
  bool onScreen() const { return onScreen_; }
  double mascotOpacity() const { return opacity_; }
  bool fades() const { return fades_; }
  bool animating() const { return animating_; }

 Q_SIGNALS:
  void journeyChanged();
  void spaceChanged();
  void activityChanged();
  void respondingChanged();
  void replyFinishedChanged();
  void restChanged();
  void mascotVisibleChanged();
  void reduceMotionChanged();
  void animatedImagesChanged();
  void frameChanged();
  void animatingChanged();

 private:
  void destinationChanged(const std::optional<ChatQuibDestination>& old, const std::optional<ChatQuibDestination>& now);
  void draw(bool livePresenceChanged);
  void updateAnimating();
  QString activityText(const char* key) const;
  bool still() const { return reduceMotion_ || !animatedImages_ || !mascotVisible_; }

  QPointer<ChatQuibJourney> journey_;
  QPointer<QQuickItem> space_;
  QVariant activity_;
  bool responding_ = false;
  bool replyFinished_ = false;
  QString rest_ = QStringLiteral("ready");
  bool mascotVisible_ = true;
  bool reduceMotion_ = false;
  bool animatedImages_ = true;

  bool resolved_ = false;
  std::optional<ChatQuibDestination> live_;
  std::optional<ChatQuibDestination> shown_;
  QString characterState_ = QStringLiteral("ready");
  double x_ = 0;
  double y_ = 0;
  double scale_ = 1;
  bool onScreen_ = false;
  double opacity_ = 0;
  bool fades_ = false;
  bool animating_ = false;
  QList<QMetaObject::Connection> journeyConnections_;
};

}  // namespace vorla::app
