/*
 * Resolves the inputs to one anchor, makes a destination of it and derives the drawn frame.
 * Changes that can affect the destination go through refresh(), which compares it with the last
 * one and lets the journey choose the motion; the others go through tick(), which just redraws.
 * Both end in draw(), which reads the journey's placement for the current time and emits
 * frameChanged(). When no live destination exists, the journey's resting place is drawn instead.
 */
#include "app/mascot/chat_quib_overlay_state.hpp"

#include <QVariantMap>

#include <cmath>

#include "app/mascot/chat_quib_activity.hpp"
#include "app/mascot/chat_quib_anchors.hpp"
#include "app/mascot/quib_action.hpp"
#include "app/mascot/chat_quib_environment.hpp"

namespace vorla::app {

namespace {

const QString kRest = QStringLiteral("conversation-rest");
const QString kReview = QStringLiteral("review");
const QString kWritingSuffix = QStringLiteral(":writing");
const QString kLiveSuffix = QStringLiteral(":live");
const QString kReplySuffix = QStringLiteral(":reply");
constexpr double kRestLeaveDelay = 0.18;

}  // namespace

QVariant activityValue(const std::optional<ChatQuibActivity>& activity) {
  // No activity becomes an invalid QVariant, which the overlay state tests with isValid().
  if (!activity) return {};
  QVariantMap map;
  map.insert(QStringLiteral("messageID"), QString::fromStdString(activity->messageID));
  map.insert(QStringLiteral("id"), QString::fromStdString(activity->id));
  map.insert(QStringLiteral("action"), QString::fromUtf8(model::animationState(activity->action)));
  map.insert(QStringLiteral("title"), QString::fromStdString(activity->title));
  if (activity->detail) map.insert(QStringLiteral("detail"), QString::fromStdString(*activity->detail));
  map.insert(QStringLiteral("isTransient"), activity->isTransient);
  return map;
}

ChatQuibOverlayState::ChatQuibOverlayState(QObject* parent) : QObject(parent) { registerChatQuibKeys(); }

void ChatQuibOverlayState::setJourney(ChatQuibJourney* journey) {
  if (journey_ == journey) return;
  for (const auto& connection : journeyConnections_) disconnect(connection);
  journeyConnections_.clear();
  journey_ = journey;
  if (journey) {
    ChatQuibAnchors* anchors = journey->anchors();
    journeyConnections_ << connect(anchors, &ChatQuibAnchors::changed, this, &ChatQuibOverlayState::refresh)
                        << connect(anchors, &ChatQuibAnchors::geometryChanged, this, &ChatQuibOverlayState::refresh)
                        << connect(journey, &ChatQuibJourney::hopChanged, this, &ChatQuibOverlayState::tick)
                        << connect(journey, &ChatQuibJourney::glideChanged, this, &ChatQuibOverlayState::tick)
                        << connect(journey, &ChatQuibJourney::lingerUntilChanged, this, &ChatQuibOverlayState::tick)
                        << connect(journey, &ChatQuibJourney::epochChanged, this, &ChatQuibOverlayState::refresh);
  }
  // The next resolution counts as the first one, so a destination known from the previous journey
  // is not used as a hop's origin.
  resolved_ = false;
  Q_EMIT journeyChanged();
  refresh();
}

void ChatQuibOverlayState::setSpace(QQuickItem* space) {
  if (space_ == space) return;
  if (space_) disconnect(space_, nullptr, this, nullptr);
  space_ = space;
  if (space) {
    connect(space, &QQuickItem::widthChanged, this, &ChatQuibOverlayState::refresh);
    connect(space, &QQuickItem::heightChanged, this, &ChatQuibOverlayState::refresh);
  }
  Q_EMIT spaceChanged();
  refresh();
}

void ChatQuibOverlayState::setActivity(const QVariant& activity) {
  if (activity_ == activity) return;
  activity_ = activity;
  Q_EMIT activityChanged();
  refresh();
}

void ChatQuibOverlayState::setResponding(bool value) {
  if (responding_ == value) return;
  responding_ = value;
  Q_EMIT respondingChanged();
  // The cheer is decided at this moment, so replyFinished has to be set before responding turns
  // false; setting it afterwards triggers none. The linger itself starts either way.
  if (!value && journey_) journey_->linger(replyFinished_ && !reduceMotion_ && animatedImages_);
  refresh();
}

void ChatQuibOverlayState::setReplyFinished(bool value) {
  if (replyFinished_ == value) return;
  replyFinished_ = value;
  Q_EMIT replyFinishedChanged();
}

void ChatQuibOverlayState::setRest(const QString& rest) {
  if (rest_ == rest) return;
  rest_ = rest;
  Q_EMIT restChanged();
  refresh();
}

void ChatQuibOverlayState::setMascotVisible(bool value) {
  if (mascotVisible_ == value) return;
  mascotVisible_ = value;
  Q_EMIT mascotVisibleChanged();
  // Visibility and the two motion settings don't alter the destination, so a redraw is enough.
  // still() reads them when the next motion starts.
  tick();
}

void ChatQuibOverlayState::setReduceMotion(bool value) {
  if (reduceMotion_ == value) return;
  reduceMotion_ = value;
  Q_EMIT reduceMotionChanged();
  tick();
}

void ChatQuibOverlayState::setAnimatedImages(bool value) {
  if (animatedImages_ == value) return;
  animatedImages_ = value;
  Q_EMIT animatedImagesChanged();
  tick();
}

QString ChatQuibOverlayState::activityText(const char* key) const {
  return activity_.toMap().value(QString::fromLatin1(key)).toString();
}

// Candidates are tried in order, so a published review anchor beats the resting one. While
// responding, an activity with messageID "m1" yields "m1:writing" or "m1:live"; without an
// activity there is no candidate, even if the resting anchor is published.
std::optional<QString> ChatQuibOverlayState::targetAnchorID() const {
  if (!journey_) return std::nullopt;
  const ChatQuibAnchors& anchors = *journey_->anchors();
  QStringList candidates;
  if (responding_) {
    if (activity_.isValid() && !activity_.isNull()) {
      const QString suffix = activityText("action") == QLatin1String("writing") ? kWritingSuffix : kLiveSuffix;
      candidates << activityText("messageID") + suffix;
    }
  } else {
    candidates << kReview << kRest;
  }
  for (const QString& candidate : candidates) {
    if (anchors.contains(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<ChatQuibDestination> ChatQuibOverlayState::liveDestination() const {
  const auto id = targetAnchorID();
  if (!id || !space_) return std::nullopt;
  const ChatQuibAnchors& anchors = *journey_->anchors();
  const auto rect = anchors.rectIn(*id, space_);
  if (!rect) return std::nullopt;
  const QPointF mid = rect->center();
  if (!std::isfinite(mid.x()) || !std::isfinite(mid.y())) return std::nullopt;
  // A rectangle that is zero in all four values gives no usable place. An empty one elsewhere, say
  // at x 50, is still accepted.
  if (rect->x() == 0 && rect->y() == 0 && rect->width() == 0 && rect->height() == 0) return std::nullopt;
  const bool writing = id->endsWith(kWritingSuffix);
  const double scale = (*id == kRest || *id == kReview || writing) ? kSmallScale : 1.0;
  double y = mid.y();
  if (*id == kReview) {
    // Keeps the character's lower edge 8 points above the bottom. In a space 600 high the limit is
    // 600 - 8 - 30.6 = 561.4, so an anchor centred at 580 is pinned there, while one centred at
    // 500 keeps its own y.
    const double limit = space_->height() - kBottomMargin - kCharacterHeight * kSmallScale / 2;
    y = std::min(limit, mid.y());
  }
  const bool pinned = y < mid.y();
  std::optional<double> reference;
  if (writing && activity_.isValid() && !activity_.isNull()) {
    // Without a published reply block the reference stays empty, and the journey then moves the
    // mascot without gliding.
    if (auto reply = anchors.rectIn(activityText("messageID") + kReplySuffix, space_)) reference = reply->top();
  }
  return ChatQuibDestination{*id, ChatQuibPlacement{mid.x(), y, scale}, pinned, journey_->epoch(), reference};
}

void ChatQuibOverlayState::refresh() {
  auto next = liveDestination();
  const bool first = !resolved_;
  const bool presenceChanged = first ? false : (next.has_value() != live_.has_value());
  if (first || next != live_) {
    // The first destination is compared with itself, so the mascot appears in place instead of
    // hopping in.
    auto old = first ? next : live_;
    resolved_ = true;
    // Stored before the journey is told, because its hopChanged and glideChanged signals call
    // tick() at once and that draw must already see the new destination.
    live_ = next;
    destinationChanged(old, next);
  }
  // Runs even when the destination is unchanged, since the activity or the rest state may have
  // altered the character's state or opacity.
  draw(presenceChanged);
}

void ChatQuibOverlayState::tick() { draw(false); }

void ChatQuibOverlayState::destinationChanged(const std::optional<ChatQuibDestination>& old,
                                              const std::optional<ChatQuibDestination>& next) {
  // When the anchor disappears the resting place is left as it was, so draw() can keep showing the
  // mascot there.
  if (!next || !journey_) return;
  ChatQuibJourney& journey = *journey_;
  // If the live destination had vanished, the motion starts from the last resting place; without
  // one, the new destination stands in and no hop results.
  const ChatQuibDestination previous = old ? *old : journey.resting() ? *journey.resting() : *next;
  if (previous.epoch == next->epoch && journey.now() >= journey.settleUntil()) {
    // A change of pinning hops even on the same anchor, because the mascot then switches between
    // following the anchor and holding to the bottom limit.
    if (previous.id != next->id || previous.pinned != next->pinned) {
      const double delay = previous.id == kRest && responding_ ? kRestLeaveDelay : 0;
      journey.startHop(previous, *next, still(), delay);
    } else {
      journey.startGlide(previous, *next, still());
    }
  } else {
    journey.snap();
  }
  journey.setResting(next);
}

void ChatQuibOverlayState::draw(bool livePresenceChanged) {
  shown_ = live_ ? live_ : (journey_ ? journey_->resting() : std::nullopt);
  const double now = journey_ ? journey_->now() : 0;
  const double height = space_ ? space_->height() : 0;
  if (shown_ && journey_) {
    const ChatQuibPlacement placed = journey_->placement(*shown_, now);
    x_ = placed.x;
    y_ = placed.y;
    scale_ = placed.scale;
    // The position is the character's centre, yet the full height is allowed on both sides, which
    // leaves half a height of margin. At scale 1 in a space 600 high, y counts as on screen from
    // -72 up to but not including 672.
    onScreen_ = y_ + kCharacterHeight * scale_ >= 0 && y_ - kCharacterHeight * scale_ < height;
  } else {
    x_ = 0;
    y_ = 0;
    scale_ = 1;
    onScreen_ = false;
  }
  if (responding_) {
    const QString action = activityText("action");
    // A response without an activity yet looks the same as one that is preparing.
    if (!activity_.isValid() || activity_.isNull() || action == QLatin1String("preparing")) {
      characterState_ = QStringLiteral("thinking");
    } else {
      characterState_ = action;
    }
  } else {
    characterState_ = shown_ && shown_->id == kReview ? QStringLiteral("review") : rest_;
  }
  if (!shown_ || !mascotVisible_) {
    opacity_ = 0;
  } else if (live_ || responding_) {
    opacity_ = 1;
  } else {
    opacity_ = journey_ && journey_->lingerUntil() ? 1 : 0;
  }
  // Holds for this one draw: the next tick() passes false and ends it.
  fades_ = livePresenceChanged && !reduceMotion_ && animatedImages_;
  Q_EMIT frameChanged();
  updateAnimating();
}

void ChatQuibOverlayState::updateAnimating() {
  // The journey's clearing tasks emit signals that lead back here through tick(), so this turns
  // false at the end of a motion even if no further frame is requested.
  const bool animating = journey_ && journey_->isAnimatingNow();
  if (animating == animating_) return;
  animating_ = animating;
  Q_EMIT animatingChanged();
}

}  // namespace vorla::app
