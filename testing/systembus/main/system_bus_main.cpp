// vorla-system-bus: a private system bus whose polkit authority allows every check, for a whole
// application run under test. Starts the bus, puts the authority on it, prints one JSON line
// {"system_bus": "<address>"} and runs until SIGTERM or SIGINT; the bus ends with the program.
// A program started with DBUS_SYSTEM_BUS_ADDRESS set to that address finds its device owner
// confirmed without a prompt.
#include <signal.h>

#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "platform/dbus/private_bus.hpp"
#include "testing/systembus/fake_authority.hpp"

int main() {
  try {
    // The daemon is started before the signals are blocked: it must not inherit the mask.
    platform::PrivateSystemBus bus;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the authority's thread starts, so that only sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // Authorized without a challenge: the device has no lock, and the owner is confirmed.
    vorla::localservices::FakeAuthority authority{vorla::localservices::AuthorityResult{.authorized = true}};
    std::printf("%s\n", nlohmann::json{{"system_bus", bus.address()}}.dump().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorla-system-bus: %s\n", error.what());
    return 1;
  }
  return 0;
}
