#include "shared/runner/attachments.hpp"


#include <array>
#include <optional>

#include "platform/bytes/base64.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::runner {

namespace {

// The encoded text and attachments leave room for the rest of the command.
constexpr std::int64_t kMaxEncodedBytes = RunnerAttachmentLimits::MAX_COMMAND_BYTES - 1'024;

constexpr std::array<std::uint8_t, 3> kJpegMagic{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> kPngMagic{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

template <std::size_t N>
bool startsWith(const platform::Bytes& bytes, const std::array<std::uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Image bytes counted toward the attachment bytes, or absent when the record is not sendable.
std::optional<std::int64_t> sendableImageBytes(const RunnerAttachmentImage& image) {
  auto bytes = platform::tryFromBase64(image.data);
  if (!bytes) return std::nullopt;
  bool typed = (image.mediaType == "image/jpeg" && startsWith(*bytes, kJpegMagic)) ||
               (image.mediaType == "image/png" && startsWith(*bytes, kPngMagic));
  if (!typed) return std::nullopt;
  if (static_cast<std::int64_t>(bytes->size()) > RunnerAttachmentLimits::MAX_IMAGE_BYTES) return std::nullopt;
  if (platform::toBase64(*bytes) != image.data) return std::nullopt;
  return static_cast<std::int64_t>(bytes->size());
}

}  // namespace

std::string cleanDocumentName(std::string_view name) {
  std::u32string points;
  platform::forEachCodePoint(name, [&](const platform::DecodedCodePoint& c, std::size_t) {
    if (c.value <= 0x1F || (c.value >= 0x7F && c.value <= 0x9F)) return;
    points.push_back(c.value);
  });
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && platform::isWhitespace(points[begin])) ++begin;
  while (end > begin && platform::isWhitespace(points[end - 1])) --end;
  std::u32string trimmed = points.substr(begin, end - begin);
  if (trimmed.size() > static_cast<std::size_t>(RunnerAttachmentLimits::MAX_NAME_CHARS)) {
    trimmed.resize(RunnerAttachmentLimits::MAX_NAME_CHARS);
    while (!trimmed.empty() && platform::isWhitespace(trimmed.back())) trimmed.pop_back();
  }
  if (trimmed.empty()) return "Document";
  std::string out;
  for (char32_t c : trimmed) platform::appendUtf8(out, c);
  return out;
}

std::string_view nameOf(RunnerAttachmentProblem problem) {
  const char* name = boost::describe::enum_to_string(problem, "");
  return name;
}

RunnerAttachmentException::RunnerAttachmentException(RunnerAttachmentProblem problem)
    : Error("Attachments could not be sent: " + std::string(nameOf(problem))), problem_(problem) {}

RunnerAttachment WireCodec<RunnerAttachment>::decode(const Json& json, const WireConfig& config, std::string_view,
                                                     std::string_view) {
  if (!json.is_object()) failWire(platform::JsonErrorKind::WrongType, std::string("An attachment is an object"));
  auto kind = json.find("kind");
  if (kind == json.end() || !kind->is_string()) failWire(platform::JsonErrorKind::WrongType, std::string("Attachment kind"));
  const std::string& word = kind->get_ref<const std::string&>();
  if (word == "image") return WireRecordCodec<RunnerAttachmentImage>::decode(json, config, true);
  if (word == "document") return WireRecordCodec<RunnerAttachmentDocument>::decode(json, config, true);
  return RunnerAttachmentUnsupported{RawJson{json}};
}

Json WireCodec<RunnerAttachment>::encode(const RunnerAttachment& attachment, const WireConfig& config) {
  return std::visit(
      [&](const auto& a) -> Json {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, RunnerAttachmentUnsupported>) {
          return a.written.value;
        } else {
          Json out = Json::object();
          out["kind"] = std::is_same_v<T, RunnerAttachmentImage> ? "image" : "document";
          WireRecordCodec<T>::encodeInto(out, a, config);
          return out;
        }
      },
      attachment);
}

std::vector<RunnerAttachment> RunnerAttachmentListCodec::decode(const Json& json, const WireConfig& config,
                                                                std::string_view, std::string_view) {
  if (!json.is_array()) failWire(platform::JsonErrorKind::WrongType, std::string("Expected a JSON array for 'attachments'"));
  std::vector<RunnerAttachment> out;
  for (const auto& a : json) out.push_back(decodeWire<RunnerAttachment>(a, config));
  return out;
}

Json RunnerAttachmentListCodec::encode(const std::vector<RunnerAttachment>& attachments, const WireConfig& config) {
  return encodeWire(attachments, config);
}

Json requireSendableAttachments(std::string_view text, const std::vector<RunnerAttachment>& attachments) {
  auto reject = [] { return RunnerAttachmentException(RunnerAttachmentProblem::REJECTED); };
  if (attachments.size() > static_cast<std::size_t>(RunnerAttachmentLimits::MAX_ATTACHMENTS)) throw reject();
  std::int64_t documentTextBytes = 0;
  std::int64_t attachmentBytes = 0;
  for (const auto& attachment : attachments) {
    if (const auto* image = std::get_if<RunnerAttachmentImage>(&attachment)) {
      auto bytes = sendableImageBytes(*image);
      if (!bytes) throw reject();
      attachmentBytes += *bytes;
    } else if (const auto* document = std::get_if<RunnerAttachmentDocument>(&attachment)) {
      if (cleanDocumentName(document->name) != document->name || platform::isBlank(document->text)) throw reject();
      auto size = static_cast<std::int64_t>(document->text.size());
      documentTextBytes += size;
      attachmentBytes += size;
    } else {
      throw reject();
    }
  }
  if (documentTextBytes > RunnerAttachmentLimits::MAX_DOCUMENT_TEXT_BYTES) throw reject();
  if (attachmentBytes > RunnerAttachmentLimits::MAX_ATTACHMENT_BYTES) throw reject();

  Json array = encodeWire(attachments);
  const auto replace = nlohmann::json::error_handler_t::replace;
  auto encodedText = Json(std::string(text)).dump(-1, ' ', false, replace).size();
  auto encodedArray = array.dump(-1, ' ', false, replace).size();
  if (static_cast<std::int64_t>(encodedText + encodedArray) > kMaxEncodedBytes) {
    throw RunnerAttachmentException(RunnerAttachmentProblem::TOO_LARGE);
  }
  return array;
}

}  // namespace vorla::runner
