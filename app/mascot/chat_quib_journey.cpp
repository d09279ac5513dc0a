/*
 * Computes the mascot's position from a destination and at most two timed motions, a hop and a
 * glide. Starting a motion stores its origin and start time; placement() then derives the drawn
 * point for a given date, so no position is stepped or stored per frame. Each motion also
 * schedules a task that clears it when its time is up. Revision counters let a newer motion
 * outdate the older one's task.
 */
#include "app/mascot/chat_quib_journey.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/mascot/chat_quib_anchors.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "app/mascot/chat_quib_environment.hpp"

namespace vorla::app {

namespace {

constexpr double kHopBaseDuration = 0.42;
constexpr double kHopExtraDuration = 0.3;
constexpr double kHopFullDistance = 600;
constexpr double kHopArcFactor = 0.25;
constexpr double kHopArcLimit = 36;

}  // namespace

ChatQuibJourney::ChatQuibJourney(QObject* parent) : ChatQuibJourney(Dependencies{}, parent) {}

// self_ owns just a pointer cell, not the journey. It dies with the journey, which makes the weak
// pointers held by pending tasks expire.
ChatQuibJourney::ChatQuibJourney(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      clock_(dependencies.clock ? std::move(dependencies.clock) : platform::systemTimerClock()),
      main_(dependencies.main ? std::move(dependencies.main) : platform::Dispatchers::main()),
      anchors_(new ChatQuibAnchors(this)),
      self_(std::make_shared<ChatQuibJourney*>(this)) { registerChatQuibKeys(); }

ChatQuibJourney::~ChatQuibJourney() = default;

double ChatQuibJourney::now() const { return std::chrono::duration<double>(clock_->now()).count(); }

void ChatQuibJourney::after(double delay, std::function<void(ChatQuibJourney&)> task) {
  std::weak_ptr<ChatQuibJourney*> weak = self_;
  auto main = main_;
  const auto deadline = clock_->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::duration<double>(std::max(delay, 0.0)));
  // The clock's callback touches no journey state. It hands the task to the main dispatcher, and
  // the weak pointer is locked there, so a journey destroyed in the meantime is skipped.
  clock_->schedule(deadline, [weak, main, task = std::move(task)] {
    if (!main) return;  // no main thread to act on
    try {
      main->dispatch([weak, task] {
        if (auto self = weak.lock()) platform::runGuarded([&] { task(**self); });
      });
    } catch (const platform::IllegalStateError&) {
      // The application has ended (a quit within a move's delay): there is nothing left to move.
    }
  });
}

void ChatQuibJourney::reset() {
  // epochChanged reaches a connected overlay before the fields below are reset. Its destination
  // then carries the new epoch, which differs from the previous one, so it snaps instead of
  // hopping.
  setEpoch(epoch_ + 1);
  settleUntil_ = now() + kSettleInterval;
  // Raising both revisions turns the clearing tasks of earlier motions into no-ops.
  setRevision(revision_ + 1);
  setGlideRevision(glideRevision_ + 1);
  setHop(std::nullopt);
  setGlide(std::nullopt);
  setLingerUntil(std::nullopt);
  resting_.reset();
  setGreetingCount(0);
  setCheerCount(0);
}

bool ChatQuibJourney::isAnimating(double date) const {
  // A hop still waiting out its delay counts as animating, since its start lies in the future.
  if (hop_ && date < hop_->start + hop_->duration) return true;
  return glide_ && date < glide_->start + kGlideDuration;
}

ChatQuibPlacement ChatQuibJourney::placement(const ChatQuibDestination& destination, double date) const {
  double x = destination.placement.x;
  double y = destination.placement.y;
  const double scale = destination.placement.scale;
  if (glide_ && glide_->landing == destination.id && destination.reference) {
    const double t = (date - glide_->start) / kGlideDuration;
    const double r = t <= 0 ? 1 : std::pow(1 - std::min(t, 1.0), 3);
    const double reference = *destination.reference;
    // The slide is worked out relative to the reference, so scrolling the reply carries the mascot
    // along without lag. With reference 100, from 40 and a target y of 160, halfway through r is
    // 0.125 and y is 140 + 0.875 × 20 = 157.5.
    y = reference + glide_->from + (1 - r) * (y - reference - glide_->from);
  }
  if (!hop_) return {x, y, scale};
  const double elapsed = date - hop_->start;
  const ChatQuibPlacement& from = hop_->from;
  // During the delay the mascot waits at the hop's origin.
  if (elapsed <= 0) return from;
  const double t = std::min(elapsed / hop_->duration, 1.0);
  const double s = t * t * (3 - 2 * t);
  const double dx = x - from.x;
  const double dy = y - from.y;
  // The arc's height is a quarter of the distance, capped at 36 points from 144 points on. A level
  // hop of 100 points peaks 25 points higher midway; the sine is negative because y grows
  // downwards. The end point is the destination passed in, so a hop still lands on an anchor that
  // moves meanwhile.
  const double arc = std::min(kHopArcFactor * std::hypot(dx, dy), kHopArcLimit);
  return {from.x + dx * s, from.y + dy * s + std::sin(-std::numbers::pi * t) * arc,
          from.scale + (scale - from.scale) * s};
}

void ChatQuibJourney::startHop(const std::optional<ChatQuibDestination>& previous, const ChatQuibDestination& next,
                               bool still, double delay) {
  setRevision(revision_ + 1);
  const double date = now();
  std::optional<ChatQuibPlacement> current;
  // Taken before the old motion is cleared, so a hop that interrupts another motion begins where
  // the mascot is drawn now.
  if (previous) current = placement(*previous, date);
  setGlide(std::nullopt);
  if (still || !current) {
    setHop(std::nullopt);
    return;
  }
  const double distance = std::hypot(next.placement.x - current->x, next.placement.y - current->y);
  if (distance > 1 || std::abs(next.placement.scale - current->scale) > 0.01) {
    // 300 points take 0.42 + 0.3 × 0.5 = 0.57 s; from 600 points on it is 0.72 s.
    const double duration = kHopBaseDuration + kHopExtraDuration * std::min(distance / kHopFullDistance, 1.0);
    setHop(Hop{*current, date + delay, duration});
    const int revision = revision_;
    after(delay + duration, [revision](ChatQuibJourney& journey) {
      if (journey.revision_ == revision) journey.setHop(std::nullopt);
    });
  } else {
    setHop(std::nullopt);
  }
}

void ChatQuibJourney::startGlide(const ChatQuibDestination& previous, const ChatQuibDestination& next, bool still) {
  if (previous.id != next.id || !previous.reference || !next.reference) return;
  const double date = now();
  // A running hop already follows its moving target, so no glide is added to it.
  if (hop_ && date < hop_->start + hop_->duration) return;
  const ChatQuibPlacement current = placement(previous, date);
  const double offset = current.y - *previous.reference;
  // Compares distances from the reference, not absolute positions. If the drawn y is 140 with
  // reference 100 and both move up by 20, the offset stays 40 and nothing starts; if the reference
  // alone moves to 80, the offset becomes 60 and a glide begins.
  if (std::abs((next.placement.y - *next.reference) - offset) <= 0.5) return;
  setGlideRevision(glideRevision_ + 1);
  if (still) {
    setGlide(std::nullopt);
    return;
  }
  setGlide(Glide{next.id, offset, date});
  const int revision = glideRevision_;
  after(kGlideDuration, [revision](ChatQuibJourney& journey) {
    if (journey.glideRevision_ == revision) journey.setGlide(std::nullopt);
  });
}

void ChatQuibJourney::linger(bool cheer) {
  if (cheer) setCheerCount(cheerCount_ + 1);
  const double until = now() + kLingerDuration;
  setLingerUntil(until);
  after(kLingerDuration, [until](ChatQuibJourney& journey) {
    // A later linger stores another end time, so the earlier task leaves it alone. Exact
    // comparison works because both sides are copies of the same double.
    if (journey.lingerUntil_ == until) journey.setLingerUntil(std::nullopt);
  });
}

void ChatQuibJourney::snap() {
  setRevision(revision_ + 1);
  setGlide(std::nullopt);
  setHop(std::nullopt);
}

void ChatQuibJourney::setEpoch(int value) {
  if (epoch_ == value) return;
  epoch_ = value;
  Q_EMIT epochChanged();
}

void ChatQuibJourney::setGreetingCount(int value) {
  if (greetingCount_ == value) return;
  greetingCount_ = value;
  Q_EMIT greetingCountChanged();
}

void ChatQuibJourney::setCheerCount(int value) {
  if (cheerCount_ == value) return;
  cheerCount_ = value;
  Q_EMIT cheerCountChanged();
}

void ChatQuibJourney::setRevision(int value) {
  if (revision_ == value) return;
  revision_ = value;
  Q_EMIT revisionChanged();
}

void ChatQuibJourney::setGlideRevision(int value) {
  if (glideRevision_ == value) return;
  glideRevision_ = value;
  Q_EMIT glideRevisionChanged();
}

void ChatQuibJourney::setLingerUntil(std::optional<double> value) {
  if (lingerUntil_ == value) return;
  lingerUntil_ = value;
  Q_EMIT lingerUntilChanged();
}

// Unlike the counters' setters, this one and setGlide() emit even when the value is unchanged.
void ChatQuibJourney::setHop(std::optional<Hop> value) {
  hop_ = std::move(value);
  Q_EMIT hopChanged();
}

void ChatQuibJourney::setGlide(std::optional<Glide> value) {
  glide_ = std::move(value);
  Q_EMIT glideChanged();
}

}  // namespace vorla::app
