/*
 * Turns a message's stored events into typed image and document contexts. Fragments are first
 * grouped by context type and attachment, checked for completeness, joined and parsed into whole
 * context events. These are appended to the events that were whole from the start, and both then
 * pass through the same two typed readers, each working in time order. The event lists hold plain
 * pointers, into the caller's rows or into a local vector of restored rows, so a row must stay in
 * place while a list refers to it.
 */
#include "shared/model/presentation/attachment_contexts.hpp"

#include <algorithm>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/presentation/stored_values.hpp"
#include "shared/model/presentation/timestamps.hpp"

namespace vorla::model {

namespace {

using codec::Json;

constexpr std::string_view kFragmentType = "attachment_context_fragment";
constexpr std::string_view kImageContextType = "attachment_image_context";
constexpr std::string_view kDocumentContextType = "attachment_document_context";

// A fragment group's key: the JSON values under "contextType" and "attachmentId" themselves
// (a missing key is a value of its own; the string "1" and the number 1 differ).
struct GroupKey {
  std::optional<Json> contextType;
  std::optional<Json> attachmentId;

  // Both parts must match, so an image and a document context that share an attachment id form two
  // groups.
  bool operator==(const GroupKey& other) const {
    return sameValue(contextType, other.contextType) && sameValue(attachmentId, other.attachmentId);
  }

