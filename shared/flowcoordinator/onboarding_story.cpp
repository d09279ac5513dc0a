/*
 * Holds the story's pages in showing order, built on the first call; to_tidy, for example, leads
 * from life_loop into tidy_loop.
 */
#include "shared/flowcoordinator/onboarding_story.hpp"

namespace vorla::flowcoordinator {

const std::array<OnboardingStory::Page, 5>& OnboardingStory::pages() {
  static const std::array<Page, 5> pages{{
      {"life_loop", "to_tidy"},
      {"tidy_loop", "to_chats"},
      {"chats_loop", "to_host"},
      {"host_loop", "to_home"},
      {"home_loop", std::nullopt},
  }};
  return pages;
}

}  // namespace vorla::flowcoordinator
