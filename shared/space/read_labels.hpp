#pragma once
// One stored labels record as this build reads it.

#include "platform/json/json.hpp"
#include "shared/space/conversation_metadata.hpp"

namespace vorla::space {

// Not a value record: `stored` is the record's JSON object exactly as decoded, which a rewrite
// builds on so that keys this build does not know survive.
struct ReadLabels {
  // With its note ids cleaned: canonical ids only, each once, at most 256.
  ConversationMetadata labels;
  platform::OrderedJson stored;
  // The record holds what this build does not read (a newer version, or note ids that
  // cleaning changed); it is then never rewritten by a rename or pin.
  bool holdsUnread = false;
};

}  // namespace vorla::space
