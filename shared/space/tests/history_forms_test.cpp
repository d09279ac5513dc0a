/*
 * Pins the JSON and printed forms of the history types by decoding text, encoding it again and
 * comparing strings. The tests share the strict codec kCache and two helpers: pageJson wraps one
 * fixed page around a varying tail, and failureOf turns an exception into its message so that
 * refusals compare as text. The context window and feedback tests go from the saved value to its
 * cached form and back, and separate two outcomes: input the decoder refuses with JsonError, and
 * input that decodes but is read as absent.
 */
#include "shared/space/history_access.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/space/saved_feedback.hpp"

namespace vorla::space::history_forms_test {
namespace {

constexpr const char* kFamily = "11111111-2222-4333-8444-555555555555";
// Has the same shape as kFamily, so when it is passed as the family below, it is refused for being
// equal to the personal space and not for its form.
constexpr const char* kPersonal = "66666666-7777-4888-9999-aaaaaaaaaaaa";

// Returns the what() text of the exception fn throws. A normal return gives "no failure", so a
// refusal that does not happen shows up as a mismatch in the caller's comparison. An exception not
// derived from std::exception passes through and fails the test.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

// The cache's settings: unknown keys refused, defaults left out.
const model::codec::RecordJson kCache{};

// Encoded output is compared with this text exactly, so the key order and the explicit null both
// matter.
const char* kAccessJson = R"({"accountId":"a","personalSpaceId":"p","familyId":null})";

// The tail goes in just before the closing brace, after totalMessages, so it must be empty or
// start with a comma. The fixed part has no latestTurn, which is why an empty tail gives a page
// the decoder refuses.
std::string pageJson(const std::string& tail) {
  return std::string(R"({"access":)") + kAccessJson +
         R"(,"snapshot":{"conversation_id":"c","audience":{"kind":"personal","account_id":"a"},"revision":1,)"
         R"("message_offset":1,"next_message_offset":2,"has_more":false,"messages":[],"turns":[]},)"
         R"("messageIds":["m"],"totalMessages":2)" +
         tail + "}";
}

TEST(ConversationHistoryAccessTest, JsonAlwaysCarriesTheFamily) {
  auto access = kCache.decodeFromString<ConversationHistoryAccess>(kAccessJson);
  EXPECT_EQ(access, (ConversationHistoryAccess{"a", "p", std::nullopt}));
  EXPECT_EQ(kCache.encodeToString(access), kAccessJson);
  // Null is accepted for familyId but a missing key is not. The encoder therefore has to write the
  // null, although the codec leaves defaults out, or the cache could not read back its own text.
  EXPECT_THROW(kCache.decodeFromString<ConversationHistoryAccess>(R"({"accountId":"a","personalSpaceId":"p"})"),
               platform::JsonError);
  EXPECT_EQ(platform::toText(access), "ConversationHistoryAccess(accountId=a, personalSpaceId=p, familyId=null)");
}

TEST(ConversationHistoryAccessTest, BuiltOnlyForAReadyAccountWithASoundFamily) {
  model::AccountAccessState ready = model::account_access::SpaceReady{"a", "k", kPersonal};
  EXPECT_EQ(historyAccess(ready, kFamily), (ConversationHistoryAccess{"a", kPersonal, kFamily}));
  EXPECT_EQ(historyAccess(ready, std::nullopt), (ConversationHistoryAccess{"a", kPersonal, std::nullopt}));
  EXPECT_EQ(failureOf([] { historyAccess(model::account_access::Revoked{}, std::nullopt); }),
            "Unlock your account first");
  // Three different reasons to refuse: the first differs from kFamily just in its last character,
  // an upper-case letter; the second is no identifier at all; the third repeats the account's
  // personal space.
  for (const char* family : {"11111111-2222-4333-8444-55555555555A", "xyz", kPersonal}) {
    EXPECT_EQ(failureOf([&] { historyAccess(ready, std::string(family)); }), "Failed requirement.") << family;
  }
}

TEST(ConversationHistoryPageTest, RequiredNullableAndOptionalKeys) {
  EXPECT_THROW(kCache.decodeFromString<ConversationHistoryPage>(pageJson("")), platform::JsonError)
      << "latestTurn is required though nullable";
  auto page = kCache.decodeFromString<ConversationHistoryPage>(pageJson(R"(,"latestTurn":null)"));
  EXPECT_EQ(page.title, std::nullopt);
  EXPECT_EQ(page.rootRecordRevision, std::nullopt);
  EXPECT_EQ(page.latestTurn, std::nullopt);
  // The page starts at message_offset 1, so one message precedes it. Setting the offset to 0
  // further down turns the answer to false.
  EXPECT_TRUE(page.hasEarlier());
  // Passes only if the encoder writes latestTurn as null, since the decoder requires that key, and
  // if the keys it drops decode back to the same values.
  EXPECT_EQ(kCache.encodeToString(page), kCache.encodeToString(kCache.decodeFromString<ConversationHistoryPage>(
                                             kCache.encodeToString(page))));
  EXPECT_EQ(kCache.encodeToJson(page).contains("title"), false) << "a null title is left out";
  EXPECT_THROW(kCache.decodeFromString<ConversationHistoryPage>(pageJson(R"(,"latestTurn":null,"x":1)")),
               platform::JsonError)
      << "the cache refuses unknown keys";
  // A revision must be written as an integer: 5.0 is refused even though its value is whole.
  EXPECT_THROW(kCache.decodeFromString<ConversationHistoryPage>(pageJson(R"(,"latestTurn":null,"rootRecordRevision":5.0)")),
               platform::JsonError);

  auto titled = kCache.decodeFromString<ConversationHistoryPage>(
      pageJson(R"(,"latestTurn":{"id":"t","author_id":"a","status":"published","revision":1},"title":"Trip",)"
               R"("rootRecordRevision":4)"));
  EXPECT_EQ(titled.title, std::optional<std::string>("Trip"));
  EXPECT_NE(titled, page);
  titled.snapshot.messageOffset = 0;
  EXPECT_FALSE(titled.hasEarlier());
  // The snapshot and the turn print as REDACTED, while ids, counts and the title print in full. A
  // field added to the page changes this text.
  EXPECT_EQ(platform::toText(titled),
            "ConversationHistoryPage(access=ConversationHistoryAccess(accountId=a, personalSpaceId=p, familyId=null), "
            "snapshot=RunnerSnapshot(REDACTED), messageIds=[m], totalMessages=2, latestTurn=RunnerTurnView(REDACTED), "
            "title=Trip, rootRecordRevision=4)");
  // The copy differs from page in rootRecordRevision alone, null against 4, which proves that
  // equality looks at that field.
  ConversationHistoryPage other = page;
  other.rootRecordRevision = 4;
  EXPECT_NE(other, page);
}

TEST(ListedConversationTest, PrintsSummaryAndLabelsRedacted) {
  ListedConversation listed{{}, "s", 3, ConversationMetadata{.conversationId = "c"}, std::nullopt};
  EXPECT_EQ(platform::toText(listed),
            "ListedConversation(summary=RunnerConversationSummary(REDACTED), spaceId=s, recordRevision=3, "
            "labels=ConversationMetadata(REDACTED), labelsRevision=null)");
  EXPECT_EQ(ConversationMetadata{.conversationId = "c"}.version, 2);
}

// Overrides three methods and leaves the rest, so the other calls in the test below run the
// interface's own default bodies.
class NoCacheHistory : public IConversationHistory {
 public:
  ConversationListing listConversations() override { return {}; }
  std::vector<ListedConversation> listConversations(const ConversationHistoryAccess&, const std::string&,
                                                    const std::vector<std::string>&) override {
    return {};
  }
  ConversationHistoryPage page(const std::string&, std::optional<std::int32_t>) override { return {}; }
};

TEST(IConversationHistoryTest, DefaultsKeepNothing) {
  NoCacheHistory history;
  ConversationHistoryAccess access{"a", "p", std::nullopt};
  EXPECT_EQ(history.cachedPage(access, "c", std::nullopt), std::nullopt);
  EXPECT_EQ(history.takeCreated(access, "c"), std::nullopt);
  EXPECT_EQ(history.contextWindow(access, "c"), std::nullopt);
  EXPECT_TRUE(history.responseFeedback(access, "c").empty());
  // Saving a context window or recording a page is dropped without an error, but saving feedback
  // throws. A caller that saves feedback must be ready for an implementation that does not keep
  // it.
  EXPECT_NO_THROW(history.saveContextWindow(access, "c", SavedContextWindow("t", 1, 1)));
  EXPECT_NO_THROW(history.record(ConversationHistoryPage{}));
  EXPECT_EQ(failureOf([&] { history.saveResponseFeedback(access, "c", {}); }), "Response feedback is not kept here");
}

TEST(SavedContextWindowTest, CountsMustBePositive) {
  // The constructor does the checking, for either count: 0 and -1 are both refused and 1 is the
  // smallest value accepted. The turn id is not checked, as the empty one below shows.
  EXPECT_EQ(failureOf([] { SavedContextWindow("t", 0, 8000); }), "Failed requirement.");
  EXPECT_EQ(failureOf([] { SavedContextWindow("t", 100, -1); }), "Failed requirement.");
  EXPECT_EQ(platform::toText(SavedContextWindow("", 1, 1)), "SavedContextWindow(turnId=, promptTokens=1, windowTokens=1)");

  auto cached = toCachedWindow("c", SavedContextWindow("t", 100, 8000));
  EXPECT_EQ(kCache.encodeToString(cached),
            R"({"conversation_id":"c","turn_id":"t","prompt_tokens":100,"window_tokens":8000})");
  EXPECT_EQ(toSavedWindow("c", cached), SavedContextWindow("t", 100, 8000));
  // The cached form carries its conversation id, and reading it under a different id gives nothing
  // instead of another conversation's counts.
  EXPECT_EQ(toSavedWindow("other", cached), std::nullopt);
  // The cached form decodes a zero count without complaint. toSavedWindow has to catch it and
  // return null, because building a SavedContextWindow from 0 would throw. A missing turn_id, in
  // contrast, already fails in the decoder.
  auto zero = kCache.decodeFromString<CachedContextWindow>(
      R"({"conversation_id":"c","turn_id":"t","prompt_tokens":0,"window_tokens":8000})");
  EXPECT_EQ(toSavedWindow("c", zero), std::nullopt);
  EXPECT_THROW(kCache.decodeFromString<CachedContextWindow>(R"({"conversation_id":"c","prompt_tokens":1,"window_tokens":1})"),
               platform::JsonError);
}

TEST(ResponseFeedbackTest, StoresFlatEntriesAndReadsIncompleteOnesAsAbsent) {
  // The three entries cover neither rating nor report, a rating with timings, and a report whose
  // optional second value is null. Nulls leave no key in the text, so "bare" is stored as its
  // generation id alone.
  ResponseFeedbackMap feedback;
  feedback.put("bare", SavedResponseFeedback{"g0"});
  feedback.put("down", SavedResponseFeedback{"g1", model::HumanRating{model::HumanRatingValue::DOWN, 5}, std::nullopt,
                                             12, 300, 41.5});
  feedback.put("reported", SavedResponseFeedback{"g2", std::nullopt,
                                                 model::ResponseReport{model::ResponseReportReason::OUTDATED,
                                                                       std::nullopt, 7, "id", "https://x"}});
  auto cached = toCachedFeedback("c", feedback);
  EXPECT_EQ(kCache.encodeToString(cached),
            R"({"conversation_id":"c","entries":{"bare":{"generation_id":"g0"},)"
            R"("down":{"generation_id":"g1","rating":"down","rated_at":5,"time_to_first_token_ms":12,)"
            R"("output_tokens":300,"tokens_per_second":41.5},)"
            R"("reported":{"generation_id":"g2","report_reason":"outdated","reported_at":7,)"
            R"("report_identifier":"id","report_url":"https://x"}}})");
  // The trip goes through text, so the keys left out must come back as nulls for the two maps to
  // be equal.
  EXPECT_EQ(toSavedFeedback("c", kCache.decodeFromString<CachedResponseFeedback>(kCache.encodeToString(cached))),
            feedback);
  EXPECT_TRUE(toSavedFeedback("other", cached).empty());

  // Each entry breaks one part: "a" has a rating without its time, "b" a rating value that is not
  // known, "c" a report without its address. The broken part becomes null and the entry stays, so
  // "b" still gives its 3 output tokens.
  auto read = toSavedFeedback("c", kCache.decodeFromString<CachedResponseFeedback>(
                                       R"({"conversation_id":"c","entries":{)"
                                       R"("a":{"generation_id":"g","rating":"down"},)"
                                       R"("b":{"generation_id":"g","rating":"sideways","rated_at":1,"output_tokens":3},)"
                                       R"("c":{"generation_id":"g","report_reason":"other","reported_at":1,)"
                                       R"("report_identifier":"i"}}})"));
  EXPECT_EQ(read.at("a").rating, std::nullopt) << "down without rated_at";
  EXPECT_EQ(read.at("b").rating, std::nullopt);
  EXPECT_EQ(read.at("b").outputTokens, std::optional<std::int32_t>(3));
  EXPECT_EQ(read.at("c").report, std::nullopt) << "no report_url";
  // generation_id is the exception to that leniency: without it the whole text is refused, not
  // just the entry.
  EXPECT_THROW(kCache.decodeFromString<CachedResponseFeedback>(R"({"conversation_id":"c","entries":{"a":{}}})"),
               platform::JsonError);
  EXPECT_EQ(platform::toText(read.at("a")),
            "SavedResponseFeedback(generationId=g, rating=null, report=null, timeToFirstTokenMs=null, "
            "outputTokens=null, tokensPerSecond=null)");
}

}  // namespace
}  // namespace vorla::space::history_forms_test
