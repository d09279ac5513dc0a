/*
 * Plays the example card as frames handed from a background loop to the main thread, and exposes
 * the current frame to QML as properties. The QML object only records its settings until the
 * component is complete, then starts, restarts or stops the script as they change. A run takes a
 * new generation number that its queued deliveries carry, which is how the main thread tells a
 * current frame from a stale one. Frames that get through end in show, which turns them into
 * change signals.
 */
#include "app/home/feed_empty_demo.hpp"

#include <utility>

#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

QString demoBeatId(DemoBeat beat) {
  return beat == DemoBeat::calendar ? QStringLiteral("calendar") : QStringLiteral("said");
}

DemoBeat otherBeat(DemoBeat beat) { return beat == DemoBeat::said ? DemoBeat::calendar : DemoBeat::said; }

QString demoMotionId(DemoMotion motion) {
  switch (motion) {
    case DemoMotion::quick:
      return QStringLiteral("quick");
    case DemoMotion::landing:
      return QStringLiteral("landing");
    case DemoMotion::none:
      // There is no default case: none breaks out to the last return, which also answers a value
      // outside the enumerators.
      break;
  }
  return QStringLiteral("none");
}

DemoBeatContent demoBeatContent(DemoBeat beat) {
  using platform::localized;
  DemoBeatContent content;
  // Both branches fill the same struct and leave the other beat's fields at their defaults, so
  // content() can hand QML the full set of keys for either beat.
  if (beat == DemoBeat::said) {
    content.bubbleText = localized("Dentist Thursday at 3", QStringLiteral("Dentist Thursday at 3"));
    content.stickyEmoji = QString::fromUtf8("\U0001F9B7");
    content.stickyHeadline = localized("Dentist", QStringLiteral("Dentist"));
    content.stickyDetail = localized("Thursday, 3:00 PM", QStringLiteral("Thursday, 3:00 PM"));
    content.stickyWhen = localized("Wed, 6:00 PM", QStringLiteral("Wed, 6:00 PM"));
    content.stickyColor = QStringLiteral("blue");
    content.caption =
        localized("Vorla reminds you the evening before.", QStringLiteral("Vorla reminds you the evening before."));
    return content;
  }
  content.eventTitle = localized("Soccer practice", QStringLiteral("Soccer practice"));
  content.eventDetail = localized("Your calendar · Sat 9:00 AM", QString::fromUtf8("Your calendar · Sat 9:00 AM"));
  content.stickyEmoji = QString::fromUtf8("\u26BD\uFE0F");
  content.stickyHeadline = localized("Soccer practice", QStringLiteral("Soccer practice"));
  content.stickyDetail = localized("Bring the cleats", QStringLiteral("Bring the cleats"));
  content.stickyWhen = localized("Sat, 8:15 AM", QStringLiteral("Sat, 8:15 AM"));
  content.stickyColor = QStringLiteral("green");
  content.isSuggested = true;
  content.caption = localized("From your calendar, waiting for your okay.",
                              QStringLiteral("From your calendar, waiting for your okay."));
  return content;
}

// ---- The script ----

// What the loop's deliveries need on the main thread. `generation` and `alive` are read and
// written there only: a delivery of a run that is no longer the current one is dropped.
struct DemoScript::Shared {
  // When null, run shows the first frame and starts no loop.
  std::shared_ptr<platform::Dispatcher> main;
  std::function<void(DemoFrame)> show;
  std::uint64_t generation = 0;
  bool alive = true;
};

DemoScript::DemoScript(platform::Scope scope, std::shared_ptr<platform::Dispatcher> main,
                       std::function<void(DemoFrame)> show)
    : shared_(std::make_shared<Shared>()), scope_(std::move(scope)) {
  shared_->main = std::move(main);
  shared_->show = std::move(show);
}

DemoScript::~DemoScript() {
  stop();
  // Closures still queued on the main dispatcher hold Shared, not the script, so they may run
  // after this; the flag makes them return before they reach show.
  shared_->alive = false;
}

void DemoScript::stop() {
  // The number moves even when nothing runs. Cancelling cannot take back a frame already queued on
  // the main thread, but the changed number makes that frame return unseen.
  ++shared_->generation;
  if (running_) running_->cancel("The example card left the screen");
  running_.reset();
}

