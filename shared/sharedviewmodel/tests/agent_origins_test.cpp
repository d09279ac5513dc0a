#include "shared/sharedviewmodel/chat/agent_origins.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::sharedviewmodel::agent_origins_test {
namespace {

using Strings = std::vector<std::string>;

AgentConversation mark(std::string linkId, std::optional<std::string> name, std::string_view icon) {
  return AgentConversation{std::move(linkId), std::move(name), std::string(icon)};
}

TEST(AgentIconsTest, ReturnHostGivesALogoOnlyForTheExactDomain) {
  const std::string claude(AgentIcons::CLAUDE_HOST);
  const std::string chatgpt(AgentIcons::CHATGPT_HOST);
  EXPECT_EQ(claude, "claude.ai");
  EXPECT_EQ(chatgpt, "chatgpt.com");
  const std::vector<std::pair<std::optional<std::string>, std::string_view>> cases = {
      {std::nullopt, AgentIcons::GENERIC_ICON},
      {claude, AgentIcons::CLAUDE_LOGO},
      {chatgpt, AgentIcons::CHATGPT_LOGO},
      {"Claude.ai", AgentIcons::GENERIC_ICON},
      {"CHATGPT.COM", AgentIcons::GENERIC_ICON},
      {"www." + claude, AgentIcons::GENERIC_ICON},
      {claude + ".", AgentIcons::GENERIC_ICON},
      {" " + chatgpt, AgentIcons::GENERIC_ICON},
      {"", AgentIcons::GENERIC_ICON},
      {"agents.example.org", AgentIcons::GENERIC_ICON},
  };
  for (const auto& [host, icon] : cases) {
    EXPECT_EQ(AgentIcons::forReturnHost(host), icon) << host.value_or("<none>");
  }
}

TEST(AgentOriginsTest, MarkOfTheShownChat) {
  const chat::AgentOrigins origins{{"a", "link-a"}, {"f", "link-a"}, {"u", ""}, {"n", "link-n"}};
  const family::AgentNameMap names{{"link-a", "Helper"}};
  const family::AgentNameMap hosts{{"link-a", std::string(AgentIcons::CHATGPT_HOST)}, {"link-n", "Claude.AI"}};
  using Shown = AgentOrigins::ShownPair;
  const std::vector<std::pair<Shown, std::optional<AgentConversation>>> cases = {
      {{std::nullopt, false}, std::nullopt},
      {{"a", false}, mark("link-a", "Helper", AgentIcons::CHATGPT_LOGO)},
      // A family conversation is never an agent's, whatever its origin says.
      {{"f", true}, std::nullopt},
      {{"x", false}, std::nullopt},
      // Without a name the mark stays, so the chat stays read-only.
      {{"n", false}, mark("link-n", std::nullopt, AgentIcons::GENERIC_ICON)},
      // An origin naming no single agent still marks the chat.
      {{"u", false}, mark("", std::nullopt, AgentIcons::GENERIC_ICON)},
  };
  for (const auto& [shown, expected] : cases) {
    EXPECT_EQ(AgentOrigins::markOf(shown, origins, names, hosts), expected) << shown.first.value_or("<new chat>");
  }
}

// The followers run on the pool beside the test.
class AgentOriginsThreads : public testing::ChatViewModelHarness {
 protected:
  ~AgentOriginsThreads() override {
    scope.cancel();
    scope.join();
  }

  void start(bool withNames = true) {
    origins = std::make_unique<AgentOrigins>(withNames ? agentNames : nullptr, scope, analytics, state);
    origins->followAgentOrigins(agentConversations);
  }
  void show(std::optional<std::string> id, bool shared = false) {
    // Copied, not moved: update runs the change again when a follower's write came in between.
    state.update([&](ChatUiState s) {
      s.editRest().conversationId = id;
      s.editRest().isSharedConversation = shared;
      return s;
    });
  }
  // Waits until the shown chat carries `expected`; every value before it has been handled then.
  void expectMark(const std::optional<AgentConversation>& expected) {
    testing::eventually(state.asStateStream(),
                        [&](const ChatUiState& s) { return s.rest().agentConversation == expected; });
  }
  // Shows a chat no agent started and waits for it: the events of every earlier value are in.
  Strings settledEvents() {
    state.update([](ChatUiState s) {
      s.editRest().agentConversation = mark("stale", std::nullopt, "x");
      return s;
    });
    show("plain");
    expectMark(std::nullopt);
    return eventNames();
  }
  void waitForEvents(std::size_t count) {
    waitUntil([&] { return eventNames().size() >= count; });
  }
  void waitForLookups(const Strings& expected) {
    waitUntil([&] { return lookups() == expected; });
  }
  // The lookups asked for, with the end of each one that did not return.
  Strings lookups() {
    std::lock_guard lock(mutex);
    return lookupLog;
  }
  void note(const std::string& entry) {
    std::lock_guard lock(mutex);
    lookupLog.push_back(entry);
  }

  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  std::unique_ptr<AgentOrigins> origins;
  std::mutex mutex;
  Strings lookupLog;
};

TEST_F(AgentOriginsThreads, EachOpeningOfAnAgentConversationIsReportedOnce) {
  agentConversations->originsState.set({{"A", "link-a"}, {"B", "link-b"}});
  agentNames->namesState.set({{"link-a", "Ada"}, {"link-b", "Bo"}});
  start();
  const auto markA = mark("link-a", "Ada", AgentIcons::GENERIC_ICON);
  const auto markB = mark("link-b", "Bo", AgentIcons::GENERIC_ICON);
  // Each step shows a chat, waits for its mark and then for the events logged so far.
  struct Step {
    std::optional<std::string> shown;
    std::optional<AgentConversation> mark;
    std::size_t events;
  };
  auto run = [&](const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      show(step.shown);
      expectMark(step.mark);
      waitForEvents(step.events);
    }
  };
  // A, B, A: three openings.
  run({{"A", markA, 1}, {"B", markB, 2}, {"A", markA, 3}});
  EXPECT_EQ(settledEvents(), Strings(3, AgentOrigins::OPENED_EVENT));
  // A, a new chat, A: two more.
  run({{"A", markA, 4}, {std::nullopt, std::nullopt, 4}, {"A", markA, 5}});
  EXPECT_EQ(settledEvents(), Strings(5, AgentOrigins::OPENED_EVENT));
}

