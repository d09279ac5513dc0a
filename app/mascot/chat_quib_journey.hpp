#pragma once
// Quib's movement inside one chat screen: where it rests, whether it hops (an arc from one
// anchor of the conversation to another) or glides (a vertical slide while the anchor it sits
// on moves inside a growing reply), the greetings and cheers asked for, and until when it
// lingers after a reply; `placement` says where it is drawn at any moment.
//
// Coordinates are points in the overlay's space, y downwards. Times are seconds on the
// journey's clock (`now()`); its clearing tasks post to the main dispatcher, hold the journey
// weakly and act only while their revision (or linger date) is unchanged, so nothing is ever
// cancelled and nothing waits. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app {

class ChatQuibAnchors;

struct ChatQuibPlacement {
  double x = 0;
  double y = 0;
  double scale = 1;
  bool operator==(const ChatQuibPlacement&) const = default;
};

struct ChatQuibDestination {
  QString id;
  ChatQuibPlacement placement;
  // The point was limited to keep the mascot inside the overlay.
  bool pinned = false;
  int epoch = 0;
  // The top of the reply block a writing destination moves within.
  std::optional<double> reference;
  bool operator==(const ChatQuibDestination&) const = default;
};

class ChatQuibJourney : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged)
  Q_PROPERTY(int greetingCount READ greetingCount WRITE setGreetingCount NOTIFY greetingCountChanged)
  Q_PROPERTY(int cheerCount READ cheerCount WRITE setCheerCount NOTIFY cheerCountChanged)
  // A number of seconds on the journey's clock, or undefined.
  Q_PROPERTY(QVariant lingerUntil READ lingerUntilValue NOTIFY lingerUntilChanged)
  Q_PROPERTY(bool hopping READ hopping NOTIFY hopChanged)
  Q_PROPERTY(bool gliding READ gliding NOTIFY glideChanged)
  Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
  Q_PROPERTY(int glideRevision READ glideRevision NOTIFY glideRevisionChanged)
  // Where the chat's views publish the rectangles the mascot can go to.
  Q_PROPERTY(vorla::app::ChatQuibAnchors* anchors READ anchors CONSTANT)

 public:
  static constexpr double kSettleInterval = 0.4;
  static constexpr double kGlideDuration = 0.35;
  static constexpr double kLingerDuration = 2.8;

  struct Hop {
    ChatQuibPlacement from;
    double start = 0;
    double duration = 0;
    bool operator==(const Hop&) const = default;
  };
  struct Glide {
    QString landing;
    double from = 0;  // the mascot's y − reference when the glide began
    double start = 0;
    bool operator==(const Glide&) const = default;
  };

  struct Dependencies {
    // Null: the system's timer clock.
    std::shared_ptr<platform::TimerClock> clock;
    // Null: Dispatchers::main().
    std::shared_ptr<platform::MainDispatcher> main;
  };

  explicit ChatQuibJourney(QObject* parent = nullptr);
  ChatQuibJourney(Dependencies dependencies, QObject* parent = nullptr);
  ~ChatQuibJourney() override;

  // Seconds on the journey's clock.
  Q_INVOKABLE double now() const;

  // Starts a new conversation generation: every motion, the linger, the resting place and the
  // gesture counts are dropped; destinations arriving in the next 0.4 s snap.
  Q_INVOKABLE void reset();
  bool isAnimating(double date) const;
  Q_INVOKABLE bool isAnimatingNow() const { return isAnimating(now()); }
  ChatQuibPlacement placement(const ChatQuibDestination& destination, double date) const;
  void startHop(const std::optional<ChatQuibDestination>& previous, const ChatQuibDestination& next, bool still,
                double delay);
  void startGlide(const ChatQuibDestination& previous, const ChatQuibDestination& next, bool still);
  Q_INVOKABLE void linger(bool cheer);
  // What the overlay does for a destination of another generation or one within the settling
  // time: no motion at all.
  void snap();

  int epoch() const { return epoch_; }
  int greetingCount() const { return greetingCount_; }
  void setGreetingCount(int value);
  int cheerCount() const { return cheerCount_; }
  void setCheerCount(int value);
  const std::optional<double>& lingerUntil() const { return lingerUntil_; }
  QVariant lingerUntilValue() const { return lingerUntil_ ? QVariant(*lingerUntil_) : QVariant(); }
  const std::optional<ChatQuibDestination>& resting() const { return resting_; }
  void setResting(std::optional<ChatQuibDestination> resting) { resting_ = std::move(resting); }
  double settleUntil() const { return settleUntil_; }
  const std::optional<Hop>& hop() const { return hop_; }
  const std::optional<Glide>& glide() const { return glide_; }
  bool hopping() const { return hop_.has_value(); }
  bool gliding() const { return glide_.has_value(); }
  int revision() const { return revision_; }
  int glideRevision() const { return glideRevision_; }
  ChatQuibAnchors* anchors() const { return anchors_; }

 Q_SIGNALS:
  void epochChanged();
  void greetingCountChanged();
  void cheerCountChanged();
  void lingerUntilChanged();
  void hopChanged();
  void glideChanged();
  void revisionChanged();
  void glideRevisionChanged();

 private:
  void setEpoch(int value);
  void setRevision(int value);
  void setGlideRevision(int value);
  void setLingerUntil(std::optional<double> value);
  void setHop(std::optional<Hop> value);
  void setGlide(std::optional<Glide> value);
  // Runs `task` on the main thread `delay` seconds from now while the journey lives.
  void after(double delay, std::function<void(ChatQuibJourney&)> task);

  std::shared_ptr<platform::TimerClock> clock_;
  std::shared_ptr<platform::MainDispatcher> main_;
  ChatQuibAnchors* anchors_;
  // The journey's life, held weakly by its tasks.
  std::shared_ptr<ChatQuibJourney*> self_;

  int epoch_ = 0;
  int greetingCount_ = 0;
  int cheerCount_ = 0;
  std::optional<double> lingerUntil_;
  std::optional<ChatQuibDestination> resting_;
  double settleUntil_ = -1e300;
  std::optional<Hop> hop_;
  std::optional<Glide> glide_;
  int revision_ = 0;
  int glideRevision_ = 0;
};

}  // namespace vorla::app
