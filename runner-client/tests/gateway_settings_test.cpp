#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "runner-client/main/exports.hpp"
#include "runner-client/main/vorla_runner_client.h"
#include "testing/runner/gateway_fixture.hpp"

namespace vorla::runnerclient::gateway_settings_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

using nlohmann::json;

// A gateway slot given the stand-ins' settings through its settings call.
class GatewaySettingsTest : public GatewayFixture {
 protected:
  GatewaySettingsTest() { host.script("/commands", {200, "application/octet-stream", "sealed reply"}); }

  json settingsJson() {
    return {{"runner_origin", host.origin()},
            {"list_origin", list.origin()},
            {"list_anchor", anchor.publicBase64()},
            {"evidence_authority_key", authority.publicBase64()},
            {"list_ca_pem", list.caPem()}};
  }
  std::string commandRequest() { return requestJson(host.origin(), "command", makeBox()); }
  std::string commandReply(Gateway& through) { return text(bodyOf(json::parse(callText(through, commandRequest())))); }
};

json replyOf(const std::string& text) { return json::parse(text); }

TEST_F(GatewaySettingsTest, TakenOnceBeforeFirstUseAndThenUsed) {
  GatewaySlot slot(true);
  EXPECT_EQ(slot.configure(settingsJson().dump()), "{}");
  auto twice = replyOf(slot.configure(settingsJson().dump()));
  EXPECT_EQ(twice["error"], "refused");
  EXPECT_EQ(twice["message"], "the runner gateway's settings were already given");

  EXPECT_EQ(slot.gateway().settings().runnerOrigin, host.origin());
  EXPECT_EQ(slot.gateway().settings().listCaPem, list.caPem());
  EXPECT_EQ(commandReply(slot.gateway()), "sealed reply");
  EXPECT_EQ(host.requests("/commands").size(), 1u);

  auto late = replyOf(slot.configure(settingsJson().dump()));
  EXPECT_EQ(late["error"], "refused");
  // The first settings stay.
  EXPECT_EQ(commandReply(slot.gateway()), "sealed reply");
}

TEST_F(GatewaySettingsTest, RefusedOnceTheGatewayIsInUse) {
  GatewaySlot slot(true);
  EXPECT_EQ(slot.gateway().settings().runnerOrigin, VORLA_RUNNER_DEFAULT_ORIGIN);
  auto late = replyOf(slot.configure(settingsJson().dump()));
  EXPECT_EQ(late, json({{"error", "refused"}, {"message", "the runner gateway's settings must be given before its first use"}}));
  EXPECT_EQ(slot.gateway().settings().runnerOrigin, VORLA_RUNNER_DEFAULT_ORIGIN);
  // A refused settings text is no use of the gateway's settings: the bad one does not count.
  GatewaySlot fresh(true);
  EXPECT_EQ(replyOf(fresh.configure("{}"))["error"], "settings");
  EXPECT_EQ(fresh.configure(settingsJson().dump()), "{}");
}

TEST_F(GatewaySettingsTest, RefusedByBuildsWithoutTheLocalServices) {
  GatewaySlot slot(false);
  auto reply = replyOf(slot.configure(settingsJson().dump()));
  EXPECT_EQ(reply["error"], "unavailable");
  EXPECT_THAT(reply["message"].get<std::string>(), ::testing::HasSubstr("VORLA_LOCAL_SERVICES=ON"));
  EXPECT_EQ(slot.gateway().settings().runnerOrigin, VORLA_RUNNER_DEFAULT_ORIGIN);
  EXPECT_EQ(slot.gateway().settings().listCaPem, "");
}

