#pragma once
// How the runner's stand-in reads the commands it opened and refuses what it cannot take: a
// refusal before anything is sealed (an HTTP status), a command error sealed as an "error" reply,
// and the readers of command members that throw the "invalid_request" error on anything else
// than what the command's form asks for.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::localservices::runner_stand_in {

using platform::Bytes;
using runner::Json;

// A request the runner refuses before anything is sealed.
struct Refusal {
  int status;
  std::string reason;
};

// A command the runner answers with a sealed "error". `undo`: the conversation's records could
// not be written, so what the command changed is put back.
struct CommandError {
  std::string code;
  bool undo = false;
};

bool isCanonicalId(const std::string& text);

// The members of a command object; each throws CommandError{"invalid_request"} when the member is
// missing or not of its form.
const Json& member(const Json& object, const char* key);
// A canonical lower-case UUID, never the nil one.
std::string idOf(const Json& object, const char* key);
std::int64_t integerOf(const Json& object, const char* key, std::int64_t lowest = 0);
std::string textOf(const Json& object, const char* key);
// "version" must be 2.
void requireVersion(const Json& object);
// "incarnation", 1 to 2^32 - 1.
std::uint32_t incarnationOf(const Json& command);

// The command's "operation", or "" when it names none.
std::string operationOf(const Json& command);
// The conversation id the command names (in its "request" for submit and transition), or "".
std::string conversationIdOf(const Json& command);

std::string hexOf(const Bytes& bytes);
std::string sha256Hex(const std::string& text);
encryption::ListBytes uuidBytes(const std::string& id);

}  // namespace vorla::localservices::runner_stand_in
