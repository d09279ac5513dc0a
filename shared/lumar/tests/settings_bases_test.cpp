#include <gtest/gtest.h>

#include <atomic>
#include <boost/describe.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/settings/base_settings_repo.hpp"
#include "shared/lumar/settings/settings_service.hpp"

namespace lumar::settings_bases_test {
namespace {

using namespace std::chrono_literals;

struct TestSettings {
  bool flag = false;
  std::int32_t count = 0;
  std::optional<std::string> name;
  bool operator==(const TestSettings&) const = default;
};
BOOST_DESCRIBE_STRUCT(TestSettings, (), (flag, count, name))

const TestSettings kDefaults{false, 0, std::nullopt};


// Waits, with a bound, until the repository's state satisfies `pred`.
template <class Pred>
SettingsState<TestSettings> awaitState(const ISettingsRepo<TestSettings>& repo, Pred pred) {
  return platform::withTimeout(10s, [&] { return repo.state().waitUntil(pred); });
}

// A plain service (not atomic) whose stream a test drives.
class FakeService : public ISettingsService<TestSettings> {
 public:
  platform::MutableStateStream<TestSettings> value{TestSettings{true, 1, "loaded"}};
  std::function<void()> failObserve;  // throws when set
  std::atomic<int> gets{0};

  void clear() override { value.set(kDefaults); }
  TestSettings get() override {
    ++gets;
    return value.value();
  }
  platform::Flow<TestSettings> observe() override {
    if (failObserve) {
      auto fail = failObserve;
      return platform::Flow<TestSettings>([fail](const auto&) { fail(); });
    }
    return value.asFlow();
  }
  void update(const TestSettings& v) override { value.set(v); }
};

TEST(BaseSettingsRepoTest, ReadsDefaultsUntilTheFirstValueThenFollows) {
  auto service = std::make_shared<FakeService>();
  platform::MutableStateStream<bool> gate{false};
  // The service's stream waits for the gate before its first value.
  struct Gated : FakeService {
    platform::MutableStateStream<bool>* gate;
    platform::Flow<TestSettings> observe() override {
      auto inner = value.asFlow();
      auto* g = gate;
      return platform::Flow<TestSettings>([inner, g](const auto& emit) {
        g->waitUntil([](bool open) { return open; });
        inner.collect(emit);
      });
    }
  };
  auto gated = std::make_shared<Gated>();
  gated->gate = &gate;
  BaseSettingsRepo<TestSettings> repo(gated, kDefaults);
  EXPECT_TRUE(repo.state().value().isLoading());
  EXPECT_EQ(repo.get(), kDefaults);
  EXPECT_EQ(repo.state().value().getOrNull(), std::nullopt);
  EXPECT_EQ(repo.state().value().getOrDefault(TestSettings{true, 9, {}}), (TestSettings{true, 9, {}}));

  gate.set(true);
  awaitState(repo, [](const auto& s) { return s.isLoaded(); });
  EXPECT_EQ(repo.get(), (TestSettings{true, 1, "loaded"}));

  gated->value.set(TestSettings{false, 2, "later"});
  awaitState(repo, [](const auto& s) { return s.getOrNull() == TestSettings{false, 2, "later"}; });
  repo.close();
}

TEST(BaseSettingsRepoTest, AFailingServiceLeavesTheDefaultsAsFallback) {
  struct Case {
    std::function<void()> fail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[] { throw platform::Error(); }, "Failed to load settings"},
      {[] { throw platform::IoError("settings unreadable"); }, "settings unreadable"},
      // Not the follower's own cancellation: the store it awaited was closed.
      {[] { throw platform::CancellationError("store closed"); }, "store closed"},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    service->failObserve = c.fail;
    BaseSettingsRepo<TestSettings> repo(service, kDefaults);
    auto state = awaitState(repo, [](const auto& s) { return s.isError(); });
    EXPECT_EQ(state, SettingsState<TestSettings>(SettingsError<TestSettings>{c.message, kDefaults}));
    EXPECT_EQ(state.getOrNull(), kDefaults);
    EXPECT_EQ(repo.get(), kDefaults);
  }
}

TEST(BaseSettingsRepoTest, TransformOverAPlainServiceReadsTransformsAndWrites) {
  auto service = std::make_shared<FakeService>();
  BaseSettingsRepo<TestSettings> repo(service, kDefaults);
  repo.update([](const TestSettings& s) { return TestSettings{s.flag, s.count + 10, s.name}; });
  EXPECT_EQ(service->value.value().count, 11);
  EXPECT_EQ(service->gets.load(), 1);
  awaitState(repo, [](const auto& s) { return s.getOrNull() && s.getOrNull()->count == 11; });
}

TEST(BaseSettingsRepoTest, AfterCloseNoChangeArrives) {
  auto service = std::make_shared<FakeService>();
  BaseSettingsRepo<TestSettings> repo(service, kDefaults);
  awaitState(repo, [](const auto& s) { return s.isLoaded(); });
  repo.close();
  service->value.set(TestSettings{false, 5, "after close"});
  EXPECT_EQ(repo.get(), (TestSettings{true, 1, "loaded"}));
}

TEST(BaseSettingsRepoTest, FollowsUnderAParentScope) {
  auto parent = platform::Scope::create();
  auto service = std::make_shared<FakeService>();
  BaseSettingsRepo<TestSettings> repo(service, kDefaults, parent);
  awaitState(repo, [](const auto& s) { return s.isLoaded(); });
  parent.cancel();
  parent.job()->join();
  service->value.set(TestSettings{false, 7, {}});
  EXPECT_EQ(repo.get(), (TestSettings{true, 1, "loaded"}));
}

// ---------------------------------------------------------------------------------------------

class TestService : public SettingsService<TestSettings> {
 public:
  explicit TestService(std::shared_ptr<platform::SettingsStore> store) : SettingsService(std::move(store), &load) {}

