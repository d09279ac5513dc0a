#include "runner-client/main/exports.hpp"

#include <cstdlib>
#include <cstring>

#include "runner-client/main/vorla_runner_client.h"
#include "runner-client/internal/transport/reply.hpp"

namespace vorla::runnerclient {

namespace {
// Static, so that running out of memory still yields a reply; the free function knows it.
const char kFallback[] = "{\"error\":\"untrusted\"}";

char* copyOut(const SecretBytes& reply) noexcept {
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

void freeReply(char* reply) noexcept {
  if (reply == nullptr || reply == kFallback) return;
  std::free(reply);
}

Gateway& processGateway() {
  static Gateway* gateway = new Gateway(GatewaySettings{});
  return *gateway;
}

}  // namespace vorla::runnerclient

extern "C" char* vorla_runner_call(const char* request, uint64_t length) {
  try {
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

extern "C" void vorla_runner_free(char* reply) { vorla::runnerclient::freeReply(reply); }
