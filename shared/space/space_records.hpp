#pragma once
// Space records as the backend stores and lists them: the plain metadata of a record, the
// record with its sealed body, listing pages, a space key sealed for this device, and the report
// of a record a batched read had to leave out. The JSON forms are the backend's snake_case keys
// (record codec; a reader of backend replies skips keys it does not know).

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::space {

using encryption::SpaceRecordContext;
using encryption::SpaceRecordKind;

// The hex text limits readers pass to requireLowerHex: a sealed record body (4 MiB of plaintext
// plus header, nonce and tag) and a sealed space-key envelope.
inline constexpr std::size_t kMaxRecordCiphertextBytes = 4'194'414;
inline constexpr std::size_t kMaxEnvelopeCiphertextBytes = 129;

// Where a record is to be written; the writer validates the values when it seals.
struct SpaceRecordAddress {
  std::string spaceId;
  std::string objectId;
  SpaceRecordKind kind = SpaceRecordKind::CONVERSATION;
  std::optional<std::string> parentId;
};

// The plain part of a stored record. `kind` stays the wire code, so that a record of a kind
// this build does not know still decodes; only `context` refuses it.
struct SpaceRecordMetadata {
  std::string spaceId;
  std::string objectId;
  std::int32_t kind = 0;
  std::optional<std::string> parentId;
  std::int64_t epoch = 0;
  std::int64_t revision = 0;
  std::string createdBy;
  std::string updatedBy;

  bool operator==(const SpaceRecordMetadata&) const = default;

  // The context the record cipher binds for this record. Checks createdBy, updatedBy, spaceId,
  // objectId and parentId in that order with requireCanonicalUuid ("Failed requirement.", or
  // canonicalUuid's own failure for a text that is no identifier); an unknown kind code is
  // NoSuchElementError; then the context's own checks ("epoch and revision must be positive").
  SpaceRecordContext context() const;
};
BOOST_DESCRIBE_STRUCT(SpaceRecordMetadata, (), (spaceId, objectId, kind, parentId, epoch, revision, createdBy, updatedBy))

// A stored record with its sealed body (lower-case hex). Prints "EncryptedSpaceRecord(REDACTED)".
struct EncryptedSpaceRecord {
  using IsSecret = void;

  std::string spaceId;
  std::string objectId;
  std::int32_t kind = 0;
  std::optional<std::string> parentId;
  std::int64_t epoch = 0;
  std::int64_t revision = 0;
  std::string createdBy;
  std::string updatedBy;
  std::string ciphertext;

  bool operator==(const EncryptedSpaceRecord&) const = default;

  // The first eight fields, unchecked.
  SpaceRecordMetadata metadata() const;
};

struct SpaceRecordDirectory {
  std::vector<SpaceRecordMetadata> records;
  std::optional<std::string> nextAfter;

  bool operator==(const SpaceRecordDirectory&) const = default;
};
BOOST_DESCRIBE_STRUCT(SpaceRecordDirectory, (), (records, nextAfter))

struct ConversationRevisionEntry {
  std::string objectId;
  std::int64_t revision = 0;
  std::optional<std::int64_t> labelsRevision;

  bool operator==(const ConversationRevisionEntry&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationRevisionEntry, (), (objectId, revision, labelsRevision))

struct ConversationRevisionPage {
  std::vector<ConversationRevisionEntry> conversations;
  std::optional<std::string> nextAfter;

  bool operator==(const ConversationRevisionPage&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationRevisionPage, (), (conversations, nextAfter))

// A space key sealed for this device. Prints "DeviceSpaceEnvelope(REDACTED)".
struct DeviceSpaceEnvelope {
  using IsSecret = void;

  std::string spaceId;
  std::int64_t epoch = 0;
  std::string keyId;
  std::string ciphertext;

  bool operator==(const DeviceSpaceEnvelope&) const = default;
};

// The report of one record a batched read could not read and left out (an illegal-state error).
class SkippedRecordException : public platform::IllegalStateError {
 public:
  SkippedRecordException(SpaceRecordKind kind, std::string reason);

  SpaceRecordKind kind() const noexcept { return kind_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  SpaceRecordKind kind_;
  std::string reason_;
};

// The bytes spelt by `text`: at most 2 × maxBytes characters, an even count, only
// "0123456789abcdef" (checked in that order), else IllegalArgumentError "Failed requirement.".
// A shorter text passes; the empty text gives no bytes.
platform::Bytes requireLowerHex(std::string_view text, std::size_t maxBytes);

namespace record_json_detail {
using IntCodec = model::codec::IntegerOnlyCodec<std::int32_t>;
using LongCodec = model::codec::IntegerOnlyCodec<std::int64_t>;
using NullableLongCodec = model::codec::IntegerOnlyCodec<std::optional<std::int64_t>>;
}  // namespace record_json_detail

// Every key required; null only for "parent_id", "next_after_object_id" and "labels_revision".
inline auto jsonSchema(std::type_identity<SpaceRecordMetadata>) {
  using namespace model::codec;
  using namespace record_json_detail;
  using R = SpaceRecordMetadata;
  return recordSchema<R>("space.SpaceRecordMetadata", requiredField("space_id", &R::spaceId),
                         requiredField("object_id", &R::objectId), requiredField<IntCodec>("kind", &R::kind),
                         requiredField("parent_id", &R::parentId), requiredField<LongCodec>("epoch", &R::epoch),
                         requiredField<LongCodec>("revision", &R::revision),
                         requiredField("created_by_account_id", &R::createdBy),
                         requiredField("updated_by_account_id", &R::updatedBy));
}

inline auto jsonSchema(std::type_identity<EncryptedSpaceRecord>) {
  using namespace model::codec;
  using namespace record_json_detail;
  using R = EncryptedSpaceRecord;
  return recordSchema<R>("space.EncryptedSpaceRecord", requiredField("space_id", &R::spaceId),
                         requiredField("object_id", &R::objectId), requiredField<IntCodec>("kind", &R::kind),
                         requiredField("parent_id", &R::parentId), requiredField<LongCodec>("epoch", &R::epoch),
                         requiredField<LongCodec>("revision", &R::revision),
                         requiredField("created_by_account_id", &R::createdBy),
                         requiredField("updated_by_account_id", &R::updatedBy),
                         requiredField("ciphertext", &R::ciphertext));
}

inline auto jsonSchema(std::type_identity<SpaceRecordDirectory>) {
  using namespace model::codec;
  using R = SpaceRecordDirectory;
  return recordSchema<R>("space.SpaceRecordDirectory", requiredField("records", &R::records),
                         requiredField("next_after_object_id", &R::nextAfter));
}

inline auto jsonSchema(std::type_identity<ConversationRevisionEntry>) {
  using namespace model::codec;
  using namespace record_json_detail;
  using R = ConversationRevisionEntry;
  return recordSchema<R>("space.ConversationRevisionEntry", requiredField("object_id", &R::objectId),
                         requiredField<LongCodec>("revision", &R::revision),
                         requiredField<NullableLongCodec>("labels_revision", &R::labelsRevision));
}

inline auto jsonSchema(std::type_identity<ConversationRevisionPage>) {
  using namespace model::codec;
  using R = ConversationRevisionPage;
  return recordSchema<R>("space.ConversationRevisionPage", requiredField("conversations", &R::conversations),
                         requiredField("next_after_object_id", &R::nextAfter));
}

inline auto jsonSchema(std::type_identity<DeviceSpaceEnvelope>) {
  using namespace model::codec;
  using namespace record_json_detail;
  using R = DeviceSpaceEnvelope;
  return recordSchema<R>("space.DeviceSpaceEnvelope", requiredField("space_id", &R::spaceId),
                         requiredField<LongCodec>("epoch", &R::epoch), requiredField("key_id", &R::keyId),
                         requiredField("ciphertext", &R::ciphertext));
}

}  // namespace vorla::space