void DemoScript::run(bool reduceMotion) {
  stop();
  // Called directly, not dispatched, so run has to be on the main thread.
  shared_->show(DemoFrame{});
  if (reduceMotion || !shared_->main) return;
  // The task copies the generation after stop has raised it, and does not capture this, so it may
  // outlive the script.
  running_ = scope_.launch([shared = shared_, generation = shared_->generation] {
    const auto deliver = [&](DemoFrame frame) {
      // The queued closure copies what it needs, since the task's locals may be gone when the main
      // thread runs it.
      shared->main->dispatch([shared, generation, frame] {
        if (!shared->alive || shared->generation != generation) return;
        shared->show(frame);
      });
    };
    DemoBeat beat = DemoBeat::said;
    try {
      // First pass: the said sticky leaves at 3600 ms, calendar comes in without its sticky at
      // 3950 and the sticky lands at 4300. The next pass starts from calendar and lands on said at
      // 8600.
      while (true) {
        platform::delay(kDemoShownFor);
        deliver({beat, false, DemoMotion::quick});
        platform::delay(kDemoLeavingFor);
        beat = otherBeat(beat);
        deliver({beat, false, DemoMotion::quick});
        platform::delay(kDemoSwitchedFor);
        deliver({beat, true, DemoMotion::landing});
        platform::ensureActive();
      }
    } catch (const platform::CancellationError&) {
      // Stopped: the run ends here, the card as the last delivery left it.
    }
  });
}

// ---- QML ----

namespace {
std::shared_ptr<platform::TimerClock>& demoClockOverride() {
  static std::shared_ptr<platform::TimerClock> clock;
  return clock;
}
}  // namespace

FeedEmptyDemoScript::FeedEmptyDemoScript(QObject* parent)
    : QObject(parent),
      scope_(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher(),
                                     demoClockOverride())) {
  script_ = std::make_unique<DemoScript>(scope_, platform::Dispatchers::main(), [this](DemoFrame frame) { show(frame); });
}

FeedEmptyDemoScript::~FeedEmptyDemoScript() {
  // The script's callback holds this, so the script goes first and its late deliveries are
  // dropped; the scope is cancelled after it.
  script_.reset();
  scope_.cancel("The example card is gone");
}

void FeedEmptyDemoScript::setClockForTesting(std::shared_ptr<platform::TimerClock> clock) {
  demoClockOverride() = std::move(clock);
}

void FeedEmptyDemoScript::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  Q_EMIT runningChanged();
  // QML assigns properties one by one before completion. A run started here could miss a
  // reduceMotion still to come, so the value is only kept and componentComplete starts the run.
  if (!completed_) return;
  if (running_) {
    restart();
  } else {
    script_->stop();
  }
}

void FeedEmptyDemoScript::setReduceMotion(bool reduceMotion) {
  if (reduceMotion_ == reduceMotion) return;
  reduceMotion_ = reduceMotion;
  Q_EMIT reduceMotionChanged();
  // A change during a run starts over from the first frame, where the card then rests or loops.
  if (completed_ && running_) restart();
}

void FeedEmptyDemoScript::componentComplete() {
  completed_ = true;
  if (running_) restart();
}

void FeedEmptyDemoScript::restart() { script_->run(reduceMotion_); }

void FeedEmptyDemoScript::show(DemoFrame frame) {
  // The animation first, so that the views animate (or not) the change that follows.
  if (frame_.motion != frame.motion) {
    frame_.motion = frame.motion;
    Q_EMIT motionChanged();
  }
  if (frame_.beat == frame.beat && frame_.landed == frame.landed) return;
  frame_.beat = frame.beat;
  frame_.landed = frame.landed;
  Q_EMIT frameChanged();
}

QVariantMap FeedEmptyDemoScript::content(const QString& beat) const {
  const DemoBeatContent c =
      demoBeatContent(beat == QLatin1String("calendar") ? DemoBeat::calendar : DemoBeat::said);
  return {
      {QStringLiteral("bubbleText"), c.bubbleText},
      {QStringLiteral("eventTitle"), c.eventTitle},
      {QStringLiteral("eventDetail"), c.eventDetail},
      {QStringLiteral("stickyEmoji"), c.stickyEmoji},
      {QStringLiteral("stickyHeadline"), c.stickyHeadline},
      {QStringLiteral("stickyDetail"), c.stickyDetail},
      {QStringLiteral("stickyWhen"), c.stickyWhen},
      {QStringLiteral("stickyColor"), c.stickyColor},
      {QStringLiteral("isSuggested"), c.isSuggested},
      {QStringLiteral("caption"), c.caption},
  };
}

}  // namespace vorla::app
