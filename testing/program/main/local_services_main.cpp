// vorla-local-services --state DIR [--port NAME=N]...
//
// Starts every local stand-in on 127.0.0.1 and prints, on standard output, one JSON line:
//   {"origins":{"backend":..,"realtime":..,"runner":..,"release_list":..,"downloads":..,
//    "analytics":..},"services":"DIR/services.json"}
// then one line per code the backend mails: {"mail":address,"code":code}, and one per invitation
// link the family host e-mails: {"mail":address,"invite":link}, and one per connector
// authorization opened: {"authorization":name,"callback":"vorla://connectors/verify#SESSION"}
// (the link the authorization page would return with). On standard input it takes one JSON
// command a line: {"push":{"email":..,"preview_title":..,"preview_body":..}} (optional
// "object_id", default the account's latest personal conversation; "record_kind", "code",
// "title", "body") relays a push to each active push-token record of that account and answers
//   {"pushed":[{"record":..,"device_key_id":..,"outcome":"sent 200","sealed":true},..]}
// or {"pushed":null,"error":..}; other lines are answered {"error":..}. The end of standard
// input ends only the commands. SIGINT or SIGTERM
// stops every server, saves the state and exits 0. Errors go to standard error with a
// non-zero exit. These are local stand-ins, not the real services.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/program/local_services.hpp"

namespace {

using vorla::localservices::LocalServices;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

std::mutex outputMutex;

void printLine(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Answers one command line of standard input.
std::string commandAnswer(LocalServices& services, const std::string& line) {
  using Json = nlohmann::ordered_json;
  const Json command = Json::parse(line, nullptr, false);
  if (!command.is_object() || !command.contains("push") || !command["push"].is_object())
    return Json{{"error", "a command is one JSON object such as {\"push\":{...}}"}}.dump();
  const Json& push = command["push"];
  const auto text = [&](const char* key, const std::string& otherwise) {
    return push.contains(key) && push[key].is_string() ? push[key].get<std::string>() : otherwise;
  };
  const auto number = [&](const char* key, std::int32_t otherwise) {
    return push.contains(key) && push[key].is_number_integer() ? push[key].get<std::int32_t>() : otherwise;
  };
  vorla::localservices::ScriptedPush scripted;
  scripted.objectId = text("object_id", "");
  scripted.recordKind = number("record_kind", scripted.recordKind);
  scripted.code = number("code", scripted.code);
  scripted.title = text("title", scripted.title);
  scripted.body = text("body", scripted.body);
  scripted.previewTitle = text("preview_title", "");
  scripted.previewBody = text("preview_body", "");
  try {
    Json pushed = Json::array();
    for (const auto& delivery : services.relayPush(text("email", ""), scripted)) {
      pushed.push_back(
          Json{{"record", delivery.recordId}, {"device_key_id", delivery.deviceKeyId}, {"outcome", delivery.outcome},
               {"sealed", delivery.sealed}});
    }
    return Json{{"pushed", pushed}}.dump();
  } catch (const std::exception& e) {
    return Json{{"pushed", nullptr}, {"error", e.what()}}.dump();
  }
}

int usage(const std::string& problem) {
  std::cerr << "vorla-local-services: " << problem << "\n"
            << "usage: vorla-local-services --state DIR [--port NAME=N]...\n"
            << "  NAME is one of: backend realtime runner release_list downloads analytics updates\n";
  return 2;
}

std::optional<int> portNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(text);
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  vorla::localservices::LocalServicesOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--state" && i + 1 < argc) {
      options.stateDirectory = argv[++i];
    } else if (argument == "--port" && i + 1 < argc) {
      const std::string value = argv[++i];
      const auto equals = value.find('=');
      if (equals == std::string::npos) return usage("--port takes NAME=N");
      const std::string name = value.substr(0, equals);
      const auto& names = LocalServices::serviceNames();
      if (std::find(names.begin(), names.end(), name) == names.end()) return usage("no service is called \"" + name + "\"");
      const auto port = portNumber(value.substr(equals + 1));
      if (!port) return usage("\"" + value.substr(equals + 1) + "\" is no port number");
      options.ports[name] = *port;
    } else {
      return usage("unexpected argument \"" + argument + "\"");
    }
  }
  if (!options.stateDirectory) return usage("--state DIR is required");
  {
    // The directory itself is made private by the services; missing parents are made here.
    std::error_code error;
    auto directory = std::filesystem::absolute(*options.stateDirectory, error).lexically_normal();
    if (!directory.has_filename()) directory = directory.parent_path();
    if (!error) std::filesystem::create_directories(directory.parent_path(), error);
    if (error) {
      std::cerr << "vorla-local-services: " << options.stateDirectory->string() << ": " << error.message() << "\n";
      return 1;
    }
    options.stateDirectory = directory;
  }
  options.report = [](const std::string& message) { std::cerr << "vorla-local-services: " << message << std::endl; };

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << "vorla-local-services: no pipe: " << std::strerror(errno) << "\n";
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::optional<LocalServices> services;
  try {
    services.emplace(std::move(options));
  } catch (const std::exception& e) {
    std::cerr << "vorla-local-services: " << e.what() << "\n";
    return 1;
  }

  // The listeners are in place before the origins line: a reader may ask for a code the moment
  // it has read that line.
  services->backend().setMailListener([](const std::string& email, const std::string& code) {
    printLine(nlohmann::ordered_json{{"mail", email}, {"code", code}}.dump());
  });
  services->invitations().onMail([](const vorla::localservices::InvitationsStandIn::Mail& mail) {
    printLine(nlohmann::ordered_json{{"mail", mail.address}, {"invite", mail.link}}.dump());
  });
  services->connectors().onAuthorization([](const vorla::localservices::ConnectorsStandIn::AuthorizationIssued& issued) {
    printLine(nlohmann::ordered_json{{"authorization", issued.name}, {"callback", issued.callback}}.dump());
  });
  nlohmann::ordered_json first = nlohmann::ordered_json::object();
  first["origins"] = services->origins();
  first["services"] = services->servicesFile()->string();
  printLine(first.dump());

  // The main thread waits for a signal and answers the commands of standard input; each second
  // it ends the turns no device follows any more, and once an hour it renews certificates that
  // lapse soon.
  int input = STDIN_FILENO;
  std::string pending;
  auto lastTick = std::chrono::steady_clock::now();
  for (int seconds = 0;;) {
    pollfd wait[2] = {{signalPipe[0], POLLIN, 0}, {input, POLLIN, 0}};
    const int ready = ::poll(wait, input >= 0 ? 2 : 1, 1000);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && wait[0].revents != 0) break;
    if (ready > 0 && input >= 0 && wait[1].revents != 0) {
      char buffer[4096];
      const ssize_t got = ::read(input, buffer, sizeof buffer);
      if (got <= 0 && !(got < 0 && (errno == EINTR || errno == EAGAIN))) {
        input = -1;  // no more commands; the services go on
      } else if (got > 0) {
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
          const std::string line = pending.substr(0, end);
          pending.erase(0, end + 1);
          if (line.find_first_not_of(" \t\r") != std::string::npos) printLine(commandAnswer(*services, line));
        }
        if (pending.size() > 65536) pending.clear();
      }
    }
    if (std::chrono::steady_clock::now() - lastTick < std::chrono::seconds(1)) continue;
    lastTick = std::chrono::steady_clock::now();
    services->finishAbandonedTurns();
    if (++seconds % 3600 == 0) services->renewCertificates();
  }
  const bool saved = services->stop();
  services.reset();
  return saved ? 0 : 1;
}
