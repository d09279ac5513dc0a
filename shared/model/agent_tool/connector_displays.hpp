#pragma once
// Tool cards show each connector they worked with under the name and logo the connectors
// subsystem holds now, not the ones stored with the reply.

#include <vector>

#include "shared/model/chat_message.hpp"
#include "shared/model/dto/connector_records.hpp"

namespace vorla::model {

// Every connector entry of a tool use's presentation whose id is "connector:" + a connector's
// id takes that connector's name, and its logo when it has one; for a repeated id the later
// connector wins. Everything else is kept as it was: with no metadata the messages come back
// unchanged, and a message without a matching entry stays equal to its input.
std::vector<ChatMessage> withConnectorDisplays(std::vector<ChatMessage> messages,
                                               const std::vector<dto::Connector>& metadata);

}  // namespace vorla::model
