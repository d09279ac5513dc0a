// vorla-push-preview on a private session bus beside the notification server's and the
// distributor's stand-ins and a stand-in of the application's bus interface.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/bundle/bundle_info.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"
#include "platform/dbus/private_bus.hpp"
#include "platform/json/json.hpp"
#include "testing/sessionbus/fake_notification_server.hpp"
#include "testing/sessionbus/fake_push_distributor.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using vorla::localservices::FakeNotificationServer;
using vorla::localservices::FakePushDistributor;

// The name the service takes on the bus, and the one the tests send messages to and watch for.
constexpr const char* kConnector = "ai.vorlaapp.vorla.PushConnector";

// The application's org.freedesktop.Application, recording ActivateAction; it may also hold the
// connector name, as the running application does.
class ApplicationStandIn {
 public:
  // The names are requested first and the event loop starts last, so no call is handled before
  // ActivateAction is registered. With ownsConnector the connector name is taken as well, which
  // leaves the service started later without it.
  ApplicationStandIn(const std::string& address, bool ownsConnector)
      : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {
    connection_->requestName("ai.vorlaapp.vorla");
    if (ownsConnector) connection_->requestName(kConnector);
    object_ = sdbus::createObject(*connection_, "/ai/vorlaapp/vorla");
    object_->registerMethod("ActivateAction")
        .onInterface("org.freedesktop.Application")
        .implementedAs([this](const std::string& action, const std::vector<sdbus::Variant>& parameters,
                              const std::map<std::string, sdbus::Variant>&) {
          // This runs on the connection's event loop thread while the test waits in awaitAction,
          // so actions_ is touched only under the mutex.
          std::lock_guard lock(mutex_);
          // A call without a text as its first parameter is still recorded, with an empty payload,
          // so a test sees the call and fails on its content.
          actions_.emplace_back(action, parameters.empty() || !parameters[0].containsValueOfType<std::string>()
                                            ? std::string()
                                            : parameters[0].get<std::string>());
          changed_.notify_all();
        });
    object_->finishRegistration();
    connection_->enterEventLoopAsync();
  }
  // The loop has to stop before the members go: the handler uses the mutex, the condition variable
  // and the list, which are destroyed before the connection.
  ~ApplicationStandIn() { connection_->leaveEventLoop(); }
  bool awaitAction(std::pair<std::string, std::string>& out) {
    std::unique_lock lock(mutex_);
    // The predicate also finds an action that arrived before the wait began. The action is read
    // but not removed, so a second call would give the same one.
    if (!changed_.wait_for(lock, 10s, [&] { return !actions_.empty(); })) return false;
    out = actions_.front();
    return true;
  }

 private:
  // Declared before object_, so the object is destroyed while its connection still exists.
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> actions_;
};

class PushPreviewServiceThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    home_ = std::filesystem::temp_directory_path() / ("vorla-push-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    // The test for a positive id matters: kill with -1 would signal every process the user may
    // signal. The child is ended and reaped before its home is removed.
    if (child_ > 0) {
      ::kill(child_, SIGTERM);
      ::waitpid(child_, nullptr, 0);
    }
    std::filesystem::remove_all(home_);
  }
  // The service with an empty home: its keychain holds no secret.
  void start() {
    const std::string program = VORLA_PUSH_PREVIEW_PROGRAM;
    // These three entries are the child's whole environment; nothing is inherited. They point it
    // at the private bus and keep its data under home_.
    std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "HOME=" + home_.string(),
                                 "XDG_DATA_HOME=" + (home_ / "data").string()};
    std::vector<char*> envp;
    // The pointers refer into env, which is already complete; adding to it after this could move
    // the strings and leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // posix_spawn returns the error number itself rather than setting errno. A failed assertion
    // leaves only start(), not the test that called it.
    ASSERT_EQ(::posix_spawn(&child_, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  }
  // Whether the service ended by itself within the bound (its status then in `status`).
  bool awaitExit(int& status, std::chrono::milliseconds bound = 10s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      // With WNOHANG, waitpid gives 0 while the child still runs, so the loop goes on until the
      // child is reaped or the bound passes.
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        // Once reaped, the id may be given to another process, so it is forgotten here and
        // TearDown signals nothing.
        child_ = -1;
        return true;
      }
      std::this_thread::sleep_for(20ms);  // polling a process, not waiting on a thread of ours
    }
    return false;
  }
  bool awaitConnectorOwner(std::chrono::milliseconds bound = 10s) {
    auto bus = platform::DBusConnection::session();
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      if (bus->nameHasOwner(kConnector)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The connector's Message method takes the push as an array of bytes, not as a string.
  static std::vector<std::uint8_t> message(const platform::Json& json) {
    const std::string text = json.dump();
    return {text.begin(), text.end()};
  }

  // Declared first, so the bus is up before SetUp and outlives the other members.
  platform::PrivateSessionBus bus_;
  std::filesystem::path home_;
  pid_t child_ = -1;
};

// Follows one push through its whole life: shown with its own text, opened through the default
// action, closed, and the service's exit with status 0.
TEST_F(PushPreviewServiceThreads, AwayAPushIsShownAndDefaultAsksTheApplicationToOpenIt) {
  FakeNotificationServer server(bus_.address());
  FakePushDistributor distributor(bus_.address());
  ApplicationStandIn application(bus_.address(), false);
  start();
  ASSERT_TRUE(awaitConnectorOwner());
  // The keychain is empty, so the "sealed" text is never opened; didReceive still removes it,
  // which the comparison of the payload below depends on.
  distributor.sendMessage(kConnector, "token", message({{"title", "New message"}, {"body", "Open Vorla to read it"},
                                                        {"data", {{"v", "1"}, {"sealed", "QPVB"}, {"object_id", "o"}}}}),
                          "m1");
  ASSERT_TRUE(server.awaitPosts(1));
  const auto post = server.posts().front();
  // No secret here: the server's text.
  EXPECT_EQ(post.summary, "New message");
  EXPECT_EQ(post.body, "Open Vorla to read it");
  EXPECT_NE(std::find(post.actions.begin(), post.actions.end(), "default"), post.actions.end());
  EXPECT_EQ(post.hints.at("desktop-entry"), "ai.vorlaapp.vorla");

  server.invokeAction(post.id, "default");
  std::pair<std::string, std::string> action;
  ASSERT_TRUE(application.awaitAction(action));
  EXPECT_EQ(action.first, "open-push");
  const auto userInfo = platform::Json::parse(action.second);
  EXPECT_EQ(userInfo, (platform::Json{{"v", "1"}, {"object_id", "o"}})) << "sealed is gone";

  // Closing takes the last id out of the service's shown map; with no post under way its main loop
  // then quits.
  server.sendClosed(post.id);
  int status = -1;
  ASSERT_TRUE(awaitExit(status)) << "it ends once its notifications are closed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PushPreviewServiceThreads, APushSealedToThisDeviceShowsThePreviewTheApplicationsSecretOpens) {
  // The secret where the application stores it when no Secret Service runs: the keychain file
  // in the application's data folder, under the application's query.
  const std::string deviceKeyId = "21223344-5566-4778-899a-abbccddeeff1";
  const auto crypto = std::make_shared<vorla::encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  // Parentheses give 32 bytes of value 7; the braces on the next line give a single byte of value
  // 1, the version.
  const platform::Bytes seed(32, 7);
  platform::Bytes stored{1};
  // Two digits make one byte, and a hyphen is stepped over first: at 8 the index moves to 9, reads
  // "55" and goes on to 11. With the version and the seed this makes 1 + 16 + 32 = 49 bytes, the
  // size fromStored demands.
  for (std::size_t at = 0; at < deviceKeyId.size(); at += 2) {
    if (deviceKeyId[at] == '-') ++at;
    stored.push_back(static_cast<std::uint8_t>(std::stoi(deviceKeyId.substr(at, 2), nullptr, 16)));
  }
  stored.insert(stored.end(), seed.begin(), seed.end());
  // The path follows from start(), which sets the data home to home_/data, and from the folder
  // name "vorla" that the program sets at its start.
  platform::FileKeychain keychain(home_ / "data" / "vorla" / "keychain");
  ASSERT_EQ(keychain.add({"ai.vorlaapp.vorla.push-preview", "push-preview.v1", stored, "AfterFirstUnlockThisDeviceOnly",
                          platform::builtInBundleInfo().text(platform::kBundleSharedKeychainGroupKey)}),
            platform::kKeychainSuccess);

  const std::string space = "6f1c2a3b-4d5e-4f60-8172-839405a6b7c8";
  const std::string chat = "0a1b2c3d-4e5f-4061-9273-8495a6b7c8d9";
  // The binding sealed here must equal the one the service rebuilds: 1 and 2 match "record_kind"
  // and "code" in the payload, and the key id matches the stored one. A difference in any of them
  // would show the push's own text.
  const platform::Bytes sealed = vorla::encryption::PushPreviewCodec(crypto).seal(
      vorla::encryption::PushPreviewBinding(space, chat, 1, 2, deviceKeyId),
      vorla::encryption::PushPreview{"Dentist", "Thursday at 3"}, crypto->seedKeypair(seed).publicKey);

  FakeNotificationServer server(bus_.address());
  FakePushDistributor distributor(bus_.address());
  ApplicationStandIn application(bus_.address(), false);
  start();
  ASSERT_TRUE(awaitConnectorOwner());
  // The payload's values are all texts, since the service refuses a JSON number for "record_kind"
  // or "code". The outer title and body differ from the sealed ones, so the post shows which were
  // used.
  distributor.sendMessage(kConnector, "token",
                          message({{"title", "Vorla"},
                                   {"body", "Something new is waiting in Vorla."},
                                   {"data",
                                    {{"v", "1"},
                                     {"space_id", space},
                                     {"object_id", chat},
                                     {"record_kind", "1"},
                                     {"code", "2"},
                                     {"sealed", platform::toBase64(sealed)}}}}),
                          "m3");
  ASSERT_TRUE(server.awaitPosts(1));
  EXPECT_EQ(server.posts().front().summary, "Dentist");
  EXPECT_EQ(server.posts().front().body, "Thursday at 3");
}

TEST_F(PushPreviewServiceThreads, WhileTheApplicationHoldsTheNameTheServiceGetsNothing) {
  FakeNotificationServer server(bus_.address());
  FakePushDistributor distributor(bus_.address());
  ApplicationStandIn application(bus_.address(), true);
  start();
  int status = -1;
  ASSERT_TRUE(awaitExit(status)) << "without the name it has nothing to do";
  distributor.sendMessage(kConnector, "token", message({{"title", "t"}, {"body", "b"}}), "m2");
  // A missing post can only be seen by waiting, so this shows that none came within 300 ms and
  // costs that time on each passing run.
  EXPECT_FALSE(server.awaitPosts(1, 300ms));
}

}  // namespace
