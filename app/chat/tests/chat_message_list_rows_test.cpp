// The message list's rules without a window: the marks found from the newest message, each
// row's configuration and actions, the runway's first row, the target's match, and the texts
// of the shared reply review card.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/chat_message_list_rows.hpp"
#include "app/chat/shared_reply_review.hpp"

namespace vorla::app::chat::chat_message_list_rows_test {
namespace {

using model::ChatMessage;
using Ids = std::optional<std::string>;

// The text is fixed, so two calls with one id give equal messages in separate objects; the update
// tests compare rows on that footing.
ChatMessage own(std::string id) {
  ChatMessage m;
  m.id = std::move(id);
  m.text = "question";
  m.isCurrentUser = true;
  return m;
}
// Passing an empty text gives a settled reply with nothing in it, which the marks test expects to
// go without a disclaimer.
ChatMessage reply(std::string id, std::string text = "answer") {
  ChatMessage m;
  m.id = std::move(id);
  m.text = std::move(text);
  return m;
}
// Takes the message by value, so the caller's own stays as it was. The change is a plain function
// pointer, so a lambda passed here cannot capture anything.
ChatMessage with(ChatMessage m, void (*change)(ChatMessage&)) {
  change(m);
  return m;
}
ChatMessage divider(std::string id) {
  return with(reply(std::move(id), "Context"), [](ChatMessage& m) { m.isDivider = true; });
}
// The row tests overwrite this mixed-case id where the member's colour matters.
ChatMessage member(std::string id) {
  return with(reply(std::move(id)), [](ChatMessage& m) { m.familyMemberId = "Ann-ID"; });
}

// Each case gives a conversation, oldest first, and the four ids expected from it. Traced for
// "dividers and members", from the end: d1 takes the resting mascot, m1 is passed over, r1 takes
// the disclaimer and the footer, and u1 becomes the anchor.
TEST(ChatMessageListMarks, WalkBackFromTheNewestMessage) {
  struct Row {
    const char* name;
    std::vector<ChatMessage> messages;
    // An empty optional means that no message gets that mark.
    Ids disclaimer, restingQuib, footer, anchor;
  };
  // This reply and the typing preview both have the text "answer", so it is the flag alone that
  // withholds the disclaimer; the footer and the mascot are still expected on them.
  const auto streaming = with(reply("r2"), [](ChatMessage& m) { m.isStreaming = true; });
  const auto typing = with(reply("r2"), [](ChatMessage& m) { m.isTypingPreview = true; });
  for (const Row& row : std::vector<Row>{
           {"newest own", {reply("r1"), own("u2")}, {}, "u2", {}, "u2"},
           {"settled reply", {own("u1"), reply("r1")}, "r1", "r1", "r1", "u1"},
           {"streaming", {own("u1"), streaming}, {}, "r2", "r2", "u1"},
           {"typing preview", {own("u1"), typing}, {}, "r2", "r2", "u1"},
           {"empty reply", {own("u1"), reply("r1", "")}, {}, "r1", "r1", "u1"},
           // A newest divider gets the resting mascot; dividers and members never decide the rest.
           {"dividers and members", {own("u1"), reply("r1"), member("m1"), divider("d1")}, "r1", "d1", "r1", "u1"},
           {"members only after own", {own("u1"), member("m1")}, {}, "u1", {}, "u1"},
           {"empty", {}, {}, {}, {}, {}},
       }) {
    // With no anchor given, the function has to find the newest own message by itself.
    const auto marks = chatMessageListMarks(row.messages, std::nullopt);
    EXPECT_EQ(marks.disclaimerMessageId, row.disclaimer) << row.name;
    EXPECT_EQ(marks.restingQuibMessageId, row.restingQuib) << row.name;
    EXPECT_EQ(marks.latestReplyFooterMessageId, row.footer) << row.name;
    EXPECT_EQ(marks.responseAnchorId, row.anchor) << row.name;
  }
  // A given anchor wins; an own divider is never the anchor.
  EXPECT_EQ(chatMessageListMarks({own("u1"), reply("r1")}, "x").responseAnchorId, "x");
  // The divider is newer than u1 and flagged as the current user's, so a search that looked at
  // that flag alone would answer d2.
  auto ownDivider = divider("d2");
  ownDivider.isCurrentUser = true;
  EXPECT_EQ(chatMessageListMarks({own("u1"), ownDivider}, std::nullopt).responseAnchorId, "u1");
}

// Writes down each callback it hands out as "name:id", so one comparison checks which action ran,
// for which message and in what order. The callbacks point back at this object, so it must stay in
// place and outlive the rows built with them.
struct Calls {
  std::vector<std::string> log;
  ChatMessageListCallbacks callbacks() {
    ChatMessageListCallbacks c;
    // The name is kept as a bare pointer, which holds because each caller passes a string literal.
    const auto record = [this](const char* what) {
      return [this, what](const std::string& id) { log.push_back(std::string(what) + ":" + id); };
    };
    c.onRetryReply = record("retry");
    c.onRateUp = record("up");
    c.onRateDown = record("down");
    c.onReport = record("report");
    c.onReportFailure = record("failure");
    return c;
  }
};

// The rows are u1 at 0, r1 at 1, m1 at 2, m2 at 3 and r2 at 4; the indices below rely on that
// order.
TEST(ChatMessageListRows, ConfigureEachRowAndItsActions) {
  auto eligible = reply("r1");
  eligible.isResponseReportEligible = true;
  auto failed = reply("r2");
  failed.isResponseReportEligible = true;
  // Being eligible and ending in a provider failure, r2 is expected to offer both reports, while
  // r1, merely eligible, offers the plain one.
  failed.replyFinishReason = model::GenerationFinishReason::PROVIDER_FAILURE;
  auto colored = member("m1");
  colored.familyMemberId = "ABC";
  auto uncolored = member("m2");
  // No colour is listed under this id, so the row must have no colour index rather than a default
  // one.
  uncolored.familyMemberId = "zzz";
  const std::vector<ChatMessage> messages{own("u1"), eligible, colored, uncolored, failed};

  ChatMessageListRowInputs inputs;
  // Retry is expected on row 4 through this id; r1 is a reply too but must not offer it.
  inputs.recoverableMessageId = "r2";
  inputs.contextUsage = {.usedTokens = 100, .maxTokens = 1000};
  inputs.showsInferenceStats = true;
  inputs.inferenceStatsLabel = "12 tok/s";
  // The key is in lower case while the message's id is "ABC", so the lookup has to ignore case.
  inputs.memberColors = {{"abc", 3}};
  Calls calls;
  auto rows = chatMessageListRows(messages, inputs, calls.callbacks());
  // Stops the test here if the count is wrong, since the lines below index up to row 4.
  ASSERT_EQ(rows.size(), 5u);

  EXPECT_EQ(rows[2].memberColorIndex, 3);  // "ABC" → "abc"
  EXPECT_FALSE(rows[3].memberColorIndex);
  // The disclaimer row (r2) carries the ring, the statistics and their label.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(rows[i].showsDisclaimer || rows[i].contextRing) << i;
  EXPECT_TRUE(rows[4].showsDisclaimer && rows[4].contextRing && rows[4].showsInferenceStats);
  EXPECT_EQ(rows[4].inferenceStatsLabel, "12 tok/s");
  // The inputs carry one label for the whole list; it must reach the disclaimer's row and not an
  // older reply.
  EXPECT_FALSE(rows[1].inferenceStatsLabel);
  EXPECT_TRUE(rows[4].marksLatestReplyFooter && rows[4].showsRestingQuib);
  // Actions: ratings on every row; retry only on the recoverable one; reports by eligibility.
  for (const auto& row : rows) EXPECT_TRUE(row.onRateUp && row.onRateDown);
  EXPECT_FALSE(rows[1].onRetryReply);
  EXPECT_FALSE(rows[0].onReport || rows[0].onReportFailure);
  EXPECT_TRUE(rows[1].onReport);
  EXPECT_FALSE(rows[1].onReportFailure);
  // The row actions take no argument: each already carries its own message's id. Calling them on
  // rows 4 and 2 shows in the log that the ids were not mixed up.
  rows[4].onRetryReply();
  rows[4].onReport();
  rows[4].onReportFailure();
  rows[2].onRateDown();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"retry:r2", "report:r2", "failure:r2", "down:m1"}));

  // A missing model: no resting mascot and no ring; the disclaimer and statistics stay.
  inputs.isModelMissing = true;
  rows = chatMessageListRows(messages, inputs, calls.callbacks());
  for (const auto& row : rows) EXPECT_FALSE(row.showsRestingQuib || row.contextRing);
  EXPECT_TRUE(rows[4].showsDisclaimer && rows[4].showsInferenceStats);
  // Usage not measured: no ring.
  inputs.isModelMissing = false;
  // The model is back, so a ring that is still absent can be put down to the zero used tokens
  // alone, even though the maximum is known.
  inputs.contextUsage = {.usedTokens = 0, .maxTokens = 1000};
  EXPECT_FALSE(chatMessageListRows(messages, inputs, calls.callbacks())[4].contextRing);
}

