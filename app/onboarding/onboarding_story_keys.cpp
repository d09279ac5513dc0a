/*
 * Turns unmodified arrow keys into story steps, left as arrow(false) and right as arrow(true), and
 * hands back the state's own answer.
 */
#include "app/onboarding/onboarding_story_keys.hpp"

#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

void OnboardingStoryKeys::setStory(OnboardingStoryState* story) {
  if (story_ == story) return;
  story_ = story;
  Q_EMIT storyChanged();
}

bool OnboardingStoryKeys::handleKey(const QKeyEvent& event) {
  // The QPointer reads null once the state is destroyed, and keys then pass on.
  if (!story_ || !isEnabled()) return false;
  if ((platform::keyFlags(event.modifiers()) & platform::keyflags::modifierMask) != 0) return false;
  if (event.key() == Qt::Key_Left) return story_->arrow(false);
  if (event.key() == Qt::Key_Right) return story_->arrow(true);
  return false;
}

}  // namespace vorla::app
