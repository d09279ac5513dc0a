#include "shared/runner/attachments.hpp"


#include <array>
#include <optional>

#include "platform/bytes/base64.hpp"
#include "shared/runner/unicode_units.hpp"

namespace vorla::runner {

namespace {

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
  if (static_cast<std::int64_t>(bytes->size()) > RunnerAttachmentLimit::kMaxImageBytes) return std::nullopt;
  if (platform::toBase64(*bytes) != image.data) return std::nullopt;
  return static_cast<std::int64_t>(bytes->size());
}

}  // namespace

bool isRunnerWhitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isRunnerBlank(std::string_view text) {
  for (char32_t c : codePointsOf(text)) {
    if (!isRunnerWhitespace(c)) return false;
  }
  return true;
}

std::string cleanDocumentName(std::string_view name) {
  std::u32string points;
  for (char32_t c : codePointsOf(name)) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    points.push_back(c);
  }
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && isRunnerWhitespace(points[begin])) ++begin;
  while (end > begin && isRunnerWhitespace(points[end - 1])) --end;
  std::u32string trimmed = points.substr(begin, end - begin);
  if (trimmed.size() > static_cast<std::size_t>(RunnerAttachmentLimit::kMaxNameChars)) {
    trimmed.resize(RunnerAttachmentLimit::kMaxNameChars);
    while (!trimmed.empty() && isRunnerWhitespace(trimmed.back())) trimmed.pop_back();
  }
  if (trimmed.empty()) return "Document";
  return utf8Of(trimmed);
}

std::string_view nameOf(RunnerAttachmentProblem problem) {
  const char* name = boost::describe::enum_to_string(problem, "");
  return name;
}

RunnerAttachmentException::RunnerAttachmentException(RunnerAttachmentProblem problem)
    : Error("Attachments could not be sent: " + std::string(nameOf(problem))), problem_(problem) {}

RunnerAttachment decodeRunnerAttachment(const Json& value, const WireConfig& config) {
  if (!value.is_object()) throw WireFormatError(std::string("An attachment is an object"));
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) throw WireFormatError(std::string("Attachment kind"));
  const std::string& word = kind->get_ref<const std::string&>();
  if (word == "image") {
    ObjectReader r(value, config, "RunnerAttachment.Image", /*tagged=*/true);
    RunnerAttachmentImage image{r.text("media_type"), r.text("data")};
    r.finish();
    return image;
  }
  if (word == "document") {
    ObjectReader r(value, config, "RunnerAttachment.Document", /*tagged=*/true);
    RunnerAttachmentDocument document{r.text("name"), r.text("text")};
    r.finish();
    return document;
  }
  return RunnerAttachmentUnsupported{RawJson{value}};
}

Json encodeRunnerAttachment(const RunnerAttachment& attachment) {
  return std::visit(
      [](const auto& a) -> Json {
        using T = std::decay_t<decltype(a)>;
        Json out = Json::object();
        if constexpr (std::is_same_v<T, RunnerAttachmentImage>) {
          out["kind"] = "image";
          out["media_type"] = a.mediaType;
          out["data"] = a.data;
        } else if constexpr (std::is_same_v<T, RunnerAttachmentDocument>) {
          out["kind"] = "document";
          out["name"] = a.name;
          out["text"] = a.text;
        } else {
          out = a.written.value;
        }
        return out;
      },
      attachment);
}

Json requireSendableAttachments(std::string_view text, const std::vector<RunnerAttachment>& attachments) {
  auto reject = [] { return RunnerAttachmentException(RunnerAttachmentProblem::REJECTED); };
  if (attachments.size() > static_cast<std::size_t>(RunnerAttachmentLimit::kMaxAttachments)) throw reject();
  std::int64_t documentTextBytes = 0;
  std::int64_t attachmentBytes = 0;
  for (const auto& attachment : attachments) {
    if (const auto* image = std::get_if<RunnerAttachmentImage>(&attachment)) {
      auto bytes = sendableImageBytes(*image);
      if (!bytes) throw reject();
      attachmentBytes += *bytes;
    } else if (const auto* document = std::get_if<RunnerAttachmentDocument>(&attachment)) {
      if (cleanDocumentName(document->name) != document->name || isRunnerBlank(document->text)) throw reject();
      auto size = static_cast<std::int64_t>(document->text.size());
      documentTextBytes += size;
      attachmentBytes += size;
    } else {
      throw reject();
    }
  }
  if (documentTextBytes > RunnerAttachmentLimit::kMaxDocumentTextBytes) throw reject();
  if (attachmentBytes > RunnerAttachmentLimit::kMaxAttachmentBytes) throw reject();

  Json array = Json::array();
  for (const auto& attachment : attachments) array.push_back(encodeRunnerAttachment(attachment));
  const auto replace = nlohmann::json::error_handler_t::replace;
  auto encodedText = Json(std::string(text)).dump(-1, ' ', false, replace).size();
  auto encodedArray = array.dump(-1, ' ', false, replace).size();
  if (static_cast<std::int64_t>(encodedText + encodedArray) > RunnerAttachmentLimit::kMaxEncodedBytes) {
    throw RunnerAttachmentException(RunnerAttachmentProblem::TOO_LARGE);
  }
  return array;
}

}  // namespace vorla::runner
