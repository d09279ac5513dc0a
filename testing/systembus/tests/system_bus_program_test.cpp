// vorla-system-bus as the first-run test uses it: its first line names a bus on which polkit's
// authority confirms the owner without a challenge, and SIGTERM ends it, its bus with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/dbus/dbus_connection.hpp"

extern char** environ;

namespace vorla::localservices::system_bus_program_test {
namespace {

using platform::DBusValue;

// The program's first line, read within ten seconds; empty when none came.
std::string firstLine(int fd) {
  std::string line;
  char c = 0;
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10'000) <= 0 || read(fd, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line.push_back(c);
  }
}

TEST(SystemBusProgram, NamesABusWhoseAuthorityConfirmsTheOwnerAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(VORLA_SYSTEM_BUS_PROGRAM), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, VORLA_SYSTEM_BUS_PROGRAM, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  const std::string line = firstLine(out[0]);
  ASSERT_FALSE(line.empty()) << "no first line";
  const auto address = nlohmann::json::parse(line).at("system_bus").get<std::string>();
  ASSERT_EQ(address.rfind("unix:", 0), 0u) << address;

  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  {
    auto bus = platform::DBusConnection::system();
    const auto subject = DBusValue::structure(
        {DBusValue::string("system-bus-name"),
         DBusValue::variantDict({{"name", DBusValue::variant(DBusValue::string(bus->uniqueName()))}})});
    const auto reply = bus->call({"org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                                  "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization",
                                  {subject, DBusValue::string("ai.vorlaapp.vorla.confirm-owner"),
                                   DBusValue::stringDict({}), DBusValue::uint32(1), DBusValue::string("")}});
    ASSERT_EQ(reply.size(), 1u);
    const auto& fields = reply[0].items();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0].asBool()) << "authorized";
    EXPECT_FALSE(fields[1].asBool()) << "no challenge";
  }

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The bus went with it: its socket no longer answers.
  EXPECT_THROW(platform::DBusConnection::system(), std::exception);
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  close(out[0]);
}

}  // namespace
}  // namespace vorla::localservices::system_bus_program_test