TEST_F(GatewaySettingsTest, BadSettingsNameTheirField) {
  struct Case {
    std::string field;
    json value;  // null: the field is left out
    std::string message;
  };
  const std::string key31 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";
  const std::string pem = list.caPem();
  const std::string certificateOnly = pem.substr(pem.find("-----BEGIN"));
  for (const Case& c : std::vector<Case>{
           {"runner_origin", nullptr, "runner_origin: missing"},
           {"runner_origin", 443, "runner_origin: must be text"},
           {"runner_origin", "http://127.0.0.1:8443", "runner_origin: must be an https origin (https://host[:port])"},
           {"runner_origin", host.origin() + "/", "runner_origin: must be an https origin (https://host[:port])"},
           {"runner_origin", "https://user@127.0.0.1", "runner_origin: must be an https origin (https://host[:port])"},
           {"runner_origin", "https://127.0.0.1:0", "runner_origin: must be an https origin (https://host[:port])"},
           {"runner_origin", "https://127.0.0.1:65536", "runner_origin: must be an https origin (https://host[:port])"},
           {"runner_origin", "https://", "runner_origin: must be an https origin (https://host[:port])"},
           {"list_origin", "ftp://127.0.0.1", "list_origin: must be an https origin (https://host[:port])"},
           {"list_origin", list.origin() + "/lists?x", "list_origin: must be an https origin (https://host[:port])"},
           {"list_anchor", nullptr, "list_anchor: missing"},
           {"list_anchor", key31, "list_anchor: must be the standard base64 of a 32-byte public key"},
           {"list_anchor", "not base64!", "list_anchor: must be the standard base64 of a 32-byte public key"},
           {"evidence_authority_key", anchor.publicBase64() + "AAAA",
            "evidence_authority_key: must be the standard base64 of a 32-byte public key"},
           {"list_ca_pem", "", "list_ca_pem: must hold one or more PEM certificates and nothing else"},
           {"list_ca_pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
            "list_ca_pem: must hold one or more PEM certificates and nothing else"},
           {"list_ca_pem", certificateOnly + "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
            "list_ca_pem: must hold one or more PEM certificates and nothing else"},
           {"list_ca_pem", json::array({pem}), "list_ca_pem: must be text"},
           {"runner_host", "https://127.0.0.1", "runner_host: unknown field"},
       }) {
    json settings = settingsJson();
    if (c.value.is_null()) {
      settings.erase(c.field);
    } else {
      settings[c.field] = c.value;
    }
    GatewaySlot slot(true);
    EXPECT_EQ(replyOf(slot.configure(settings.dump())), json({{"error", "settings"}, {"message", c.message}}))
        << c.field << " = " << c.value.dump();
    EXPECT_THROW(readGatewaySettings(settings.dump()), SettingsError) << c.field;
  }
  for (std::string text : {"", "null", "[]", "{} {}", "{\"runner_origin\":"}) {
    EXPECT_EQ(replyOf(GatewaySlot(true).configure(text)),
              json({{"error", "settings"}, {"message", "settings: must be one JSON object"}}))
        << text;
  }
}

TEST_F(GatewaySettingsTest, AcceptedShapes) {
  json settings = settingsJson();
  settings["list_ca_pem"] = list.caPem() + list.caPem();  // a bundle
  settings["list_origin"] = "https://[::1]:8443";
  settings["runner_origin"] = "https://runner.example";
  GatewaySettings read = readGatewaySettings(settings.dump());
  EXPECT_EQ(read.listOrigin, "https://[::1]:8443");
  EXPECT_EQ(read.runnerOrigin, "https://runner.example");
  EXPECT_EQ(read.listAnchor, anchor.publicBase64());
  EXPECT_EQ(read.evidenceAuthorityKey, authority.publicBase64());
  // What the settings text does not hold keeps its built-in value.
  EXPECT_EQ(read.expectedRepository, VORLA_RUNNER_DEFAULT_HOST_REPOSITORY);
  EXPECT_EQ(read.hostLimit, GatewaySettings{}.hostLimit);
}

TEST_F(GatewaySettingsTest, NoTextOrTooMuchIsRefused) {
  GatewaySlot slot(true);
  for (char* reply : {configureGatewaySettings(slot, nullptr, 0), configureGatewaySettings(slot, "{}", kMaxRequestBytes + 1)}) {
    EXPECT_STREQ(reply, R"({"error":"settings","message":"settings: must be one JSON object"})");
    freeReply(reply);
  }
}

// The process-wide slot behind the C interface, in a process of its own (the gateway is made
// once per process): this build takes the settings when configured for the local services.
TEST_F(GatewaySettingsTest, ExportedCallFollowsTheBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string settings = settingsJson().dump();
        char* first = vorla_runner_configure_gateway(settings.data(), settings.size());
        const json taken = json::parse(first);
        vorla_runner_free(first);
        const std::string request = commandRequest();
        char* reply = vorla_runner_call(request.data(), request.size());
        const std::string body = text(bodyOf(json::parse(reply)));
        vorla_runner_free(reply);
        char* second = vorla_runner_configure_gateway(settings.data(), settings.size());
        const json again = json::parse(second);
        vorla_runner_free(second);
#ifdef VORLA_LOCAL_SERVICES
        const bool followed = taken == json::object() && body == "sealed reply" && again["error"] == "refused";
#else
        // The built-in runner origin is not the stand-in's: the request is refused unsent.
        const bool followed = taken["error"] == "unavailable" && body.empty() && again["error"] == "unavailable";
#endif
        ::_exit(followed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorla::runnerclient::gateway_settings_test
