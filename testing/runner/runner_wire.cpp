/*
 * Reads members out of opened command JSON and throws CommandError on a missing or malformed one,
 * so that callers need not check its form again. The strict readers go through member(), while
 * operationOf and conversationIdOf return an empty string instead of throwing and so can be used
 * on a command not yet checked.
 */
#include "testing/runner/runner_wire.hpp"

#include <sodium.h>

#include <limits>

#include "platform/bytes/hex.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::localservices::runner_stand_in {

bool isCanonicalId(const std::string& text) {
  try {
    // An id that parses but is spelt otherwise, with capitals for instance, differs from its
    // canonical form and is refused, so one id cannot appear under two spellings.
    return model::canonicalUuid(text) == text && text != "00000000-0000-0000-0000-000000000000";
  } catch (const std::exception&) {
    return false;
  }
}

const Json& member(const Json& object, const char* key) {
  auto it = object.find(key);
  // For JSON that is no object, find() gives end() as well, so that is refused here too.
  if (it == object.end()) throw CommandError{"invalid_request"};
  return *it;
}

std::string idOf(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string() || !isCanonicalId(value.get<std::string>())) throw CommandError{"invalid_request"};
  return value.get<std::string>();
}

std::int64_t integerOf(const Json& object, const char* key, std::int64_t lowest) {
  const Json& value = member(object, key);
  // False for 2.0: a float is refused even when it is whole.
  if (!value.is_number_integer()) throw CommandError{"invalid_request"};
  const std::int64_t number = value.get<std::int64_t>();
  if (number < lowest) throw CommandError{"invalid_request"};
  return number;
}

std::string textOf(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw CommandError{"invalid_request"};
  return value.get<std::string>();
}

void requireVersion(const Json& object) {
  if (integerOf(object, "version") != 2) throw CommandError{"invalid_request"};
}

std::uint32_t incarnationOf(const Json& command) {
  const std::int64_t incarnation = integerOf(command, "incarnation", 1);
  // Compared in 64 bits, before the cast could turn 4294967296 into 0.
  if (incarnation > std::numeric_limits<std::uint32_t>::max()) throw CommandError{"invalid_request"};
  return static_cast<std::uint32_t>(incarnation);
}

std::string operationOf(const Json& command) {
  if (!command.is_object()) return {};
  auto it = command.find("operation");
  return it != command.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string conversationIdOf(const Json& command) {
  if (!command.is_object()) return {};
  const Json* holder = &command;
  // Without a "request" object the id is looked up in the command itself.
  if (auto request = command.find("request"); request != command.end() && request->is_object()) holder = &*request;
  auto id = holder->find("conversation_id");
  return id != holder->end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::string hexOf(const Bytes& bytes) { return platform::toHex(bytes); }

std::string sha256Hex(const std::string& text) {
  Bytes digest(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hexOf(digest);
}

encryption::ListBytes uuidBytes(const std::string& id) { return encryption::ListBytes(model::uuidToBytes(id)); }

}  // namespace vorla::localservices::runner_stand_in
