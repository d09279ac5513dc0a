#pragma once
// The desktop's applications as far as links need them: which application handles a URL
// scheme, starting an application by its desktop id, and opening a URL with its handler.
// GioWorkspace asks GIO (the freedesktop.org MIME associations and desktop entries);
// FakeWorkspace answers from what a test sets. Main thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WorkspaceApplication {
  std::string desktopId;  // "org.example.Mail.desktop"
  std::string name;       // the name the desktop shows
  bool operator==(const WorkspaceApplication&) const = default;
};

class IWorkspace {
 public:
  virtual ~IWorkspace() = default;
  // The default handler of `scheme` ("mailto"), or none when no application claims it.
  virtual std::optional<WorkspaceApplication> defaultHandler(std::string_view scheme) const = 0;
  // Starts the application with no arguments; false when there is no such application or it
  // could not be started.
  virtual bool launch(std::string_view desktopId) = 0;
  // Opens `url` with the default handler of its scheme; false when there is none or it failed.
  virtual bool openUrl(std::string_view url) = 0;
};

class GioWorkspace final : public IWorkspace {
 public:
  std::optional<WorkspaceApplication> defaultHandler(std::string_view scheme) const override;
  bool launch(std::string_view desktopId) override;
  bool openUrl(std::string_view url) override;
};

class FakeWorkspace final : public IWorkspace {
 public:
  std::map<std::string, WorkspaceApplication, std::less<>> handlers;
  bool launchSucceeds = true;
  std::vector<std::string> launched;
  std::vector<std::string> opened;

  std::optional<WorkspaceApplication> defaultHandler(std::string_view scheme) const override;
  bool launch(std::string_view desktopId) override;
  // Succeeds (and records the URL) when its scheme has a handler.
  bool openUrl(std::string_view url) override;
};

// The scheme of an absolute URL, lower-cased; empty when there is none.
std::string urlScheme(std::string_view url);

}  // namespace platform
