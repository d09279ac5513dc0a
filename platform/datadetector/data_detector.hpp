#pragma once
// Finds web and mail addresses, telephone numbers and postal addresses in a text, with their
// ranges in UTF-16 units, the way the desktop platform's data detector reports them. Dates and
// times are never looked for.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DataDetectorKind { link, phoneNumber, address };

struct DataDetectorMatch {
  DataDetectorKind kind = DataDetectorKind::link;
  std::size_t start = 0;  // UTF-16 units
  std::size_t end = 0;
  // link: the address read ("www.a.org" as "https://www.a.org", "a@b.c" as "mailto:a@b.c").
  std::optional<std::string> url;
  // phoneNumber: the number as written.
  std::optional<std::string> phoneNumber;
  bool operator==(const DataDetectorMatch&) const = default;
};

class DataDetector {
 public:
  virtual ~DataDetector() = default;
  // Every match of the kinds looked for, in the order of the text.
  virtual std::vector<DataDetectorMatch> matches(std::string_view text) const = 0;
};

}  // namespace platform
