/*
 * Plain values with defaults, compared field by field; applyConfig reads them when a client is
 * made.
 */
#pragma once
// The settings an HTTP client is made from.

#include <boost/describe.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/ordered_map.hpp"

namespace lumar {

struct NetworkConfig {
  enum class LogLevel { ALL, HEADERS, INFO, NONE };

  // Held in nanoseconds but applied in whole milliseconds, so applyConfig refuses anything under 1
  // ms.
  std::chrono::nanoseconds connectTimeout = std::chrono::seconds(10);
  std::chrono::nanoseconds requestTimeout = std::chrono::seconds(30);
  std::chrono::nanoseconds socketTimeout = std::chrono::seconds(30);
  bool enableLogging = false;
  // Has no effect while enableLogging is false.
  LogLevel logLevel = LogLevel::INFO;
  std::optional<std::string> userAgent;
  platform::OrderedMap<std::string, std::string> defaultHeaders;

  bool operator==(const NetworkConfig&) const = default;

  // Only declared here, since the struct is still incomplete at this point;
  // http_client_factory.cpp defines both constants.
  static const NetworkConfig DEFAULT;
  static const NetworkConfig LOGGING;

  BOOST_DESCRIBE_NESTED_ENUM(LogLevel, ALL, HEADERS, INFO, NONE)
};
BOOST_DESCRIBE_STRUCT(NetworkConfig, (),
                      (connectTimeout, requestTimeout, socketTimeout, enableLogging, logLevel, userAgent,
                       defaultHeaders))

}  // namespace lumar
