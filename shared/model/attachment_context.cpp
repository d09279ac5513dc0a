/*
 * Enforces the rules of blob references, converts them to and from JSON, and translates document
 * formats and extraction statuses to and from their text ids. The JSON reader collects the three
 * fields first and then calls the public constructor, so stored references pass the same checks as
 * ones built in code. The enum conversions share two template helpers that scan one table per
 * enum, which keeps both directions in step.
 */
#include "shared/model/attachment_context.hpp"

#include <fmt/format.h>

#include "platform/core/errors.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::model {

namespace {

// Upper-case hex digits are refused, so one content id has a single spelling and references can be
// compared as plain text.
bool isContentId(std::string_view id) {
  if (id.size() != 64) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

template <class E>
struct IdEntry {
  E value;
  std::string_view id;
};

// A new enum value needs a row here: without one its id comes out empty, and its text reads back
// as the fallback, UNSUPPORTED.
constexpr IdEntry<DocumentFormat> kFormats[] = {
    {DocumentFormat::PDF, "pdf"},
    {DocumentFormat::MARKDOWN, "markdown"},
    {DocumentFormat::HTML, "html"},
    {DocumentFormat::PLAIN_TEXT, "plain_text"},
    {DocumentFormat::DELIMITED_TEXT, "delimited_text"},
    {DocumentFormat::JSON, "json"},
    {DocumentFormat::XML, "xml"},
    {DocumentFormat::RICH_TEXT, "rich_text"},
    {DocumentFormat::UNSUPPORTED, "unsupported"},
};

constexpr IdEntry<DocumentExtractionStatus> kStatuses[] = {
    {DocumentExtractionStatus::COMPLETE, "complete"},
    {DocumentExtractionStatus::PARTIAL, "partial"},
    {DocumentExtractionStatus::FAILED, "failed"},
    {DocumentExtractionStatus::UNSUPPORTED, "unsupported"},
};

// The returned view points at a string literal in the table, so it stays valid for the whole run.
// A value without a row gives an empty view.
template <class E, std::size_t N>
std::string_view idIn(const IdEntry<E> (&table)[N], E value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.id;
  }
  return {};
}

// An absent id and an unknown one both end in the caller's fallback, so text that is not in the
// table never raises an error.
template <class E, std::size_t N>
E fromIdIn(const IdEntry<E> (&table)[N], std::optional<std::string_view> id, E fallback) {
  if (!id) return fallback;
  for (const auto& entry : table) {
    if (entry.id == *id) return entry.value;
  }
  return fallback;
}

}  // namespace

AttachmentBlobReference::AttachmentBlobReference(std::string id, std::int32_t byteCount, std::string mediaType)
    : id_(std::move(id)), byteCount_(byteCount), mediaType_(std::move(mediaType)) {
  // The checks read the members because the parameters have already been moved from. Their order
  // decides which error is reported when several rules are broken.
  if (!isContentId(id_)) throw platform::IllegalArgumentError("Invalid attachment reference");
  // The upper bound is inclusive: 20 * 1024 * 1024 = 20971520 bytes pass, one more is refused.
  if (byteCount_ < 1 || byteCount_ > kMaxByteCount) throw platform::IllegalArgumentError("Invalid attachment size");
  if (mediaType_.empty() || platform::utf16Length(mediaType_) > kMaxMediaTypeLength) {
    throw platform::IllegalArgumentError("Invalid attachment media type");
  }
}

std::string AttachmentBlobReference::toText() const {
  return fmt::format("AttachmentBlobReference(id={}, byteCount={}, mediaType={})", id_, byteCount_, mediaType_);
}

std::optional<AttachmentBlobReference> decodeAttachmentBlobReference(const codec::Json* element) {
  // A null pointer, a JSON null, text or a number means no reference; only an object goes on to
  // the decoder, whose errors reach the caller.
  if (element == nullptr || !element->is_object()) return std::nullopt;
  return codec::ValueCodec<AttachmentBlobReference>::decode(*element, codec::JsonConfig{});
}

std::optional<AttachmentBlobReference> decodeAttachmentBlobReference(const std::optional<codec::Json>& element) {
  return decodeAttachmentBlobReference(element ? &*element : nullptr);
}

std::string_view id(DocumentFormat format) { return idIn(kFormats, format); }

DocumentFormat documentFormatFromId(std::optional<std::string_view> id) {
  return fromIdIn(kFormats, id, DocumentFormat::UNSUPPORTED);
}

std::string_view id(DocumentExtractionStatus status) { return idIn(kStatuses, status); }

DocumentExtractionStatus documentExtractionStatusFromId(std::optional<std::string_view> id) {
  return fromIdIn(kStatuses, id, DocumentExtractionStatus::FAILED);
}

}  // namespace vorla::model

namespace vorla::model::codec {

Json ValueCodec<AttachmentBlobReference>::encode(const AttachmentBlobReference& value, const JsonConfig&) {
  Json out = Json::object();
  out["id"] = value.id();
  out["byteCount"] = value.byteCount();
  out["mediaType"] = value.mediaType();
  return out;
}

AttachmentBlobReference ValueCodec<AttachmentBlobReference>::decode(const Json& json, const JsonConfig& config) {
  if (!json.is_object()) detail::throwUnexpectedType("an object", json);
  // With ignoreUnknownKeys set, extra keys pass this point and the loop below skips them.
  if (!config.ignoreUnknownKeys) platform::requireOnlyKeys(json, {"id", "byteCount", "mediaType"});
  // Optionals keep a missing field apart from a bad value: a byteCount of 0 counts as present and
  // is refused later by the constructor, not listed as missing.
  std::optional<std::string> id;
  std::optional<std::int32_t> byteCount;
  std::optional<std::string> mediaType;
  for (const auto& [key, value] : json.items()) {
    try {
      if (key == "id") {
        id = ValueCodec<std::string>::decode(value, config);
      } else if (key == "byteCount") {
        byteCount = ValueCodec<std::int32_t>::decode(value, config);
      } else if (key == "mediaType") {
        mediaType = ValueCodec<std::string>::decode(value, config);
      }
    } catch (const platform::JsonError&) {
      detail::rethrowWithin(key);
    }
  }
  // Absent fields are gathered before throwing, so a single error names them all.
  std::vector<std::string> missing;
  if (!id) missing.emplace_back("id");
  if (!byteCount) missing.emplace_back("byteCount");
  if (!mediaType) missing.emplace_back("mediaType");
  if (!missing.empty()) throw MissingFieldError(std::move(missing), std::string(AttachmentBlobReference::kSerialName));
  return AttachmentBlobReference(std::move(*id), *byteCount, std::move(*mediaType));
}

}  // namespace vorla::model::codec
