// Start, include order, close and adoption of the container.
#include "platform/di/container.hpp"
#include "platform/di/deferred_start.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace platform::container_start_test {
namespace {

using testing::ElementsAre;

// Each N makes a distinct type, so every Row<N> has its own container key and its own definition.
template <int N>
struct Row {
  int id = N;
};

// Records the build order of every container while a test runs.
class RecordedConstructions {
 public:
  // The recorder slot is process-wide and holds one function: constructing a second recorder
  // replaces the first, and destroying either one turns recording off. The lambda captures this,
  // so builds on other threads must have ended before the object goes away.
  RecordedConstructions() {
    Container::setConstructionRecorderForTesting([this](const DefinitionKey& key) {
      // Builds run on whichever thread first requests a definition, and the container calls the
      // recorder without holding its own recorder lock, so the list needs this one.
      std::lock_guard lock(mutex_);
      keys_.push_back(describeKey(key));
    });
  }
  // Passing an empty function clears the process-wide recorder; otherwise later builds would call
  // a lambda whose captured object is gone.
  ~RecordedConstructions() { Container::setConstructionRecorderForTesting({}); }
  // Returns a copy made under the lock, so a checked list does not change if another build is
  // recorded meanwhile.
  std::vector<std::string> keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> keys_;
};

// Goes through describeKey just as the recorder does, so expectations match however the platform
// spells a demangled type name.
template <int N>
std::string nameOf() {
  return describeKey(DefinitionKey{typeid(Row<N>), std::nullopt});
}

template <int N>
void eagerRow(Module& module) {
  // The empty braces mean no qualifier, and true marks the row as created at start. It is then
  // built without being requested, which makes the recorded build order equal to the load order.
  module.single<Row<N>>([](Container&) { return std::make_shared<Row<N>>(); }, {}, true);
}

TEST(ContainerIncludes, IncludedModulesLoadFromTheEndOfTheListRightAfterTheirModule) {
  auto runner = Module::create();
  eagerRow<30>(*runner);
  eagerRow<31>(*runner);
  auto network = Module::create();
  eagerRow<20>(*network);
  auto common = Module::create();
  eagerRow<10>(*common);
  eagerRow<11>(*common);
  // The include list is now [runner, network], and loading walks it from the back.
  common->includes(runner).includes(network);
  auto lastModule = Module::create();
  eagerRow<40>(*lastModule);

  // Must exist before the container is created, since create builds the eager rows before it
  // returns.
  RecordedConstructions recorded;
  auto container = Container::create({common, lastModule});
  // Traced: common's own 10 and 11, then its last include network (20), then runner (30, 31), and
  // only then the next top-level module (40).
  EXPECT_THAT(recorded.keys(),
              ElementsAre(nameOf<10>(), nameOf<11>(), nameOf<20>(), nameOf<30>(), nameOf<31>(), nameOf<40>()));
}

TEST(ContainerIncludes, ALaterIncludeReplacesTheEarlierOneAndNestedIncludesFollowTheirOwner) {
  struct Text {
    std::string value;
  };
  // Every module made here binds the same unqualified Text key, so the value that resolves tells
  // which module was loaded last.
  auto textOf = [](std::string value) {
    auto module = Module::create();
    module->single<Text>([value](Container&) { return std::make_shared<Text>(Text{value}); });
    return module;
  };
  auto runner = textOf("runner");
  auto network = textOf("network");
  auto common = Module::create();
  common->includes(runner).includes(network);
  // common, network, runner: the first-listed include is loaded last and wins.
  EXPECT_EQ(Container::create({common})->get<Text>()->value, "runner");

  auto networkWithInclude = textOf("network");
  networkWithInclude->includes(textOf("network's own"));
  auto other = Module::create();
  other->includes(runner).includes(networkWithInclude);
  // other, network, network's own, runner.
  EXPECT_EQ(Container::create({other})->get<Text>()->value, "runner");
  auto onlyNetwork = Module::create();
  onlyNetwork->includes(networkWithInclude);
  // The module's own "network" is loaded first, then its include replaces it under the same key.
  EXPECT_EQ(Container::create({onlyNetwork})->get<Text>()->value, "network's own");
}

class ProcessContainer : public testing::Test {
 protected:
  // The process-wide container outlives a single test, so it is forgotten both before and after
  // each one. Forgetting does not close it: no close callback runs here.
  void SetUp() override { Container::resetGlobalForTesting(); }
  void TearDown() override { Container::resetGlobalForTesting(); }
};

TEST_F(ProcessContainer, ResolvingBeforeStartFailsAndAFailingEagerFactoryLeavesItStarted) {
  try {
    Container::global();
    FAIL() << "expected the not-started error";
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is not started.");
  }

  auto module = Module::create();
  // The IoError reaches the caller wrapped: resolve catches it, returns the slot to idle and
  // throws InstanceCreationError with the original as its cause.
  module->single<Row<1>>([](Container&) -> std::shared_ptr<Row<1>> { throw IoError("disk gone"); }, {}, true);
  module->single<Row<2>>([](Container&) { return std::make_shared<Row<2>>(); });
  EXPECT_THROW(Container::startGlobal({module}), InstanceCreationError);
  // Started, not repaired: the lazy rows resolve, and a second start is refused.
  EXPECT_NE(Container::global().get<Row<2>>(), nullptr);
  try {
    Container::startGlobal({module});
    FAIL() << "expected the already-started error";
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is already started.");
  }
}

TEST_F(ProcessContainer, ASecondStartWaitsForTheEagerBuildThenFailsAndResolutionNeverWaits) {
  // The gate keeps the eager factory from finishing until the test opens it, which holds the first
  // start in progress for as long as the checks need.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::latch building(1);
  std::atomic<bool> eagerDone = false;
  auto first = Module::create();
  first->single<Row<1>>(
      [&](Container&) {
        building.count_down();
        opened.wait();
        eagerDone = true;
        return std::make_shared<Row<1>>();
      },
      {}, true);
  first->single<Row<2>>([](Container&) { return std::make_shared<Row<2>>(); });
  auto second = Module::create();
  second->single<Row<3>>([](Container&) { return std::make_shared<Row<3>>(); }, {}, true);

  // Needs its own thread because startGlobal does not return until the gate is opened.
  std::thread starter([&] { Container::startGlobal({first}); });
  // Once the factory has counted down, the container is already published and the start lock is
  // taken, so global() below cannot fail for want of a start.
  building.wait();
  // The start lock is held now; resolving through the published container does not take it.
  Container& started = Container::global();
  EXPECT_NE(started.get<Row<2>>(), nullptr);

  std::atomic<bool> sawEagerDone = false;
  std::string failure;
  // With launch::async the call runs on its own thread at once; a deferred task would make
  // wait_for report deferred instead of timeout.
  auto secondStart = std::async(std::launch::async, [&] {
    try {
      Container::startGlobal({second});
    } catch (const IllegalStateError& e) {
      // Read after the refusal: true shows that the second start was refused only after the first
      // one's eager factory had passed the gate.
      sawEagerDone = eagerDone.load();
      failure = e.what();
    }
  });
  // The second start must still be waiting while the first one's eager build is held.
  EXPECT_EQ(secondStart.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  gate.set_value();
  starter.join();
  secondStart.get();
  EXPECT_EQ(failure, "The container is already started.");
  EXPECT_TRUE(sawEagerDone);
  EXPECT_EQ(&Container::global(), &started);
  // The refused start never loaded its module, so Row<3> is unbound and gives null.
  EXPECT_FALSE(started.getOrNull<Row<3>>());
}

TEST_F(ProcessContainer, StartedForLaterItBuildsOnlyWhatIsAskedUntilTheEagerBuildThenTheRestInOrder) {
  auto module = Module::create();
  eagerRow<1>(*module);
  eagerRow<2>(*module);
  // Row<3> is not eager but asks for the eager Row<2>, so requesting it early pulls one eager row
  // out of its turn.
  module->single<Row<3>>([](Container& c) {
    c.get<Row<2>>();
    return std::make_shared<Row<3>>();
  });
  eagerRow<4>(*module);

  RecordedConstructions recorded;
  Container& started = startGlobal({module}, {}, EagerBuilds::onRequest);
  EXPECT_EQ(&Container::global(), &started);
  EXPECT_TRUE(recorded.keys().empty());
  // What the first screen asks for is built on demand, its eager dependency with it.
  const auto asked = started.get<Row<3>>();
  // A key is recorded as its build begins, before its factory runs, so the dependant 3 comes ahead
  // of its dependency 2.
  EXPECT_THAT(recorded.keys(), ElementsAre(nameOf<3>(), nameOf<2>()));
  const auto second = started.get<Row<2>>();
  // Walks the eager keys 1, 2, 4 in load order: 2 is already built and is returned without running
  // its factory, so only 1 and 4 are added.
  started.createEagerInstances();
  // The others follow in the module's order; what was built is kept, not built again.
  EXPECT_THAT(recorded.keys(), ElementsAre(nameOf<3>(), nameOf<2>(), nameOf<1>(), nameOf<4>()));
  EXPECT_EQ(started.get<Row<2>>(), second);
  EXPECT_EQ(started.get<Row<3>>(), asked);
  try {
    Container::startGlobal({module});
    FAIL() << "expected the already-started error";
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is already started.");
  }
}

// Closing the process container runs its close callbacks and releases what it made, newest
// first, leaves a reference taken before it failing cleanly, and lets the next start begin anew.
TEST_F(ProcessContainer, ClosingTheProcessContainerReleasesItsObjectsAndLetsAnotherStart) {
  Container::closeGlobal();  // none started: nothing to do
  auto log = std::make_shared<std::vector<std::string>>();
  struct Logged {
    Logged(std::shared_ptr<std::vector<std::string>> log, std::string name) : log(std::move(log)), name(std::move(name)) {}
    // Logging from the destructor puts releases in the same list as close callbacks, so one list
    // shows their relative order.
    ~Logged() { log->push_back("released " + name); }
    std::shared_ptr<std::vector<std::string>> log;
    std::string name;
  };
  const auto module = [&](const std::string& round) {
    auto m = Module::create();
    m->single<Row<1>>([](Container&) { return std::make_shared<Row<1>>(); }, {}, true,
                      [log, round](Row<1>&) { log->push_back("closed 1 of " + round); });
    // Row<1> is created before Logged, so closing handles Logged first. The adopted owner is
    // logged under its own name to tell it apart from the instance.
    m->single<Logged>([log, round](Container& c) {
      c.get<Row<1>>();
      c.adopt(std::make_shared<Logged>(log, "owner of " + round));
      return std::make_shared<Logged>(log, round);
    }, {}, false, [log, round](Logged&) { log->push_back("closed " + round); });
    return m;
  };

  Container& first = Container::startGlobal({module("first")});
  // A weak reference does not keep the row alive, so its expiry after closing shows that the
  // container held the last owner.
  const std::weak_ptr<Row<1>> firstRow = first.get<Row<1>>();
  first.get<Logged>();
  Container::closeGlobal();
  // Every close callback, newest first, before anything is released; then the owners.
  EXPECT_THAT(*log, ElementsAre("closed first", "closed 1 of first", "released first", "released owner of first"));
  EXPECT_TRUE(firstRow.expired());
  try {
    // The reference is still valid here because closeGlobal keeps the closed container instead of
    // destroying it.
    first.get<Row<1>>();
    FAIL() << "expected the closed error";
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is closed.");
  }
  try {
    Container::global();
    FAIL() << "expected the not-started error";
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is not started.");
  }
  Container::closeGlobal();  // closed already: nothing more

  log->clear();
  Container& second = Container::startGlobal({module("second")});
  // The first container still exists, so the second cannot have been given its address.
  EXPECT_NE(&second, &first);
  EXPECT_EQ(&Container::global(), &second);
  EXPECT_NE(second.get<Logged>(), nullptr);
  Container::closeGlobal();
  EXPECT_THAT(*log, ElementsAre("closed second", "closed 1 of second", "released second", "released owner of second"));
}

TEST(ContainerClose, AdoptedOwnersAreReleasedAfterTheInstancesNewestFirst) {
  auto released = std::make_shared<std::vector<std::string>>();
  struct Owner {
    Owner(std::shared_ptr<std::vector<std::string>> log, std::string name) : log(std::move(log)), name(std::move(name)) {}
    ~Owner() { log->push_back(name); }
    std::shared_ptr<std::vector<std::string>> log;
    std::string name;
  };
  auto module = Module::create();
  module->single<Row<1>>([](Container&) { return std::make_shared<Row<1>>(); }, {}, true,
                         [released](Row<1>&) { released->push_back("instance"); });
  auto container = Container::create({module});
  container->adopt(std::make_shared<Owner>(released, "first owner"));
  container->adopt(std::make_shared<Owner>(released, "second owner"));
  EXPECT_TRUE(released->empty());
  container->close();
  // The owners were adopted first, then second, and are popped from the back; the close callback's
  // entry precedes both.
  EXPECT_THAT(*released, ElementsAre("instance", "second owner", "first owner"));

  // A closed container drops the owner inside adopt, so its destructor has already logged by the
  // next line.
  container->adopt(std::make_shared<Owner>(released, "late owner"));
  EXPECT_EQ(released->back(), "late owner");
  EXPECT_EQ(container->getOrNull<Row<1>>(), nullptr);
  try {
    container->get<Row<1>>();
    FAIL() << "expected the closed error";
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is closed.");
  }
}

TEST(ContainerCloseThreads, CloseWhileEightThreadsResolveIsClean) {
  auto module = Module::create();
  module->single<Row<1>>([](Container&) { return std::make_shared<Row<1>>(); });
  module->single<Row<2>>([](Container& c) {
    c.get<Row<1>>();
    return std::make_shared<Row<2>>();
  });
  auto container = Container::create({module});
  constexpr int kThreads = 8;
  // Makes closing wait until all eight threads have resolved at least once, so it happens while
  // they are looping.
  std::latch resolvedOnce(kThreads);
  // Threads only count surprises here; the main thread checks the total after joining them.
  std::atomic<int> unexpected = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      bool counted = false;
      for (;;) {
        try {
          // Even threads use get, which reports closing by throwing; odd threads use getOrNull,
          // which reports it by returning null. Both ways out of the loop are exercised.
          if (i % 2 == 0) {
            if (!container->get<Row<2>>()) ++unexpected;
          } else if (!container->getOrNull<Row<1>>()) {
            break;  // closed
          }
        } catch (const IllegalStateError& e) {
          if (std::string(e.what()) != "The container is closed.") ++unexpected;
          break;
        } catch (const InstanceCreationError& e) {
          // A dependency asked for while the container closed fails inside its dependant.
          if (messageOf(e.cause()) != "The container is closed.") ++unexpected;
          break;
        }
        // Each thread may count down just once, since the latch starts at eight and must not go
        // below zero.
        if (!counted) {
          counted = true;
          resolvedOnce.count_down();
        }
      }
      // A thread that left the loop before its first success still counts down, or the main thread
      // would wait on the latch forever.
      if (!counted) resolvedOnce.count_down();
    });
  }
  resolvedOnce.wait();
  // Must come before the joins: the threads loop until they see the container closed or an error.
  container->close();
  for (auto& t : threads) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(container->getOrNull<Row<2>>(), nullptr);
}

}  // namespace
}  // namespace platform::container_start_test
