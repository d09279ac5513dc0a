#pragma once
// The flight of a just-sent message: its bubble starts where the composer was, springs to its
// row and its glass fades in as it lands. The composer calls `begin` before it sends and
// `setInitialMessageID` after; the message list asks `launchOrigin` for its rows (no side
// effects) and the row that flies `adoptMessage`s itself, then `land`s once settled. One clock
// gives every time (seconds, `now()`). Main thread only.

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "platform/async/timer_clock.hpp"
#include "platform/qt/spring.hpp"

namespace vorla::app {

class ChatSendMotion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The composer's frame in window coordinates; the zero rectangle until known. Not observed.
  Q_PROPERTY(QRectF composerFrame READ composerFrame WRITE setComposerFrame)
  Q_PROPERTY(QVariant startedAt READ startedAtValue NOTIFY startedAtChanged)
  Q_PROPERTY(QVariant movingMessageID READ movingMessageIDValue NOTIFY movingMessageIDChanged)
  Q_PROPERTY(QVariant initialMessageID READ initialMessageIDValue NOTIFY initialMessageIDChanged)
  Q_PROPERTY(QVariant origin READ originValue NOTIFY originChanged)
  Q_PROPERTY(QString sentText READ sentText NOTIFY sentTextChanged)
  Q_PROPERTY(double sentAt READ sentAt NOTIFY sentAtChanged)

 public:
  // A row that turns up later than this after `begin` does not fly.
  static constexpr double kLaunchWindow = 3.0;

  explicit ChatSendMotion(QObject* parent = nullptr);
  // Null clock: the system's.
  explicit ChatSendMotion(std::shared_ptr<platform::TimerClock> clock, QObject* parent = nullptr);

  // The flight's spring (0.72 s, bounce 0.18) and its settling time in seconds.
  static const platform::Spring& flightSpring();
  static double settle();
  // The message list's scrolling during a send: response 0.72 s, damping fraction 0.94.
  static const platform::Spring& listAnimation();

  Q_INVOKABLE double now() const;

  Q_INVOKABLE void begin(const QString& text, const QStringList& existingIDs);
  Q_INVOKABLE void setInitialMessageID(const QVariant& id);
  std::optional<QRectF> launchOrigin(const QString& id, const QString& text) const;
  // The launch rectangle, or undefined.
  Q_INVOKABLE QVariant launchOriginOf(const QString& id, const QString& text) const;
  Q_INVOKABLE void adoptMessage(const QString& id, const QString& text);
  Q_INVOKABLE bool isMoving(const QString& id) const;
  Q_INVOKABLE void land(const QString& id);
  Q_INVOKABLE void finish();

  QRectF composerFrame() const { return composerFrame_; }
  void setComposerFrame(const QRectF& frame) { composerFrame_ = frame; }
  const std::optional<double>& startedAt() const { return startedAt_; }
  const std::optional<QString>& movingMessageID() const { return movingMessageID_; }
  const std::optional<QString>& initialMessageID() const { return initialMessageID_; }
  const std::optional<QRectF>& origin() const { return origin_; }
  const QString& sentText() const { return sentText_; }
  const QSet<QString>& existingIDs() const { return existingIDs_; }
  double sentAt() const { return sentAt_; }

  QVariant startedAtValue() const { return startedAt_ ? QVariant(*startedAt_) : QVariant(); }
  QVariant movingMessageIDValue() const { return movingMessageID_ ? QVariant(*movingMessageID_) : QVariant(); }
  QVariant initialMessageIDValue() const { return initialMessageID_ ? QVariant(*initialMessageID_) : QVariant(); }
  QVariant originValue() const { return origin_ ? QVariant(*origin_) : QVariant(); }

  // One frame of the flying bubble at `elapsed` seconds of flight.
  struct Frame {
    QPointF offset;
    double opacity = 1;
    double glassOpacity = 1;
    bool settled = false;
    bool operator==(const Frame&) const = default;
  };
  // `launch` none: the bubble rests (no offset, opaque). `destination` is the bubble's own
  // window frame (the zero rectangle until measured).
  static Frame frame(const std::optional<QRectF>& launch, const QRectF& destination, double elapsed, bool reduceMotion);
  Q_INVOKABLE QVariantMap frameAt(const QVariant& launch, const QRectF& destination, bool reduceMotion) const;

 Q_SIGNALS:
  void startedAtChanged();
  void movingMessageIDChanged();
  void initialMessageIDChanged();
  void originChanged();
  void sentTextChanged();
  void existingIDsChanged();
  void sentAtChanged();

 private:
  void setStartedAt(std::optional<double> value);
  void setMovingMessageID(std::optional<QString> value);
  void setInitialMessageIDValue(std::optional<QString> value);
  void setOrigin(std::optional<QRectF> value);
  void setSentText(QString value);
  void setExistingIDs(QSet<QString> value);
  void setSentAt(double value);

  std::shared_ptr<platform::TimerClock> clock_;
  QRectF composerFrame_;
  std::optional<double> startedAt_;
  std::optional<QString> movingMessageID_;
  std::optional<QString> initialMessageID_;
  std::optional<QRectF> origin_;
  QString sentText_;
  QSet<QString> existingIDs_;
  double sentAt_ = 0;
};

}  // namespace vorla::app
