/*
 * Checks how a NetworkConfig becomes a platform HttpClientConfig and how the shared JSON codec
 * reads and writes. The config tests let applyConfig fill a client config passed by reference and
 * then read its fields back, so no request is sent. The codec tests work on what
 * HttpClientFactory::defaultJson() returns, the same codec that applyConfig is given here.
 */
#include "shared/lumar/service/network/http_client_factory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumar::http_client_factory_test {
namespace {

using namespace std::chrono_literals;
using platform::HttpClientConfig;
using platform::HttpLogLevel;
using Headers = platform::HttpHeaders;

TEST(NetworkConfig, ReadyMadeConfigurations) {
  const auto& d = NetworkConfig::DEFAULT;
  EXPECT_EQ(d.connectTimeout, 10s);
  EXPECT_EQ(d.requestTimeout, 30s);
  EXPECT_EQ(d.socketTimeout, 30s);
  EXPECT_FALSE(d.enableLogging);
  EXPECT_EQ(d.logLevel, NetworkConfig::LogLevel::INFO);
  EXPECT_EQ(d.userAgent, std::nullopt);
  EXPECT_TRUE(d.defaultHeaders.empty());
  // The extra parentheses keep the preprocessor from splitting the braced initialiser at its
  // comma. Fields not named keep their defaults, so the timeouts and headers are compared too.
  EXPECT_EQ(NetworkConfig::LOGGING, (NetworkConfig{.enableLogging = true, .logLevel = NetworkConfig::LogLevel::HEADERS}));
}

TEST(ApplyConfig, DefaultInstallsTimeoutsAndOnlyTheJsonContentType) {
  HttpClientConfig client;
  applyConfig(client, NetworkConfig::DEFAULT, HttpClientFactory::defaultJson());
  EXPECT_EQ(client.connectTimeout, 10000ms);
  EXPECT_EQ(client.requestTimeout, 30000ms);
  EXPECT_EQ(client.socketTimeout, 30000ms);
  // DEFAULT carries level INFO, but enableLogging is false and that switch wins.
  EXPECT_EQ(client.logLevel, HttpLogLevel::NONE);
  EXPECT_EQ(client.defaultHeaders, (Headers{{"Content-Type", "application/json"}}));
  EXPECT_EQ(client.json, HttpClientFactory::defaultJson());
}

TEST(ApplyConfig, HeadersInOrderAndLogLevels) {
  NetworkConfig config{.userAgent = "Vorla/1.0"};
  // X-B goes in before X-A on purpose: a container sorted by name would swap them and fail the
  // comparison below.
  config.defaultHeaders.put("X-B", "2");
  config.defaultHeaders.put("X-A", "1");
  HttpClientConfig client;
  applyConfig(client, config, HttpClientFactory::defaultJson());
  EXPECT_EQ(client.defaultHeaders,
            (Headers{{"Content-Type", "application/json"}, {"User-Agent", "Vorla/1.0"}, {"X-B", "2"}, {"X-A", "1"}}));

  struct Case {
    bool enabled;
    NetworkConfig::LogLevel level;
    HttpLogLevel expected;
  };
  for (const Case& c : {Case{true, NetworkConfig::LogLevel::HEADERS, HttpLogLevel::HEADERS},
                        Case{true, NetworkConfig::LogLevel::ALL, HttpLogLevel::ALL},
                        Case{true, NetworkConfig::LogLevel::NONE, HttpLogLevel::NONE},
                        Case{false, NetworkConfig::LogLevel::ALL, HttpLogLevel::NONE}}) {
    HttpClientConfig logged;
    applyConfig(logged, NetworkConfig{.enableLogging = c.enabled, .logLevel = c.level},
                HttpClientFactory::defaultJson());
    EXPECT_EQ(logged.logLevel, c.expected);
  }
}

TEST(ApplyConfig, TimeoutsAreTruncatedToWholeMillisecondsAndZeroIsRefused) {
  HttpClientConfig client;
  // 1500us is 1.5ms and is cut to 1ms, not rounded to 2ms.
  applyConfig(client, NetworkConfig{.requestTimeout = 1500us}, HttpClientFactory::defaultJson());
  EXPECT_EQ(client.requestTimeout, 1ms);
  HttpClientConfig refused;
  // 500us is positive but truncates to 0ms, so the check has to look at the converted value.
  EXPECT_THROW(applyConfig(refused, NetworkConfig{.socketTimeout = 500us}, HttpClientFactory::defaultJson()),
               platform::IllegalArgumentError);
  EXPECT_THROW(createPlatformHttpClient(NetworkConfig{.connectTimeout = -1s}, HttpClientFactory::defaultJson()),
               platform::IllegalArgumentError);
}

TEST(DefaultJson, WritesCompactlyAndReadsUnknownKeys) {
  const auto& json = HttpClientFactory::defaultJson();
  EXPECT_TRUE(json->settings().encodeDefaults);
  EXPECT_TRUE(json->settings().ignoreUnknownKeys);
  EXPECT_TRUE(json->settings().coerceInputValues);
  EXPECT_FALSE(json->settings().prettyPrint);
  // Members keep their insertion order, and a null member is written out, not dropped.
  EXPECT_EQ(json->encode(platform::OrderedJson{{"a", 1}, {"b", nullptr}, {"c", {1, 2}}}), R"({"a":1,"b":null,"c":[1,2]})");
  EXPECT_EQ(json->decode(R"({"a": 1, "b": 2})").at("a"), 1);
  EXPECT_THROW(json->decode("{a: 1}"), nlohmann::json::parse_error);
  // Overflow has to surface as the same parse_error as malformed text, so a caller needs one catch
  // for both.
  EXPECT_THROW(json->decode(R"({"a": -1e400})"), nlohmann::json::parse_error) << "a number beyond a double";
  EXPECT_THROW(json->decodeOrdered("[" + std::string(400, '9') + "]"), nlohmann::json::parse_error);
  // JSON has no NaN; encoding must throw, because nlohmann's own dump would quietly write null.
  EXPECT_THROW(json->encode(platform::Json(std::nan(""))), platform::IllegalArgumentError);
}

}  // namespace
}  // namespace lumar::http_client_factory_test
