// Attachment preparation: documents first (each one's share of the budget depends on those
// before it), then the images in input order.
#include <algorithm>
#include <map>

#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/runner/client/runner_attachment_preparer.hpp"

namespace vorla::runner {

namespace {

using Problem = RunnerAttachmentProblem;

// The 47 bytes of this text count against the document's share, so `fitted` sets them aside before
// it cuts.
constexpr std::string_view kCutMarker = "\n\n[The rest of this document was not included.]";

[[noreturn]] void refuse(Problem problem) { throw RunnerAttachmentException(problem); }

// The size test comes first because std::equal reads as many bytes as the signature has; a shorter
// payload simply does not match.
bool startsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> signature) {
  if (bytes.size() < signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool hasText(const std::optional<std::string>& text) { return text && !platform::isBlank(*text); }

// The locator line is written even when every evidence field is blank, so `transcript` drops such
// units before calling this.
std::string unitText(const model::DocumentEvidenceUnit& unit) {
  std::string out = "Evidence at " + unit.locator + ":";
  if (hasText(unit.sectionTitle)) out += "\nSection: " + *unit.sectionTitle;
  if (!platform::isBlank(unit.visualAnalysis)) out += "\nGrounded visual evidence:\n" + unit.visualAnalysis;
  if (!platform::isBlank(unit.embeddedText)) out += "\nEmbedded text:\n" + unit.embeddedText;
  if (!platform::isBlank(unit.ocrText)) out += "\nOCR text:\n" + unit.ocrText;
  if (!platform::isBlank(unit.documentStructure)) out += "\nDocument structure:\n" + unit.documentStructure;
  if (unit.isTruncated) out += "\nThis evidence unit was mechanically truncated.";
  return out;
}

// The transcript whole when it fits the share, else its longest prefix that leaves room for
// the marker, trailing whitespace removed, followed by the marker.
std::string fitted(const std::string& transcript, std::int64_t share) {
  if (static_cast<std::int64_t>(transcript.size()) <= share) return transcript;
  // Signed on purpose: a share of 100 leaves room for 53 bytes, while a share of 47 or less, or a
  // negative one, gives no room and must not reach the cast to size_t.
  const std::int64_t room = share - static_cast<std::int64_t>(kCutMarker.size());
  std::string prefix =
      room > 0 ? platform::trimEnd(platform::truncateToBytes(transcript, static_cast<std::size_t>(room))) : "";
  // A document of which nothing but the marker would remain is refused, not sent.
  if (prefix.empty()) refuse(Problem::TOO_LARGE);
  return prefix + std::string(kCutMarker);
}

}  // namespace

RunnerAttachmentPreparer::RunnerAttachmentPreparer(std::shared_ptr<desktop::IDocumentTextExtractor> documents)
    : documents_(std::move(documents)) {}

// Fails as a whole: the first attachment that breaks a rule throws, and no partial list is
// returned. Since documents are handled first, a document's problem is reported before an image's.
std::vector<RunnerAttachment> RunnerAttachmentPreparer::prepareAttachments(
    const std::vector<model::PendingAttachment>& attachments) const {
  if (attachments.size() > static_cast<std::size_t>(RunnerAttachmentLimits::MAX_ATTACHMENTS)) {
    refuse(Problem::TOO_MANY);
  }
  // These pointers refer into `attachments`, which outlives them within this call.
  std::vector<const model::pending_attachment::Document*> documents;
  std::int64_t imageBytes = 0;
  for (const auto& attachment : attachments) {
    if (const auto* document = std::get_if<model::pending_attachment::Document>(&attachment)) {
      documents.push_back(document);
    } else {
      // Images are counted by their raw size, not by the longer base64 text produced further down.
      imageBytes += static_cast<std::int64_t>(std::get<model::pending_attachment::Image>(attachment).bytes.size());
    }
  }

  // Negative when the images alone exceed the attachment limit: every document then fails.
  std::int64_t budget = std::min<std::int64_t>(RunnerAttachmentLimits::MAX_ATTACHMENT_BYTES - imageBytes,
                                               RunnerAttachmentLimits::MAX_DOCUMENT_TEXT_BYTES);
  std::map<std::string, RunnerAttachmentDocument> prepared;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string text = transcript(*documents[i]);
    // What a short document leaves over passes to those after it. With a budget of 900 and three
    // documents the first may use 300; if it uses 100, the second may use 800 / 2 = 400. The last
    // one is divided by 1 and may use all that remains.
    const std::int64_t share = budget / static_cast<std::int64_t>(documents.size() - i);
    RunnerAttachmentDocument record{cleanDocumentName(documents[i]->fileName), fitted(text, share)};
    budget -= static_cast<std::int64_t>(record.text.size());
    // Keyed by document id: for a repeated id the later record replaces the earlier one and is
    // returned at both positions.
    prepared.insert_or_assign(documents[i]->id, std::move(record));
  }

  std::vector<RunnerAttachment> out;
  out.reserve(attachments.size());
  // This second walk over the input restores the caller's order. `at` finds each document because
  // the loop above stored a record for every one.
  for (const auto& attachment : attachments) {
    if (const auto* document = std::get_if<model::pending_attachment::Document>(&attachment)) {
      out.emplace_back(prepared.at(document->id));
      continue;
    }
    const auto& bytes = std::get<model::pending_attachment::Image>(attachment).bytes;
    if (bytes.size() > static_cast<std::size_t>(RunnerAttachmentLimits::MAX_IMAGE_BYTES)) {
      refuse(Problem::IMAGE_TOO_LARGE);
    }
    std::string mediaType;
    // The media type comes from the leading bytes alone, so a wrong file name has no influence on
    // it.
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) {
      mediaType = "image/jpeg";
    } else if (startsWith(bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) {
      mediaType = "image/png";
    } else {
      // `refuse` does not return, so `mediaType` is set whenever the record below is built.
      refuse(Problem::IMAGE_UNSUPPORTED);
    }
    out.emplace_back(RunnerAttachmentImage{mediaType, platform::toBase64(platform::ByteView(bytes.data(), bytes.size()))});
  }
  return out;
}

std::string RunnerAttachmentPreparer::transcript(const model::pending_attachment::Document& document) const {
  const desktop::DocumentExtraction outcome = extraction(document);
  const auto* completed = std::get_if<desktop::Completed>(&outcome);
  // Any outcome other than Completed counts as unreadable; the finer reasons below need the
  // context that only Completed carries.
  if (!completed) refuse(Problem::DOCUMENT_UNREADABLE);
  const model::DocumentAttachmentContext& context = completed->context;
  if (context.status == model::DocumentExtractionStatus::UNSUPPORTED) refuse(Problem::DOCUMENT_UNSUPPORTED);
  if (context.failureCode == std::optional<std::string>(desktop::PDF_READER_UNAVAILABLE)) {
    refuse(Problem::PDF_READER_UNAVAILABLE);
  }

  std::string joined;
  for (const auto& unit : context.units) {
    // A unit with just a locator or a section title is no evidence. Keeping it would make a
    // document without content look readable.
    if (platform::isBlank(unit.embeddedText) && platform::isBlank(unit.ocrText) &&
        platform::isBlank(unit.documentStructure) && platform::isBlank(unit.visualAnalysis)) {
      continue;
    }
    if (!joined.empty()) joined += "\n\n";
    joined += unitText(unit);
  }
  // The note is added only to existing text; otherwise a truncated document without usable units
  // would pass the empty test below.
  if (!joined.empty() && context.isTruncated) joined += "\n…[document evidence trimmed]…";
  std::string text = platform::trim(joined);
  if (text.empty()) refuse(Problem::DOCUMENT_UNREADABLE);
  return text;
}

desktop::DocumentExtraction RunnerAttachmentPreparer::extraction(
    const model::pending_attachment::Document& document) const {
  try {
    return documents_->extractDocument(document.id, document.fileName, document.bytes,
                                       desktop::DocumentExtractionPolicy::BOUNDED_LOCAL, [](const auto&) {},
                                       [] { return false; });
  } catch (...) {
    // Cancellation, out-of-memory and foreign exceptions pass; every other failure of the
    // extractor means the document could not be read.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    refuse(Problem::DOCUMENT_UNREADABLE);
  }
}

}  // namespace vorla::runner
