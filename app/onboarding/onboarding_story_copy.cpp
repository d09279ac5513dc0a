/*
 * Holds the onboarding story's fixed texts in one shared, read-only list.
 */
#include "app/onboarding/onboarding_story_copy.hpp"

namespace vorla::app {

// The list is built on the first call and lives until the program ends, so the returned reference
// may be kept. Position ties each page to its scene, so reordering or adding entries must be
// matched there.
const std::vector<OnboardingStoryCopy::Page>& OnboardingStoryCopy::pages() {
  static const std::vector<Page> pages{
      {QStringLiteral("Life is a lot."),
       QStringLiteral("Schedules, groceries, appointments, and chores big and small that never stop."), false},
      {QStringLiteral("Vorla keeps it together."),
       QStringLiteral("It sorts everything out and speaks up before anything slips."), false},
      {QStringLiteral("Chats for everyone, and just for you."),
       QStringLiteral("Family chats your whole home shares. Private chats only you can see."), false},
      {QStringLiteral("Your family\u2019s own host."),
       QStringLiteral("It runs Vorla for your family in secure hardware, always working in the background."), false},
      {QStringLiteral("~ vorla"), QStringLiteral("Private AI for your home."), true},
  };
  return pages;
}

}  // namespace vorla::app
