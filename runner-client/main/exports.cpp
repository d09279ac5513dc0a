/*
 * Turns the C entry points into calls on a process-wide gateway and hands each answer back as a
 * NUL-terminated buffer that goes back through the free function. The extern "C" functions pick
 * the process-wide slot or gateway; the helpers beneath them take one as an argument and turn
 * exceptions into a reply or into silence. Running a request or setting the folder creates the
 * gateway, so settings have to arrive before either, while giving settings touches just the slot.
 */
#include "runner-client/main/exports.hpp"

#include <cstdlib>
#include <cstring>

#include "runner-client/main/vorla_runner_client.h"
#include "runner-client/internal/transport/reply.hpp"

#ifdef VORLA_LOCAL_SERVICES
constexpr bool kTakesGatewaySettings = true;
#else
constexpr bool kTakesGatewaySettings = false;
#endif

namespace vorla::runnerclient {

namespace {
// Static, so that running out of memory still yields a reply; the free function knows it.
const char kFallback[] = "{\"error\":\"untrusted\"}";

template <class Text>
char* copyOut(const Text& reply) noexcept {
  // One byte more than the reply for the terminator: the two bytes of {} take three.
  auto* out = static_cast<char*>(std::malloc(reply.size() + 1));
  if (out == nullptr) return const_cast<char*>(kFallback);
  std::memcpy(out, reply.data(), reply.size());
  out[reply.size()] = '\0';
  return out;
}
}  // namespace

const char* fallbackReply() noexcept { return kFallback; }

char* callGateway(Gateway& gateway, const char* request, std::uint64_t length) noexcept {
  try {
    if (request == nullptr || length > kMaxRequestBytes) return copyOut(encodeReply("protocol"));
    SecretBytes copy(reinterpret_cast<const std::uint8_t*>(request), reinterpret_cast<const std::uint8_t*>(request) + length);
    SecretBytes reply = gateway.call(copy);
    return copyOut(reply);
  } catch (...) {
    // Building the error reply may throw as well, for instance when memory is short. An exception
    // leaving a noexcept function ends the process, so the last resort is the static text.
    try {
      return copyOut(encodeReply("untrusted"));
    } catch (...) {
      return const_cast<char*>(kFallback);
    }
  }
}

void configureGateway(Gateway& gateway, const char* directory) noexcept {
  if (directory == nullptr) return;
  try {
    gateway.configure(directory);
  } catch (...) {
  }
}

char* configureGatewaySettings(GatewaySlot& slot, const char* settings, std::uint64_t length) noexcept {
  try {
    // No text, or more than any settings object: not one JSON object.
    if (settings == nullptr || length > kMaxRequestBytes) return copyOut(slot.configure({}));
    return copyOut(slot.configure(std::string_view(settings, length)));
  } catch (...) {
    return const_cast<char*>(kFallback);
  }
}

void freeReply(char* reply) noexcept {
  // Compares addresses, not text: an allocated reply that happens to read the same is still
  // released.
  if (reply == nullptr || reply == kFallback) return;
  std::free(reply);
}

GatewaySlot& processGatewaySlot() {
  static GatewaySlot* slot = new GatewaySlot(kTakesGatewaySettings);
  return *slot;
}

Gateway& processGateway() { return processGatewaySlot().gateway(); }

}  // namespace vorla::runnerclient

extern "C" char* vorla_runner_call(const char* request, uint64_t length) {
  try {
    // Making the gateway may throw before callGateway is entered, outside its handlers, hence the
    // try here.
    return vorla::runnerclient::callGateway(vorla::runnerclient::processGateway(), request, length);
  } catch (...) {
    return const_cast<char*>(vorla::runnerclient::fallbackReply());
  }
}

extern "C" void vorla_runner_configure(const char* directory) {
  try {
    vorla::runnerclient::configureGateway(vorla::runnerclient::processGateway(), directory);
  } catch (...) {
  }
}

extern "C" char* vorla_runner_configure_gateway(const char* settings, uint64_t length) {
  return vorla::runnerclient::configureGatewaySettings(vorla::runnerclient::processGatewaySlot(), settings, length);
}

extern "C" void vorla_runner_free(char* reply) { vorla::runnerclient::freeReply(reply); }
