#pragma once
// The empty home's example card: its two beats with their fixed content, and the script that
// plays them. A run puts the card back to the typed message with its sticky shown; then, unless
// motion is reduced, it loops on the scope's clock: 3.6 s shown, the sticky leaves, 0.35 s later
// the beat switches, 0.35 s later the new beat's sticky lands (4.3 s a pass, 8.6 s the story).
// The waits run as a task of the scope (on its pool, never on the main thread); every change of
// the card is delivered on the main thread, and one from a run that has since been replaced or
// stopped is dropped there, so a stopped run never touches the card.
//
// QML (import Vorla.Home):
//   FeedEmptyDemoScript { id: script; running: card.visible; reduceMotion: Environment.reduceMotion }
//   script.beat ("said" or "calendar"), script.landed, script.motion ("none", "quick", "landing"),
//   FeedEmptyDemoScript.content("said") the beat's texts.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app {

enum class DemoBeat { said, calendar };
QString demoBeatId(DemoBeat beat);
DemoBeat otherBeat(DemoBeat beat);

// How a change of the card is animated.
enum class DemoMotion { none, quick, landing };
QString demoMotionId(DemoMotion motion);

struct DemoFrame {
  DemoBeat beat = DemoBeat::said;
  bool landed = true;
  DemoMotion motion = DemoMotion::none;
  bool operator==(const DemoFrame&) const = default;
};

inline constexpr std::chrono::milliseconds kDemoShownFor{3600};
inline constexpr std::chrono::milliseconds kDemoLeavingFor{350};
inline constexpr std::chrono::milliseconds kDemoSwitchedFor{350};

// What a beat shows: the bubble, the sticky and the caption, localised (the emoji is not).
struct DemoBeatContent {
  QString bubbleText;      // the typed text; empty for the calendar beat
  QString eventTitle;      // the calendar event; empty for the typed beat
  QString eventDetail;
  QString stickyEmoji;
  QString stickyHeadline;
  QString stickyDetail;
  QString stickyWhen;
  QString stickyColor;     // a note cover colour's name
  bool isSuggested = false;
  QString caption;
};
DemoBeatContent demoBeatContent(DemoBeat beat);

// The script of one card. Main thread, except the waits, which run in `scope`.
class DemoScript {
 public:
  // `show` runs on the main thread (through `main`) for every change of the card.
  DemoScript(platform::Scope scope, std::shared_ptr<platform::Dispatcher> main, std::function<void(DemoFrame)> show);
  // Stops the running loop; the scope's owner cancels the scope.
  ~DemoScript();
  DemoScript(const DemoScript&) = delete;
  DemoScript& operator=(const DemoScript&) = delete;

  // Stops any run, shows the first frame at once (without animation) and, without reduced
  // motion, starts the loop.
  void run(bool reduceMotion);
  // Stops the loop; the card stays as it is.
  void stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  platform::Scope scope_;
  std::shared_ptr<platform::Job> running_;
};

class FeedEmptyDemoScript : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // The card is on screen: the script runs while it is.
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(QString beat READ beat NOTIFY frameChanged)
  Q_PROPERTY(bool landed READ landed NOTIFY frameChanged)
  // How the latest change is animated; "none" for the first frame of a run. It changes before
  // the frame it animates.
  Q_PROPERTY(QString motion READ motion NOTIFY motionChanged)

 public:
  explicit FeedEmptyDemoScript(QObject* parent = nullptr);
  ~FeedEmptyDemoScript() override;
  // The clock of the script's waits for the scripts made from now on (null: the system's).
  static void setClockForTesting(std::shared_ptr<platform::TimerClock> clock);

  bool running() const { return running_; }
  void setRunning(bool running);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduceMotion);
  QString beat() const { return demoBeatId(frame_.beat); }
  bool landed() const { return frame_.landed; }
  QString motion() const { return demoMotionId(frame_.motion); }

  // The content of the beat "said" or "calendar" (any other name: "said") as a map of the
  // DemoBeatContent fields.
  Q_INVOKABLE QVariantMap content(const QString& beat) const;

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void runningChanged();
  void reduceMotionChanged();
  void motionChanged();
  void frameChanged();

 private:
  void show(DemoFrame frame);
  void restart();

  bool running_ = false;
  bool reduceMotion_ = false;
  bool completed_ = false;
  DemoFrame frame_;
  platform::Scope scope_;
  std::unique_ptr<DemoScript> script_;
};

}  // namespace vorla::app
