#pragma once
// A record id as the recipient lists hold it: the bytes of its UUID.

#include <string>

#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

inline encryption::ListBytes idBytes(const std::string& uuid) {
  return encryption::ListBytes(model::uuidToBytes(uuid));
}

}  // namespace vorla::family
