#pragma once
// Reads the extracted contexts of a user message's attachments back from its stored events:
// whole "attachment_image_context" and "attachment_document_context" events, and contexts too
// large for one event, stored as "attachment_context_fragment" pieces of their JSON text.

#include <optional>
#include <vector>

#include "shared/model/attachment_context.hpp"
#include "shared/model/codec/json_config.hpp"
#include "shared/model/dto/conversation_rows.hpp"

namespace vorla::model {

using EventRefs = std::vector<const dto::EventRow*>;

struct AttachmentContexts {
  std::vector<ImageAttachmentContext> imageContexts;
  std::vector<DocumentAttachmentContext> documentContexts;

  bool operator==(const AttachmentContexts&) const = default;
};

// The contexts of one message, given its events in stored order. Incomplete or inconsistent
// fragments and contexts without their required values are skipped. A blob reference that is an
// object but no valid reference fails the call (decodeAttachmentBlobReference's error), so that
// malformed stored data reaches the caller instead of vanishing.
AttachmentContexts attachmentContexts(const EventRefs& events);

// The fragments of one context, sorted by index, when the group is complete: a count of at
// least 1 that every fragment carries, exactly that many fragments, indexes 0 to count - 1.
std::optional<EventRefs> completeFragments(const EventRefs& group);
// The JSON object that the sorted fragments' texts make when joined; none when a text is
// missing or no primitive, or the joined text is no JSON object. Never fails.
std::optional<codec::Json> restoreContext(const EventRefs& sortedFragments);
// Every restorable group of fragments as one context event: the first fragment (by index) with
// the context's type and the restored object as payload. Groups in order of first appearance.
std::vector<dto::EventRow> restoreFragmentedContexts(const EventRefs& events);

// The image and document contexts among the context events, sorted by time (stable).
std::vector<ImageAttachmentContext> imageAttachmentContexts(const EventRefs& contextEvents);
std::vector<DocumentAttachmentContext> documentAttachmentContexts(const EventRefs& contextEvents);

// The events sorted by parseTimestampMillis of their time, ascending; equal times keep their order.
EventRefs sortedByTime(const EventRefs& events);

}  // namespace vorla::model
