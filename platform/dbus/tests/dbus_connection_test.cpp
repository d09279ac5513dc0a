// The bus layer against a private bus daemon and a small service written with sdbus-c++:
// values round-trip, error replies and the bus's time-out, cancelled calls, callback calls,
// subscriptions that end with their handle, and properties.

#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/private_bus.hpp"

namespace platform::dbus_connection_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "org.example.Echo";
constexpr const char* kPath = "/org/example/Echo";
constexpr const char* kInterface = "org.example.Echo";

// The service: Echo(v) -> v, Fail() -> an error reply, Hold() -> a reply only when released,
// Emit(s) sends the signal Ping(s); the property Level (u, read-write).
class EchoService {
 public:
  // Joins the bus named by DBUS_SYSTEM_BUS_ADDRESS, so the private bus must already be running.
  // The event loop starts last: no call is handled before its method is registered.
  EchoService() : connection_(sdbus::createSystemBusConnection(kName)), object_(sdbus::createObject(*connection_, kPath)) {
    object_->registerMethod("Echo").onInterface(kInterface).implementedAs([](sdbus::Variant value) { return value; });
    object_->registerMethod("Fail").onInterface(kInterface).implementedAs([] {
      throw sdbus::Error("org.example.Error.Refused", "Not today");
    });
    // Taking a Result makes the method asynchronous: the handler returns without answering, and
    // the caller waits until returnResults is called on the stored object. The lock is needed
    // because handlers run on the event loop's thread while the tests look at held_ from their
    // own.
    object_->registerMethod("Hold").onInterface(kInterface).implementedAs([this](sdbus::Result<std::string>&& result) {
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(result));
      changed_.notify_all();
    });
    object_->registerMethod("Emit").onInterface(kInterface).implementedAs([this](std::string text) {
      object_->emitSignal("Ping").onInterface(kInterface).withArguments(text);
    });
    object_->registerSignal("Ping").onInterface(kInterface).withParameters<std::string>();
    object_->registerProperty("Level").onInterface(kInterface).withGetter([this] { return level_.load(); })
        .withSetter([this](const std::uint32_t& level) { level_ = level; });
    object_->finishRegistration();
    connection_->enterEventLoopAsync();
  }

  // Members are destroyed in reverse order, so held_, the mutex and level_ go before connection_.
  // Stopping the loop first keeps a handler from touching them once they are gone.
  ~EchoService() { connection_->leaveEventLoop(); }

  // Waits (bounded) until `count` Hold calls wait for their reply.
  bool awaitHeld(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so calls that arrived earlier count too.
    // False means that ten seconds passed with too few.
    return changed_.wait_for(lock, 10s, [&] { return held_.size() >= count; });
  }

  // Takes the waiting results out under the lock and answers them outside it, so a Hold arriving
  // meanwhile is not blocked while replies are sent. Such a call stays held until the next
  // release.
  void releaseAll(const std::string& answer) {
    std::vector<sdbus::Result<std::string>> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    for (auto& result : held) result.returnResults(answer);
  }

  std::uint32_t level() const { return level_; }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  // Declared after connection_, on which it is built, so that it is destroyed first.
  std::unique_ptr<sdbus::IObject> object_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<sdbus::Result<std::string>> held_;
  // PropertiesAreReadAndWritten expects this starting value. It is atomic because the property's
  // getter and setter run on the event loop's thread while level() is called from the test's.
  std::atomic<std::uint32_t> level_{3};
};

DBusMethodCall method(const char* member, std::vector<DBusValue> arguments = {}) {
  return {kName, kPath, kInterface, member, std::move(arguments)};
}

// The order of the members is the order of the set-up: bus_ puts its address in the environment,
// service_ claims its name there, and connection_ joins last; destruction runs backwards.
// GoogleTest builds a new fixture for each test, so each one has its own daemon and a service with
// no held calls.
class DBusConnectionTest : public ::testing::Test {
 protected:
  PrivateSystemBus bus_;
  EchoService service_;
  std::shared_ptr<DBusConnection> connection_ = DBusConnection::system();
};

