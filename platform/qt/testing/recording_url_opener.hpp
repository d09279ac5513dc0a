#pragma once
// The desktop's link opener in a test: it keeps every address it is handed and answers as set.

#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/url_opener.hpp"

namespace platform::uitest {

class RecordingUrlOpener final : public IUrlOpener {
 public:
  bool open(std::string_view url) override {
    opened.emplace_back(url);
    return accepts;
  }
  // Whether the desktop opens what it is handed.
  bool accepts = true;
  std::vector<std::string> opened;
};

}  // namespace platform::uitest
