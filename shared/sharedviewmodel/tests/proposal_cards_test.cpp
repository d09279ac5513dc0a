/*
 * Checks how proposal records become the cards a user sees, and how an action's arguments become
 * readable labels and text. The card tests build records with proposal(), pass them to
 * proposalCards() with a fixed current time and the ids being decided, and compare the resulting
 * ids, statuses or whole cards. The order of the input matters, since records that tie keep it.
 * The last two tests call the label and value formatters directly with tables of input and
 * expected text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/time/iso8601.hpp"
#include "shared/sharedviewmodel/notes/proposal_cards.hpp"

namespace vorla::sharedviewmodel::proposal_cards_test {
namespace {

using note::ActionProposalFailure;
using note::ActionProposalState;
using note::Json;
using Status = ProposalCardStatus;
using ::testing::ElementsAre;

// A fixed noon keeps the results independent of the clock. The 24-hour window for finished
// proposals therefore begins at 2025-05-09T12:00:00Z, the edge the status table tests.
const platform::Instant kNow = platform::parseInstant("2025-05-10T12:00:00Z");

// The defaults give a proposal created four hours before kNow and expiring twenty hours after it,
// without a decision time. An OPEN one built from them shows as AWAITING, so a test needs to pass
// only the times it is about.
note::ActionProposalRecord proposal(std::string id, ActionProposalState state,
                                    std::string createdAt = "2025-05-10T08:00:00Z",
                                    std::string expiresAt = "2025-05-11T08:00:00Z",
                                    std::optional<std::string> decidedAt = std::nullopt) {
  note::ActionProposalRecord record;
  record.spaceId = "personal";
  record.objectId = std::move(id);
  record.revision = 3;
  record.payload.state = state;
  record.payload.summary = "Send the reply";
  record.payload.connectorId = "gmail";
  record.payload.connectorName = "Gmail";
  record.payload.actionName = "Send email";
  record.payload.createdAt = std::move(createdAt);
  record.payload.expiresAt = std::move(expiresAt);
  record.payload.decidedAt = std::move(decidedAt);
  return record;
}

// Keeps the cards' order, so one ElementsAre check covers both which records were left out and how
// the rest were sorted.
std::vector<std::string> idsOf(const std::vector<ProposalCard>& cards) {
  std::vector<std::string> ids;
  for (const auto& card : cards) ids.push_back(card.id);
  return ids;
}

// Gives the status of the single card, or none when the record yields no card, which lets the
// table below treat "hidden" as just another expected value.
std::optional<Status> statusOf(const note::ActionProposalRecord& record) {
  const auto cards = proposalCards({record}, kNow, {});
  if (cards.empty()) return std::nullopt;
  return cards.front().status;
}

TEST(ProposalCards, WhichRecordsShowAndInWhichStatus) {
  const char* created = "2025-05-09T08:00:00Z";
  struct Case {
    const char* name;
    note::ActionProposalRecord record;
    std::optional<Status> status;
  };
  // An open proposal needs an expiry strictly after now: 12:00:00Z is hidden, and 12:00:00.0005Z
  // still shows, so times aren't cut to milliseconds. DONE and FAILED stay for 24 hours, the edge
  // included: 14:00+02:00 the day before is 12:00Z and shows, a millisecond earlier doesn't.
  // APPROVED has no such limit and may lack a decision time, while DONE without one is left out.
  // Many rows reuse the creation time as expiry, since a past expiry hides only open proposals.
  const Case cases[] = {
      {"open, expiring now", proposal("p", ActionProposalState::OPEN, created, "2025-05-10T12:00:00Z"), std::nullopt},
      {"open, expiring a millisecond later", proposal("p", ActionProposalState::OPEN, created, "2025-05-10T12:00:00.001Z"),
       Status::AWAITING},
      {"open, expiring half a millisecond later",
       proposal("p", ActionProposalState::OPEN, created, "2025-05-10T12:00:00.0005Z"), Status::AWAITING},
      {"open, expired", proposal("p", ActionProposalState::OPEN, created, "2025-05-10T11:59:59Z"), std::nullopt},
      {"approved long ago", proposal("p", ActionProposalState::APPROVED, created, created, "2025-01-01T00:00:00Z"),
       Status::RUNNING},
      {"approved without a decision time", proposal("p", ActionProposalState::APPROVED, created, created),
       Status::RUNNING},
      {"done exactly 24 hours ago", proposal("p", ActionProposalState::DONE, created, created, "2025-05-09T12:00:00Z"),
       Status::DONE},
      {"done 24 hours and a millisecond ago",
       proposal("p", ActionProposalState::DONE, created, created, "2025-05-09T11:59:59.999Z"), std::nullopt},
      {"done in the future", proposal("p", ActionProposalState::DONE, created, created, "2025-05-12T00:00:00Z"),
       Status::DONE},
      {"done without a decision time", proposal("p", ActionProposalState::DONE, created, created), std::nullopt},
      {"failed exactly 24 hours ago",
       proposal("p", ActionProposalState::FAILED, created, created, "2025-05-09T14:00:00+02:00"), Status::FAILED},
      {"failed 24 hours and a millisecond ago",
       proposal("p", ActionProposalState::FAILED, created, created, "2025-05-09T11:59:59.999Z"), std::nullopt},
      {"dismissed", proposal("p", ActionProposalState::DISMISSED, created, "2025-05-11T00:00:00Z"), std::nullopt},
      {"expired", proposal("p", ActionProposalState::EXPIRED, created, "2025-05-11T00:00:00Z"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(statusOf(c.record), c.status) << c.name;
  EXPECT_TRUE(proposalCards({}, kNow, {}).empty());
}

TEST(ProposalCards, EveryInstantFormTheRecordCodecAcceptsReadsToTheNanosecond) {
  // Offsets, fractions of one to nine digits and "Z"; the first five lie within one
  // millisecond, so only their full fractions order them. The last offset is out of range:
  // the codec refuses it, and so does the reader.
  const std::vector<std::string> forms{
      "2025-05-10T08:00:00Z",           "2025-05-10T10:00:00.000000001+02:00", "2025-05-10T03:30:00.000000002-04:30",
      "2025-05-10T08:00:00.000000003Z", "2025-05-10T08:00:00.0000001Z",        "2025-05-10T08:00:00.1Z",
      "2025-05-10T08:00:00.12+00:00",   "2025-05-10T08:00:00.123456-00:00",    "2025-05-10T07:00:00.9+23:00",
  };
  std::vector<note::ActionProposalRecord> open;
  std::vector<note::ActionProposalRecord> approved;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const std::string id = "p" + std::to_string(i);
    // The default expiry lies after kNow, so expiry hides none of these and a missing id means its
    // creation time was refused.
    open.push_back(proposal(id, ActionProposalState::OPEN, forms[i]));
    approved.push_back(
        proposal(id, ActionProposalState::APPROVED, "2025-05-10T08:00:00Z", "2025-05-10T08:00:00Z", forms[i]));
  }
  // The forms are listed from earliest to latest, so newest first is the exact reverse. For
  // example, p2 is 03:30 plus 4:30, or 08:00Z and two nanoseconds, just after p1. p8, with its
  // +23:00 offset, is missing.
  EXPECT_THAT(idsOf(proposalCards(open, kNow, {})), ElementsAre("p7", "p6", "p5", "p4", "p3", "p2", "p1", "p0"));
  // Here the forms are decision times and the creation times are all equal. The cards keep the
  // input order, so the decision time must be readable but doesn't sort them; p8 drops out because
  // its own can't be read.
  EXPECT_THAT(idsOf(proposalCards(approved, kNow, {})), ElementsAre("p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"));
  // Expiries in the same forms, against a now between them.
  std::vector<note::ActionProposalRecord> expiring;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    expiring.push_back(proposal("p" + std::to_string(i), ActionProposalState::OPEN, "2025-05-10T07:00:00Z", forms[i]));
  }
  // Now is 08:00:00.100Z. p5 expires at .1, exactly now, and is hidden, while p6 at .12 and p7 at
  // .123456 remain. Their creation times are equal, so they keep the input order.
  EXPECT_THAT(idsOf(proposalCards(expiring, platform::parseInstant("2025-05-10T08:00:00.100Z"), {})),
              ElementsAre("p6", "p7"));
}

// Each bad record has one unreadable time in a different field. A date without a time,
// "2025-05-10", isn't an instant. An approved record may lack a decision time, but one that is
// present and unreadable removes the card.
TEST(ProposalCards, ARecordWhoseTimeDoesNotReadIsLeftOutAlone) {
  const auto cards = proposalCards({proposal("bad-created", ActionProposalState::OPEN, "yesterday"),
                                    proposal("bad-expiry", ActionProposalState::OPEN, "2025-05-10T08:00:00Z", "never"),
                                    proposal("bad-decision", ActionProposalState::APPROVED, "2025-05-10T08:00:00Z",
                                             "2025-05-10T08:00:00Z", "2025-05-10"),
                                    proposal("good", ActionProposalState::OPEN)},
                                   kNow, {});
  EXPECT_THAT(idsOf(cards), ElementsAre("good"));
}

TEST(ProposalCards, SortedByStatusThenNewestFirstStably) {
  const auto cards = proposalCards(
      {
          proposal("failed", ActionProposalState::FAILED, "2025-05-10T11:00:00Z", "2025-05-10T11:00:00Z",
                   "2025-05-10T11:30:00Z"),
          proposal("running-new", ActionProposalState::APPROVED, "2025-05-10T11:00:00Z"),
          proposal("awaiting-old", ActionProposalState::OPEN, "2025-05-10T07:00:00Z"),
          proposal("done", ActionProposalState::DONE, "2025-05-10T11:59:00Z", "2025-05-10T11:00:00Z",
                   "2025-05-10T11:59:00Z"),
          proposal("awaiting-new", ActionProposalState::OPEN, "2025-05-10T09:00:00Z"),
          proposal("awaiting-tie-1", ActionProposalState::OPEN, "2025-05-10T08:00:00Z"),
          proposal("awaiting-tie-2", ActionProposalState::OPEN, "2025-05-10T10:00:00+02:00"),
      },
      kNow, {});
  // Status comes before time: "done" was created last of all, yet follows every awaiting and
  // running card. Within AWAITING the newest leads. 10:00+02:00 is 08:00Z, so the two ties are
  // equal and stay in the order they were given.
  EXPECT_THAT(idsOf(cards), ElementsAre("awaiting-new", "awaiting-tie-1", "awaiting-tie-2", "awaiting-old",
                                        "running-new", "done", "failed"));
}

TEST(ProposalCards, CardsCarryTheProposalAndAFailureOnlyWhenFailed) {
  // The base for the three variants below, which copy it and change the id, the failure code or
  // the state. Their creation times stay equal, so the failed ones come out in input order.
  auto failedWithout = proposal("f0", ActionProposalState::FAILED, "2025-05-10T08:00:00Z", "2025-05-10T08:00:00Z",
                                "2025-05-10T09:00:00Z");
  auto failedKnown = failedWithout;
  failedKnown.objectId = "f1";
  failedKnown.payload.failure = "rate_limited";
  auto failedUnknown = failedWithout;
  failedUnknown.objectId = "f2";
  failedUnknown.payload.failure = "meteor_strike";
  auto doneWithCode = failedWithout;
  doneWithCode.objectId = "d";
  doneWithCode.payload.state = ActionProposalState::DONE;
  // A code left on a DONE proposal must not reach its card; the status decides whether a failure
  // is shown.
  doneWithCode.payload.failure = "refused";
  auto open = proposal("o", ActionProposalState::OPEN);
  // The keys are deliberately out of alphabetical order, because the card has to list the
  // arguments as the JSON does.
  open.payload.arguments = Json::parse(R"({"to": "ana@example.com", "ccList": ["bo", "cy"], "retry": 3})");

  // The last argument holds the ids whose decision is under way; it sets isDeciding on f1 and o
  // alone. Sorted by status, the cards are o, d, f0, f1, f2, which the indexes below rely on.
  const auto cards = proposalCards({failedWithout, failedKnown, failedUnknown, doneWithCode, open}, kNow, {"f1", "o"});
  ASSERT_EQ(cards.size(), 5u);
  EXPECT_EQ(cards[0], (ProposalCard{"o", 3, "gmail", "Gmail", "Send email", "Send the reply",
                                    {{"To", "ana@example.com"}, {"Cc list", "bo, cy"}, {"Retry", "3"}},
                                    Status::AWAITING, std::nullopt, true}));
  EXPECT_EQ(cards[1].id, "d");
  EXPECT_EQ(cards[1].failure, std::nullopt);
  EXPECT_FALSE(cards[1].isDeciding);
  // f0 has no code at all and f2 an unknown one. Both read as OTHER, so a failed card has a reason
  // either way.
  EXPECT_EQ(cards[2].failure, ActionProposalFailure::OTHER);
  EXPECT_EQ(cards[3].failure, ActionProposalFailure::RATE_LIMITED);
  EXPECT_TRUE(cards[3].isDeciding);
  EXPECT_EQ(cards[4].failure, ActionProposalFailure::OTHER);

  // Deciding changes nothing else.
  auto notDeciding = proposalCards({open}, kNow, {})[0];
  notDeciding.isDeciding = true;
  EXPECT_EQ(notDeciding, cards[0]);
}

TEST(ArgumentLabel, SplitsWordsAndKeepsAcronyms) {
  // A new word starts at a capital after a small letter, and around digits. In a run of capitals
  // the last one belongs to the next word, so "ABCdef" gives "AB cdef" and "URLPath" gives "URL
  // path". Anything but ASCII letters and digits separates words and is dropped, which turns
  // "über" into "Ber". A key with no word in it, such as "___", is returned unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"startTime", "Start time"},    {"URLPath", "URL path"}, {"address_line2", "Address line 2"},
      {"ID", "ID"},                   {"x", "X"},              {"___", "___"},
      {"subject", "Subject"},         {"", ""},                {"userID", "User ID"},
      {"ABCdef", "AB cdef"},          {"v2API", "V 2 API"},    {"first-name.last", "First name last"},
      {"café_au_lait", "Caf au lait"}, {"A", "A"},             {"über", "Ber"},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(argumentLabel(key), label) << key;
}

TEST(ArgumentValue, PrimitivesShowTheirContentListsOfThemAreJoinedTheRestIsPrettyJson) {
  // A null inside a list stops it from being joined, so the whole list becomes indented JSON,
  // although null alone is just "null". Empty lists and objects stay on one line, and object keys
  // keep their order, "b" before "a".
  const std::pair<const char*, const char*> cases[] = {
      {R"("hello \"you\"")", "hello \"you\""},
      {"3", "3"},
      {"-2.5", "-2.5"},
      {"true", "true"},
      {R"(["a","b"])", "a, b"},
      {R"([1,"b",false])", "1, b, false"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"null", "null"},
      {R"(["a",null])", "[\n    \"a\",\n    null\n]"},
      {R"([["a"]])", "[\n    [\n        \"a\"\n    ]\n]"},
      {R"({"b":1,"a":{"c":[]}})", "{\n    \"b\": 1,\n    \"a\": {\n        \"c\": []\n    }\n}"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(argumentValue(Json::parse(json)), text) << json;
  EXPECT_EQ(prettyJson(Json::parse(R"({"k":"é"})")), "{\n    \"k\": \"é\"\n}");
}

}  // namespace
}  // namespace vorla::sharedviewmodel::proposal_cards_test