TEST_F(DBusConnectionTest, ValuesComeBackAsTheyWereSent) {
  // Several numbers fit only their own type: 200 exceeds a signed byte, 4,000,000,000 exceeds an
  // int32, and 18,000,000,000,000,000,000 exceeds an int64, so a mix-up of sign or width would
  // show. The empty "i" array checks that the element type survives without items.
  const std::vector<DBusValue> values = {
      DBusValue::boolean(true),
      DBusValue::byte(200),
      DBusValue::int32(-7),
      DBusValue::uint32(4'000'000'000u),
      DBusValue::int64(-1'234'567'890'123),
      DBusValue::uint64(18'000'000'000'000'000'000ull),
      DBusValue::float64(48.8566),
      DBusValue::string("Zürich ✓"),
      DBusValue::objectPath("/org/example/Thing/1"),
      DBusValue::array("s", {DBusValue::string("a"), DBusValue::string("b")}),
      DBusValue::array("i", {}),
      DBusValue::stringDict({{"reason", "confirm it’s you"}, {"x", ""}}),
      DBusValue::structure({DBusValue::string("system-bus-name"),
                            DBusValue::variantDict({{"name", DBusValue::string(":1.7")}})}),
      DBusValue::variant(DBusValue::uint32(6)),
  };
  for (const auto& value : values) {
    // Echo's single parameter is a variant, so one method serves every type. The wrapper added
    // here is what inner() takes off the reply; the last value, itself a variant, travels as two
    // layers and must come back with one.
    const auto reply = connection_->call(method("Echo", {DBusValue::variant(value)}));
    ASSERT_EQ(reply.size(), 1u) << value.toString();
    EXPECT_EQ(reply[0].inner(), value) << value.toString() << " came back as " << reply[0].inner().toString();
  }
}

TEST_F(DBusConnectionTest, DictionariesAreSearchedByKey) {
  const auto dict = DBusValue::variantDict({{"polkit.dismissed", DBusValue::string("true")}});
  ASSERT_NE(dict.find("polkit.dismissed"), nullptr);
  // find() returns the value still in the variant that variantDict() put around it, and asString()
  // would reject that.
  EXPECT_EQ(dict.find("polkit.dismissed")->unwrapped().asString(), "true");
  EXPECT_EQ(dict.find("other"), nullptr);
  EXPECT_THROW((void)DBusValue::uint32(1).asString(), DBusError);
}

TEST_F(DBusConnectionTest, ErrorRepliesAndMissingServicesAreDBusErrorsByName) {
  try {
    connection_->call(method("Fail"));
    // FAIL() returns from the test, so a call that wrongly succeeds cannot slip past the checks in
    // the handler.
    FAIL() << "no error";
  } catch (const DBusError& error) {
    EXPECT_EQ(error.name(), "org.example.Error.Refused");
    EXPECT_EQ(error.description(), "Not today");
  }
  try {
    connection_->call({"org.example.Nobody", "/", "org.example.Nobody", "Hello", {}});
    FAIL() << "no error";
  } catch (const DBusError& error) {
    EXPECT_EQ(error.name(), dbus_error_names::SERVICE_UNKNOWN);
  }
  EXPECT_TRUE(connection_->nameHasOwner(kName));
  EXPECT_FALSE(connection_->nameHasOwner("org.example.Nobody"));
  // The bus gives each connection a unique name starting with a colon, such as ":1.7"; the
  // well-known name must resolve to one of those.
  EXPECT_EQ(connection_->nameOwner(kName).front(), ':');
  try {
    // For the same absent name, nameHasOwner() answers false, whereas nameOwner() has nothing to
    // return and throws.
    connection_->nameOwner("org.example.Nobody");
    FAIL() << "no error";
  } catch (const DBusError& error) {
    EXPECT_EQ(error.name(), dbus_error_names::NAME_HAS_NO_OWNER);
  }
}

TEST_F(DBusConnectionTest, TheBusTimeOutEndsACallThatGetsNoReply) {
  try {
    // Nobody releases this Hold, so only the 200 ms limit can end the call. The expected name is
    // NO_REPLY, not TIMEOUT.
    connection_->call(method("Hold"), 200ms);
    FAIL() << "no error";
  } catch (const DBusError& error) {
    EXPECT_EQ(error.name(), dbus_error_names::NO_REPLY);
  }
}

TEST_F(DBusConnectionTest, CancellingTheCallerAbandonsTheCallAndDropsTheLateReply) {
  auto scope = Scope::create();
  auto call = scope.async([&] { return connection_->call(method("Hold"), std::nullopt); });
  // Makes sure the request has reached the service. Cancelled any earlier, the call might never
  // have been sent, and there would be no late reply to drop.
  ASSERT_TRUE(service_.awaitHeld(1));
  call.cancel();
  EXPECT_THROW(call.await(), CancellationError);
  // Released only after the caller has ended, so the reply is certain to be late. The Echo below
  // must then get "next" and not this text.
  service_.releaseAll("late");
  // The connection still works, and the late reply went nowhere.
  const auto reply = connection_->call(method("Echo", {DBusValue::variant(DBusValue::string("next"))}));
  EXPECT_EQ(reply[0].inner().asString(), "next");
}

TEST_F(DBusConnectionTest, CallbackCallsAnswerOnceOnTheConnectionsThread) {
  CompletableDeferred<std::string> answer;
  std::atomic<int> calls{0};
  std::thread::id replyThread;
  // The callback completes its own copy of the deferred while the test awaits the original, so the
  // two must share one result. replyThread needs no lock: it is written before complete() and read
  // after await().
  connection_->callAsync(method("Hold"), std::nullopt, [&, answer](DBusReply reply) mutable {
    ++calls;
    replyThread = std::this_thread::get_id();
    answer.complete(reply.getOrThrow().at(0).asString());
  });
  ASSERT_TRUE(service_.awaitHeld(1));
  service_.releaseAll("done");
  EXPECT_EQ(answer.await(), "done");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_NE(replyThread, std::this_thread::get_id());
}

TEST_F(DBusConnectionTest, ClosingTheConnectionAnswersWaitingCallbacksWithDisconnected) {
  std::optional<std::string> errorName;
  connection_->callAsync(method("Hold"), std::nullopt, [&](DBusReply reply) {
    try {
      reply.getOrThrow();
    } catch (const DBusError& error) {
      errorName = error.name();
    }
  });
  ASSERT_TRUE(service_.awaitHeld(1));
  // The callback writes to a local without a lock and the next line reads it, so it must have run
  // by the time reset() returns.
  connection_.reset();
  EXPECT_EQ(errorName, std::string(dbus_error_names::DISCONNECTED));
  // Answers a caller that has already left the bus, which must not disturb the service.
  service_.releaseAll("too late");
}

TEST_F(DBusConnectionTest, SubscriptionsHearSignalsUntilTheirHandleEnds) {
  std::mutex mutex;
  std::vector<std::string> heard;
  auto subscription = connection_->subscribe({kName, kPath, kInterface, "Ping"}, [&](const DBusSignal& signal) {
    std::lock_guard lock(mutex);
    // Joins text and path, so one comparison covers both: "one@/org/example/Echo".
    heard.push_back(signal.arguments.at(0).asString() + "@" + signal.path);
  });
  // A call's reply comes after the signals the service sent before it, in order.
  connection_->call(method("Emit", {DBusValue::string("one")}));
  connection_->call(method("Echo", {DBusValue::variant(DBusValue::boolean(true))}));
  subscription.cancel();
  EXPECT_FALSE(subscription.isActive());
  connection_->call(method("Emit", {DBusValue::string("two")}));
  // The bus keeps one sender's messages in order, so a Ping meant for this connection would arrive
  // before this reply. That "two" is missing therefore shows that the subscription ended, not that
  // the signal is still on its way.
  connection_->call(method("Echo", {DBusValue::variant(DBusValue::boolean(true))}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard, std::vector<std::string>{std::string("one@") + kPath});
}

TEST_F(DBusConnectionTest, PropertiesAreReadAndWritten) {
  EXPECT_EQ(connection_->getProperty(kName, kPath, kInterface, "Level").asUInt32(), 3u);
  connection_->setProperty(kName, kPath, kInterface, "Level", DBusValue::uint32(6));
  // Asks the service object directly, which proves that its setter ran; the next line then reads
  // the new value over the bus. That comparison also shows that getProperty() returns the bare
  // uint32, without a variant around it.
  EXPECT_EQ(service_.level(), 6u);
  EXPECT_EQ(connection_->getProperty(kName, kPath, kInterface, "Level"), DBusValue::uint32(6));
}

TEST(DBusConnectionWithoutBus, OpeningFailsWithADBusError) {
  const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Copied before setenv, which may invalidate the pointer. From then on previous serves only to
  // tell whether the variable was set.
  const std::string kept = previous ? previous : "";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/no-bus-here", 1);
  EXPECT_THROW(DBusConnection::system(), DBusError);
  if (previous) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

// The bus going away (the session ending, the daemon restarting) leaves the process running: the
// connection's calls fail with a DBusError and it closes as usual.
TEST(DBusConnectionBusGone, ADaemonThatEndsLeavesTheConnectionClosable) {
  // Held in an optional so that the daemon can be stopped in the middle of the test, and built in
  // place because the class cannot be copied.
  std::optional<PrivateSessionBus> bus{std::in_place};
  auto connection = DBusConnection::session();
  ASSERT_FALSE(connection->uniqueName().empty());
  // The destructor waits for the daemon's end, so the bus is certainly gone when the next call is
  // made.
  bus.reset();
  EXPECT_THROW(connection->nameHasOwner("org.example.Echo", std::chrono::milliseconds(2'000)), DBusError);
  // Closed explicitly, so that a hang or crash while closing shows up at this step.
  connection.reset();
}

// A test that dies leaves no daemon behind: one left running would keep the test's output open,
// and whatever reads that output would wait for it until its own time-out.
TEST(PrivateBusDaemonLifetime, TheDaemonEndsWithAProcessThatDiesWithoutStoppingIt) {
  // The pipe detects the daemon's end. The child makes it its standard output, the daemon inherits
  // that, and end of file comes only once both have gone and no write end is left open.
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    // Leaves standard output as the child's only write end, the one that the daemon inherits in
    // turn.
    close(output[1]);
    try {
      PrivateSessionBus bus;
      _exit(0);  // without the daemon's destructor, as a crash would
    } catch (...) {
      // A separate status for a bus that did not start, so that the parent reports this instead of
      // taking the missing daemon for success.
      _exit(2);
    }
  }
  // With its own write end still open, the parent would never see end of file.
  close(output[1]);
  int status = 0;
  // The child is reaped first, so from here on only the daemon can still hold the pipe open.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not start its bus";
  bool ended = false;
  char buffer[256];
  for (;;) {
    pollfd ready{output[0], POLLIN, 0};
    if (poll(&ready, 1, 30'000) <= 0) break;  // a bound against a hang, not a measure
    const auto count = read(output[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // What was written does not matter. Zero bytes mean that the last writer is gone, while an
    // error or the time-out leaves ended false.
    if (count <= 0) {
      ended = count == 0;
      break;
    }
  }
  close(output[0]);
  EXPECT_TRUE(ended) << "the daemon outlived the process that started it";
}

// Replies racing their callers' cancellation: every call ends once, as a reply or a
// cancellation, and nothing is left waiting.
class DBusConnectionThreads : public DBusConnectionTest {};

TEST_F(DBusConnectionThreads, RepliesRaceCancellations) {
  constexpr int kCalls = 24;
  auto scope = Scope::create();
  std::vector<Deferred<std::vector<DBusValue>>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(scope.async([&] { return connection_->call(method("Hold"), std::nullopt); }));
  }
  // All 24 calls must be waiting at once, so scope.async has to run that many blocking calls side
  // by side. Only then does the race start from a known state.
  ASSERT_TRUE(service_.awaitHeld(kCalls));
  std::thread releaser([&] { service_.releaseAll("raced"); });
  // Cancels the even indexes, 0 to 22, which makes 12 calls, while the other thread sends the
  // replies. Either side may win for each of them.
  for (int i = 0; i < kCalls; i += 2) calls[i].cancel();
  releaser.join();
  int answered = 0;
  int cancelled = 0;
  for (auto& call : calls) {
    try {
      EXPECT_EQ(call.await().at(0).asString(), "raced");
      ++answered;
    } catch (const CancellationError&) {
      ++cancelled;
    }
  }
  EXPECT_EQ(answered + cancelled, kCalls);
  // The 12 calls with odd indexes are never cancelled and must be answered. A cancellation that
  // loses its race adds to them, so answered may lie anywhere from 12 to 24.
  EXPECT_GE(answered, kCalls / 2);
}

}  // namespace
}  // namespace platform::dbus_connection_test
