#pragma once
// Structurally valid runner session boxes (nothing in them opens) and gateway request texts,
// for tests of the library's checks.

#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "runner-client/internal/support/secret.hpp"

namespace vorla::localservices {

// A runner session box with its request frame: header of `header` bytes, sealed frame of
// `frame` bytes, identifiers agreeing between the two.
inline runnerclient::Bytes makeBox(std::size_t frame = 242, std::size_t header = 104) {
  runnerclient::Bytes box(6 + header + frame);
  for (std::size_t i = 0; i < box.size(); ++i) box[i] = static_cast<std::uint8_t>(i * 7 + 3);
  box[0] = 'Q', box[1] = 'S', box[2] = 'B', box[3] = 1;
  box[4] = static_cast<std::uint8_t>(header >> 8);
  box[5] = static_cast<std::uint8_t>(header);
  std::size_t b = 6 + header;
  box[b] = 'Q', box[b + 1] = 'R', box[b + 2] = 'C', box[b + 3] = 1, box[b + 4] = 1;
  std::copy_n(box.begin() + 6, 16, box.begin() + b + 45);   // request id
  std::copy_n(box.begin() + 22, 16, box.begin() + b + 29);  // device key id
  std::copy_n(box.begin() + 38, 32, box.begin() + b + 69);  // device public key
  return box;
}

inline std::string requestJson(const std::string& endpoint, const std::string& operation,
                               const runnerclient::Bytes& body) {
  nlohmann::ordered_json request;
  request["endpoint"] = endpoint;
  request["operation"] = operation;
  request["body"] = runnerclient::encodeBase64(body);
  return request.dump();
}

}  // namespace vorla::localservices
