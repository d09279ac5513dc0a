#pragma once
// The extracted content of one message's attachments, ready to be stored with it. The chat
// service compares it with the contexts it started from (by value) to learn whether anything
// was moved out of line and the stored message must be rewritten.

#include <boost/describe.hpp>

#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/model/attachment_context.hpp"

namespace vorla::model {

struct PreparedAttachmentEvidence {
  std::vector<ImageAttachmentContext> imageContexts;
  std::vector<DocumentAttachmentContext> documentContexts;

  bool operator==(const PreparedAttachmentEvidence&) const = default;
};
BOOST_DESCRIBE_STRUCT(PreparedAttachmentEvidence, (), (imageContexts, documentContexts))

}  // namespace vorla::model
