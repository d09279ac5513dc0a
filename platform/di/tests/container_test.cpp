#include "platform/di/container.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace platform::container_test {
namespace {

struct Service {
  virtual ~Service() = default;
  virtual std::string name() const = 0;
};
struct NoOpService : Service {
  std::string name() const override { return "no-op"; }
};
struct RealService : Service {
  std::string name() const override { return "real"; }
};
struct Text {
  std::string value;
};

TEST(Container, LaterModuleReplacesEarlierDefinitionAndTheReplacedOneIsNeverBuilt) {
  int noOpBuilds = 0;
  auto foundation = Module::create();
  foundation->single<Service>([&](Container&) {
    ++noOpBuilds;
    return std::make_shared<NoOpService>();
  });
  auto app = Module::create();
  app->single<Service>([](Container&) { return std::make_shared<RealService>(); });

  auto container = Container::create({foundation, app});
  EXPECT_EQ(container->get<Service>()->name(), "real");
  EXPECT_EQ(noOpBuilds, 0);
}

TEST(Container, IncludesLoadRightAfterTheirModuleAndEachModuleOnce) {
  auto platformA = Module::create();
  platformA->single<Text>([](Container&) { return std::make_shared<Text>(Text{"a"}); });
  auto platformB = Module::create();
  platformB->single<Text>([](Container&) { return std::make_shared<Text>(Text{"b"}); });
  auto foundation = Module::create();
  foundation->includes(platformA);

  // foundation, then its include A, then B: B wins.
  EXPECT_EQ(Container::create({foundation, platformB})->get<Text>()->value, "b");
  // A listed again after B is not loaded a second time: B still wins.
  EXPECT_EQ(Container::create({foundation, platformB, platformA})->get<Text>()->value, "b");
}

TEST(Container, QualifiersAreComparedByNameAndAliasesFollowTheQualifiedBinding) {
  auto module = Module::create();
  auto instance = std::make_shared<Text>(Text{"json"});
  module->single<Text>([instance](Container&) { return instance; }, Qualifier{"lumar.json.default"});
  module->alias<Text, Text>(Qualifier{"lumar.json.default"});
  auto container = Container::create({module});

  EXPECT_EQ(container->get<Text>(Qualifier{std::string("lumar.") + "json.default"}), instance);
  EXPECT_EQ(container->get<Text>(), instance);
  EXPECT_EQ(container->getOrNull<Text>(Qualifier{"other"}), nullptr);
  EXPECT_THROW(container->get<Text>(Qualifier{"other"}), NoDefinitionError);
}

TEST(ContainerThreads, ConcurrentFirstRequestsBuildExactlyOneInstance) {
  std::atomic<int> builds = 0;
  std::latch entered(1);
  auto module = Module::create();
  module->single<Text>([&](Container&) {
    ++builds;
    entered.count_down();
    return std::make_shared<Text>(Text{"one"});
  });
  auto container = Container::create({module});
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<Text>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { seen[i] = container->get<Text>(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
}

struct A {};
struct B {};

TEST(Container, ADefinitionCycleFailsNamingTheChain) {
  auto module = Module::create();
  module->single<A>([](Container& c) {
    c.get<B>();
    return std::make_shared<A>();
  });
  module->single<B>([](Container& c) {
    c.get<A>();
    return std::make_shared<B>();
  });
  auto container = Container::create({module});
  try {
    container->get<A>();
    FAIL() << "expected a cycle error";
  } catch (const DefinitionCycleError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("A -> "));
    EXPECT_THAT(e.what(), testing::HasSubstr("B -> "));
  }
}

TEST(Container, AFailingFactoryStoresNothingAndLazyRetries) {
  int attempts = 0;
  auto module = Module::create();
  module->single<Text>([&](Container&) {
    if (++attempts == 1) throw IoError("offline");
    return std::make_shared<Text>(Text{"ok"});
  });
  auto container = Container::create({module});
  Lazy<Text> lazy(*container);
  try {
    lazy.get();
    FAIL();
  } catch (const InstanceCreationError& e) {
    EXPECT_EQ(messageOf(e.cause()), "offline");
  }
  EXPECT_EQ(lazy->value, "ok");
  EXPECT_EQ(lazy.get(), container->get<Text>());
  EXPECT_EQ(attempts, 2);
}

TEST(Container, EagerSingletonsResolveThroughThePublishedContainerAndCloseReleasesNewestFirst) {
  std::vector<std::string> closed;
  auto module = Module::create();
  module->single<A>([](Container&) { return std::make_shared<A>(); }, {}, false,
                    [&](A&) { closed.push_back("A"); });
  module->single<B>(
      [](Container& c) {
        c.get<A>();
        return std::make_shared<B>();
      },
      {}, true, [&](B&) { closed.push_back("B"); });
  auto container = Container::create({module});
  container->close();
  EXPECT_EQ(closed, (std::vector<std::string>{"B", "A"}));
  EXPECT_THROW(container->get<A>(), IllegalStateError);
}

TEST(Container, EveryCloseCallbackRunsBeforeAnyInstanceIsReleased) {
  // The oldest instance's callback (ending work that uses the newer one, say) still finds the
  // newer instance alive; both are released once the callbacks have run.
  std::weak_ptr<Text> newer;
  std::vector<std::string> seen;
  auto module = Module::create();
  module->single<A>([](Container&) { return std::make_shared<A>(); }, {}, false,
                    [&](A&) { seen.push_back(newer.expired() ? "A: text gone" : "A: text held"); });
  module->single<Text>(
      [](Container& c) {
        c.get<A>();
        return std::make_shared<Text>(Text{"newer"});
      },
      {}, false, [&](Text&) { seen.push_back("text"); });
  auto container = Container::create({module});
  newer = container->get<Text>();
  container->close();
  EXPECT_EQ(seen, (std::vector<std::string>{"text", "A: text held"}));
  EXPECT_TRUE(newer.expired());
}

TEST(Container, PropertiesReadTypedWithDefaults) {
  auto container = Container::create({}, {{"port", "8080"}, {"debug", "true"}, {"bad", "x1"}});
  EXPECT_EQ(container->propertyOr<int>("port", 0), 8080);
  EXPECT_EQ(container->propertyOr<int>("missing", 7), 7);
  EXPECT_TRUE(container->propertyOr<bool>("debug", false));
  EXPECT_EQ(container->propertyOr("name", std::string("fallback")), "fallback");
  EXPECT_THROW(container->propertyOr<int>("bad", 0), NumberFormatError);
}

TEST(Container, TheProcessWideContainerStartsOnce) {
  auto module = Module::create();
  module->single<A>([](Container&) { return std::make_shared<A>(); });
  Container& global = Container::startGlobal({module});
  EXPECT_EQ(&Container::global(), &global);
  EXPECT_NE(global.get<A>(), nullptr);
  EXPECT_THROW(Container::startGlobal({module}), IllegalStateError);
}

}  // namespace
}  // namespace platform::container_test
