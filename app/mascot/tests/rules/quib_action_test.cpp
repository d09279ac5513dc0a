/*
 * Checks the fixed presentation of the actions against one table of raw values, labels, icons,
 * tints and captions. The first test looks each row up by its raw value and compares the rest, the
 * second tries near misses of raw values, and the third looks for the icon files on disk. The
 * loops cover the rows of the table, so a new action is tested once it has a row here.
 */
#include <gtest/gtest.h>

#include "app/mascot/quib_action.hpp"

namespace vorla::app::quib_action_test {
namespace {

struct ActionRow {
  const char* raw;
  QuibAction action;
  const char* label;
  const char* icon;
  const char* tintName;  // null: the fixed orange
  const char* caption;
};

// Icons need not be unique: ready and thinking share one. Label and caption are separate texts, as
// with "Exploring" and "Searching", and a tool summary that repeats either one is not shown as
// detail.
const ActionRow kRows[] = {
    {"weather", QuibAction::WEATHER, "Weather", "ic_umbrella", nullptr, "Checking the weather"},
    {"search", QuibAction::SEARCH, "Exploring", "ic_search", "accent", "Searching"},
    {"reading", QuibAction::READING, "Reading", "ic_book_open", "violetText", "Reading"},
    {"connection", QuibAction::CONNECTION, "Connecting", "ic_blocks", "accent", "Working in your apps"},
    {"writing", QuibAction::WRITING, "Composing", "ic_pencil", "accent", "Writing"},
    {"ready", QuibAction::READY, "All yours", "ic_sparkle", "accent", ""},
    {"thinking", QuibAction::THINKING, "Thinking", "ic_sparkle", "accent", "Thinking"},
    {"preparing", QuibAction::PREPARING, "Preparing", "ic_zap", "accent", "Getting ready"},
    {"location", QuibAction::LOCATION, "Location", "ic_map_pin", "accent", "Finding you"},
    {"places", QuibAction::PLACES, "Places", "ic_map_pinned", "accent", "Looking around"},
    {"sports", QuibAction::SPORTS, "Sports", "ic_trophy", "accent", "Checking the score"},
    {"noting", QuibAction::NOTING, "Notes", "ic_sticky_note", "accent", "Keeping a note"},
    {"remembering", QuibAction::REMEMBERING, "Recall", "ic_history", "accent", "Remembering"},
};

TEST(QuibActionPresentation, EveryActionHasItsLabelIconTintAndCaptionAndIsFoundByItsRawValue) {
  for (const ActionRow& row : kRows) {
    // Adds the raw value to each failure in this round, since the expectations below do not name
    // the row.
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(quibActionFromId(row.raw), row.action);
    EXPECT_EQ(label(row.action), row.label);
    EXPECT_EQ(iconName(row.action), row.icon);
    EXPECT_EQ(caption(row.action), row.caption);
    if (row.tintName != nullptr) {
      // The colour is looked up by name, so a changed palette does not break the test; only the
      // mapping is fixed.
      EXPECT_EQ(tint(row.action), AppAssets::shared().color(row.tintName));
    } else {
      // This colour is the same in light and dark, so its parts need checking only once.
      const QColor orange = tint(row.action).light;
      EXPECT_EQ(tint(row.action).dark, orange);
      EXPECT_EQ(orange.red(), 245);
      EXPECT_EQ(orange.green(), 166);
      EXPECT_EQ(orange.blue(), 35);
      EXPECT_EQ(orange.alpha(), 255);
    }
  }
}

TEST(QuibActionPresentation, OnlyAnExactRawValueNamesAnAction) {
  // Neither case nor spaces are evened out, and the beginning of a raw value is not enough:
  // "remember" does not find "remembering".
  for (const char* text : {"remember", "Weather", "", " search", "writing "}) {
    EXPECT_EQ(quibActionFromId(text), std::nullopt) << text;
  }
}

TEST(QuibActionPresentation, EveryIconIsAnImageOfTheApplication) {
  const auto icons = AppAssets::shared().iconsDirectory();
  // Stops the test here, because the loop dereferences the directory.
  ASSERT_TRUE(icons.has_value());
  for (const ActionRow& row : kRows) {
    // The table gives the icon without its extension, which is added here; the file only has to
    // exist, its content is not read.
    EXPECT_TRUE(std::filesystem::exists(*icons / (std::string(row.icon) + ".svg"))) << row.icon;
  }
}

}  // namespace
}  // namespace vorla::app::quib_action_test
