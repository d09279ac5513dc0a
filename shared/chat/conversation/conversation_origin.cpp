/*
 * Turns the origin records listed under a conversation into typed values. origins() lists the
 * conversation's child records through the reader and hands each opened body to
 * ConversationOriginCodec::decode, which checks metadata first and JSON second. The codec and its
 * helpers signal unusable content through refuse(), and origins() depends on that one exception
 * type to tell a bad record, which it reports and passes over, from a failure that ends the call.
 */
#include "shared/chat/conversation/conversation_origin.hpp"

#include <optional>
#include <string_view>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_record_reader.hpp"

namespace vorla::chat {

namespace {

constexpr const char* kCheckFailed = "Check failed.";
constexpr const char* kNull = "Required value was null.";
constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";

[[noreturn]] void refuse(const char* message) { throw platform::IllegalStateError(message); }

platform::Json parseObject(const platform::Bytes& plaintext) {
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  if (!platform::isValidUtf8(text)) refuse(kNull);
  // Parsing runs with exceptions off, so malformed text comes back as a discarded value and ends
  // in the same refusal as a body that is no object.
  platform::Json body = platform::Json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) refuse(kNull);
  return body;
}

// A JSON number with an integral value that fits 32 signed bits and is at least 1.
bool isPositiveVersion(const platform::Json& body) {
  const auto it = body.find("version");
  if (it == body.end() || !it->is_number()) return false;
  try {
    // A number the 32-bit reader rejects throws JsonError and counts as not positive, so 1 passes
    // while 0 and 4294967296 both give false.
    return platform::readValue<std::int32_t>(*it) > 0;
  } catch (const platform::JsonError&) {
    return false;
  }
}

bool isCanonicalLinkId(const std::string& linkId) {
  try {
    // The id must equal its own canonical form: a spelling that canonicalUuid would change is
    // refused, not normalised.
    return model::canonicalUuid(linkId) == linkId && linkId != kNilUuid;
  } catch (const platform::IllegalArgumentError&) {
    return false;
  }
}

}  // namespace

ConversationOrigin ConversationOriginCodec::decode(const space::SpaceRecordMetadata& metadata,
                                                   const platform::Bytes& plaintext) {
  if (metadata.kind != encryption::wireValue(space::SpaceRecordKind::CONVERSATION_ORIGIN)) refuse(kCheckFailed);
  if (!metadata.parentId) refuse(kNull);
  const platform::Json body = parseObject(plaintext);
  if (!isPositiveVersion(body)) refuse(kCheckFailed);
  // parentId is known to be set here, so an absent conversation_id compares unequal and is refused
  // too.
  if (platform::stringOrNull(body, "conversation_id") != metadata.parentId) refuse(kCheckFailed);
  const auto origin = body.find("origin");
  if (origin == body.end() || !origin->is_object()) refuse(kNull);
  const std::optional<std::string> kind = platform::stringOrNull(*origin, "kind");
  if (!kind) refuse("origin without a kind");
  // Returns before link_id is looked at, so an origin of another kind needs no link id.
  if (*kind != "agent") return conversation_origin::Unknown{};
  const std::optional<std::string> linkId = platform::stringOrNull(*origin, "link_id");
  if (!linkId) refuse(kNull);
  if (!isCanonicalLinkId(*linkId)) refuse(kCheckFailed);
  return conversation_origin::Agent{*linkId};
}

// onUnusable must hold a callable: origins() invokes it unchecked, and an empty std::function
// throws.
SpaceConversationOriginRecords::SpaceConversationOriginRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                                                               std::function<void(std::exception_ptr)> onUnusable)
    : reader_(std::move(reader)), onUnusable_(std::move(onUnusable)) {}

std::vector<ConversationOrigin> SpaceConversationOriginRecords::origins(const std::string& accountId,
                                                                        const std::string& personalSpaceId,
                                                                        const std::string& conversationId) {
  const space::SpaceRecordDirectory page = reader_->listChildIds(
      accountId, personalSpaceId, space::SpaceRecordKind::CONVERSATION_ORIGIN, conversationId, std::nullopt);
  std::vector<ConversationOrigin> found;
  std::size_t taken = 0;
  for (const space::SpaceRecordMetadata& listed : page.records) {
    // Counts listed records, not usable ones: with six listed and the first two refused, the third
    // and fourth are still read and the last two are not.
    if (taken++ == MAX_RECORDS) break;
    // The decoding step's refusals are caught inside it, so that a refusal of the reader itself
    // (a foreign account, a record that cannot be opened) still ends the call.
    std::exception_ptr refused;
    const auto origin = reader_->readCurrent(
        accountId, personalSpaceId, listed.objectId,
        [&](const space::SpaceRecordMetadata& metadata,
            const platform::Bytes& plaintext) -> std::optional<ConversationOrigin> {
          try {
            // The codec compares the body only with the metadata's own parent; this check ties
            // that parent to the conversation asked for.
            if (metadata.parentId != conversationId) refuse(kCheckFailed);
            return ConversationOriginCodec::decode(metadata, plaintext);
          } catch (const platform::IllegalStateError&) {
            refused = std::current_exception();
            return std::nullopt;
          }
        });
    if (refused) {
      onUnusable_(refused);
    } else if (origin && *origin) {
      found.push_back(**origin);
    }
  }
  return found;
}

}  // namespace vorla::chat
