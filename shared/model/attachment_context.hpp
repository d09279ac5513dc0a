#pragma once
// References to stored attachment blobs and what was extracted from image and document
// attachments.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/codec/value_codecs.hpp"

namespace vorla::model {

// A validated reference to one content-addressed blob of the vault's attachment store. No
// reference that breaks the rules can exist: the constructor (and the JSON reader) refuse it
// with an IllegalArgumentError naming the first broken rule.
class AttachmentBlobReference {
 public:
  static constexpr std::int32_t kMaxByteCount = 20 * 1024 * 1024;
  static constexpr std::size_t kMaxMediaTypeLength = 100;  // UTF-16 units
  static constexpr std::string_view kSerialName = "model.AttachmentBlobReference";

  // id: 64 lower-case hex digits; byteCount: 1..kMaxByteCount; mediaType: 1..100 UTF-16 units.
  AttachmentBlobReference(std::string id, std::int32_t byteCount, std::string mediaType);

  const std::string& id() const { return id_; }
  std::int32_t byteCount() const { return byteCount_; }
  const std::string& mediaType() const { return mediaType_; }

  std::string toText() const;
  bool operator==(const AttachmentBlobReference&) const = default;

 private:
  std::string id_;
  std::int32_t byteCount_;
  std::string mediaType_;
};

// A blob reference read out of a stored JSON value. An object is decoded strictly (keys outside
// "id", "byteCount", "mediaType", or a missing or mistyped field, fail with the codec's
// decoding error; values outside the reference's rules with its IllegalArgumentError); any
// other value, or none, gives none. Failures are not caught.
std::optional<AttachmentBlobReference> decodeAttachmentBlobReference(const codec::Json* element);
std::optional<AttachmentBlobReference> decodeAttachmentBlobReference(const std::optional<codec::Json>& element);

enum class DocumentFormat { PDF, MARKDOWN, HTML, PLAIN_TEXT, DELIMITED_TEXT, JSON, XML, RICH_TEXT, UNSUPPORTED };
BOOST_DESCRIBE_ENUM(DocumentFormat, PDF, MARKDOWN, HTML, PLAIN_TEXT, DELIMITED_TEXT, JSON, XML, RICH_TEXT, UNSUPPORTED)

std::string_view id(DocumentFormat format);
// Exact match; anything else gives UNSUPPORTED.
DocumentFormat documentFormatFromId(std::optional<std::string_view> id);

enum class DocumentExtractionStatus { COMPLETE, PARTIAL, FAILED, UNSUPPORTED };
BOOST_DESCRIBE_ENUM(DocumentExtractionStatus, COMPLETE, PARTIAL, FAILED, UNSUPPORTED)

std::string_view id(DocumentExtractionStatus status);
// Exact match; anything else gives FAILED.
DocumentExtractionStatus documentExtractionStatusFromId(std::optional<std::string_view> id);

// One piece of evidence taken from a document: a page, a section, a row.
struct DocumentEvidenceUnit {
  std::string locator;
  std::optional<std::int32_t> pageNumber;
  std::optional<std::string> sectionTitle;
  std::string embeddedText;
  std::string ocrText;
  std::string documentStructure;
  std::string visualAnalysis;
  std::optional<std::string> imageBase64;
  std::optional<AttachmentBlobReference> imageBlob;
  bool isTruncated = false;

  bool operator==(const DocumentEvidenceUnit&) const = default;
};
BOOST_DESCRIBE_STRUCT(DocumentEvidenceUnit, (),
                      (locator, pageNumber, sectionTitle, embeddedText, ocrText, documentStructure, visualAnalysis,
                       imageBase64, imageBlob, isTruncated))

struct DocumentAttachmentContext {
  std::string attachmentId;
  std::string fileName;
  DocumentFormat format = DocumentFormat::UNSUPPORTED;
  std::optional<std::int32_t> pageCount;
  std::vector<DocumentEvidenceUnit> units;
  DocumentExtractionStatus status = DocumentExtractionStatus::FAILED;
  std::optional<std::string> failureCode;
  bool isTruncated = false;
  std::optional<AttachmentBlobReference> originalBlob;

  bool operator==(const DocumentAttachmentContext&) const = default;
};
BOOST_DESCRIBE_STRUCT(DocumentAttachmentContext, (),
                      (attachmentId, fileName, format, pageCount, units, status, failureCode, isTruncated,
                       originalBlob))

struct ImageAttachmentContext {
  std::string attachmentId;
  std::string ocrText;
  std::string documentStructure;
  std::string visualAnalysis;
  std::optional<std::string> imageBase64;
  std::optional<AttachmentBlobReference> imageBlob;
  std::optional<AttachmentBlobReference> thumbnailBlob;

  bool operator==(const ImageAttachmentContext&) const = default;
};
BOOST_DESCRIBE_STRUCT(ImageAttachmentContext, (),
                      (attachmentId, ocrText, documentStructure, visualAnalysis, imageBase64, imageBlob,
                       thumbnailBlob))

}  // namespace vorla::model

namespace vorla::model::codec {

// {"id", "byteCount", "mediaType"}, all required, written in that order; the reference's rules
// are re-applied after reading.
template <>
struct ValueCodec<AttachmentBlobReference> {
  static Json encode(const AttachmentBlobReference& value, const JsonConfig& config);
  static AttachmentBlobReference decode(const Json& json, const JsonConfig& config);
};

}  // namespace vorla::model::codec
