#pragma once
// Attachments as the runner receives and stores them, the reasons they cannot be sent, and the
// check every submit runs on its attachment list.

#include <boost/describe.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

// What one message may carry: read by the user interface, the attachment preparer and the
// submit check alike.
struct RunnerAttachmentLimits {
  static constexpr std::int32_t MAX_ATTACHMENTS = 4;
  static constexpr std::int32_t MAX_IMAGE_BYTES = 163'840;  // raw bytes, before base64
  static constexpr std::int32_t MAX_IMAGE_PIXELS = 1'536;   // longest side of a prepared image
  static constexpr std::int32_t MAX_DOCUMENT_TEXT_BYTES = 131'072;
  static constexpr std::int32_t MAX_ATTACHMENT_BYTES = 655'360;
  static constexpr std::int32_t MAX_NAME_CHARS = 255;  // code points of a document name
  static constexpr std::int32_t MAX_COMMAND_BYTES = 983'040;
};

struct RunnerAttachmentImage {
  std::string mediaType;  // "image/jpeg" or "image/png"
  std::string data;       // standard base64 with padding

  bool operator==(const RunnerAttachmentImage&) const = default;
  std::string toText() const { return "RunnerAttachment.Image(REDACTED)"; }
};

inline constexpr auto jsonSchema(std::type_identity<RunnerAttachmentImage>) {
  using namespace model::codec;
  using R = RunnerAttachmentImage;
  return recordSchema<R>("RunnerAttachment.Image", requiredField("media_type", &R::mediaType),
                         requiredField("data", &R::data));
}

struct RunnerAttachmentDocument {
  std::string name;  // cleaned by cleanDocumentName
  std::string text;  // the transcript

  bool operator==(const RunnerAttachmentDocument&) const = default;
  std::string toText() const { return "RunnerAttachment.Document(REDACTED)"; }
};

inline constexpr auto jsonSchema(std::type_identity<RunnerAttachmentDocument>) {
  using namespace model::codec;
  using R = RunnerAttachmentDocument;
  return recordSchema<R>("RunnerAttachment.Document", requiredField("name", &R::name), requiredField("text", &R::text));
}

// An attachment of a kind this build does not know, kept exactly as it was read.
struct RunnerAttachmentUnsupported {
  RawJson written;

  bool operator==(const RunnerAttachmentUnsupported&) const = default;
  std::string toText() const { return "RunnerAttachment.Unsupported(REDACTED)"; }
};

using RunnerAttachment = std::variant<RunnerAttachmentImage, RunnerAttachmentDocument, RunnerAttachmentUnsupported>;

// Reads one attachment object: "image" and "document" by their keys (undefined keys as the
// configuration says), any other "kind" string as Unsupported. Fails with WireFormatError
// "An attachment is an object" or "Attachment kind".
template <>
struct WireCodec<RunnerAttachment> {
  static Json encode(const RunnerAttachment& attachment, const WireConfig& config);
  static RunnerAttachment decode(const Json& json, const WireConfig& config, std::string_view key,
                                 std::string_view serialName);
};

// A message's attachment list: a JSON array of attachments, or the failure "Expected a JSON
// array for 'attachments'".
struct RunnerAttachmentListCodec {
  static Json encode(const std::vector<RunnerAttachment>& attachments, const WireConfig& config);
  static std::vector<RunnerAttachment> decode(const Json& json, const WireConfig& config, std::string_view key,
                                              std::string_view serialName);
};

enum class RunnerAttachmentProblem {
  TOO_MANY,
  IMAGE_TOO_LARGE,
  IMAGE_UNSUPPORTED,
  DOCUMENT_UNSUPPORTED,
  DOCUMENT_UNREADABLE,
  // This computer's PDF reader cannot be loaded (the document itself may be fine).
  PDF_READER_UNAVAILABLE,
  TOO_LARGE,
  REJECTED,
  CONVERSATION_FULL,
  HOST_UNSUPPORTED,
};
BOOST_DESCRIBE_ENUM(RunnerAttachmentProblem, TOO_MANY, IMAGE_TOO_LARGE, IMAGE_UNSUPPORTED, DOCUMENT_UNSUPPORTED,
                    DOCUMENT_UNREADABLE, PDF_READER_UNAVAILABLE, TOO_LARGE, REJECTED, CONVERSATION_FULL, HOST_UNSUPPORTED)

std::string_view nameOf(RunnerAttachmentProblem problem);

// Message "Attachments could not be sent: " followed by the problem's code.
class RunnerAttachmentException : public platform::Error {
 public:
  explicit RunnerAttachmentException(RunnerAttachmentProblem problem);
  RunnerAttachmentProblem problem() const noexcept { return problem_; }

 private:
  RunnerAttachmentProblem problem_;
};

// Control characters dropped, whitespace trimmed, cut to 255 code points, "Document" when empty.
std::string cleanDocumentName(std::string_view name);

// Checks an attachment list as the preparer would have produced it and returns its JSON array.
// Throws RunnerAttachmentException with REJECTED or TOO_LARGE.
Json requireSendableAttachments(std::string_view text, const std::vector<RunnerAttachment>& attachments);

}  // namespace vorla::runner