  // Two missing values match, but a missing and a present one do not. The numbers 1 and 1.0 give
  // the texts 1 and 1.0 and stay apart.
  static bool sameValue(const std::optional<Json>& a, const std::optional<Json>& b) {
    if (!a || !b) return !a && !b;
    // Compared by their JSON text: nlohmann would count 1 and 1.0 as equal, while its integer
    // kinds (signed or unsigned, by how the value was made) would part equal numbers.
    return a->dump() == b->dump();
  }
};

// Returns a copy, so a group's key does not depend on the payload it was read from.
std::optional<Json> valueAt(const Json& payload, std::string_view key) {
  const Json* value = stored::member(payload, key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

// The text of a key value that must be a primitive other than null.
std::optional<std::string> keyText(const std::optional<Json>& value) {
  if (!value || value->is_null() || value->is_object() || value->is_array()) return std::nullopt;
  return platform::primitiveContent(*value);
}

// A malformed reference object raises an error here, and no function from this one up to
// attachmentContexts catches it.
std::optional<AttachmentBlobReference> blobReference(const Json& object, std::string_view key) {
  return decodeAttachmentBlobReference(stored::member(object, key));
}

// The locator is the one required value. Without it the unit is dropped while the document keeps
// its other units.
std::optional<DocumentEvidenceUnit> evidenceUnit(const Json& unit) {
  auto locator = stored::nonBlankText(unit, "locator");
  if (!locator) return std::nullopt;
  DocumentEvidenceUnit out;
  out.locator = std::move(*locator);
  out.pageNumber = stored::decimal32(unit, "pageNumber");
  out.sectionTitle = stored::nonBlankText(unit, "sectionTitle");
  // The four texts become empty when they cannot be read, so a reader of the unit cannot tell a
  // missing text from an empty one.
  out.embeddedText = stored::text(unit, "embeddedText").value_or("");
  out.ocrText = stored::text(unit, "ocrText").value_or("");
  out.documentStructure = stored::text(unit, "documentStructure").value_or("");
  out.visualAnalysis = stored::text(unit, "visualAnalysis").value_or("");
  out.imageBase64 = stored::nonBlankText(unit, "imageBase64");
  out.imageBlob = blobReference(unit, "imageBlob");
  out.isTruncated = stored::strictFlag(unit, "isTruncated");
  return out;
}

std::optional<ImageAttachmentContext> imageContext(const Json& payload) {
  auto attachmentId = stored::nonBlankText(payload, "attachmentId");
  if (!attachmentId) return std::nullopt;
  ImageAttachmentContext out;
  out.attachmentId = std::move(*attachmentId);
  out.ocrText = stored::text(payload, "ocrText").value_or("");
  out.documentStructure = stored::text(payload, "documentStructure").value_or("");
  out.visualAnalysis = stored::text(payload, "visualAnalysis").value_or("");
  out.imageBase64 = stored::nonBlankText(payload, "imageBase64");
  out.imageBlob = blobReference(payload, "imageBlob");
  out.thumbnailBlob = blobReference(payload, "thumbnailBlob");
  return out;
}

std::optional<DocumentAttachmentContext> documentContext(const Json& payload) {
  auto attachmentId = stored::nonBlankText(payload, "attachmentId");
  if (!attachmentId) return std::nullopt;
  auto fileName = stored::nonBlankText(payload, "fileName");
  if (!fileName) return std::nullopt;
  DocumentAttachmentContext out;
  out.attachmentId = std::move(*attachmentId);
  out.fileName = std::move(*fileName);
  // A missing format, like a missing status below, is looked up as an empty id, so the lookup
  // function settles the result and the document is kept.
  out.format = documentFormatFromId(stored::text(payload, "format").value_or(""));
  out.pageCount = stored::decimal32(payload, "pageCount");
  // A missing "units" value, or one that is no array, leaves the list empty without dropping the
  // document.
  if (const Json* units = stored::member(payload, "units"); units != nullptr && units->is_array()) {
    for (const auto& unit : *units) {
      // Elements are judged one by one: an unusable one is left out and the others keep their
      // order.
      if (!unit.is_object()) continue;
      if (auto read = evidenceUnit(unit)) out.units.push_back(std::move(*read));
    }
  }
  out.status = documentExtractionStatusFromId(stored::text(payload, "status").value_or(""));
  out.failureCode = stored::nonBlankText(payload, "failureCode");
  out.isTruncated = stored::strictFlag(payload, "isTruncated");
  out.originalBlob = blobReference(payload, "originalBlob");
  return out;
}

// Filters by type before sorting, so only the times of matching events are parsed. A reader that
// returns nothing drops just that context.
template <class Context, class Read>
std::vector<Context> contextsOfType(const EventRefs& events, std::string_view type, Read read) {
  EventRefs ofType;
  for (const auto* event : events) {
    if (event->type == type) ofType.push_back(event);
  }
  std::vector<Context> out;
  for (const auto* event : sortedByTime(ofType)) {
    if (auto context = read(event->payload)) out.push_back(std::move(*context));
  }
  return out;
}

}  // namespace

// Parses each time once before sorting instead of at every comparison. Times 20, 10, 10 give the
// second, third and first event.
EventRefs sortedByTime(const EventRefs& events) {
  std::vector<std::pair<std::int64_t, const dto::EventRow*>> keyed;
  keyed.reserve(events.size());
  for (const auto* event : events) keyed.emplace_back(parseTimestampMillis(event->createdAt), event);
  // Compares the times alone. Comparing whole pairs would order events of equal time by their
  // addresses and lose the stored order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EventRefs out;
  out.reserve(keyed.size());
  for (const auto& [time, event] : keyed) out.push_back(event);
  return out;
}

// For a count of 3, the indexes 2, 0, 1 come back as 0, 1, 2. The indexes 0, 1, 1 fail at position
// 2, and two fragments fail before any index is read.
std::optional<EventRefs> completeFragments(const EventRefs& group) {
  if (group.empty()) return std::nullopt;
  auto count = stored::wholeNumber32(group.front()->payload, "count");
  // The count is known to be at least 1 when it is cast, so a negative one cannot turn into a huge
  // size.
  if (!count || *count < 1 || group.size() != static_cast<std::size_t>(*count)) return std::nullopt;
  std::vector<std::pair<std::int32_t, const dto::EventRow*>> indexed;
  for (const auto* fragment : group) {
    // A later fragment without a readable count fails here too, because an empty optional differs
    // from the first fragment's value.
    if (stored::wholeNumber32(fragment->payload, "count") != count) return std::nullopt;
    // An unreadable index becomes -1, which sorts to the front and fails the check at position 0.
    indexed.emplace_back(stored::wholeNumber32(fragment->payload, "index").value_or(-1), fragment);
  }
  std::stable_sort(indexed.begin(), indexed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EventRefs sorted;
  for (std::size_t position = 0; position < indexed.size(); ++position) {
    // After sorting, each index must equal its position, so this one comparison finds gaps,
    // duplicates and negative indexes.
    if (indexed[position].first != static_cast<std::int32_t>(position)) return std::nullopt;
    sorted.push_back(indexed[position].second);
  }
  return sorted;
}

// Joins all texts before parsing, since one piece need not be valid JSON alone. The order must
// already be right, as indexes are not looked at here.
std::optional<Json> restoreContext(const EventRefs& sortedFragments) {
  std::string joined;
  for (const auto* fragment : sortedFragments) {
    const Json* text = stored::member(fragment->payload, "text");
    if (text == nullptr || text->is_object() || text->is_array()) return std::nullopt;
    joined += platform::primitiveContent(*text);
  }
  try {
    Json restored = codec::parseJsonText(joined);
    if (!restored.is_object()) return std::nullopt;
    return restored;
  } catch (...) {
    // The catch-all would otherwise turn a cancellation into an unreadable context.
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

// The groups sit in a vector searched from the front: the key offers only equality, and the vector
// keeps the order of first appearance.
std::vector<dto::EventRow> restoreFragmentedContexts(const EventRefs& events) {
  std::vector<std::pair<GroupKey, EventRefs>> groups;
  for (const auto* event : events) {
    if (event->type != kFragmentType) continue;
    GroupKey key{valueAt(event->payload, "contextType"), valueAt(event->payload, "attachmentId")};
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == key; });
    if (it == groups.end()) {
      groups.emplace_back(std::move(key), EventRefs{event});
    } else {
      it->second.push_back(event);
    }
  }

  std::vector<dto::EventRow> restored;
  for (const auto& [key, fragments] : groups) {
    auto contextType = keyText(key.contextType);
    auto attachmentId = keyText(key.attachmentId);
    // Fragments of another context type are dropped before the costlier joining and parsing.
    if (!contextType || (*contextType != kImageContextType && *contextType != kDocumentContextType)) continue;
    if (!attachmentId || platform::isBlank(*attachmentId)) continue;
    auto sorted = completeFragments(fragments);
    if (!sorted) continue;
    auto context = restoreContext(*sorted);
    if (!context) continue;
    // The restored object must name the same attachment as its fragments. The comparison includes
    // the JSON kind, so "7" in the fragments and 7 in the object do not match.
    if (!GroupKey::sameValue(valueAt(*context, "attachmentId"), key.attachmentId)) continue;
    // The first fragment supplies the rest of the row, so its time places the context among the
    // others.
    restored.push_back(sorted->front()->copy(*contextType, std::move(*context)));
  }
  return restored;
}

std::vector<ImageAttachmentContext> imageAttachmentContexts(const EventRefs& contextEvents) {
  return contextsOfType<ImageAttachmentContext>(contextEvents, kImageContextType, imageContext);
}

std::vector<DocumentAttachmentContext> documentAttachmentContexts(const EventRefs& contextEvents) {
  return contextsOfType<DocumentAttachmentContext>(contextEvents, kDocumentContextType, documentContext);
}

AttachmentContexts attachmentContexts(const EventRefs& events) {
  // This vector owns the restored rows and must outlive contextEvents, which points into it.
  std::vector<dto::EventRow> restored = restoreFragmentedContexts(events);
  EventRefs contextEvents;
  for (const auto* event : events) {
    if (event->type != kFragmentType) contextEvents.push_back(event);
  }
  // Addresses are taken only now that the vector no longer grows. Restored events come last, so at
  // equal times they follow those stored whole.
  for (const auto& event : restored) contextEvents.push_back(&event);
  return AttachmentContexts{imageAttachmentContexts(contextEvents), documentAttachmentContexts(contextEvents)};
}

}  // namespace vorla::model
