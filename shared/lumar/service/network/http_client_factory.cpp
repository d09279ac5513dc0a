/*
 * Turns a NetworkConfig into an HTTP client. createPlatformHttpClient fills a fresh platform
 * config through applyConfig, which checks the time-outs and translates the log level, and then
 * moves it into the new client. defaultJson supplies a codec that callers may pass in; neither
 * function picks it by itself.
 */
#include "shared/lumar/service/network/http_client_factory.hpp"

#include <string>

#include "platform/core/errors.hpp"

namespace lumar {

const NetworkConfig NetworkConfig::DEFAULT{};
const NetworkConfig NetworkConfig::LOGGING{.enableLogging = true, .logLevel = NetworkConfig::LogLevel::HEADERS};

namespace {

std::chrono::milliseconds wholeMillis(std::chrono::nanoseconds timeout, const char* name) {
  // duration_cast drops the fraction: 1.5 ms becomes 1 ms, while 999,999 ns becomes 0 and is
  // refused below.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
  if (millis.count() <= 0) {
    throw platform::IllegalArgumentError(
        std::string("Only positive timeout values are allowed, for infinite timeout use none: ") + name + " = " +
        std::to_string(millis.count()) + " ms");
  }
  return millis;
}

platform::HttpLogLevel clientLevel(NetworkConfig::LogLevel level) {
  switch (level) {
    case NetworkConfig::LogLevel::ALL:
      return platform::HttpLogLevel::ALL;
    case NetworkConfig::LogLevel::HEADERS:
      return platform::HttpLogLevel::HEADERS;
    case NetworkConfig::LogLevel::INFO:
      return platform::HttpLogLevel::INFO;
    case NetworkConfig::LogLevel::NONE:
      break;
  }
  return platform::HttpLogLevel::NONE;
}

}  // namespace

const std::shared_ptr<JsonCodec>& HttpClientFactory::defaultJson() {
  // Built once, on the first call, and shared by later callers; C++ makes this initialisation
  // thread-safe.
  static const std::shared_ptr<JsonCodec> codec = std::make_shared<JsonCodec>(JsonCodecSettings{
      .encodeDefaults = true,
      .ignoreUnknownKeys = true,
      .isLenient = true,
      .prettyPrint = false,
      .coerceInputValues = true,
  });
  return codec;
}

void applyConfig(platform::HttpClientConfig& receiver, const NetworkConfig& config,
                 const std::shared_ptr<JsonCodec>& json) {
  receiver.json = json;

  // A refused time-out throws midway: with a bad connectTimeout, `receiver` already holds the
  // codec and the request time-out.
  receiver.requestTimeout = wholeMillis(config.requestTimeout, "request");
  receiver.connectTimeout = wholeMillis(config.connectTimeout, "connect");
  receiver.socketTimeout = wholeMillis(config.socketTimeout, "socket");

  // Otherwise the level already in `receiver` stays; it is not reset to NONE.
  if (config.enableLogging && config.logLevel != NetworkConfig::LogLevel::NONE) {
    receiver.logLevel = clientLevel(config.logLevel);
  }

  receiver.defaultHeaders.emplace_back("Content-Type", "application/json");
  if (config.userAgent) receiver.defaultHeaders.emplace_back("User-Agent", *config.userAgent);
  // Appended, not replaced: a Content-Type in the config becomes a further entry after the fixed
  // one.
  for (const auto& [name, value] : config.defaultHeaders) receiver.defaultHeaders.emplace_back(name, value);
}

std::shared_ptr<platform::HttpClient> createPlatformHttpClient(const NetworkConfig& config,
                                                               const std::shared_ptr<JsonCodec>& json) {
  platform::HttpClientConfig clientConfig;
  applyConfig(clientConfig, config, json);
  return std::make_shared<platform::HttpClient>(std::move(clientConfig));
}

}  // namespace lumar
