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
#include "shared/sharedviewmodel/tests/chat_view_model_stand_ins.hpp"

namespace vorla::sharedviewmodel {
namespace {

using testing::eventually;
using Strings = std::vector<std::string>;

// Appends to a list the test waits on.
void append(platform::MutableStateStream<Strings>& list, const std::string& entry) {
  list.update([&](Strings l) {
    l.push_back(entry);
    return l;
  });
}

class FakeAgentConversations final : public chat::IAgentConversationsRepo {
 public:
  platform::MutableStateStream<chat::AgentOrigins> originMap{chat::AgentOrigins{}};
  platform::MutableStateStream<Strings> lookups{{}};  // "A", "cancelled A", "failed A"
  std::function<void(const std::string&)> onOriginOf;

  platform::StateStream<chat::AgentOrigins> origins() const override { return originMap.asStateStream(); }
  std::optional<std::string> originOf(const std::string& conversationId) override {
    append(lookups, conversationId);
    try {
      if (onOriginOf) onOriginOf(conversationId);
    } catch (const platform::CancellationError&) {
      append(lookups, "cancelled " + conversationId);
      throw;
    } catch (...) {
      append(lookups, "failed " + conversationId);
      throw;
    }
    const auto map = originMap.value();
    const auto* link = map.find(conversationId);
    return link ? std::optional<std::string>(*link) : std::nullopt;
  }
};

class FakeAgentNames final : public family::IAgentNamesRepo {
 public:
  platform::MutableStateStream<family::AgentNameMap> nameMap{family::AgentNameMap{}};
  platform::MutableStateStream<family::AgentNameMap> hostMap{family::AgentNameMap{}};

  platform::StateStream<family::AgentNameMap> names() const override { return nameMap.asStateStream(); }
  platform::StateStream<family::AgentNameMap> returnHosts() const override { return hostMap.asStateStream(); }
  void refreshLinks(const model::AgentLinks&) override {}
  platform::Bytes writeName(const std::string&, const std::string&, const std::string&,
                            const std::optional<std::string>&) override {
    return {};
  }
};

class RecordingAnalytics final : public lumar::IAnalyticsService {
 public:
  platform::MutableStateStream<Strings> events{{}};

  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    append(events, params ? name + " " + params->dump() : name);
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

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
class AgentOriginsThreads : public ::testing::Test {
 protected:
  ~AgentOriginsThreads() override {
    scope.cancel();
    scope.join();
  }

