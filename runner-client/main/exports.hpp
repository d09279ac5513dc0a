#pragma once

#include <cstdint>

#include "runner-client/internal/transport/transport.hpp"

namespace vorla::runnerclient {

// The exported functions over a given gateway (the process-wide one, or a test's).
char* callGateway(Gateway& gateway, const char* request, std::uint64_t length) noexcept;
void configureGateway(Gateway& gateway, const char* directory) noexcept;
void freeReply(char* reply) noexcept;
// The reply handed out when no buffer could be allocated for the real one.
const char* fallbackReply() noexcept;

// The process-wide gateway, made on first use with the built-in settings and never destroyed
// (stream tasks may still run while the process exits).
Gateway& processGateway();

}  // namespace vorla::runnerclient
