#pragma once
// A recording animation view: plays, pauses and frame sets are logged; a test finishes the
// running play-once itself. Like the real view it posts completions to the main dispatcher,
// interrupts a running play-once with false, and ends an empty play-once at once.

#include <QQuickItem>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/qt/quick/animation_view.hpp"
#include "platform/qt/testing/lottie_json.hpp"

namespace vorla::app::testing {

class FakeAnimationView final : public platform::IAnimationView {
 public:
  struct Play {
    double from = 0;
    double to = 0;
    platform::AnimationLoop loop = platform::AnimationLoop::PlayOnce;
    double speed = 1;
  };

  explicit FakeAnimationView(std::shared_ptr<platform::ManualDispatcher> main) : main_(std::move(main)) {}

  void setAnimation(std::shared_ptr<const platform::VectorAnimation> animation) override {
    interrupt();
    animation_ = std::move(animation);
    frame_ = 0;
  }
  std::shared_ptr<const platform::VectorAnimation> animation() const override { return animation_; }
  void setCurrentFrame(double frame) override {
    interrupt();
    frame_ = frame;
    frames.push_back(frame);
  }
  double realtimeFrame() const override { return frame_; }
  bool isPlaying() const override { return playing_; }
  void setSpeed(double speed) override { speed_ = speed; }
  double speed() const override { return speed_; }
  void play(double from, double to, platform::AnimationLoop loop, Completion completion) override {
    interrupt();
    plays.push_back(Play{from, to, loop, speed_});
    frame_ = from;
    end_ = to;
    looping_ = loop == platform::AnimationLoop::Loop;
    if (from == to && loop == platform::AnimationLoop::PlayOnce) {
      post(std::move(completion), true);
      return;
    }
    playing_ = true;
    completion_ = std::move(completion);
  }
  void pause() override {
    interrupt();
    ++pauses;
  }
  QQuickItem* item() override { return &item_; }

  // The running play-once reaches its end.
  void finish() {
    if (!playing_ || looping_) return;
    frame_ = end_;
    playing_ = false;
    post(std::move(completion_), true);
    completion_ = nullptr;
  }
  // Where the drawing stands now (for progress).
  void showFrame(double frame) { frame_ = frame; }
  // The completion of the running play, kept to be fired late.
  Completion takeCompletion() { return std::move(completion_); }

  std::vector<Play> plays;
  std::vector<double> frames;
  int pauses = 0;

 private:
  void interrupt() {
    if (playing_) post(std::move(completion_), false);
    completion_ = nullptr;
    playing_ = false;
  }
  void post(Completion completion, bool finished) {
    if (completion) main_->dispatch([completion = std::move(completion), finished] { completion(finished); });
  }

  std::shared_ptr<platform::ManualDispatcher> main_;
  std::shared_ptr<const platform::VectorAnimation> animation_;
  Completion completion_;
  bool playing_ = false;
  double frame_ = 0;
  double end_ = 0;
  bool looping_ = false;
  double speed_ = 1;
  QQuickItem item_;
};

}  // namespace vorla::app::testing