  std::atomic<int> saves{0};
  std::atomic<bool> failAfterFirstKey{false};

  static TestSettings load(platform::SettingsStore& store) {
    return TestSettings{store.getBoolean("flag").value_or(false), store.getInt("count").value_or(0),
                        store.getString("name")};
  }

 protected:
  TestSettings defaults() const override { return kDefaults; }
  void save(const TestSettings& value) override {
    ++saves;
    putBooleanOrNull(settings(), "flag", value.flag);
    if (failAfterFirstKey) throw platform::IoError("disk full");
    putIntOrNull(settings(), "count", value.count);
    putStringOrNull(settings(), "name", value.name);
  }
};

class SettingsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-lumar-settings-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    store_ = platform::SettingsStore::openFile(root_ / "suite.json");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::shared_ptr<platform::SettingsStore> store_;
};

TEST_F(SettingsServiceTest, LoadsOnceAndWritesThrough) {
  store_->putInt("count", 4);
  store_->putString("name", "stored");
  TestService service(store_);
  EXPECT_EQ(service.get(), (TestSettings{false, 4, "stored"}));

  service.update(TestSettings{true, 5, std::nullopt});
  EXPECT_EQ(service.get(), (TestSettings{true, 5, std::nullopt}));
  EXPECT_FALSE(store_->contains("name"));  // an absent value removes its key
  EXPECT_EQ(TestService::load(*platform::SettingsStore::openFile(root_ / "suite.json")),
            (TestSettings{true, 5, std::nullopt}));
}

// Its tests that race threads (run under ThreadSanitizer too).
using SettingsServiceThreads = SettingsServiceTest;

TEST_F(SettingsServiceThreads, ConcurrentTransformsApplyInSequence) {
  auto service = std::make_shared<TestService>(store_);
  auto increment = [&] {
    for (int i = 0; i < 25; ++i) {
      service->update(SettingsTransform<TestSettings>([](const TestSettings& s) {
        return TestSettings{s.flag, s.count + 1, s.name};
      }));
    }
  };
  std::thread a(increment), b(increment), c(increment);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(service->get().count, 75);
  EXPECT_EQ(store_->getInt("count"), 75);
}

TEST_F(SettingsServiceTest, AFailingSaveKeepsStateAndStoreAndReachesTheCaller) {
  TestService service(store_);
  service.update(TestSettings{false, 1, "one"});
  service.failAfterFirstKey = true;
  EXPECT_THROW(service.update(TestSettings{true, 2, "two"}), platform::IoError);
  EXPECT_THROW(service.update(SettingsTransform<TestSettings>([](const TestSettings& s) { return s; })),
               platform::IoError);
  EXPECT_EQ(service.get(), (TestSettings{false, 1, "one"}));
  EXPECT_EQ(store_->getBoolean("flag"), false);  // nothing of the failed save was written
  service.failAfterFirstKey = false;
  service.update(TestSettings{true, 3, "three"});  // the lock was released
  EXPECT_EQ(service.get().count, 3);
}

TEST_F(SettingsServiceTest, ClearEmptiesTheWholeStoreWithoutSaving) {
  TestService service(store_);
  service.update(TestSettings{true, 8, "x"});
  store_->putString("someone.else", "y");
  auto saves = service.saves.load();
  service.clear();
  EXPECT_TRUE(store_->keys().empty());
  EXPECT_EQ(service.get(), kDefaults);
  EXPECT_EQ(service.saves.load(), saves);
}

TEST_F(SettingsServiceTest, RepositoryOverAServiceUsesItsAtomicTransform) {
  auto service = std::make_shared<TestService>(store_);
  BaseSettingsRepo<TestSettings> repo(service, kDefaults);
  repo.update([](const TestSettings& s) { return TestSettings{true, s.count + 2, "via repo"}; });
  EXPECT_EQ(service->get(), (TestSettings{true, 2, "via repo"}));
  awaitState(repo, [](const auto& s) { return s.getOrNull() == TestSettings{true, 2, "via repo"}; });
  repo.clear();
  awaitState(repo, [](const auto& s) { return s.getOrNull() == kDefaults; });
}

TEST(SettingsStateTest, TextForms) {
  EXPECT_EQ(SettingsState<TestSettings>(SettingsLoading{}).toText(), "Loading");
  EXPECT_EQ(SettingsState<TestSettings>(SettingsLoaded<TestSettings>{TestSettings{true, 1, "n"}}).toText(),
            "Loaded(settings=TestSettings(flag=true, count=1, name=n))");
  EXPECT_NE(SettingsState<TestSettings>(SettingsLoading{}), SettingsState<TestSettings>(SettingsLoading{}));
}

}  // namespace
}  // namespace lumar::settings_bases_test
