#pragma once
// Helpers shared by the encryption tests: expecting a failure of an exact type and message.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"

namespace vorla::encryption::testing {

// Runs fn, which must throw E; returns the message (absent when the error carries none).
template <class E>
std::optional<std::string> failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const E& e) {
    return platform::messageOf(e);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected " << platform::shortTypeName(e) << ": " << e.what();
    return std::string("<wrong type>");
  }
  ADD_FAILURE() << "no failure";
  return std::string("<no failure>");
}

inline platform::Bytes filled(std::size_t n, std::uint8_t value) { return platform::Bytes(n, value); }

inline platform::Bytes hex(const char* text) { return platform::fromHex(text); }

}  // namespace vorla::encryption::testing
