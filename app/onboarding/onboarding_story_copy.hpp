#pragma once
// The copy of the onboarding story: five pages, shown over the story's five scenes in order.
// The last page's headline is the product's wordmark, set larger and heavier.

#include <QString>

#include <vector>

namespace vorla::app {

struct OnboardingStoryCopy {
  struct Page {
    QString headline;
    QString subtitle;
    bool isWordmark = false;
    bool operator==(const Page&) const = default;
  };

  // Never empty.
  static const std::vector<Page>& pages();
};

}  // namespace vorla::app
