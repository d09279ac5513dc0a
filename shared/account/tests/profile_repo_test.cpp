/*
 * Checks how ProfileRepo keeps one preferred name in step with the signed-in account, a stored
 * copy and the profile backend. A test sets the account state on StateOnlyAuthRepo, and the
 * repository follows it, reading or deleting the copy in MemoryStorage and fetching or saving
 * through ScriptedProfileService. The repository's scope runs on a virtual clock that only the
 * test advances, while the test's own waits are bounded on the system clock. Deferreds inside the
 * service and storage scripts stop the repository at a chosen step, so that a sign-in, sign-out or
 * destruction can be placed in the middle of its work.
 */
#include "shared/account/profile/profile_repo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <utility>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/model/preferred_name.hpp"

namespace vorla::account::profile_repo_test {
namespace {

using namespace std::chrono_literals;
using Cached = ProfileRepo::CachedProfile;

// Only the state stream matters to the profile.
class StateOnlyAuthRepo : public IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<AuthState> state() const override {
    // Runs on the reader's side, so a hook can find out which job is reading the state.
    if (onStateRead) onStateRead();
    return current.asStateStream();
  }
  // Calls the profile has no use for fail as unsupported, so a result that came to depend on one
  // would show up in a test.
  AuthResult changeEmail(const std::string&) override { return no(); }
  AuthResult clearLocalSession() override { return no(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  void initialize() override {}
  AuthResult logout() override { return no(); }
  AuthResult logoutOtherSessions() override { return no(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  AuthResult resendEmailChange(const std::string&) override { return no(); }
  AuthResult resendOTP(const std::string&) override { return no(); }
  void retryInitialization() override {}
  AuthResult sendOTP(const std::string&) override { return no(); }
  AuthResult verifyEmailChange(const std::string&, const std::string&) override { return no(); }
  platform::Result<AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<AuthUser>::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }

  void signIn(const std::string& id) { current.set(auth_state::Authenticated{AuthUser{id, id + "@example.com"}}); }
  platform::MutableStateStream<AuthState> current{auth_state::Initializing{}};
  std::function<void()> onStateRead;
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};

 private:
  static AuthResult no() {
    return AuthResult::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }
};

class MemoryStorage : public lumar::ISecureStorage {
 public:
  void clear() override { with([&] { items.clear(); }); }
  void deleteItem(const std::string& key) override {
    // The hook is taken out before it is called, so it runs once, and it runs outside the lock, so
    // a hook that blocks doesn't stop other threads from reading the storage.
    if (onDelete) std::exchange(onDelete, nullptr)();
    with([&] {
      if (failDeletes) throw platform::IoError("keychain locked");
      items.erase(key);
    });
  }
  bool exists(const std::string& key) override {
    return with([&] { return items.contains(key); });
  }
  std::optional<platform::Bytes> retrieve(const std::string&) override { return std::nullopt; }
  std::optional<std::string> retrieveString(const std::string& key) override {
    return with([&]() -> std::optional<std::string> {
      auto it = items.find(key);
      return it == items.end() ? std::nullopt : std::optional(it->second);
    });
  }
  void store(const std::string&, const platform::Bytes&) override {}
  void storeString(const std::string& key, const std::string& value) override {
    with([&] { items[key] = value; });
  }
  // Runs fn under the lock and then publishes the stored copy to copyState. The publisher is
  // declared after the lock, so it is destroyed first and still reads the items under the lock,
  // also when fn throws. The mutex isn't recursive: fn must use items directly and not call
  // another storage method.
  template <class F>
  auto with(F fn) -> decltype(fn()) {
    std::lock_guard lock(mutex);
    struct Publish {
      MemoryStorage& s;
      ~Publish() {
        auto it = s.items.find(ProfileRepo::STORAGE_KEY);
        s.copyState.set(it == s.items.end() ? std::nullopt : std::optional(it->second));
      }
    } publish{*this};
    return fn();
  }
  // Blocks (bounded) until the stored copy is `expected`.
  void waitForCopy(const std::optional<std::string>& expected) {
    platform::withTimeout(10s, [&] { copyState.waitUntil([&](auto& c) { return c == expected; }); });
  }
  platform::MutableStateStream<std::optional<std::string>> copyState{std::nullopt};
  std::optional<std::string> copy() { return retrieveString(ProfileRepo::STORAGE_KEY); }

  std::mutex mutex;
  std::map<std::string, std::string> items;
  bool failDeletes = false;
  std::function<void()> onDelete;  // runs once, before the next delete
};

class ScriptedProfileService : public services::IAccountProfileService {
 public:
  std::optional<std::string> fetchName(const std::string& accountId) override { return fetch(accountId); }
  std::optional<std::string> saveName(const std::string& accountId, const std::optional<std::string>& name) override {
    ++saves;
    return save(accountId, name);
  }
  std::function<std::optional<std::string>(const std::string&)> fetch = [](const std::string& id) {
    return std::optional<std::string>("Name of " + id);
  };
  std::function<std::optional<std::string>(const std::string&, const std::optional<std::string>&)> save =
      [](const std::string&, const std::optional<std::string>& name) { return name; };
  std::atomic<int> saves = 0;
};

std::string messageOf(const AuthResult& result) {
  return platform::messageOf(result.exceptionOrNull()).value_or("<success>");
}

class ProfileRepoTest : public ::testing::Test {
 protected:
  // Ends the repository's jobs before the members they use are destroyed.
  ~ProfileRepoTest() override { scope.job()->cancelAndJoin(); }

  ProfileRepo& start() {
    repo = std::make_unique<ProfileRepo>(service, storage, auth, scope);
    return *repo;
  }
  void waitForProfile(const std::optional<Profile>& expected) {
    bounded([&] { repo->profile().waitUntil([&](auto& p) { return p == expected; }); });
  }
  // Waits on the system clock: the repository's scope runs on the virtual one, which only the
  // test advances, so a wait bounded there would never end.
  template <class F>
  void bounded(F fn) {
    platform::Scope::create().async([&] { platform::withTimeout(10s, fn); }).await();
  }
  // Starts fn as a job in the repository's scope and waits for it from the test's thread, so
  // timeouts inside it follow the virtual clock.
  template <class F>
  auto run(F fn) -> decltype(fn()) {
    return scope.async(std::move(fn)).await();
  }
  AuthResult save(std::optional<std::string> name) {
    return run([&] { return repo->setPreferredName(name); });
  }

  // Must stay declared before the scope, whose initialiser takes it. The repository comes last
  // among the members, so it is destroyed first.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<StateOnlyAuthRepo> auth = std::make_shared<StateOnlyAuthRepo>();
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  std::shared_ptr<ScriptedProfileService> service = std::make_shared<ScriptedProfileService>();
  std::unique_ptr<ProfileRepo> repo;
};

// The copy is shown before anyone has signed in, stays while its own account signs in, and gives
// way to the backend's name once the fetch is let go.
TEST_F(ProfileRepoTest, ShowsTheCachedNameThenTheFetchedOne) {
  storage->storeString(ProfileRepo::STORAGE_KEY, Cached{"a", "Ada"}.encode());
  platform::CompletableDeferred<void> release;
  service->fetch = [&](const std::string&) {
    release.await();
    return std::optional<std::string>("Ada L.");
  };
  start();
  waitForProfile(Profile{"a", "Ada"});
  auth->signIn("a");
  waitForProfile(Profile{"a", "Ada"});
  release.complete();
  waitForProfile(Profile{"a", "Ada L."});
  // Read without waiting, so the new copy must be stored before the new name is published.
  EXPECT_EQ(storage->copy(), Cached({"a", "Ada L."}).encode());
  EXPECT_EQ(storage->copy(), R"({"accountId":"a","preferredName":"Ada L."})");
}

// A copy that belongs to account a must never be shown to b. It is deleted before b's empty
// profile is published, which is why the storage can be checked at once.
TEST_F(ProfileRepoTest, AnotherAccountDeletesTheCopyAndSignOutClears) {
  storage->storeString(ProfileRepo::STORAGE_KEY, Cached{"a", "Ada"}.encode());
  platform::CompletableDeferred<void> release;
  service->fetch = [&](const std::string&) {
    release.await();
    return std::optional<std::string>();
  };
  start();
  auth->signIn("b");
  waitForProfile(Profile{"b", std::nullopt});
  EXPECT_EQ(storage->copy(), std::nullopt);
  release.complete();
  // The fetch confirms that b has no name, so the profile doesn't change and can't be waited for.
  // Only the storage does: a null name means "known to be empty", unlike having no copy at all.
  storage->waitForCopy(R"({"accountId":"b","preferredName":null})");

  auth->current.set(auth_state::Error{"offline"});
  // An error state isn't a sign-out and leaves the profile as it is; only the signed-out state
  // below clears it along with the copy.
  EXPECT_EQ(repo->profile().value(), (Profile{"b", std::nullopt}));
  auth->current.set(auth_state::Unauthenticated{});
  waitForProfile(std::nullopt);
  storage->waitForCopy(std::nullopt);
}

TEST_F(ProfileRepoTest, NamesAreCheckedBeforeAnyCall) {
  start();
  EXPECT_EQ(messageOf(save("Ada")), "Sign in to change your preferred name.");
  auth->signIn("a");
  waitForProfile(Profile{"a", "Name of a"});
  const std::string refused(model::PreferredName::VALIDATION_MESSAGE);
  // Blank, one over the limit of 80, a tab, an invisible direction control, and digits with only a
  // hyphen. Each is refused with the same message, before the backend is asked.
  for (const std::string& bad : {std::string("   "), std::string(81, 'x'), std::string("Ada\tL"),
                                 std::string("Ada\u202E"), std::string("123-45")}) {
    EXPECT_EQ(messageOf(save(bad)), refused) << bad;
  }
  EXPECT_EQ(service->saves.load(), 0);
  // The limit applies after trimming: 84 characters are typed, the four outer spaces go, and the
  // remaining 80 pass.
  EXPECT_EQ(messageOf(save("  " + std::string(80, 'y') + "  ")), "<success>");
  EXPECT_EQ(repo->profile().value(), (Profile{"a", std::string(80, 'y')}));
  EXPECT_EQ(messageOf(save("\U0001F600")), "<success>");
  // What is published is what the backend kept.
  service->save = [](const std::string&, const std::optional<std::string>&) { return std::optional<std::string>("Kept"); };
  EXPECT_EQ(messageOf(save("Other")), "<success>");
  EXPECT_EQ(repo->profile().value(), (Profile{"a", "Kept"}));
}

TEST_F(ProfileRepoTest, ASlowSaveTimesOutAndLeavesNoCopy) {
  start();
  auth->signIn("a");
  waitForProfile(Profile{"a", "Name of a"});
  // Removes the copy that the refresh stored, so that a copy found at the end could only have come
  // from the save.
  storage->deleteItem(ProfileRepo::STORAGE_KEY);
  service->save = [](const std::string&, const std::optional<std::string>&) {
    // Nobody completes this deferred, so the save ends only when the repository's timeout cancels
    // it.
    platform::CompletableDeferred<void>().await();
    return std::optional<std::string>();
  };
  auto pending = scope.async([&] { return repo->setPreferredName("Ada"); });
  // The save must have set its timer before the clock moves. Advancing earlier would leave the
  // timeout counting from the later time, and the save would never end.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(10s);
  EXPECT_EQ(messageOf(pending.await()), "Couldn\u2019t save your preferred name. Please try again.");
  EXPECT_EQ(storage->copy(), std::nullopt);
  EXPECT_EQ(repo->profile().value(), (Profile{"a", "Name of a"}));
}

// A save belongs to the account that started it. If another account signs in before the backend
// answers, the save fails, and its name reaches neither the new account's profile nor the stored
// copy.
TEST_F(ProfileRepoTest, AnAccountSwitchMidSaveFailsIt) {
  start();
  auth->signIn("a");
  waitForProfile(Profile{"a", "Name of a"});
  platform::CompletableDeferred<void> saving, release;
  service->save = [&](const std::string&, const std::optional<std::string>& name) {
    saving.complete();
    release.await();
    return name;
  };
  auto pending = scope.async([&] { return repo->setPreferredName("Ada"); });
  bounded([&] { saving.await(); });
  auth->signIn("b");
  // Waits until the repository has taken up b before the save is let go, so the answer for a
  // surely arrives after the switch.
  waitForProfile(Profile{"b", std::nullopt});
  release.complete();
  EXPECT_EQ(messageOf(pending.await()), "Your account changed. Please try again.");
  waitForProfile(Profile{"b", "Name of b"});
  EXPECT_EQ(storage->copy(), R"({"accountId":"b","preferredName":"Name of b"})");
}

// A name saved just after a sign-in, while the repository is still busy with the sign-out
// before it, is saved: the repository follows the new account before the backend call, so
// catching up with it later is no account change.
using ProfileRepoThreads = ProfileRepoTest;
TEST_F(ProfileRepoThreads, ANameSavedBeforeTheRepositoryHasCaughtUpWithTheSignInIsSaved) {
  platform::CompletableDeferred<void> deleting, release;
  // Holds the repository inside the deletion that follows the sign-out, so it is still busy there
  // when a signs in.
  storage->onDelete = [&] {
    deleting.complete();
    release.await();
  };
  start();
  auth->current.set(auth_state::Unauthenticated{});
  bounded([&] { deleting.await(); });
  auth->signIn("a");
  service->save = [&](const std::string&, const std::optional<std::string>& name) {
    // Let go only once the save has reached the backend. The repository then catches up with the
    // sign-in during the call, and the wait below makes sure that it has done so before the save
    // returns.
    release.complete();
    bounded([&] {
      repo->profile().waitUntil([](const std::optional<Profile>& p) { return p && p->accountId == "a"; });
    });
    return name;
  };
  EXPECT_EQ(messageOf(save("Ada")), "<success>");
}

// A refresh can outlast its cancellation. The repository's destruction must wait for it, and the
// name it brings back for the signed-out account must not be stored.
TEST_F(ProfileRepoTest, DestructionWaitsForACancelledRefreshStillFinishing) {
  platform::CompletableDeferred<void> fetching;
  std::shared_ptr<platform::Job> startTask;
  auth->onStateRead = [&] {
    // Keeps the first job that reads the state, which is the one following the account; later
    // reads leave it alone.
    if (!startTask) startTask = platform::currentJob();
  };
  service->fetch = [&](const std::string&) {
    // A backend call that does not stop halfway: it returns only once the repository is being
    // destroyed, well after the sign-out that cancelled it.
    platform::withNonCancellable([&] {
      fetching.complete();
      // Joining the following job holds the fetch until that job ends, and withNonCancellable
      // keeps the sign-out's cancellation from cutting the wait short.
      startTask->join();
    });
    return std::optional<std::string>("Ada");
  };
  start();
  auth->signIn("a");
  bounded([&] { fetching.await(); });
  auth->current.set(auth_state::Unauthenticated{});
  waitForProfile(std::nullopt);
  // Lets the held fetch return "Ada". The storage is checked straight afterwards, so a write made
  // late by the refresh would be seen.
  repo.reset();
  EXPECT_EQ(storage->copy(), std::nullopt);
}

// A copy with an unknown field is not used, but it isn't deleted as another account's copy would
// be either.
TEST_F(ProfileRepoTest, AStrangeCopyIsIgnoredAndKept) {
  const std::string extra = R"({"accountId":"a","preferredName":"Ada","x":1})";
  storage->storeString(ProfileRepo::STORAGE_KEY, extra);
  platform::CompletableDeferred<void> release;
  service->fetch = [&](const std::string&) {
    release.await();
    return std::optional<std::string>("Ada L.");
  };
  start();
  auth->current.set(auth_state::Error{"offline"});
  // Signing in to the copy's own account shows no cached name: the copy was read and not used.
  auth->signIn("a");
  waitForProfile(Profile{"a", std::nullopt});
  EXPECT_EQ(storage->copy(), extra);
  release.complete();
  waitForProfile(Profile{"a", "Ada L."});
  // A missing name, an id of the wrong type, something other than an object, and text after the
  // object are all refused. Decoding is strict, so a damaged copy can't pass as a profile without
  // a name.
  for (const char* bad : {R"({"accountId":"a"})", R"({"accountId":1,"preferredName":null})", "[]",
                          R"({"accountId":"a","preferredName":"Ada"} x)"}) {
    EXPECT_THROW(Cached::decode(bad), platform::JsonError) << bad;
  }
  // The text form hides both id and name, so a profile that ends up in a log gives nothing away.
  EXPECT_EQ(platform::toText(Profile{"a", "Ada"}), "Profile(REDACTED)");
  // A name is given only to the account it belongs to, whether that account is passed as an id or
  // taken from a state; b gets nothing from a's profile.
  EXPECT_EQ(nameFor(Profile{"a", "Ada"}, std::optional<std::string>("a")), "Ada");
  EXPECT_EQ(nameFor(Profile{"a", "Ada"}, std::optional<AuthState>(auth_state::Authenticated{AuthUser{"b", "b@x.io"}})),
            std::nullopt);
}

// The deletion at sign-out throws, yet the profile is cleared and the repository goes on to the
// next account. Its fetched name then overwrites the copy left behind.
TEST_F(ProfileRepoTest, AFailedDeleteDoesNotStopFollowing) {
  storage->storeString(ProfileRepo::STORAGE_KEY, Cached{"a", "Ada"}.encode());
  storage->failDeletes = true;
  start();
  waitForProfile(Profile{"a", "Ada"});
  auth->current.set(auth_state::Unauthenticated{});
  waitForProfile(std::nullopt);
  // Changed under the storage's lock, because the repository's jobs read the flag under it.
  storage->with([&] { storage->failDeletes = false; });
  auth->signIn("c");
  waitForProfile(Profile{"c", "Name of c"});
  EXPECT_EQ(storage->copy(), R"({"accountId":"c","preferredName":"Name of c"})");
}

}  // namespace
}  // namespace vorla::account::profile_repo_test
