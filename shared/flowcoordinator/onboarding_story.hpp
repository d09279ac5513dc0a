#pragma once
// The paged, animated introduction of the onboarding screens: the scene names of its vector
// animation and the figures of its canvas, in the canvas's own units. The band from
// CONTENT_TOP to CONTENT_BOTTOM, CONTENT_WIDTH wide, holds the story's content; a screen scales
// it to fit its view.

#include <boost/describe.hpp>

#include <array>
#include <optional>
#include <string>

#include "platform/core/values.hpp"

namespace vorla::flowcoordinator {

struct OnboardingStory {
  // One page: the scene that loops while it shows, and the scene leading to the next page
  // (none on the last).
  struct Page {
    std::string rest;
    std::optional<std::string> next;

    bool operator==(const Page&) const = default;
    BOOST_DESCRIBE_CLASS(Page, (), (rest, next), (), ())
  };

  // Played once before the first page.
  static constexpr const char* INTRO = "life_in";
  static constexpr float WIDTH = 1800.0F;
  static constexpr float HEIGHT = 1300.0F;
  static constexpr float CONTENT_WIDTH = 600.0F;
  static constexpr float CONTENT_TOP = 330.0F;
  static constexpr float CONTENT_BOTTOM = 1120.0F;

  static const std::array<Page, 5>& pages();
};

}  // namespace vorla::flowcoordinator
