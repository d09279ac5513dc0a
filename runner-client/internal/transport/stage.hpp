#pragma once

#include <exception>
#include <string>

#include "runner-client/internal/transport/reply.hpp"

namespace vorla::runnerclient {

// The reply word of a failed exchange.
std::string refusal(const std::exception_ptr& error);
// Where a refused connection failed.
std::string stage(const std::exception_ptr& error);
bool isTimeout(const std::exception_ptr& error);
// The test handed to the attestation client: a certificate that does not match the pinned
// key (an attestation error anywhere in the chain).
bool isKeyRejection(const std::exception_ptr& error);
Reply refused(const std::exception_ptr& error);

}  // namespace vorla::runnerclient
