/*
 * Pins the default settings, their text form, and the equality and validation rules of the small
 * records kept beside them. Defaults are compared with a snapshot written out by hand, so changing
 * one in the header must be matched here. The text checks look at the start, the end and the tool
 * list, not at the whole string.
 */
#include <gtest/gtest.h>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/model/vorla_settings.hpp"

namespace vorla::model::vorla_settings_test {
namespace {

TEST(VorlaSettings, DefaultSnapshot) {
  // Values are matched to fields by declaration order, so a field inserted or moved in
  // VorlaSettings must be inserted or moved here too.
  VorlaSettings fieldByField{false,        std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, {"get_location"}, true,    true,
                             false,        std::nullopt, false,        false,        true,
                             true,         false,        2048,         ResponseStyle::BALANCED};
  EXPECT_EQ(VorlaSettings::defaults(), fieldByField);
  EXPECT_EQ(VorlaSettings::defaults().enabledToolIds, platform::OrderedSet<std::string>{"get_location"});

  VorlaSettings changed = VorlaSettings::defaults();
  changed.batchSize = 512;
  EXPECT_NE(changed, VorlaSettings::defaults());
  // Putting the old value back restores equality: the snapshot compares by content and keeps no
  // trace of having been changed.
  changed.batchSize = 2048;
  EXPECT_EQ(changed, VorlaSettings::defaults());

  VorlaSettings a, b;
  a.enabledToolIds = {};
  a.enabledToolIds.insert("web_search");
  a.enabledToolIds.insert("get_location");
  b.enabledToolIds = {};
  b.enabledToolIds.insert("get_location");
  b.enabledToolIds.insert("web_search");
  EXPECT_EQ(a, b);
  // Kept in the order of insertion, which the text form shows.
  EXPECT_NE(platform::toText(a).find("enabledToolIds=[web_search, get_location]"), std::string::npos);

  const std::string text = platform::toText(VorlaSettings::defaults());
  EXPECT_TRUE(text.starts_with("VorlaSettings(hasCompletedOnboarding=false, onboardingStepId=null")) << text;
  EXPECT_NE(text.find("enabledToolIds=[get_location]"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("batchSize=2048, responseStyle=BALANCED)")) << text;
}

TEST(LegalRecords, EqualityCoversEveryField) {
  // The two differ only in the time of acceptance, the last field.
  EXPECT_NE((LegalAcceptance{"p1", "t1", 1}), (LegalAcceptance{"p1", "t1", 2}));
  EXPECT_EQ(platform::toText(LegalVersions{"p1", "t1"}), "LegalVersions(privacyPolicyVersion=p1, termsVersion=t1)");
  EXPECT_EQ(allNotificationSettings().back(), NotificationSetting::NOT_SET);
}

TEST(AnsweredNotePart, PartIdRule) {
  EXPECT_NO_THROW(AnsweredNotePart("", "a"));
  // 26 letters and 6 digits make exactly 32 characters, the longest part id; the second bad text
  // below has one more.
  EXPECT_NO_THROW(AnsweredNotePart("n", "abcdefghijklmnopqrstuvwxyz012345"));
  // The last text is a single accented letter in UTF-8, refused because neither of its two bytes
  // is in a-z or 0-9.
  for (const std::string bad : {"", "abcdefghijklmnopqrstuvwxyz0123456", "aB", "a-b", "a b", "a_b", "\xC3\xA9"}) {
    try {
      AnsweredNotePart("n", bad);
      ADD_FAILURE() << bad;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
  AnsweredNotePart part("note-1", "p2");
  EXPECT_EQ(platform::toText(part), "AnsweredNotePart(note-1, p2)");
  EXPECT_EQ(part, AnsweredNotePart("note-1", "p2"));
  EXPECT_NE(part, AnsweredNotePart("note-1", "p3"));
}

}  // namespace
}  // namespace vorla::model::vorla_settings_test
