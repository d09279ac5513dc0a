/*
 * Pins down how typed or scanned link codes become one canonical form, how that form is shown, and
 * which addresses may carry a code. It also fixes how refusal codes map to failure values and
 * which account counts as the reader's own. The tests share no state. The table-driven ones stream
 * the raw input into the expectation, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/agent_link.hpp"

namespace vorla::model::agent_link_test {
namespace {

TEST(AgentLinkCodes, Normalize) {
  // A code is exactly eight characters once dashes and spaces are dropped. Look-alikes are folded:
  // i and l become 1, o becomes 0, so "iIlLoO12" gives 1111, 00, 12. U has no replacement and
  // fails the code in either case. Tab and no-break space are not separators, so they fail it too.
  const std::pair<std::string, std::optional<std::string>> table[] = {
      {"abcd-efgh", "ABCDEFGH"},
      {"abcd efgh", "ABCDEFGH"},
      {"iIlLoO12", "11110012"},
      {"\xC4\xB1" "bcdefgh", "1BCDEFGH"},  // dotless i upper-cases to I
      {"abcdefgu", std::nullopt},
      {"ABCDEFGU", std::nullopt},
      {"abcd\tefgh", std::nullopt},
      {"abcd\xC2\xA0" "efgh", std::nullopt},
      {"abcdefghj", std::nullopt},
      {"abcdefg", std::nullopt},
      {"abcd_efgh", std::nullopt},
      {"stra\xC3\x9F" "e12", std::nullopt},  // no full mapping: sharp s is not "SS"
      {"", std::nullopt},
  };
  for (const auto& [raw, expected] : table) EXPECT_EQ(AgentLinkCodes::normalize(raw), expected) << raw;
}

TEST(AgentLinkCodes, DisplayAndFormatInput) {
  EXPECT_EQ(AgentLinkCodes::display("ABCDEFGH"), "ABCD-EFGH");
  EXPECT_EQ(AgentLinkCodes::display(""), "-");
  // The dash goes after the first four units with no length check, so a short or empty code still
  // gets one.
  EXPECT_EQ(AgentLinkCodes::display("AB"), "AB-");
  // Four UTF-16 units: an emoji counts two, and a pair cut in the middle leaves U+FFFD per half.
  EXPECT_EQ(AgentLinkCodes::display("\U0001F600\U0001F600abcd"), "\U0001F600\U0001F600-abcd");
  // Here a is unit 1, the first emoji units 2 and 3, and the second emoji units 4 and 5, so the
  // cut after unit 4 splits it.
  EXPECT_EQ(AgentLinkCodes::display("a\U0001F600\U0001F600b"), "a\U0001F600\uFFFD-\uFFFDb");
  AgentLinkCodes codes;
  // Unlike display, this adds the dash only once a fifth character exists and keeps at most eight.
  // In the filtered address, vorla gives V0R1A and link gives 11NK, which is cut after N.
  const std::pair<std::string, std::string> table[] = {
      {"abcd", "ABCD"},
      {"abcde", "ABCD-E"},
      {"abcdefghjkmn", "ABCD-EFGH"},
      {"a-b c--de f", "ABCD-EF"},
      {"  vorla://link#abcd-efgh ", "ABCD-EFGH"},
      {"vorla://link#abcu", "V0R1-A11N"},  // not a code: the address is filtered as typed
      {"", ""},
      {"?!", ""},
  };
  for (const auto& [typed, shown] : table) EXPECT_EQ(codes.formatInput(typed), shown) << typed;
}

TEST(AgentLinkCodes, LinkAddresses) {
  AgentLinkCodes codes("https://example.test/link");
  // The configured web base and the vorla scheme are both accepted, with one optional trailing
  // slash, query or fragment. Matching is case-sensitive and nothing is trimmed.
  const std::pair<std::string, bool> pages[] = {
      {"https://example.test/link", true},    {"https://example.test/link/", true},
      {"vorla://link", true},                 {"vorla://link/", true},
      {"vorla://link?x=1", true},             {"vorla://link/#abc", true},
      {"https://example.test/link?q#f", true}, {"VORLA://link", false},
      {" vorla://link", false},               {"vorla://link/more", false},
      {"https://vorla.app/link", false},      {"vorla://linkx", false},
  };
  for (const auto& [raw, expected] : pages) EXPECT_EQ(codes.isLinkUrl(raw), expected) << raw;

  // Being a link address is not enough to yield a code: a query before the fragment is accepted
  // above but gives nothing here. The fragment must itself normalize, so "abc" fails by length.
  const std::pair<std::string, std::optional<std::string>> urls[] = {
      {"vorla://link#abcd-efgh", "ABCDEFGH"},
      {"https://example.test/link/#ABCD EFGH", "ABCDEFGH"},
      {"vorla://link#abcd#efgh", std::nullopt},
      {"vorla://link?x=1#abcdefgh", std::nullopt},
      {"vorla://link/x#abcdefgh", std::nullopt},
      {"vorla://link", std::nullopt},
      {"vorla://link#abc", std::nullopt},
  };
  for (const auto& [raw, expected] : urls) EXPECT_EQ(codes.parseUrl(raw), expected) << raw;
  EXPECT_EQ(AgentLinkCodes().webBase(), AgentLinkCodes::DEFAULT_WEB_BASE);
}

TEST(AgentLinkFailure, CodesAndException) {
  EXPECT_EQ(agentLinkFailureOfCode("link_taken"), AgentLinkFailure::TAKEN);
  EXPECT_EQ(agentLinkFailureOfCode("rate_limited"), AgentLinkFailure::RATE_LIMITED);
  for (auto other : {std::optional<std::string_view>("LINK_TAKEN"), std::optional<std::string_view>(""),
                     std::optional<std::string_view>(), std::optional<std::string_view>("nope")}) {
    EXPECT_EQ(agentLinkFailureOfCode(other), AgentLinkFailure::FAILED);
  }
  // Round trip over all values: a failure whose code the lookup did not know would come back as
  // FAILED and be caught here.
  for (auto failure : allAgentLinkFailures()) EXPECT_EQ(agentLinkFailureOfCode(code(failure)), failure);
  AgentLinkException refused(AgentLinkFailure::RATE_LIMITED);
  // The message carries the enumerator name, not the wire code "rate_limited".
  EXPECT_STREQ(refused.what(), "Agent link refused: RATE_LIMITED");
  EXPECT_EQ(refused.failure(), AgentLinkFailure::RATE_LIMITED);
}

TEST(AgentLinks, OwnIsTheFirstOwnAccount) {
  AgentLinks none{"me", {}};
  EXPECT_EQ(none.own(), std::nullopt);
  AccountAgentLinks family{"f", false, AgentListStatus::BEHIND, {}};
  AccountAgentLinks first{"me", true, AgentListStatus::CURRENT,
                          {LinkedAgent{"me", "id", {AgentSpace::FAMILY, AgentSpace::PERSONAL}, "ab"}}};
  AccountAgentLinks second{"me2", true, AgentListStatus::CONFLICT, {}};
  EXPECT_EQ(AgentLinks({"me", {family}}).own(), std::nullopt);
  // The family account is skipped because its flag is false, and of the two flagged accounts the
  // earlier one wins.
  EXPECT_EQ(AgentLinks({"me", {family, first, second}}).own(), first);
  // The spaces are written FAMILY, PERSONAL above but print the other way round, so the text does
  // not follow the order they were given in.
  EXPECT_EQ(platform::toText(first.links[0]),
            "LinkedAgent(accountId=me, linkId=id, spaces=[PERSONAL, FAMILY], agentCommitment=ab)");
}

}  // namespace
}  // namespace vorla::model::agent_link_test
