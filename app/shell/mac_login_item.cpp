#include "app/shell/mac_login_item.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJSEngine>
#include <QQmlEngine>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/log/system_log.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

const platform::SystemLogger& logger() {
  static const auto* const instance = new platform::SystemLogger("ai.vorlaapp.vorla.macos", "LoginItem");
  return *instance;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Writes `contents` beside `target` and renames it over; 0 or the failing step's errno.
long writeAtomically(const std::filesystem::path& target, const std::string& contents) {
  std::error_code made;
  std::filesystem::create_directories(target.parent_path(), made);
  if (made) return made.value();
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  const auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return static_cast<long>(error);
  };
  if (::fchmod(fd, 0644) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  return 0;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path executable)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLoginItem::defaultEntryFile() {
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::filesystem::path(home) / ".config";
  } else {
    config = std::filesystem::temp_directory_path();
  }
  return config / "autostart" / "ai.vorlaapp.vorla.desktop";
}

std::string XdgAutostartLoginItem::execArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

std::string XdgAutostartLoginItem::entryText(const std::filesystem::path& executable) {
  return "[Desktop Entry]\nType=Application\nName=Vorla\nComment=Opens Vorla when you log in\nExec=" +
         execArgument(executable.string()) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

MacLoginItemStatus XdgAutostartLoginItem::status() const {
  std::error_code error;
  const bool exists = std::filesystem::exists(entryFile_, error);
  if (error) return MacLoginItemStatus::notFound;
  if (!exists) return MacLoginItemStatus::notRegistered;
  if (!std::filesystem::is_regular_file(entryFile_, error)) return MacLoginItemStatus::notFound;
  std::ifstream file(entryFile_);
  if (!file) return MacLoginItemStatus::notFound;
  std::stringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return MacLoginItemStatus::notFound;

  bool inEntry = false;
  bool ours = false;
  bool switchedOff = false;
  std::string line;
  while (std::getline(contents, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(line.substr(0, equals));
    const std::string value = trim(line.substr(equals + 1));
    if (key == "Exec") ours = value == execArgument(executable_.string());
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      switchedOff = true;
    }
  }
  if (switchedOff) return MacLoginItemStatus::requiresApproval;
  return ours ? MacLoginItemStatus::enabled : MacLoginItemStatus::notRegistered;
}

long XdgAutostartLoginItem::registerItem() {
  // The desktop's own switch stays the user's: only its settings turn the entry back on.
  if (status() == MacLoginItemStatus::requiresApproval) return 0;
  return writeAtomically(entryFile_, entryText(executable_));
}

long XdgAutostartLoginItem::unregisterItem() {
  if (::unlink(entryFile_.c_str()) != 0) return errno;
  return 0;
}

MacLoginItem::MacLoginItem(std::unique_ptr<MacLoginItemService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

MacLoginItem& MacLoginItem::shared() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  static MacLoginItem* const instance = new MacLoginItem(
      std::make_unique<XdgAutostartLoginItem>(XdgAutostartLoginItem::defaultEntryFile(), std::move(executable)));
  return *instance;
}

MacLoginItem* MacLoginItem::create(QQmlEngine*, QJSEngine*) {
  MacLoginItem* instance = &shared();
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

void MacLoginItem::setOn(bool wanted) {
  const long failure = wanted ? service_->registerItem() : service_->unregisterItem();
  if (failure != 0) logger().error("The login item could not be changed: " + std::to_string(failure));
  refresh();
  if (isOn_ != wanted) {
    problem_ = platform::localized("To change this, open your desktop’s settings and go to Startup Applications.",
                                   QStringLiteral("To change this, open your desktop’s settings and go to Startup Applications."));
    Q_EMIT problemChanged();
  }
}

void MacLoginItem::refresh() { setIsOn(service_->status() == MacLoginItemStatus::enabled); }

void MacLoginItem::clearProblem() {
  if (!problem_) return;
  problem_.reset();
  Q_EMIT problemChanged();
}

void MacLoginItem::setIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  Q_EMIT isOnChanged();
}

}  // namespace vorla::app
