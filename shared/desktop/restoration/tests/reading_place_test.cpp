/*
 * Reports what is on screen through MacHomeRestoration and checks which reading place is kept,
 * then puts landings in and claims their offsets back. A report from readingPlaceVisibleIds is
 * judged against the chat state of that moment, so each test sets the chat before it reports. A
 * landing goes the other way: land() sets it, and landingOffsetMessageId hands its offset out
 * once. The settings hold no stored point here, so every place comes from a report or from land().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/desktop/restoration/tests/restoration_fixture.hpp"

namespace vorla::desktop::reading_place_test {
namespace {

using sharedviewmodel::ChatUiState;
using Ids = std::vector<std::string>;

// The messages carry nothing but their ids, which is all that a report is matched against. Passing
// nullopt as the conversation gives loaded messages with none open.
ChatUiState chatWith(const Ids& ids, std::optional<std::string> conversation = "c1") {
  ChatUiState state;
  state.editRest().conversationId = std::move(conversation);
  for (const auto& id : ids) {
    model::ChatMessage message;
    message.id = id;
    state.editRest().messages = state.rest().messages.withAppended(message);
  }
  return state;
}

// The fixture comes first because `chat` refers into it and the collaborators capture its address;
// destroyed in reverse order, the restoration goes before it.
struct Restoration {
  testing::RestorerFixture fixture;
  platform::MutableStateStream<ChatUiState>& chat = fixture.chat;
  MacHomeRestoration restoration;
  Restoration() {
    chat.set(chatWith({"human-1", "2", "human-3", "4"}));
    restoration.start(fixture.resolve());
  }
  std::optional<MacReadingPlace> place() { return restoration.restorer()->reading().place().value(); }
};

TEST(MacHomeRestoration, BeforeStartNothingIsKeptAndNoOffsetGiven) {
  testing::RestorerFixture fixture;
  fixture.chat.set(chatWith({"1", "2"}));
  MacHomeRestoration restoration;
  // This report is dropped, not queued: "1" is loaded, yet the place is still absent after the
  // start below.
  restoration.readingPlaceVisibleIds({"1"}, false, 12);
  EXPECT_EQ(restoration.landingOffsetMessageId("1"), 0.0);
  EXPECT_EQ(restoration.restorer(), nullptr);
  restoration.start(fixture.resolve());
  ASSERT_NE(restoration.restorer(), nullptr);
  EXPECT_EQ(restoration.restorer()->reading().place().value(), std::nullopt);
}

TEST(MacHomeRestoration, TakesTheFirstLoadedIdWithItsOffsetOnlyInFirstPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    Ids ids;
    bool atNewest;
    double topOffset;
    MacReadingPlace place;
  };
  // The offset belongs to the first visible id. With "x", "y", "human-3", "4" the first loaded one
  // is "human-3" in third place, so 12 becomes 0. Negative and NaN offsets also become 0, and at
  // the newest end no message is kept, whatever ids came in.
  for (const Row& row : std::vector<Row>{
           {{"2", "human-3"}, false, 12, {"c1", "2", 12}},
           {{"x", "y", "human-3", "4"}, false, 12, {"c1", "human-3", 0}},
           {{"2"}, false, -5, {"c1", "2", 0}},
           {{"2"}, false, nan, {"c1", "2", 0}},
           {{"2"}, true, 30, {"c1", std::nullopt, 0}},
           {{}, true, nan, {"c1", std::nullopt, 0}},
       }) {
    Restoration r;
    r.restoration.readingPlaceVisibleIds(row.ids, row.atNewest, row.topOffset);
    EXPECT_EQ(r.place(), row.place) << row.place.toString();
  }
  // No loaded id: nothing.
  Restoration r;
  // Visible ids are compared whole: "3" does not match the loaded "human-3", whereas a target is
  // matched without that prefix.
  r.restoration.readingPlaceVisibleIds({"3", "x"}, false, 4);
  EXPECT_EQ(r.place(), std::nullopt);
}

TEST(MacHomeRestoration, IgnoresReportsWhileLoadingWithoutAConversationOrWithALoadedTarget) {
  Restoration r;
  auto loading = chatWith({"1"});
  loading.editRest().isLoadingInitialHistory = true;
  auto targeted = chatWith({"human-1", "2"});
  targeted.editRest().targetMessageId = "1";  // matches "human-1" once "human-" is removed
  // One restoration serves all four states, so a place wrongly taken in one would still show in
  // the next.
  for (const auto& state : {loading, chatWith({"1"}, std::nullopt), chatWith({}), targeted}) {
    r.chat.set(state);
    r.restoration.readingPlaceVisibleIds({"1", "2"}, false, 8);
    EXPECT_EQ(r.place(), std::nullopt);
  }
  // A target that is not loaded yet does not stop reports.
  targeted.editRest().targetMessageId = "9";
  r.chat.set(targeted);
  r.restoration.readingPlaceVisibleIds({"2"}, false, 8);
  EXPECT_EQ(r.place(), (MacReadingPlace{"c1", "2", 8}));
}

TEST(MacHomeRestoration, ALandingGivesItsOffsetOnceForItsMessageAndIsLostToAnother) {
  Restoration r;
  auto& reading = r.restoration.restorer()->reading();
  reading.land({"c1", "2", 40});
  EXPECT_EQ(r.place(), (MacReadingPlace{"c1", "2", 40}));
  EXPECT_EQ(r.restoration.landingOffsetMessageId("2"), 40);
  EXPECT_EQ(r.restoration.landingOffsetMessageId("2"), 0.0);

  reading.land({"c1", "2", 40});
  // Asking for another message uses the landing up, so "2" gets nothing afterwards.
  EXPECT_EQ(r.restoration.landingOffsetMessageId("4"), 0.0);
  EXPECT_EQ(r.restoration.landingOffsetMessageId("2"), 0.0);
  // Another conversation on screen.
  reading.land({"c2", "2", 40});
  EXPECT_EQ(r.restoration.landingOffsetMessageId("2"), 0.0);
  // A place at the newest end sets no landing.
  reading.land({"c1", std::nullopt, 0});
  EXPECT_EQ(reading.landing(), std::nullopt);
  // The place is kept even though there is no landing to claim.
  EXPECT_EQ(r.place(), (MacReadingPlace{"c1", std::nullopt, 0}));
}

TEST(MacHomeRestoration, ALandingSetOffTheMainThreadIsClaimedOnce) {
  Restoration r;
  auto& reading = r.restoration.restorer()->reading();
  for (int round = 0; round < 200; ++round) {
    std::thread restore([&] { reading.land({"c1", "2", 40}); });
    int claimed = 0;
    for (int i = 0; i < 50; ++i) claimed += r.restoration.landingOffsetMessageId("2") == 40;
    restore.join();
    // After the join the landing is certainly set, so this call claims it if the loop ran too
    // early. Either way the sum must be 1.
    claimed += r.restoration.landingOffsetMessageId("2") == 40;
    EXPECT_EQ(claimed, 1) << round;
  }
}

TEST(MacReadingPlace, PrintsItsFields) {
  EXPECT_EQ((MacReadingPlace{"c1", std::nullopt, 0}).toString(),
            "MacReadingPlace(conversationId=c1, messageId=null, offset=0.0)");
  EXPECT_EQ((MacReadingPlace{"c1", "m2", 12.5}).toString(),
            "MacReadingPlace(conversationId=c1, messageId=m2, offset=12.5)");
}

}  // namespace
}  // namespace vorla::desktop::reading_place_test