  void start(bool withNames = true) {
    origins = std::make_unique<AgentOrigins>(withNames ? names : nullptr, scope, analytics, state);
    origins->followAgentOrigins(conversations);
  }
  void show(std::optional<std::string> id, bool shared = false) {
    state.update([&](ChatUiState s) {
      s.conversationId = std::move(id);
      s.isSharedConversation = shared;
      return s;
    });
  }
  // Waits until the shown chat carries `expected`; every value before it has been handled then.
  void expectMark(const std::optional<AgentConversation>& expected) {
    eventually(state.asStateStream(), [&](const ChatUiState& s) { return s.agentConversation == expected; });
  }
  // Shows a chat no agent started and waits for it: the events of every earlier value are in.
  Strings settledEvents() {
    state.update([](ChatUiState s) {
      s.agentConversation = mark("stale", std::nullopt, "x");
      return s;
    });
    show("plain");
    expectMark(std::nullopt);
    return analytics->events.value();
  }
  void waitForEvents(std::size_t count) {
    eventually(analytics->events.asStateStream(), [&](const Strings& e) { return e.size() >= count; });
  }
  void waitForLookups(const Strings& expected) {
    eventually(conversations->lookups.asStateStream(), [&](const Strings& l) { return l == expected; });
  }

  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  std::shared_ptr<FakeAgentConversations> conversations = std::make_shared<FakeAgentConversations>();
  std::shared_ptr<FakeAgentNames> names = std::make_shared<FakeAgentNames>();
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  std::unique_ptr<AgentOrigins> origins;
};

TEST_F(AgentOriginsThreads, EachOpeningOfAnAgentConversationIsReportedOnce) {
  conversations->originMap.set({{"A", "link-a"}, {"B", "link-b"}});
  names->nameMap.set({{"link-a", "Ada"}, {"link-b", "Bo"}});
  start();
  const auto markA = mark("link-a", "Ada", AgentIcons::GENERIC_ICON);
  show("A");
  expectMark(markA);
  waitForEvents(1);
  show("B");
  expectMark(mark("link-b", "Bo", AgentIcons::GENERIC_ICON));
  waitForEvents(2);
  show("A");
  expectMark(markA);
  waitForEvents(3);
  // A new chat in between clears the mark; opening A again reports it again.
  show(std::nullopt);
  expectMark(std::nullopt);
  show("A");
  expectMark(markA);
  EXPECT_EQ(settledEvents(), Strings(4, AgentOrigins::OPENED_EVENT));
}

TEST_F(AgentOriginsThreads, OpeningAThenANewChatThenAReportsTwice) {
  conversations->originMap.set({{"A", "link-a"}});
  start();
  const auto markA = mark("link-a", std::nullopt, AgentIcons::GENERIC_ICON);
  show("A");
  expectMark(markA);
  show(std::nullopt);
  expectMark(std::nullopt);
  show("A");
  expectMark(markA);
  EXPECT_EQ(settledEvents(), Strings(2, AgentOrigins::OPENED_EVENT));
}

TEST_F(AgentOriginsThreads, NewNamesAndHostsChangeTheMarkWithoutASecondEvent) {
  conversations->originMap.set({{"A", "link-a"}});
  names->hostMap.set({{"link-a", "CLAUDE.AI"}});
  start();
  show("A");
  expectMark(mark("link-a", std::nullopt, AgentIcons::GENERIC_ICON));
  names->nameMap.set({{"link-a", "Ada"}});
  expectMark(mark("link-a", "Ada", AgentIcons::GENERIC_ICON));
  names->hostMap.set({{"link-a", std::string(AgentIcons::CLAUDE_HOST)}});
  expectMark(mark("link-a", "Ada", AgentIcons::CLAUDE_LOGO));
  // Other fields of the state change meanwhile and are kept.
  state.update([](ChatUiState s) {
    s.inputText = "kept";
    return s;
  });
  names->nameMap.set({{"link-a", "Ada 2"}});
  expectMark(mark("link-a", "Ada 2", AgentIcons::CLAUDE_LOGO));
  EXPECT_EQ(state.value().inputText, "kept");
  EXPECT_EQ(settledEvents(), Strings{AgentOrigins::OPENED_EVENT});
}

TEST_F(AgentOriginsThreads, AFamilyConversationIsNeverMarkedNorLookedUp) {
  conversations->originMap.set({{"F", "link-a"}});
  start();
  show("F", true);
  EXPECT_TRUE(settledEvents().empty());
  waitForLookups({"plain"});
  // A newly learned origin reaches a personal conversation through the origins map.
  show("P");
  waitForLookups({"plain", "P"});
  conversations->originMap.set({{"F", "link-a"}, {"P", "link-p"}});
  expectMark(mark("link-p", std::nullopt, AgentIcons::GENERIC_ICON));
}

TEST_F(AgentOriginsThreads, WithoutAgentNamesTheMarkHasTheGenericIcon) {
  conversations->originMap.set({{"A", "link-a"}});
  start(false);
  show("A");
  expectMark(mark("link-a", std::nullopt, AgentIcons::GENERIC_ICON));
}

TEST_F(AgentOriginsThreads, LookupsServeTheLatestShownPersonalChatOnly) {
  auto release = std::make_shared<platform::CompletableDeferred<bool>>();
  conversations->onOriginOf = [release](const std::string& id) {
    if (id == "slow") release->await();
    if (id == "broken") throw platform::IoError("down");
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
  conversations->originMap.set({{"B", "link-b"}});
  expectMark(mark("link-b", std::nullopt, AgentIcons::GENERIC_ICON));
  EXPECT_EQ(conversations->lookups.value().size(), 7U);
}

}  // namespace
}  // namespace vorla::sharedviewmodel
