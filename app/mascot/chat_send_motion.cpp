/*
 * Keeps the state of one sent message's flight and computes how its bubble looks at a given
 * moment. `begin` records the composer's frame, the trimmed text and the ids already listed; a row
 * with a new id and the same text gets that frame from `launchOrigin`, and `adoptMessage` starts
 * the flight's clock. `frameAt` turns the time since then into an offset, opacities and a settled
 * flag. `land` ends the flight, and `finish` also forgets which message it was for.
 */
#include "app/mascot/chat_send_motion.hpp"
#include "app/mascot/chat_quib_environment.hpp"

#include <QVariantMap>

#include <algorithm>
#include <chrono>

namespace vorla::app {

namespace {

constexpr double kFadeInDuration = 0.2;
constexpr double kGlassDelay = 0.28;
constexpr double kGlassDuration = 0.2;
constexpr double kReducedSettle = 0.2;
constexpr double kOffsetX = 12;
constexpr double kOffsetY = 8;

bool isZero(const QRectF& rect) { return rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0; }

}  // namespace

ChatSendMotion::ChatSendMotion(QObject* parent) : ChatSendMotion(nullptr, parent) {}

// sentAt_ is initialised through now(), which reads clock_, so clock_ has to stay declared before
// sentAt_ in the class.
ChatSendMotion::ChatSendMotion(std::shared_ptr<platform::TimerClock> clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : platform::systemTimerClock()), sentAt_(now()) { registerChatQuibKeys(); }

const platform::Spring& ChatSendMotion::flightSpring() {
  static const platform::Spring spring = platform::Spring::withDurationAndBounce(0.72, 0.18);
  return spring;
}

double ChatSendMotion::settle() {
  static const double time = flightSpring().settlingTime();
  return time;
}

const platform::Spring& ChatSendMotion::listAnimation() {
  static const platform::Spring spring{0.72, 0.94};
  return spring;
}

double ChatSendMotion::now() const { return std::chrono::duration<double>(clock_->now()).count(); }

void ChatSendMotion::begin(const QString& text, const QStringList& existingIDs) {
  // With no known composer frame there is nowhere to launch from, so the previous send's state is
  // left as it was.
  if (isZero(composerFrame_)) return;
  setExistingIDs(QSet<QString>(existingIDs.begin(), existingIDs.end()));
  setSentText(text.trimmed());
  setStartedAt(std::nullopt);
  setMovingMessageID(std::nullopt);
  setInitialMessageIDValue(std::nullopt);
  setOrigin(composerFrame_);
  setSentAt(now());
}

void ChatSendMotion::setInitialMessageID(const QVariant& id) {
  setInitialMessageIDValue(id.isValid() && !id.isNull() ? std::optional<QString>(id.toString()) : std::nullopt);
}

std::optional<QRectF> ChatSendMotion::launchOrigin(const QString& id, const QString& text) const {
  if (existingIDs_.contains(id)) return std::nullopt;
  if (text != sentText_) return std::nullopt;
  // Once a row has been adopted the window no longer counts: a row asking again 5 s after the send
  // still gets the origin, until `land` or `finish` clears it. Before that, a send at 10.0 s
  // serves rows up to, but not including, 13.0 s.
  if (startedAt_) return origin_;
  if (now() - sentAt_ < kLaunchWindow) return origin_;
  return std::nullopt;
}

QVariant ChatSendMotion::launchOriginOf(const QString& id, const QString& text) const {
  auto origin = launchOrigin(id, text);
  return origin ? QVariant(*origin) : QVariant();
}

void ChatSendMotion::adoptMessage(const QString& id, const QString& text) {
  if (!launchOrigin(id, text)) return;
  setMovingMessageID(id);
  // A repeated call keeps the first start time, so the flight does not restart.
  if (!startedAt_) setStartedAt(now());
}

bool ChatSendMotion::isMoving(const QString& id) const {
  return origin_ && !existingIDs_.contains(id) && initialMessageID_ && *initialMessageID_ == id;
}

void ChatSendMotion::land(const QString& id) {
  // An empty movingMessageID_ also differs from `id`, so a landing with no flight, or for another
  // row, changes nothing.
  if (movingMessageID_ != id) return;
  setOrigin(std::nullopt);
  setStartedAt(std::nullopt);
}

void ChatSendMotion::finish() {
  setOrigin(std::nullopt);
  setStartedAt(std::nullopt);
  setMovingMessageID(std::nullopt);
  setInitialMessageIDValue(std::nullopt);
  setSentText(QString());
  setExistingIDs({});
}

ChatSendMotion::Frame ChatSendMotion::frame(const std::optional<QRectF>& launch, const QRectF& destination,
                                            double elapsed, bool reduceMotion) {
  if (!launch) return Frame{};
  elapsed = std::max(elapsed, 0.0);
  const double remaining = reduceMotion ? 0 : 1 - flightSpring().value(elapsed);
  const double fadeIn = std::min(elapsed / kFadeInDuration, 1.0);
  const double glassIn = std::max((elapsed - kGlassDelay) / kGlassDuration, 0.0);
  const double settleTime = reduceMotion ? kReducedSettle : settle();
  Frame result;
  // The glass waits 0.28 s and then fades in over 0.2 s: at 0.38 s it is at 0.5, from 0.48 s on at
  // 1.
  result.glassOpacity = reduceMotion || glassIn > 1 ? 1 : glassIn;
  // With the launch at (100, 700), the destination at (300, 500) and `remaining` 1, the offset is
  // (-212, 192); it shrinks to zero as the spring approaches 1.
  result.offset = QPointF(remaining * (launch->x() - destination.x() - kOffsetX),
                          remaining * (launch->y() - destination.y() - kOffsetY));
  // Hidden until the row is measured, as an offset taken from the zero rectangle would draw the
  // bubble in the wrong place.
  result.opacity = isZero(destination) ? 0 : reduceMotion ? fadeIn : 1;
  result.settled = elapsed >= settleTime;
  return result;
}

QVariantMap ChatSendMotion::frameAt(const QVariant& launch, const QRectF& destination, bool reduceMotion) const {
  std::optional<QRectF> origin;
  if (launch.isValid() && !launch.isNull()) origin = launch.toRectF();
  const double elapsed = startedAt_ ? now() - *startedAt_ : 0;
  const Frame result = frame(origin, destination, elapsed, reduceMotion);
  return QVariantMap{{QStringLiteral("offsetX"), result.offset.x()},
                     {QStringLiteral("offsetY"), result.offset.y()},
                     {QStringLiteral("opacity"), result.opacity},
                     {QStringLiteral("glassOpacity"), result.glassOpacity},
                     {QStringLiteral("settled"), result.settled}};
}

// Like the setters below, stores before it signals, so handlers read the new value, and stays
// silent when nothing changed.
void ChatSendMotion::setStartedAt(std::optional<double> value) {
  if (startedAt_ == value) return;
  startedAt_ = value;
  Q_EMIT startedAtChanged();
}

void ChatSendMotion::setMovingMessageID(std::optional<QString> value) {
  if (movingMessageID_ == value) return;
  movingMessageID_ = std::move(value);
  Q_EMIT movingMessageIDChanged();
}

void ChatSendMotion::setInitialMessageIDValue(std::optional<QString> value) {
  if (initialMessageID_ == value) return;
  initialMessageID_ = std::move(value);
  Q_EMIT initialMessageIDChanged();
}

// QRectF compares approximately, so a difference within rounding neither replaces the origin nor
// signals.
void ChatSendMotion::setOrigin(std::optional<QRectF> value) {
  if (origin_ == value) return;
  origin_ = value;
  Q_EMIT originChanged();
}

void ChatSendMotion::setSentText(QString value) {
  if (sentText_ == value) return;
  sentText_ = std::move(value);
  Q_EMIT sentTextChanged();
}

void ChatSendMotion::setExistingIDs(QSet<QString> value) {
  if (existingIDs_ == value) return;
  existingIDs_ = std::move(value);
  Q_EMIT existingIDsChanged();
}

void ChatSendMotion::setSentAt(double value) {
  if (sentAt_ == value) return;
  sentAt_ = value;
  Q_EMIT sentAtChanged();
}

}  // namespace vorla::app
