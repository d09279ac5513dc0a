#pragma once
// The failures of the encryption package. Callers tell "cannot be opened" (a local value or
// a sealed box that is too short, of an unknown version, or fails authentication) apart from
// "malformed protocol value" (a codec input that breaks its format or binding).

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/errors.hpp"

namespace vorla::encryption {

// A sealed or packed value that cannot be opened.
class DecryptionException : public platform::Error {
 public:
  explicit DecryptionException(std::string message, std::exception_ptr cause = nullptr)
      : Error(std::move(message), std::move(cause)) {}
};

// A protocol value that is malformed or does not match what the reader expected.
class ProtocolValidationException : public platform::Error {
 public:
  explicit ProtocolValidationException(std::string message, std::exception_ptr cause = nullptr)
      : Error(std::move(message), std::move(cause)) {}
};

// An invalid argument reported without a message (a negative count or length).
class BareIllegalArgumentError : public platform::BasicError<std::invalid_argument> {
 public:
  BareIllegalArgumentError() : BasicError(std::nullopt) {}
};

// libsodium reported failure (-1) from a call that has no more specific failure.
class LibsodiumError : public platform::Error {
 public:
  LibsodiumError() : Error(std::string("Libsodium reported error! Returned value was -1")) {}
};

// Argon2id failed (usually: the memory limit could not be allocated).
class PasswordHashingError : public platform::Error {
 public:
  PasswordHashingError() : Error(std::string("Password hashing failed")) {}
};

// libsodium's verdict that a tag did not verify; the cause of the openers' DecryptionException.
class AuthenticationFailure : public platform::Error {
 public:
  explicit AuthenticationFailure(std::string message) : Error(std::move(message)) {}
};

}  // namespace vorla::encryption