// Fills the model once, then repeats the same update and ends the stream, counting the rows
// reported as changed each time.
TEST(ChatMessageListRows, AnUpdateChangesOnlyTheRowsWhoseConfigurationChanged) {
  MessageRowModel model;
  std::vector<ChatMessage> messages{own("u1"), reply("r1"), own("u2"),
                                    with(reply("r2"), [](ChatMessage& m) { m.isStreaming = true; })};
  Calls calls;
  const auto callbacks = calls.callbacks();
  ChatMessageListRowInputs inputs;
  updateChatMessageListRows(model, messages, inputs, callbacks);
  ASSERT_EQ(model.records().size(), 4u);
  // While r2 streams, the older settled r1 must not take the disclaimer in its place.
  EXPECT_FALSE(model.records()[3].showsDisclaimer);
  EXPECT_TRUE(model.records()[1].showsDisclaimer == false);

  std::vector<int> changed;
  // Connected after the first fill, so that what is recorded comes from the later updates.
  QObject::connect(&model.rowModel(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) { changed.push_back(from.row()); });
  updateChatMessageListRows(model, messages, inputs, callbacks);
  EXPECT_TRUE(changed.empty());
  // Ending the stream gives r2 the disclaimer. The older r1 had none to lose, so row 3 is the one
  // change.
  messages[3].isStreaming = false;
  updateChatMessageListRows(model, messages, inputs, callbacks);
  EXPECT_EQ(changed, std::vector<int>{3});
  EXPECT_TRUE(model.records()[3].showsDisclaimer);
}

