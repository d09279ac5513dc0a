// vorla-session-services as the first-run test uses it, on a private session bus: its first line
// comes once the distributor and the notification server are on the bus; a registration gets an
// HTTP endpoint and is printed; a notification posted is printed with its texts, actions and
// hints; "invoke" and "close" on its standard input send ActionInvoked and NotificationClosed for
// it; a command it does not know is answered with an error; the end of its input ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dbus/private_bus.hpp"

extern char** environ;

namespace vorla::localservices::session_services_program_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The program as a child, its standard input and output as pipes.
class Program {
 public:
  // Both pipes are close-on-exec, so the child keeps only the copies that dup2 makes as its
  // standard input and output. If it also inherited the write end of its own input, closing ours
  // would never show it the end of input.
  Program() {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(VORLA_SESSION_SERVICES_PROGRAM), nullptr};
    // The child looks for its bus in DBUS_SESSION_BUS_ADDRESS, taken from the environment passed
    // here, so the variable has to be set before a Program is made.
    EXPECT_EQ(posix_spawn(&pid_, VORLA_SESSION_SERVICES_PROGRAM, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. With out[1] still open here, a read after the child's
    // exit would not see the end of the output, and next() would sit out its timeout.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  // The input is closed first because that is what ends the child; waitpid would block otherwise.
  // After wait() pid_ is -1, so a child already reaped is not waited for again.
  ~Program() {
    closeInput();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    close(output_);
  }

  // dump() escapes line breaks inside strings, so a command always takes exactly one line. The
  // function returns void because ASSERT_EQ leaves it with a plain return.
  void send(const json& command) {
    const std::string line = command.dump() + "\n";
    ASSERT_EQ(write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // The next line that has `key`, read within ten seconds (lines without it are kept in `others`).
  std::optional<json> next(const std::string& key) {
    while (true) {
      std::string line;
      char c = 0;
      while (true) {
        pollfd ready{output_, POLLIN, 0};
        // The timeout applies to each byte and starts over with the next. A timeout, an error and
        // the end of the output all give nullopt. Reading single bytes leaves whatever follows the
        // newline in the pipe, where the next poll still sees it.
        if (poll(&ready, 1, 10'000) <= 0 || read(output_, &c, 1) != 1) return std::nullopt;
        if (c == '\n') break;
        line.push_back(c);
      }
      // A line that is not JSON throws here, which fails the test.
      json parsed = json::parse(line);
      if (parsed.contains(key)) return parsed;
      others.push_back(parsed);
    }
  }
  // Can be called twice: the descriptor is set to -1, so the destructor does not close a number
  // that may have been reused.
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // Gives the exit code, or -1 when waitpid fails or a signal ended the child. It has no time
  // limit, so call closeInput() first.
  int wait() {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<json> others;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

// A client of the notification server and a connector, hearing the server's signals.
class Client {
 public:
  explicit Client(const std::string& address) : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {
    // This is the service name that registerConnector passes on, so the distributor's NewEndpoint
    // call finds the object created below.
    connection_->requestName("ai.example.Connector");
    connector_ = sdbus::createObject(*connection_, "/org/unifiedpush/Connector");
    connector_->registerMethod("NewEndpoint")
        .onInterface("org.unifiedpush.Connector1")
        .implementedAs([this](const std::string& token, const std::string& endpoint) {
          record("endpoint " + token + " " + endpoint);
        });
    connector_->finishRegistration();
    notifications_ =
        sdbus::createProxy(*connection_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications");
    notifications_->uponSignal("ActionInvoked")
        .onInterface("org.freedesktop.Notifications")
        .call([this](std::uint32_t id, const std::string& action) {
          record("invoked " + std::to_string(id) + " " + action);
        });
    notifications_->uponSignal("NotificationClosed")
        .onInterface("org.freedesktop.Notifications")
        .call([this](std::uint32_t id, std::uint32_t reason) {
          record("closed " + std::to_string(id) + " " + std::to_string(reason));
        });
    // The signal handlers are in place before the loop starts and before the test posts anything,
    // so no signal about its notifications is missed.
    notifications_->finishRegistration();
    distributor_ = sdbus::createProxy(*connection_, "org.unifiedpush.Distributor.fake", "/org/unifiedpush/Distributor");
    connection_->enterEventLoopAsync();
  }
  ~Client() { connection_->leaveEventLoop(); }

  // Returns only the outcome of the call. The endpoint comes separately, as a NewEndpoint call
  // handled on the loop's thread, so wait for it with await().
  std::string registerConnector(const std::string& token) {
    std::string result;
    std::string reason;
    distributor_->callMethod("Register")
        .onInterface("org.unifiedpush.Distributor1")
        .withArguments(std::string("ai.example.Connector"), token, std::string("test"))
        .storeResultsTo(result, reason);
    return result;
  }
  // The 0 asks for a new notification rather than the replacement of an earlier one, and -1 leaves
  // the expiry to the server. Actions are listed as pairs of key and label, here "default" shown
  // as "Open".
  std::uint32_t notify(const std::string& summary, const std::string& body) {
    std::uint32_t id = 0;
    const std::map<std::string, sdbus::Variant> hints{{"desktop-entry", sdbus::Variant(std::string("ai.example"))}};
    notifications_->callMethod("Notify")
        .onInterface("org.freedesktop.Notifications")
        .withArguments(std::string("Example"), std::uint32_t{0}, std::string(""), summary, body,
                       std::vector<std::string>{"default", "Open"}, hints, std::int32_t{-1})
        .storeResultsTo(id);
    return id;
  }
  // Counts everything recorded so far, endpoints and signals together, so the test's steps wait
  // for 1, 2 and 3 in turn.
  bool await(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // The connection comes first so that it outlives the object and the proxies built on it.
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> connector_;
  std::unique_ptr<sdbus::IProxy> notifications_;
  std::unique_ptr<sdbus::IProxy> distributor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

TEST(SessionServicesProgramThreads, PrintsRegistrationsAndNotificationsAndInvokesAndClosesOnCommand) {
  platform::PrivateSessionBus bus;
  Program program;
  // Waiting for this line before the client connects ensures that both services can already be
  // reached on the bus.
  const auto first = program.next("session_services");
  ASSERT_TRUE(first) << "no first line";
  EXPECT_EQ(first->at("session_services").at("distributor"), "org.unifiedpush.Distributor.fake");

  Client client(bus.address());
  EXPECT_EQ(client.registerConnector("tok"), "REGISTRATION_SUCCEEDED");
  ASSERT_TRUE(client.await(1));
  EXPECT_EQ(client.events()[0].rfind("endpoint tok http://127.0.0.1:", 0), 0u) << client.events()[0];
  const auto registered = program.next("distributor");
  ASSERT_TRUE(registered);
  // The whole inner object is compared, so a field too many fails as surely as a wrong one.
  EXPECT_EQ(registered->at("distributor"),
            (json{{"method", "Register"}, {"service_name", "ai.example.Connector"}, {"token", "tok"}}));

  const std::uint32_t id = client.notify("Dentist", "Thursday at 3");
  const auto posted = program.next("notify");
  ASSERT_TRUE(posted);
  // In these braces {"default", "Open"} becomes a JSON array, since its elements are plain
  // strings, while the hints, a list of one key and value pair, become an object.
  EXPECT_EQ(posted->at("notify"), (json{{"id", id},
                                        {"app_name", "Example"},
                                        {"summary", "Dentist"},
                                        {"body", "Thursday at 3"},
                                        {"actions", {"default", "Open"}},
                                        {"hints", {{"desktop-entry", "ai.example"}}}}));

  program.send({{"invoke", {{"id", id}, {"action", "default"}}}});
  const auto invoked = program.next("invoked");
  ASSERT_TRUE(invoked);
  EXPECT_EQ(invoked->at("invoked"), id);
  // The reply on standard output and the signal on the bus travel separately, so having read one
  // does not mean the other has arrived.
  ASSERT_TRUE(client.await(2));
  EXPECT_EQ(client.events()[1], "invoked " + std::to_string(id) + " default");

  program.send({{"close", {{"id", id}}}});
  const auto closed = program.next("closed");
  ASSERT_TRUE(closed);
  ASSERT_TRUE(client.await(3));
  // The command gave no reason, so the final 2 is the program's default; for id 1 the event reads
  // "closed 1 2".
  EXPECT_EQ(client.events()[2], "closed " + std::to_string(id) + " 2");

  // Each command is refused for a different cause: an invoke without its action, an id that is not
  // a number, an unknown key, and JSON that is not an object.
  for (const json& wrong : {json{{"invoke", {{"id", id}}}}, json{{"close", {{"id", "one"}}}}, json{{"open", 1}},
                            json::array({1})}) {
    program.send(wrong);
    const auto refused = program.next("error");
    ASSERT_TRUE(refused) << wrong.dump();
  }
  EXPECT_EQ(client.events().size(), 3u) << "a refused command sends nothing";
  // Each line read so far was the one awaited; a second "notify" for the single post, for
  // instance, would have been kept here.
  EXPECT_TRUE(program.others.empty()) << program.others.front().dump();

  // The end of input makes the program leave its read loop, join its watcher thread and return 0.
  program.closeInput();
  EXPECT_EQ(program.wait(), 0);
}

}  // namespace
}  // namespace vorla::localservices::session_services_program_test
