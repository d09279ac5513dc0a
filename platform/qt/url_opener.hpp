#pragma once
// Opening a link with the desktop's handler for its scheme.

#include <string_view>

namespace platform {

class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  // Opens `url` when it is an absolute URL (a scheme and nothing a strict parser refuses);
  // false when it was refused or the desktop could not open it.
  virtual bool open(std::string_view url) = 0;
};

// Through QDesktopServices::openUrl; needs the GUI application.
class DesktopUrlOpener final : public IUrlOpener {
 public:
  bool open(std::string_view url) override;
};

// Whether `text` is an absolute URL that may be handed to the desktop.
bool isOpenableUrl(std::string_view text);

}  // namespace platform
