#pragma once
// Plays one of Quib's illustrated scenes ("Story/<scene>.json"). Without a stage: "intro" once,
// then "loop" for ever. With a stage: "<stage> in" once, then "<stage>" one cycle at a time; a
// new stage is taken up at the end of a cycle. Still scenes show first frames instead. Main
// thread only; completions reach it weakly.

#include <optional>
#include <string>
#include <string_view>

#include "app/mascot/story_lookup.hpp"
#include "platform/qt/quick/animation_view.hpp"

namespace vorla::app {

enum class QuibSceneName { familyHome, familyInvite, connectorsBoard, unlockingChats, notePing, waitlistMailbox };

inline constexpr QuibSceneName kAllQuibSceneNames[] = {
    QuibSceneName::familyHome,     QuibSceneName::familyInvite, QuibSceneName::connectorsBoard,
    QuibSceneName::unlockingChats, QuibSceneName::notePing,     QuibSceneName::waitlistMailbox,
};

// The raw value: the scene's file name without extension.
std::string_view id(QuibSceneName name);
// None for any other text.
std::optional<QuibSceneName> quibSceneNameFromId(std::string_view text);

class QuibScenePlayer : public std::enable_shared_from_this<QuibScenePlayer> {
 public:
  struct Dependencies {
    // Null: a LottieView.
    std::unique_ptr<platform::IAnimationView> view;
    // Null: the application's Story folder.
    StoryLookup story;
  };

  static std::shared_ptr<QuibScenePlayer> create(Dependencies dependencies = {});

  // Shows `name` (loading its file when another scene, or none, is loaded) at `stage`, or in
  // its intro-and-loop form without one.
  void load(QuibSceneName name, const std::optional<std::string>& stage, bool still);
  // The screen moved to `stage`: a still scene jumps to it, a moving one takes it up at the end
  // of the current cycle. None, or the stage already asked for, changes nothing.
  void changeStage(const std::optional<std::string>& stage);

  platform::IAnimationView& view() { return *view_; }

  const std::optional<QuibSceneName>& loaded() const { return loaded_; }
  bool started() const { return started_; }
  bool still() const { return still_; }
  const std::optional<std::string>& target() const { return target_; }
  const std::optional<std::string>& playing() const { return playing_; }

 private:
  explicit QuibScenePlayer(Dependencies dependencies);

  void enter(const std::string& stage);
  void resume();
  void playCycle();
  void endOfCycle(bool finished);
  platform::IAnimationView::Completion endOfCycleHandler();

  std::unique_ptr<platform::IAnimationView> view_;
  StoryLookup story_;
  std::optional<QuibSceneName> loaded_;
  bool started_ = false;
  bool still_ = false;
  std::optional<std::string> target_;
  std::optional<std::string> playing_;
  // The playing stage's marker is empty and its frame held.
  bool holding_ = false;
};

}  // namespace vorla::app