// The chat screen hands the list its settled messages as one shared list and the streamed reply
// after them; an update over the same shared list passes over the settled rows that no mark
// names, so each step's changed rows show that nothing that should change was passed over.
TEST(ChatMessageListRows, AnUpdateOverTheSameSettledListChangesExactlyTheRowsThatChanged) {
  auto m = member("m1");
  m.familyMemberId = "ann";
  // The settled messages take rows 0 to 5, which puts the streamed reply at row 6 in the steps
  // below.
  const platform::SharedVector<ChatMessage> settled(
      std::vector<ChatMessage>{own("u1"), reply("r1"), m, own("u2"), reply("r2"), own("u3")});
  // Each call makes a new object, so two steps with the same text test equality of content and not
  // of address.
  const auto streaming = [](std::string text) {
    return with(reply("r3", std::move(text)), [](ChatMessage& r) { r.isStreaming = true; });
  };
  Calls calls;
  ChatMessageListCallbacks callbacks = calls.callbacks();
  ChatMessageListRowInputs inputs;
  MessageRowModel model;
  updateChatMessageListRows(model, ChatMessages(settled, {streaming("a")}), inputs, callbacks);
  std::vector<int> changed;
  QObject::connect(&model.rowModel(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     // One signal may cover several rows. Spreading the range out makes the
                     // expected lists independent of how the model groups its signals, as long as
                     // they come in ascending order.
                     for (int row = from.row(); row <= to.row(); ++row) changed.push_back(row);
                   });
  // A step may alter the shared inputs or callbacks before it returns its list, and the rows are
  // those that must be reported for it.
  struct Step {
    const char* what;
    std::function<ChatMessages()> change;
    std::vector<int> rows;
  };
  // The order matters, since each step starts from what the one before left behind. In "and no
  // longer", row 1 loses its retry while the reply grows from "ab" to "abc", so both 1 and 6
  // change. The later step with a list of its own has equal messages in new storage, so it must
  // report nothing.
  const std::vector<Step> steps{
      {"the reply grows", [&] { return ChatMessages(settled, {streaming("ab")}); }, {6}},
      {"nothing changes", [&] { return ChatMessages(settled, {streaming("ab")}); }, {}},
      {"a settled reply can be retried",
       [&] {
         inputs.recoverableMessageId = "r1";
         return ChatMessages(settled, {streaming("ab")});
       },
       {1}},
      {"and no longer",
       [&] {
         inputs.recoverableMessageId.reset();
         return ChatMessages(settled, {streaming("abc")});
       },
       {1, 6}},
      {"a member's colour is known",
       [&] {
         // The key is the id of the member at row 2, so no other row may change.
         inputs.memberColors["ann"] = 3;
         return ChatMessages(settled, {streaming("abc")});
       },
       {2}},
      {"rating is no longer offered",
       [&] {
         // Taking a callback away alters the actions of every row, settled ones included, so an
         // update that still passed over the settled rows would fail here.
         callbacks.onRateUp = nullptr;
         return ChatMessages(settled, {streaming("abc")});
       },
       {0, 1, 2, 3, 4, 5, 6}},
      {"the same messages in a list of their own",
       [&] { return ChatMessages(std::vector<ChatMessage>(settled.begin(), settled.end()), {streaming("abc")}); },
       {}},
      {"the reply ends and takes the disclaimer",
       [&] { return ChatMessages(settled, {reply("r3", "abc")}); },
       {6}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    changed.clear();
    // Must run before the update, which reads the inputs and callbacks this call may have altered.
    const ChatMessages messages = step.change();
    updateChatMessageListRows(model, messages, inputs, callbacks);
    EXPECT_EQ(changed, step.rows);
    // Whatever was passed over, the rows are what a whole new list gives.
    MessageRowModel fresh;
    // The fresh model has no earlier rows to reuse. Comparing with it catches a row that went
    // stale without any signal, which the list of changed rows alone would miss if the expectation
    // were wrong too.
    fresh.apply(chatMessageListRows(messages, inputs, callbacks));
    EXPECT_TRUE(model.records() == fresh.records());
  }
}

// A row holds the very message object of the list it shows, not a copy of it, whichever way the
// list reached the rows: a streamed reply, an equal reply in another object, the reply settling
// into a list made afresh (equal messages, new objects), a new turn after a copy of the list. An
// object that the list no longer holds is held by no row.
TEST(ChatMessageListRows, EachRowHoldsTheVeryMessageObjectOfItsList) {
  const auto streaming = [](std::string text) {
    return with(reply("r2", std::move(text)), [](ChatMessage& r) { r.isStreaming = true; });
  };
  // Not const, because two of the steps replace it, letting go of the list before.
  platform::SharedVector<ChatMessage> settled(std::vector<ChatMessage>{own("u1"), reply("r1"), own("u2")});
  // A weak pointer does not keep the first message alive, so it can tell at the end whether
  // anything still does.
  const std::weak_ptr<const ChatMessage> firstSettled = settled.element(0);
  Calls calls;
  const auto callbacks = calls.callbacks();
  const ChatMessageListRowInputs inputs;
  MessageRowModel model;
  updateChatMessageListRows(model, ChatMessages(settled, {streaming("a")}), inputs, callbacks);
  std::vector<int> changed;
  int inserted = 0;
  QObject::connect(&model.rowModel(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     for (int row = from.row(); row <= to.row(); ++row) changed.push_back(row);
                   });
  // Counts rows and not signals: a range from 4 to 4 adds 1.
  QObject::connect(&model.rowModel(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
  struct Step {
    const char* what;
    std::function<ChatMessages()> list;
    std::vector<int> rows;
    // Defaults to none, so only the step that adds a message states it.
    int inserts = 0;
  };
  // The second step must report no change although its reply is a new object, and the row must
  // still move on to that object. In the last step u3 arrives as row 4, and r2 at row 3 changes as
  // well, because a newest message of the person's own takes the marks away from the reply before
  // it.
  const std::vector<Step> steps{
      {"a streamed word", [&] { return ChatMessages(settled, {streaming("ab")}); }, {3}},
      {"an equal reply in another object", [&] { return ChatMessages(settled, {streaming("ab")}); }, {}},
      {"the reply settles into a list made afresh",
       [&] {
         settled = platform::SharedVector<ChatMessage>(
             std::vector<ChatMessage>{own("u1"), reply("r1"), own("u2"), reply("r2", "ab")});
         return ChatMessages(settled, {});
       },
       {3}},
      {"a new turn after a copy of the list",
       [&] {
         // This makes new message objects for the old turns as well, so rows 0 to 3 have to take
         // up new objects while row 3 alone is reported as changed.
         auto rows = settled.toVector();
         rows.push_back(own("u3"));
         settled = platform::SharedVector<ChatMessage>(std::move(rows));
         return ChatMessages(settled, {});
       },
       {3},
       1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    changed.clear();
    inserted = 0;
    const ChatMessages messages = step.list();
    updateChatMessageListRows(model, messages, inputs, callbacks);
    EXPECT_EQ(changed, step.rows);
    EXPECT_EQ(inserted, step.inserts);
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ(model.records().size(), messages.size());
    // Checks identity, not equality: a row left with an equal message from the earlier list would
    // pass the check on changed rows and fail here.
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_TRUE(model.records()[i].message.holds(messages[i])) << i;
  }
  // The list that owned this message was replaced in the third step, so a row still holding the
  // old object would keep it alive.
  EXPECT_TRUE(firstSettled.expired());
}

// The id u2 stands at both 2 and 4 on purpose, so the answer tells from which end the search runs.
TEST(ChatMessageListRunwayAndTarget, FindTheirRowsFromTheRightEnd) {
  const std::vector<ChatMessage> messages{own("human-42"), reply("r1"), own("u2"), reply("r2"), own("u2")};
  // The return type is spelled out so that the lambda hands back a reference; without it each
  // lookup would copy the message.
  const auto at = [&](std::size_t i) -> const ChatMessage& { return messages[i]; };
  EXPECT_EQ(chatRunwayStartIndex(messages.size(), at, "u2", "u2"), 4u);  // the newest with the id
  // Both ids are in the list, but they differ, so there is no runway. An id found nowhere and a
  // missing id give none as well.
  EXPECT_EQ(chatRunwayStartIndex(messages.size(), at, "u2", "r1"), std::nullopt);
  EXPECT_EQ(chatRunwayStartIndex(messages.size(), at, "zz", "zz"), std::nullopt);
  EXPECT_EQ(chatRunwayStartIndex(messages.size(), at, std::nullopt, "u2"), std::nullopt);
  // The "human-" prefix may stand on the message's id, on the target or on both: "42" finds
  // human-42 at 0, and "human-r1" finds r1 at 1.
  EXPECT_EQ(chatTargetIndex(messages.size(), at, "42"), 0u);
  EXPECT_EQ(chatTargetIndex(messages.size(), at, "human-42"), 0u);
  EXPECT_EQ(chatTargetIndex(messages.size(), at, "human-r1"), 1u);
  EXPECT_EQ(chatTargetIndex(messages.size(), at, "43"), std::nullopt);
}

// Checks the whole sentences, so that the joining words, the commas and the closing sentence are
// covered together.
TEST(SharedReplyReviewTexts, TheDisclosureNamesWhatTheReplyUsed) {
  using vorla::chat::PersonalUse;
  // Closes each disclosure, and is the entire text when the reply used nothing personal.
  const std::string stays = "It stays private until you share it.";
  struct Row {
    PersonalUse personal;
    std::string sentence;
  };
  // After the names, the three flags stand for a connected app without a name, a location that was
  // used, and a location asked for but not obtained. With "Mail" named as well, the unnamed app
  // becomes "another connected app". The last case sets both location flags, and the sentence then
  // tells of both.
  for (const Row& row : std::vector<Row>{
           {{{"A", "B"}, false, false, false}, "Vorla used A and B for this reply. " + stays},
           {{{"A", "B", "C"}, false, false, false}, "Vorla used A, B, and C for this reply. " + stays},
           {{{}, true, true, false}, "Vorla used a connected app and your location for this reply. " + stays},
           {{{"Mail"}, true, false, false}, "Vorla used Mail and another connected app for this reply. " + stays},
           {{{}, false, false, true},
            "Vorla asked for your location for this reply but didn\u2019t get it. " + stays},
           {{{}, false, false, false}, stays},
           {{{}, false, true, true},
            "Vorla used your location for this reply but didn\u2019t get your location. " + stays},
       }) {
    // The locale is fixed because the list format depends on it: "A, B, and C" has its last comma
    // in en_US, and the machine's default locale could join the names otherwise.
    EXPECT_EQ(sharedReplyDisclosure(row.personal, "en_US"), row.sentence);
  }
  // The arguments are whether the reply can be shared, then whether this member decides. For a
  // member who does not decide, the title speaks of the author instead of asking.
  EXPECT_EQ(sharedReplyReviewTitle(true, true), "Share this reply with your family?");
  EXPECT_EQ(sharedReplyReviewTitle(false, true), "Part of this reply can\u2019t be shown");
  EXPECT_EQ(sharedReplyReviewTitle(false, false), "A reply is waiting on its author");
  // These two texts are expected without any disclosure, so an empty record of personal data will
  // do and no locale needs to be given.
  EXPECT_EQ(sharedReplyReviewText(false, false, {}), "It stays private until they share it. Discard it to keep chatting.");
  EXPECT_EQ(sharedReplyReviewText(false, true, {}),
            "This version of Vorla can\u2019t show all of it, so it can\u2019t be shared. Update Vorla to share it, or "
            "discard it.");
}

}  // namespace
}  // namespace vorla::app::chat::chat_message_list_rows_test
