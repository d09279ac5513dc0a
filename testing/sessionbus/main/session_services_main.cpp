// vorla-session-services: a push distributor and a notification server on the session bus named
// by DBUS_SESSION_BUS_ADDRESS, for a whole application run under test. The distributor accepts
// every registration with an HTTP endpoint of its own on 127.0.0.1 (whose POSTs reach the
// registering connector as Messages); the notification server answers as a desktop's does.
//
// Standard output, one JSON object a line: {"session_services":{"distributor":<name>}} once both
// are on the bus, then {"distributor":{"method","service_name","token"}} for each call the
// distributor gets and {"notify":{"id","app_name","summary","body","actions","hints"}} for each
// notification posted. Standard input, one JSON command a line:
//   {"invoke":{"id":N,"action":"default"}}  the user clicks the notification (or a button),
//                                            answered {"invoked":N};
//   {"close":{"id":N}}                       it goes away, dismissed by the user (optional
//                                            "reason"), answered {"closed":N};
// anything else is answered {"error":...}. The end of standard input ends the program.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "testing/sessionbus/fake_notification_server.hpp"
#include "testing/sessionbus/fake_push_distributor.hpp"

namespace {

using nlohmann::json;
using vorla::localservices::FakeNotificationServer;
using vorla::localservices::FakePushDistributor;
using vorla::localservices::PushRegisterAnswer;

constexpr const char* kDistributorName = "org.unifiedpush.Distributor.fake";

std::mutex outputMutex;

void print(const json& line) {
  std::lock_guard lock(outputMutex);
  std::fputs((line.dump() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Prints what the stand-ins record as it comes, until `stop`.
void watch(const FakePushDistributor& distributor, const FakeNotificationServer& notifications,
           const std::atomic<bool>& stop) {
  std::size_t calls = 0;
  std::size_t posts = 0;
  while (!stop) {
    // Each wait is bounded so that `stop` is seen; whichever of the two moved is printed.
    notifications.awaitPosts(posts + 1, std::chrono::milliseconds(100));
    const auto recorded = distributor.calls();
    for (std::size_t i = calls; i < recorded.size(); ++i) {
      const auto& call = recorded[i];
      print({{"distributor", {{"method", call.method}, {"service_name", call.serviceName}, {"token", call.token}}}});
    }
    calls = recorded.size();
    const auto posted = notifications.posts();
    for (std::size_t i = posts; i < posted.size(); ++i) {
      const auto& post = posted[i];
      print({{"notify",
              {{"id", post.id},
               {"app_name", post.appName},
               {"summary", post.summary},
               {"body", post.body},
               {"actions", post.actions},
               {"hints", post.hints}}}});
    }
    posts = posted.size();
  }
}

json answer(FakeNotificationServer& notifications, const std::string& line) {
  const json command = json::parse(line, nullptr, false);
  if (!command.is_object()) return {{"error", "not a JSON object"}};
  const auto idOf = [](const json& arguments) -> std::optional<std::uint32_t> {
    if (!arguments.is_object() || !arguments.contains("id") || !arguments["id"].is_number_unsigned()) return {};
    return arguments["id"].get<std::uint32_t>();
  };
  if (command.contains("invoke")) {
    const json& arguments = command["invoke"];
    const auto id = idOf(arguments);
    if (!id || !arguments.contains("action") || !arguments["action"].is_string()) {
      return {{"error", "invoke takes an \"id\" and an \"action\""}};
    }
    notifications.invokeAction(*id, arguments["action"].get<std::string>());
    return {{"invoked", *id}};
  }
  if (command.contains("close")) {
    const json& arguments = command["close"];
    const auto id = idOf(arguments);
    if (!id) return {{"error", "close takes an \"id\""}};
    std::uint32_t reason = 2;
    if (arguments.contains("reason")) {
      if (!arguments["reason"].is_number_unsigned()) return {{"error", "a close's \"reason\" is a number"}};
      reason = arguments["reason"].get<std::uint32_t>();
    }
    notifications.sendClosed(*id, reason);
    return {{"closed", *id}};
  }
  return {{"error", "unknown command"}};
}

}  // namespace

int main() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    std::fprintf(stderr, "vorla-session-services: DBUS_SESSION_BUS_ADDRESS is not set\n");
    return 2;
  }
  try {
    FakeNotificationServer notifications{address};
    PushRegisterAnswer accepting;
    accepting.httpEndpoint = true;
    FakePushDistributor distributor{address, {accepting}, kDistributorName};
    print({{"session_services", {{"distributor", kDistributorName}}}});

    std::atomic<bool> stop{false};
    std::thread watcher{[&] { watch(distributor, notifications, stop); }};
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      json reply;
      try {
        reply = answer(notifications, line);
      } catch (const std::exception& error) {
        reply = {{"error", error.what()}};
      }
      print(reply);
    }
    stop = true;
    watcher.join();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorla-session-services: %s\n", error.what());
    return 1;
  }
  return 0;
}
