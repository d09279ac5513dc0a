/*
 * Decides whether the web engine could start here and keeps the answer for QML. The facts come
 * either from this process or from a set put in place by useWebEngineStartInputsForProcess, which
 * a mutex guards. webEngineStartProblem turns them into a reason or nothing, without reading the
 * environment itself. WebEngineStart does this once, as it is constructed, so inputs replaced
 * later don't change an existing object.
 */
#include "app/webview/web_engine_start.hpp"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <sstream>

namespace vorla::app {

namespace {

std::mutex& inputsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<WebEngineStartInputs>& inputsForProcess() {
  static std::optional<WebEngineStartInputs> inputs;
  return inputs;
}

// Matches a whole word or a word followed by "=": "--no-sandbox" and "--no-sandbox=1" both count
// as "--no-sandbox", while "--no-sandbox-extra" does not.
bool hasSwitch(const std::vector<std::string>& switches, const std::string& name) {
  return std::any_of(switches.begin(), switches.end(),
                     [&](const std::string& word) { return word == name || word.rfind(name + "=", 0) == 0; });
}

// The engine's switches: the flags variable's words when it is set, else the program's
// arguments after "--webEngineArgs".
std::vector<std::string> engineSwitches(const WebEngineStartInputs& inputs) {
  std::vector<std::string> switches;
  // A variable that is set but empty still wins: the list comes out empty and the arguments are
  // not looked at.
  if (inputs.chromiumFlags) {
    std::istringstream words(*inputs.chromiumFlags);
    for (std::string word; words >> word;) switches.push_back(word);
    return switches;
  }
  const auto marker = std::find(inputs.arguments.begin(), inputs.arguments.end(), "--webEngineArgs");
  if (marker != inputs.arguments.end()) switches.assign(std::next(marker), inputs.arguments.end());
  return switches;
}

}  // namespace

void readWebPagesToAssistiveTechnologies() {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", QByteArray("1"));
}

WebEngineStartInputs WebEngineStartInputs::ofThisProcess() {
  WebEngineStartInputs inputs;
  inputs.isRoot = ::geteuid() == 0;
  inputs.sandboxDisabled = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    inputs.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  }
  // QCoreApplication::arguments() needs the application object; without one the list stays empty,
  // so a "--no-sandbox" given on the command line goes unseen.
  if (QCoreApplication::instance() != nullptr) {
    for (const auto& argument : QCoreApplication::arguments()) inputs.arguments.push_back(argument.toStdString());
  }
  return inputs;
}

std::string webEngineRootProblem() {
  return "The embedded browser cannot start as the root user; to allow it, start Vorla with "
         "QTWEBENGINE_DISABLE_SANDBOX=1 set, which turns the browser’s sandbox off.";
}

std::optional<std::string> webEngineStartProblem(const WebEngineStartInputs& inputs) {
  // For example, root with the flags "--foo --no-sandbox" gives no problem; root with "--foo"
  // alone gives the text.
  if (!inputs.isRoot || inputs.sandboxDisabled || hasSwitch(engineSwitches(inputs), "--no-sandbox")) {
    return std::nullopt;
  }
  return webEngineRootProblem();
}

void useWebEngineStartInputsForProcess(std::optional<WebEngineStartInputs> inputs) {
  std::lock_guard lock(inputsMutex());
  inputsForProcess() = std::move(inputs);
}

WebEngineStart::WebEngineStart(QObject* parent) : QObject(parent) {
  std::optional<WebEngineStartInputs> given;
  {
    // Copied under the lock, so the evaluation below runs without holding it.
    std::lock_guard lock(inputsMutex());
    given = inputsForProcess();
  }
  const auto problem = webEngineStartProblem(given ? *given : WebEngineStartInputs::ofThisProcess());
  if (!problem) return;
  problem_ = QString::fromStdString(*problem);
  // Shared by all instances: a later one still gets its problem text but logs nothing.
  static std::once_flag logged;
  std::call_once(logged, [&] { qWarning("%s", problem->c_str()); });
}

}  // namespace vorla::app
