// vorla-local-services --state DIR [--port NAME=N]...
//
// Starts every local stand-in on 127.0.0.1 and prints, on standard output, one JSON line:
//   {"origins":{"backend":..,"realtime":..,"runner":..,"release_list":..,"downloads":..,
//    "analytics":..},"services":"DIR/services.json"}
// then one line per code the backend mails: {"mail":address,"code":code}, and one per invitation
// link the family host e-mails: {"mail":address,"invite":link}, and one per connector
// authorization opened: {"authorization":name,"callback":"vorla://connectors/verify#SESSION"}
// (the link the authorization page would return with). SIGINT or SIGTERM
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

  nlohmann::ordered_json first = nlohmann::ordered_json::object();
  first["origins"] = services->origins();
  first["services"] = services->servicesFile()->string();
  printLine(first.dump());
  services->backend().setMailListener([](const std::string& email, const std::string& code) {
    printLine(nlohmann::ordered_json{{"mail", email}, {"code", code}}.dump());
  });
  services->invitations().onMail([](const vorla::localservices::InvitationsStandIn::Mail& mail) {
    printLine(nlohmann::ordered_json{{"mail", mail.address}, {"invite", mail.link}}.dump());
  });
  services->connectors().onAuthorization([](const vorla::localservices::ConnectorsStandIn::AuthorizationIssued& issued) {
    printLine(nlohmann::ordered_json{{"authorization", issued.name}, {"callback", issued.callback}}.dump());
  });

  // The main thread waits for a signal; each second it ends the turns no device follows any
  // more, and once an hour it renews certificates that lapse soon.
  for (int seconds = 0;; ++seconds) {
    pollfd wait{signalPipe[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, 1000);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) break;
    if (ready != 0) continue;
    services->finishAbandonedTurns();
    if (seconds % 3600 == 3599) services->renewCertificates();
  }
  const bool saved = services->stop();
  services.reset();
  return saved ? 0 : 1;
}
