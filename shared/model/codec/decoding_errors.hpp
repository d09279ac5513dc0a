#pragma once
// The missing-field failure of the record codecs. Every other decoding failure is the
// platform's JsonError (wrong type, out of range, unknown key, malformed text).

#include <string>
#include <vector>

#include "platform/json/json_error.hpp"

namespace vorla::model::codec {

// One or more required keys were absent: names every missing key and the record's serial
// name in one failure. Its kind is MissingKey; key() is the first missing key.
class MissingFieldError : public platform::JsonError {
 public:
  MissingFieldError(std::vector<std::string> missingKeys, std::string serialName);

  const std::vector<std::string>& missingKeys() const noexcept { return missingKeys_; }
  const std::string& serialName() const noexcept { return serialName_; }

 private:
  std::vector<std::string> missingKeys_;
  std::string serialName_;
};

}  // namespace vorla::model::codec
