// The "device_answer" command: the place the device found for the runner's tool request.
#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/client/runner_client.hpp"

namespace vorla::runner {

using client::expectKind;
using client::plainCommand;
using client::require;

// Reports the device's answer to one tool request, named by its conversation, turn and request
// ids, which must all be canonical before anything is sent. A missing location is itself an
// answer: the command still goes out, so the runner hears the outcome. The reply carries no value
// for the caller; only its kind is tested.
void RunnerClient::answerDeviceRequest(const std::string& conversationId, const std::string& turnId,
                                       const std::string& requestId,
                                       const std::optional<model::GeographicLocation>& location) {
  require(isCanonicalUuid(conversationId));
  require(isCanonicalUuid(turnId));
  require(isCanonicalUuid(requestId));
  Json command = plainCommand("device_answer");
  command["conversation_id"] = conversationId;
  command["turn_id"] = turnId;
  command["request_id"] = requestId;
  // Without a place the "location" key is left out, not sent as null, and street and country code
  // are treated the same way inside it.
  if (location) {
    Json place = Json::object();
    place["latitude"] = location->latitude;
    place["longitude"] = location->longitude;
    place["city"] = location->city;
    place["region"] = location->region;
    if (location->street) place["street"] = *location->street;
    // The runner reads this one key in mixed case.
    if (location->countryCode) place["countryCode"] = *location->countryCode;
    command["location"] = std::move(place);
  }
  exchange(std::move(command),
           [](const RunnerClientSession&, const RunnerReply& reply) { expectKind<reply::DeviceAnswered>(reply); });
}

}  // namespace vorla::runner
