#pragma once
// The data detector of this desktop: web addresses ("http(s)://...", "www." hosts read as
// "https://"), mail addresses (read as "mailto:"), and postal addresses by a conservative
// pattern (a house number, up to four words and a street word such as "St" or "Avenue",
// optionally ", City" and ", ST 12345"). Telephone numbers are not found yet.
#include <memory>

#include "platform/datadetector/data_detector.hpp"

namespace platform {

class TextDataDetector final : public DataDetector {
 public:
  TextDataDetector();
  ~TextDataDetector() override;
  std::vector<DataDetectorMatch> matches(std::string_view text) const override;

 private:
  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
};

// One detector per process, made on first use; null when it cannot be made.
std::shared_ptr<const DataDetector> sharedDataDetector();

}  // namespace platform
