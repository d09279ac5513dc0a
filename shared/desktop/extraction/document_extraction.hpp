#pragma once
// The vocabulary of document extraction: how thorough it may be, how large page images may
// get, what it reports while it runs and what it returns.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/model/attachment_context.hpp"

namespace vorla::desktop {

using DocumentBytes = std::vector<std::uint8_t>;

enum class DocumentExtractionPolicy { BOUNDED_LOCAL, COMPLETE_CLOUD };
BOOST_DESCRIBE_ENUM(DocumentExtractionPolicy, BOUNDED_LOCAL, COMPLETE_CLOUD)

// Page image sizes and the cloud byte budget. Built checked: the dimensions must be positive
// ("Page dimensions must be positive."), then the budget ("The document image budget must be
// positive."), each an IllegalArgumentError.
struct DocumentPageRenderingPolicy {
  std::int32_t localMaxPixelDimension = 0;
  std::int32_t cloudMaxPixelDimension = 0;
  std::int64_t cloudMaxRenderedBytes = 0;

  DocumentPageRenderingPolicy(std::int32_t localMaxPixelDimension, std::int32_t cloudMaxPixelDimension,
                              std::int64_t cloudMaxRenderedBytes);

  std::int32_t maxPixelDimension(DocumentExtractionPolicy policy) const;
  // Admits one more page image into the cloud byte budget and returns the new total. Refused
  // arguments fail with IllegalArgumentError ("Failed requirement."); a page that does not fit
  // with the services' InferenceException for page images too large.
  std::int64_t admitCloudPage(std::int64_t accumulatedBytes, std::int32_t pageBytes) const;

  bool operator==(const DocumentPageRenderingPolicy&) const = default;
};
BOOST_DESCRIBE_STRUCT(DocumentPageRenderingPolicy, (),
                      (localMaxPixelDimension, cloudMaxPixelDimension, cloudMaxRenderedBytes))

enum class DocumentExtractionPhase { READING, UNDERSTANDING_STRUCTURE };
BOOST_DESCRIBE_ENUM(DocumentExtractionPhase, READING, UNDERSTANDING_STRUCTURE)

struct DocumentExtractionProgress {
  DocumentExtractionPhase phase = DocumentExtractionPhase::READING;
  std::optional<std::int32_t> current;
  std::optional<std::int32_t> total;

  bool operator==(const DocumentExtractionProgress&) const = default;
};
BOOST_DESCRIBE_STRUCT(DocumentExtractionProgress, (), (phase, current, total))

// One page image. Equal only when both share one byte buffer (and agree in every other
// field); hashed by the bytes' content.
struct DocumentVisualPage {
  std::int32_t unitIndex = 0;
  std::int32_t pageNumber = 0;
  std::shared_ptr<const DocumentBytes> bytes;
  std::string viewLabel;
  std::string ocrText;
  std::string documentStructure;

  bool operator==(const DocumentVisualPage&) const = default;
  // Bytes as signed decimals: "[-1, 0, 127]".
  std::string toText() const;
  std::size_t hash() const;
};

struct Completed {
  model::DocumentAttachmentContext context;
  std::vector<DocumentVisualPage> visualPages;

  bool operator==(const Completed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Completed, (), (context, visualPages))

struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
BOOST_DESCRIBE_STRUCT(Cancelled, (), ())

using DocumentExtraction = std::variant<Completed, Cancelled>;

struct StructuredTextExtraction {
  std::vector<model::DocumentEvidenceUnit> units;
  bool isTruncated = false;
  std::optional<std::string> failureCode;

  bool operator==(const StructuredTextExtraction&) const = default;
};
BOOST_DESCRIBE_STRUCT(StructuredTextExtraction, (), (units, isTruncated, failureCode))

// The failure codes an extraction writes into the document context.
inline constexpr const char* UNSUPPORTED_FORMAT = "unsupported_format";
inline constexpr const char* EMPTY_DOCUMENT = "empty_document";
inline constexpr const char* MALFORMED_PDF = "malformed_pdf";
// The PDF engine cannot be loaded on this computer: no PDF opens, whatever its bytes.
inline constexpr const char* PDF_READER_UNAVAILABLE = "pdf_reader_unavailable";
inline constexpr const char* ENCRYPTED_PDF = "encrypted_pdf";
inline constexpr const char* UNREADABLE_DOCUMENT = "unreadable_document";
inline constexpr const char* PARTIAL_EXTRACTION = "partial_extraction";

}  // namespace vorla::desktop

template <>
struct std::hash<vorla::desktop::DocumentVisualPage> {
  std::size_t operator()(const vorla::desktop::DocumentVisualPage& page) const { return page.hash(); }
};
