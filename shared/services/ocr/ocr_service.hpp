#pragma once
// Text recognition of one image.

#include <boost/describe.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vorla::services {

struct ImageTextRecognition {
  std::string transcript;
  std::string structuredEvidence;

  // Nothing recognised.
  static const ImageTextRecognition Empty;

  bool operator==(const ImageTextRecognition&) const = default;
};
BOOST_DESCRIBE_STRUCT(ImageTextRecognition, (), (transcript, structuredEvidence))

inline const ImageTextRecognition ImageTextRecognition::Empty{};

class IOcrService {
 public:
  virtual ~IOcrService() = default;
  // Blocking; never on the main thread.
  virtual ImageTextRecognition recognize(const std::vector<std::uint8_t>& imageBytes) = 0;
  virtual std::string recognizeText(const std::vector<std::uint8_t>& imageBytes) {
    return recognize(imageBytes).transcript;
  }
  // Cancels a recognition in progress.
  virtual void cancelRecognition() = 0;
};

}  // namespace vorla::services
