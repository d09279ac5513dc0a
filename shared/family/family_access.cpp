/*
 * Reads single members and whole request records out of server replies, throwing on the first
 * member that does not fit. The string reader is the base: the optional and identifier readers go
 * through it, and the record reader combines them all. No state is kept, and a failed read yields
 * no partial record.
 */
#include "shared/family/family_access.hpp"



#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/codec/value_codecs.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

[[noreturn]] void unexpectedShape() { throw platform::IllegalStateError(std::string(kUnexpectedFamilyAccessResponse)); }

const platform::OrderedJson* member(const platform::OrderedJson& object, std::string_view key) {
  return platform::json_detail::findMember(object, key);
}

}  // namespace

std::string wireName(FamilyAccessRequestState state) {
  return model::codec::LowerCaseEnumCodec<FamilyAccessRequestState>::wireName(state);
}

std::string requireReplyString(const platform::OrderedJson& object, std::string_view key) {
  const platform::OrderedJson* value = member(object, key);
  if (value == nullptr || !value->is_string()) unexpectedShape();
  return value->get<std::string>();
}

// Only a missing or null member gives none. A member of another type, say the number 5, is passed
// on to the strict reader and throws.
std::optional<std::string> optionalReplyString(const platform::OrderedJson& object, std::string_view key) {
  const platform::OrderedJson* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return requireReplyString(object, key);
}

bool requireReplyBoolean(const platform::OrderedJson& object, std::string_view key) {
  const platform::OrderedJson* value = member(object, key);
  if (value == nullptr || !value->is_boolean()) unexpectedShape();
  return value->get<bool>();
}

std::string requireReplyId(const platform::OrderedJson& object, std::string_view key) {
  std::string text = requireReplyString(object, key);
  // The text is refused, not normalised, so an id can later be compared as a plain string. A
  // missing or non-string id has already failed above with the other message.
  if (!model::isInCanonicalForm(text)) throw platform::IllegalStateError(std::string(kUnexpectedPinResponse));
  return text;
}

FamilyAccessRequest readFamilyAccessRequest(const platform::OrderedJson& object) {
  FamilyAccessRequest request;
  request.id = requireReplyId(object, "id");
  const std::string state = requireReplyString(object, "state");
  const auto found = model::codec::LowerCaseEnumCodec<FamilyAccessRequestState>::fromWireName(state);
  if (!found) unexpectedShape();
  request.state = *found;
  // Times stay as the server's text; their format is not checked here.
  request.createdAt = requireReplyString(object, "created_at");
  request.expiresAt = requireReplyString(object, "expires_at");
  // Optional, unlike the two times above, and not compared with the state: a pending request
  // carrying a decision time is still accepted.
  request.decidedAt = optionalReplyString(object, "decided_at");
  return request;
}

}  // namespace vorla::family
