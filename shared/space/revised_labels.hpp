#pragma once
// A conversation's labels with the revision of the record they were read at.

#include <boost/describe.hpp>
#include <cstdint>

#include "shared/space/conversation_metadata.hpp"

namespace vorla::space {

// Prints "RevisedLabels(labels=ConversationMetadata(REDACTED), revision=…)".
struct RevisedLabels {
  ConversationMetadata labels;
  std::int64_t revision = 0;

  bool operator==(const RevisedLabels&) const = default;
};
BOOST_DESCRIBE_STRUCT(RevisedLabels, (), (labels, revision))

}  // namespace vorla::space