TEST_F(AgentOriginsThreads, NewNamesAndHostsChangeTheMarkWithoutASecondEvent) {
  agentConversations->originsState.set({{"A", "link-a"}});
  agentNames->hostsState.set({{"link-a", "CLAUDE.AI"}});
  start();
  show("A");
  expectMark(mark("link-a", std::nullopt, AgentIcons::GENERIC_ICON));
  agentNames->namesState.set({{"link-a", "Ada"}});
  expectMark(mark("link-a", "Ada", AgentIcons::GENERIC_ICON));
  agentNames->hostsState.set({{"link-a", std::string(AgentIcons::CLAUDE_HOST)}});
  expectMark(mark("link-a", "Ada", AgentIcons::CLAUDE_LOGO));
  // Other fields of the state change meanwhile and are kept.
  state.update([](ChatUiState s) {
    s.inputText = "kept";
    return s;
  });
  agentNames->namesState.set({{"link-a", "Ada 2"}});
  expectMark(mark("link-a", "Ada 2", AgentIcons::CLAUDE_LOGO));
  EXPECT_EQ(state.value().inputText, "kept");
  EXPECT_EQ(settledEvents(), Strings{AgentOrigins::OPENED_EVENT});
}

TEST_F(AgentOriginsThreads, AFamilyConversationIsNeverMarkedNorLookedUp) {
  agentConversations->originsState.set({{"F", "link-a"}});
  start();
  show("F", true);
  EXPECT_TRUE(settledEvents().empty());
  waitUntil([&] { return agentConversations->lookups() == Strings{"plain"}; });
  // A newly learned origin reaches a personal conversation through the origins map.
  show("P");
  waitUntil([&] { return agentConversations->lookups() == Strings{"plain", "P"}; });
  agentConversations->originsState.set({{"F", "link-a"}, {"P", "link-p"}});
  expectMark(mark("link-p", std::nullopt, AgentIcons::GENERIC_ICON));
}

TEST_F(AgentOriginsThreads, WithoutAgentNamesTheMarkHasTheGenericIcon) {
  agentConversations->originsState.set({{"A", "link-a"}});
  start(false);
  show("A");
  expectMark(mark("link-a", std::nullopt, AgentIcons::GENERIC_ICON));
}

TEST_F(AgentOriginsThreads, LookupsServeTheLatestShownPersonalChatOnly) {
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  agentConversations->onOriginOf = [this, release](const std::string& id) -> std::optional<std::string> {
    note(id);
    try {
      if (id == "slow") release->await();
      if (id == "broken") throw platform::IoError("down");
    } catch (const platform::CancellationError&) {
      note("cancelled " + id);
      throw;
    } catch (...) {
      note("failed " + id);
      throw;
    }
    return std::nullopt;
  };
  start();
  // A new chat never asks.
  show(std::nullopt);
  show("slow");
  waitForLookups({"slow"});
  // The next shown chat cancels the lookup still running.
  show("broken");
  waitForLookups({"slow", "cancelled slow", "broken", "failed broken"});
  // A failed lookup affects that lookup only; a change that keeps the shown pair asks nothing.
  show("B");
  waitForLookups({"slow", "cancelled slow", "broken", "failed broken", "B"});
  state.update([](ChatUiState s) {
    s.inputText = "same pair";
    return s;
  });
  show(std::nullopt);
  show("C");
  waitForLookups({"slow", "cancelled slow", "broken", "failed broken", "B", "C"});
  show("B");
  waitForLookups({"slow", "cancelled slow", "broken", "failed broken", "B", "C", "B"});
  agentConversations->originsState.set({{"B", "link-b"}});
  expectMark(mark("link-b", std::nullopt, AgentIcons::GENERIC_ICON));
  EXPECT_EQ(agentConversations->lookups(), (Strings{"slow", "broken", "B", "C", "B"}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::agent_origins_test
