#pragma once

#include <cstdint>

#include "runner-client/main/gateway_slot.hpp"

namespace vorla::runnerclient {

// The exported functions over a given gateway (the process-wide one, or a test's).
char* callGateway(Gateway& gateway, const char* request, std::uint64_t length) noexcept;
void configureGateway(Gateway& gateway, const char* directory) noexcept;
char* configureGatewaySettings(GatewaySlot& slot, const char* settings, std::uint64_t length) noexcept;
void freeReply(char* reply) noexcept;
// The reply handed out when no buffer could be allocated for the real one.
const char* fallbackReply() noexcept;

// The process-wide gateway, made on first use (from the settings given before it, or the
// built-in ones) and never destroyed: its stream tasks run on threads of its own, which nothing
// ends before the process exits (the C interface has no end call), and they use it.
// Its slot takes settings only in builds configured with VORLA_LOCAL_SERVICES=ON.
GatewaySlot& processGatewaySlot();
Gateway& processGateway();

}  // namespace vorla::runnerclient
