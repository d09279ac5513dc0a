#include "shared/desktop/pdf_ocr/pdf_engine.hpp"

#include <leptonica/allheaders.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "shared/desktop/pdf_ocr/page_layout.hpp"

namespace vorla::desktop {
namespace {

constexpr int kJpegQuality = 90;

std::string utf8Of(const poppler::ustring& text) {
  auto bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

void quietEngines() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    setMsgSeverity(L_SEVERITY_NONE);
  });
}

struct Word {
  std::string text;
  poppler::rectf box;
  bool spaceAfter = false;
};

// Words in poppler's text order become lines while each word continues the last one's baseline
// and leaves no column gap (more than one and a half line heights) before it.
std::vector<PositionedTextBlock> pageLines(const poppler::page& page, double width, double height) {
  std::vector<PositionedTextBlock> lines;
  std::vector<Word> words;
  for (auto& box : page.text_list()) {
    if (box.get_wmode() == poppler::text_box::vertical_wmode) continue;
    words.push_back(Word{utf8Of(box.text()), box.bbox(), box.has_space_after()});
  }
  std::size_t i = 0;
  while (i < words.size()) {
    poppler::rectf line = words[i].box;
    std::string text = words[i].text;
    std::size_t j = i + 1;
    for (; j < words.size(); ++j) {
      const auto& previous = words[j - 1];
      const auto& word = words[j];
      const double lineHeight = std::max(line.height(), word.box.height());
      const bool sameBaseline = std::abs(word.box.bottom() - previous.box.bottom()) <= 0.25 * lineHeight;
      const double gap = word.box.left() - previous.box.right();
      if (!sameBaseline || gap < -0.5 * lineHeight || gap > 1.5 * lineHeight) break;
      if (previous.spaceAfter || gap > 0.15 * lineHeight) text += ' ';
      text += word.text;
      const double left = std::min(line.left(), word.box.left());
      const double top = std::min(line.top(), word.box.top());
      const double right = std::max(line.right(), word.box.right());
      const double bottom = std::max(line.bottom(), word.box.bottom());
      line = poppler::rectf(left, top, right - left, bottom - top);
    }
    i = j;
    auto value = cutToCharacters(normalizeWhitespace(text), PDF_LINE_LIMIT);
    if (value.empty()) continue;
    lines.push_back(PositionedTextBlock{std::move(value), line.left() / width, line.right() / width,
                                        line.top() / height, line.bottom() / height});
  }
  return lines;
}

PDFPageInspection inspectPage(const poppler::page& page, std::int64_t pageNumber) {
  PDFPageInspection inspection;
  inspection.pageNumber = pageNumber;
  inspection.embeddedText = normalizeEmbeddedText(utf8Of(page.text()));
  const auto media = page.page_rect(poppler::media_box);
  if (media.width() > 0 && media.height() > 0) {
    inspection.structuredEvidence = pdfLayoutEvidence(pageLines(page, media.width(), media.height()));
  }
  inspection.requiresRecognition = pageNeedsRecognition(inspection.embeddedText);
  inspection.visualPriority =
      pageVisualPriority(inspection.embeddedText, inspection.requiresRecognition, inspection.structuredEvidence);
  return inspection;
}

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};

std::optional<std::vector<std::uint8_t>> encodeJpeg(const poppler::image& image, int width, int height) {
  std::unique_ptr<PIX, PixDeleter> pix(pixCreate(width, height, 32));
  if (!pix) return std::nullopt;
  pixSetAllArbitrary(pix.get(), 0xffffff00);
  const int rows = std::min(height, image.height());
  const int columns = std::min(width, image.width());
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < rows; ++y) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(image.const_data() + y * image.bytes_per_row());
    l_uint32* target = data + y * wpl;
    for (int x = 0; x < columns; ++x) target[x] = (source[x] & 0x00ffffffu) << 8;  // ARGB to leptonica's RGBA
  }
  l_uint8* bytes = nullptr;
  size_t size = 0;
  if (pixWriteMemJpeg(&bytes, &size, pix.get(), kJpegQuality, 0) != 0 || !bytes) return std::nullopt;
  std::vector<std::uint8_t> jpeg(bytes, bytes + size);
  lept_free(bytes);
  if (jpeg.empty()) return std::nullopt;
  return jpeg;
}

class PopplerSession final : public PDFDocumentSession {
 public:
  explicit PopplerSession(std::unique_ptr<poppler::document> document) : document_(std::move(document)) {}

  PDFDocumentInspection inspect() override {
    std::lock_guard lock(mutex_);
    PDFDocumentInspection inspection;
    inspection.isLocked = document_->is_locked();
    inspection.isEncrypted = inspection.isLocked || document_->is_encrypted();  // poppler forgets it once locked
    // A locked document is never asked for its pages: poppler gives no page count without the password.
    if (inspection.isLocked) return inspection;
    inspection.pageCount = document_->pages();
    for (int index = 0; index < inspection.pageCount; ++index) {
      std::unique_ptr<poppler::page> page(document_->create_page(index));
      if (!page) continue;
      inspection.pages.push_back(inspectPage(*page, index + 1));
    }
    return inspection;
  }

  std::optional<std::vector<std::uint8_t>> renderPageData(std::int64_t pageNumber,
                                                          std::int64_t maxPixelDimension) override {
    std::lock_guard lock(mutex_);
    if (maxPixelDimension <= 0 || document_->is_locked()) return std::nullopt;
    if (pageNumber < 1 || pageNumber > document_->pages()) return std::nullopt;
    std::unique_ptr<poppler::page> page(document_->create_page(static_cast<int>(pageNumber - 1)));
    if (!page) return std::nullopt;
    const auto media = page->page_rect(poppler::media_box);
    if (!(media.width() > 0 && media.height() > 0)) return std::nullopt;
    const double scale = static_cast<double>(maxPixelDimension) / std::max(media.width(), media.height());
    const double pixelWidth = std::max(1.0, std::round(media.width() * scale));
    const double pixelHeight = std::max(1.0, std::round(media.height() * scale));
    if (!(pixelWidth * pixelHeight <= 1 << 28)) return std::nullopt;  // beyond any image we hand on
    const int width = static_cast<int>(pixelWidth);
    const int height = static_cast<int>(pixelHeight);
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_argb32);
    auto image = renderer.render_page(page.get(), 72 * scale, 72 * scale, 0, 0, width, height);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32) return std::nullopt;
    return encodeJpeg(image, width, height);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<poppler::document> document_;
};

}  // namespace

std::shared_ptr<PDFDocumentSession> openPdfDocument(const std::vector<std::uint8_t>& data) {
  quietEngines();
  if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  poppler::byte_array bytes(data.begin(), data.end());
  std::unique_ptr<poppler::document> document(poppler::document::load_from_data(&bytes));
  if (!document) return nullptr;
  return std::make_shared<PopplerSession>(std::move(document));
}

}  // namespace vorla::desktop
