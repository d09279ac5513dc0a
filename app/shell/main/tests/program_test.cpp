// The `vorla` program's refusals at start: a clear message on stderr and exit status 1,
// before any window or service is touched.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "app/shell/startup/services_file.hpp"

namespace vorla::app {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string standardError;
};

ProgramRun runProgram(const QStringList& arguments) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  program.setProcessEnvironment(environment);
  program.start(VORLA_PROGRAM, arguments);
  if (!program.waitForFinished(60000)) {
    program.kill();
    program.waitForFinished(5000);
    return {};
  }
  return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
          program.readAllStandardError().toStdString()};
}

TEST(VorlaProgramTest, RefusesABadStartWithAMessageNamingTheFaultAndStatusOne) {
  QTemporaryDir folder;
  const auto write = [&](const char* name, const std::string& text) {
    const std::string path = folder.filePath(name).toStdString();
    std::ofstream(path) << text;
    return QString::fromStdString(path);
  };
  struct Case {
    const char* what;
    QStringList arguments;
    std::string expected;  // in the message
  };
  std::vector<Case> cases = {
      {"an unknown option", {"--what"}, "--what"},
      {"a link of another scheme", {"https://example.com"}, "https://example.com"},
  };
  if (acceptsLocalServices()) {
    cases.push_back({"a malformed services file", {"--services", write("malformed.json", "{\"format\": 1,")}, "JSON"});
    cases.push_back({"an unknown field", {"--services", write("unknown.json", "{\"format\": 1, \"mystery\": true}")},
                     "\"mystery\""});
    cases.push_back({"a missing file", {"--services", folder.filePath("absent.json")}, "absent.json"});
  } else {
    cases.push_back({"services in a build without them", {"--services", write("any.json", "{}")}, "--services"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = runProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find(c.expected), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.rfind("vorla: ", 0), 0u) << run.standardError;
  }
}

}  // namespace
}  // namespace vorla::app
