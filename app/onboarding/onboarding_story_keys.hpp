#pragma once
// The story's arrow keys through the key hub: a plain left or right arrow goes to the story's
// state, and is consumed only when the state acted on it (not on the first page for left, the
// last for right, nor while a drag scrubs); every other key passes on.

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/onboarding/onboarding_story_state.hpp"
#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

class OnboardingStoryKeys : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vorla::app::OnboardingStoryState* story READ story WRITE setStory NOTIFY storyChanged)

 public:
  using KeyListeningItem::KeyListeningItem;

  OnboardingStoryState* story() const { return story_; }
  void setStory(OnboardingStoryState* story);

 Q_SIGNALS:
  void storyChanged();

 protected:
  bool handleKey(const QKeyEvent& event) override;

 private:
  QPointer<OnboardingStoryState> story_;
};

}  // namespace vorla::app
