#pragma once
// The data detector of this desktop: web addresses ("http(s)://...", "www." hosts read as
// "https://"), mail addresses (read as "mailto:"), and postal addresses by a conservative
// pattern (a house number, up to four words and a street word such as "St" or "Avenue",
// optionally ", City" and ", ST 12345"), and telephone numbers: the valid numbers that
// libphonenumber's matcher finds for the region (numbers with a country code in any region).
#include <memory>
#include <string>

#include "platform/datadetector/data_detector.hpp"

namespace platform {

class TextDataDetector final : public DataDetector {
 public:
  // The region of the process's locale when libphonenumber knows it, else "US".
  TextDataDetector();
  // `region`: two-letter region code for numbers written without a country code.
  explicit TextDataDetector(std::string region);
  static std::string defaultRegion();
  ~TextDataDetector() override;
  std::vector<DataDetectorMatch> matches(std::string_view text) const override;

 private:
  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
  std::string region_;
};

// One detector per process, made on first use; null when it cannot be made.
std::shared_ptr<const DataDetector> sharedDataDetector();

}  // namespace platform
