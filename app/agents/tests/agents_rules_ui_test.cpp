// The agents screens' wording and rules, without a screen: the link flow's alert texts and the
// screen each belongs to, the failure messages, display names and spaces summaries, popping
// pushed steps, the code field's echo rule, and the agents state as the screen reads it (the
// family card's members, a detail naming an unknown link, the error alert).
#include <gtest/gtest.h>

#include <QVariantList>

#include <string>
#include <vector>

#include "app/agents/agent_link_view_model.hpp"
#include "app/agents/agent_setup_policy.hpp"
#include "app/agents/agents_view_model.hpp"
#include "app/webview/web_navigation.hpp"

namespace vorla::app::agents_rules_ui_test {
namespace {

using flowcoordinator::AgentLinkStep;
using flowcoordinator::FlowBackResult;
using model::AgentLinkFailure;
using model::AgentSpace;
using sharedviewmodel::AgentLinkAlert;
using sharedviewmodel::AgentLinkRow;
using sharedviewmodel::AgentLinkUiState;
using sharedviewmodel::AgentsError;
using sharedviewmodel::AgentsUiState;
using sharedviewmodel::AvailableAgent;
using sharedviewmodel::MemberAgents;

// Only the alert and the failure are set here; the rest of the state keeps its defaults. The two
// are independent, so a failure can be given without an alert, as the table's last row does.
AgentLinkUiState withAlert(std::optional<AgentLinkAlert> alert, std::optional<AgentLinkFailure> failure = {}) {
  AgentLinkUiState state;
  state.alert = alert;
  state.lookupFailure = failure;
  return state;
}

TEST(AgentLinkTexts, EachAlertHasItsTextsOnItsOwnScreen) {
  struct Case {
    std::optional<AgentLinkAlert> alert;
    std::optional<AgentLinkFailure> failure;
    // The message the code screen shows and the one the approval screen shows. An empty string
    // means that screen has no alert to show.
    QString title, code, approval;
  };
  // A failed lookup with no known reason gets the general message, and a known reason replaces it
  // with its own. In no row are both messages filled, so one alert never shows on two screens.
  const std::vector<Case> cases = {
      {AgentLinkAlert::LOOKUP_FAILED, std::nullopt, "Couldn’t use that code", "Vorla couldn’t check that code. Try again.", ""},
      {AgentLinkAlert::LOOKUP_FAILED, AgentLinkFailure::NOT_FOUND, "Couldn’t use that code",
       "That code isn’t waiting for approval.", ""},
      {AgentLinkAlert::LOOKUP_FAILED, AgentLinkFailure::RATE_LIMITED, "Couldn’t use that code",
       "Too many tries. Wait a minute and try again.", ""},
      {AgentLinkAlert::APPROVE_FAILED, std::nullopt, "Couldn’t link this agent", "",
       "Linking didn’t finish. Check your connection and try again."},
      {AgentLinkAlert::SCAN_UNRECOGNIZED, std::nullopt, "Not a Vorla code",
       "That QR code isn’t from Vorla. Scan the one on your agent’s page, or type its code.", ""},
      // No alert: nothing shows anywhere, though the title still reads as a lookup's.
      {std::nullopt, AgentLinkFailure::TAKEN, "Couldn’t use that code", "", ""},
  };
  // Each row goes through all three functions, so a text turning up on the wrong screen fails as
  // surely as a missing one: APPROVE_FAILED must leave the code screen's message empty.
  for (const auto& c : cases) {
    const auto state = withAlert(c.alert, c.failure);
    EXPECT_EQ(agentLinkAlertTitle(state), c.title);
    EXPECT_EQ(agentLinkCodeAlertMessage(state), c.code);
    EXPECT_EQ(agentLinkApprovalAlertMessage(state), c.approval);
  }
  // These two reasons are asked for directly: the table has no row for EXPIRED, and its TAKEN row
  // has no alert, so it expects no message.
  EXPECT_EQ(agentLinkFailureMessage(AgentLinkFailure::TAKEN), "Someone else already used this code.");
  EXPECT_EQ(agentLinkFailureMessage(AgentLinkFailure::EXPIRED), "This code has expired. Start again from the agent.");
}

TEST(AgentLinkTexts, NamesAndSummaries) {
  EXPECT_EQ(availableAgentDisplayName(AvailableAgent::CLAUDE), "Claude");
  EXPECT_EQ(availableAgentDisplayName(AvailableAgent::CHATGPT), "ChatGPT");
  EXPECT_EQ(availableAgentDisplayName(AvailableAgent::GEMINI), "Google Gemini");
  EXPECT_EQ(availableAgentDisplayName(AvailableAgent::GROK), "Grok");
  EXPECT_EQ(availableAgentDisplayName(AvailableAgent::MCP_CLIENT), "Any MCP client");
  auto row = [](std::set<AgentSpace> spaces) { return AgentLinkRow{"l", std::nullopt, std::move(spaces), "ic_bot"}; };
  EXPECT_EQ(agentSpacesSummary(row({AgentSpace::PERSONAL, AgentSpace::FAMILY})), "Personal and family notes");
  EXPECT_EQ(agentSpacesSummary(row({AgentSpace::PERSONAL})), "Personal notes");
  EXPECT_EQ(agentSpacesSummary(row({AgentSpace::FAMILY})), "Family notes");
  // With no space chosen the summary still reads as family notes: only a set holding PERSONAL
  // gives another text.
  EXPECT_EQ(agentSpacesSummary(row({})), "Family notes");
}

TEST(AgentLinkRules, PoppingStopsAtTheFirstStepThatDoesNotGoBack) {
  // `removed` is how many steps the screen wants gone, `answers` what the flow replies to each
  // request in turn, `calls` how many requests are expected, and `all` whether every one of them
  // went back.
  struct Case {
    int removed;
    std::vector<FlowBackResult> answers;
    int calls;
    bool all;
  };
  // Anything but NAVIGATED ends the popping. In the third row the first step goes back and the
  // second answers STALE, so two calls are made, the third answer is never asked for and the
  // result is false. Zero or a negative count asks nothing and counts as done.
  const std::vector<Case> cases = {
      {2, {FlowBackResult::BLOCKED, FlowBackResult::NAVIGATED}, 1, false},
      {2, {FlowBackResult::NAVIGATED, FlowBackResult::NAVIGATED}, 2, true},
      {3, {FlowBackResult::NAVIGATED, FlowBackResult::STALE, FlowBackResult::NAVIGATED}, 2, false},
      {0, {}, 0, true},
      {-1, {}, 0, true},
  };
  for (const auto& c : cases) {
    int calls = 0;
    // `at` throws when more answers are asked for than the row lists, so one call too many fails
    // the test instead of reading past the end.
    const bool all = popAgentLinkSteps(c.removed, [&] { return c.answers.at(static_cast<std::size_t>(calls++)); });
    EXPECT_EQ(calls, c.calls) << c.removed;
    EXPECT_EQ(all, c.all) << c.removed;
  }
}

TEST(AgentLinkRules, TheCodeFieldIgnoresItsOwnLateEchoes) {
  // The checks share one echo and depend on their order. `takes` says whether a text arriving from
  // the state should replace what the field shows, judged against the texts passed to `sent`
  // before.
  AgentCodeEcho echo;
  for (const char* typed : {"A", "AB", "ABC"}) echo.sent(typed);
  EXPECT_FALSE(echo.takes("AB"));   // late: "ABC" stays
  EXPECT_FALSE(echo.takes("ABC"));  // its own last text
  EXPECT_TRUE(echo.takes("WXYZ-1234"));  // from elsewhere: replaces
  EXPECT_TRUE(echo.takes(""));           // a fresh flow
  echo.sent("AB");
  EXPECT_TRUE(echo.takes("ABCD"));  // not sent: taken, and what was sent is forgotten
  // "AB" was sent just above, yet it is taken now, because taking "ABCD" cleared the record of
  // sent texts.
  EXPECT_TRUE(echo.takes("AB"));

  EXPECT_EQ(AgentLinkViewModel::formatCode("abcd efgh"), "ABCD-EFGH");
  EXPECT_EQ(AgentLinkViewModel::formatCode("vorla://link#ABCD-EFGH"), "ABCD-EFGH");
  EXPECT_EQ(AgentLinkViewModel::formatCode("0il1"), "0111");
}

TEST(AgentLinkRules, TheStateForTheScreens) {
  AgentLinkUiState state;
  state.step = AgentLinkStep::APPROVE;
  state.path = {AgentLinkStep::ENTER_CODE, AgentLinkStep::APPROVE};
  state.personal = true;
  state.family = false;
  state.showsFamily = true;
  const QVariantMap map = agentLinkStateForQml(state);
  EXPECT_EQ(map.value("path").toStringList(), (QStringList{"ENTER_CODE", "APPROVE"}));
  EXPECT_EQ(map.value("step").toString(), "APPROVE");
  EXPECT_FALSE(map.value("canTurnOffPersonal").toBool());  // the last chosen space
  // Family is already off, so it is not the last chosen space and the rule does not hold it.
  EXPECT_TRUE(map.value("canTurnOffFamily").toBool());
  EXPECT_TRUE(map.value("agentName").isNull());
  EXPECT_EQ(map.value("iconName").toString(), "ic_bot");
}

TEST(AgentSetupRules, OnlyThePageItselfStaysInsideAndOnlyWebAddressesLeave) {
  const QUrl page("https://vorla.app/agents/setup/claude");
  // Host and path decide: another scheme, port, query or fragment still counts as the same page,
  // while another agent's path or another host does not. The file address has the same path but no
  // host, and stays out.
  for (const auto& [target, inside] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://vorla.app/agents/setup/claude", true},
           {"https://vorla.app/agents/setup/claude#step", true},
           {"https://vorla.app/agents/setup/claude?x", true},
           {"http://vorla.app:8080/agents/setup/claude", true},
           {"https://vorla.app/agents/setup/grok", false},
           {"https://elsewhere.example/agents/setup/claude", false},
           {"file:///agents/setup/claude", false}}) {
    EXPECT_EQ(agentSetupStaysInside(QUrl(QString::fromLatin1(target)), page), inside) << target;
  }
  EXPECT_TRUE(agentSetupStaysInside(QUrl(), QUrl()));
  // Leaving needs http or https and a host. The app's own link scheme and an https address with an
  // empty host are both refused.
  EXPECT_TRUE(agentSetupOpenable(QUrl("https://vorla.app/agents#claude")));
  EXPECT_TRUE(agentSetupOpenable(QUrl("http://127.0.0.1:8080/x")));
  EXPECT_FALSE(agentSetupOpenable(QUrl("file:///x")));
  EXPECT_FALSE(agentSetupOpenable(QUrl("vorla://link#ABCD-EFGH")));
  EXPECT_FALSE(agentSetupOpenable(QUrl("https:///nohost")));
}

AgentLinkRow link(const std::string& id, std::optional<std::string> name, std::set<AgentSpace> spaces) {
  return AgentLinkRow{id, std::move(name), std::move(spaces), "agent_logo_claude"};
}

TEST(AgentsState, TheFamilyCardTheDetailAndTheError) {
  AgentsUiState state;
  state.isLoading = false;
  state.inFamily = true;
  state.links = {link("own", std::nullopt, {AgentSpace::PERSONAL})};
  // Three members go in and two come out. The second has no links either, but is unverified and so
  // stays; having no name, it is titled "Family member".
  state.family = {MemberAgents{"a", "Ana", {}, true},  // verified, no links: left out
                  MemberAgents{"b", std::nullopt, {}, false},
                  MemberAgents{"c", "Cy", {link("x", "Claude", {AgentSpace::FAMILY})}, true}};
  state.detail = sharedviewmodel::agents_detail::Link{"unknown"};
  state.error = AgentsError::UPDATE_FAILED;
  const QVariantMap map = agentsStateForQml(
      state, [](AvailableAgent agent) { return "https://w.test/agents/setup/" + std::string(setupSection(agent)); },
      {});
  const QVariantList family = map.value("family").toList();
  // This must stop the test, since the lines below index both entries.
  ASSERT_EQ(family.size(), 2);
  EXPECT_EQ(family[0].toMap().value("title").toString(), "Family member");
  EXPECT_FALSE(family[0].toMap().value("verified").toBool());
  EXPECT_EQ(family[1].toMap().value("links").toList().at(0).toMap().value("spacesSummary").toString(), "Family notes");
  // The detail keeps the unknown id while its link is null, so a screen can tell a link that is
  // gone from no detail chosen at all.
  EXPECT_TRUE(map.value("detailLink").isNull());
  EXPECT_EQ(map.value("detail").toMap().value("linkId").toString(), "unknown");
  EXPECT_EQ(map.value("links").toList().at(0).toMap().value("title").toString(), "An agent");
  EXPECT_TRUE(map.value("showsFamily").toBool());
  // Claude is expected first in the list; the test does not fill in the available agents itself.
  const QVariantMap claude = map.value("available").toList().at(0).toMap();
  EXPECT_EQ(claude.value("setupPageUrl").toString(), "https://w.test/agents/setup/claude");
  EXPECT_EQ(claude.value("icon").toString(), "agent_logo_claude");
  EXPECT_EQ(agentsErrorText(AgentsError::UPDATE_FAILED), "Its spaces didn’t change. Check your connection and try again.");
  EXPECT_EQ(agentsErrorText(AgentsError::UNLINK_FAILED), "The agent is still linked. Check your connection and try again.");
  // No error gives no text at all, rather than an empty one.
  EXPECT_EQ(agentsErrorText(std::nullopt), std::nullopt);

  // Every member left out, or a failed load: the card's message, or no family section.
  state.family = {MemberAgents{"a", "Ana", {}, true}};
  EXPECT_TRUE(agentsStateForQml(state, {}, {}).value("family").toList().isEmpty());
  // The state is still in a family, so the failed load alone is what hides the section.
  state.loadFailed = true;
  EXPECT_FALSE(agentsStateForQml(state, {}, {}).value("showsFamily").toBool());
}

}  // namespace
}  // namespace vorla::app::agents_rules_ui_test
