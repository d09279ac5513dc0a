// The document engines module: poppler, tesseract and leptonica behind the table of
// document_engines.hpp. Built as a module of its own and loaded on first use.

#include "shared/desktop/pdf_ocr/engines/document_engines.hpp"

#include <leptonica/allheaders.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vorla::desktop::engines {
namespace {

constexpr int kJpegQuality = 90;

// Both settings are global to their libraries, so they are made once per process. Every Engines
// method calls this before it touches poppler, leptonica or tesseract.
void quietEngines() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    setMsgSeverity(L_SEVERITY_NONE);
  });
}

std::string utf8Of(const poppler::ustring& text) {
  auto bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

Box boxOf(const poppler::rectf& rect) { return Box{rect.left(), rect.top(), rect.right(), rect.bottom()}; }

struct PixDeleter {
  // pixDestroy wants the address of a pointer, which it sets to null; here that is only the
  // parameter's copy.
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};

// Copies the rendered pixels into a leptonica image of exactly width by height and compresses
// that. An image of another size is cropped or padded, never scaled.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const poppler::image& image, int width, int height) {
  std::unique_ptr<PIX, PixDeleter> pix(pixCreate(width, height, 32));
  if (!pix) return std::nullopt;
  // White in leptonica's layout, where the low byte is not a colour. Whatever the copy below does
  // not cover stays white.
  pixSetAllArbitrary(pix.get(), 0xffffff00);
  const int rows = std::min(height, image.height());
  const int columns = std::min(width, image.width());
  l_uint32* data = pixGetData(pix.get());
  // Counted in 32-bit words, while poppler's bytes_per_row counts bytes. That is why the source
  // offset is added before the cast and the target offset after the typed pointer.
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < rows; ++y) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(image.const_data() + y * image.bytes_per_row());
    l_uint32* target = data + y * wpl;
    // For example 0xff112233 loses its alpha and becomes 0x11223300.
    for (int x = 0; x < columns; ++x) target[x] = (source[x] & 0x00ffffffu) << 8;  // ARGB to leptonica's RGBA
  }
  l_uint8* bytes = nullptr;
  size_t size = 0;
  if (pixWriteMemJpeg(&bytes, &size, pix.get(), kJpegQuality, 0) != 0 || !bytes) return std::nullopt;
  // The encoded buffer belongs to leptonica's allocator, so it is copied out and given back with
  // lept_free.
  std::vector<std::uint8_t> jpeg(bytes, bytes + size);
  lept_free(bytes);
  if (jpeg.empty()) return std::nullopt;
  return jpeg;
}

class PopplerFile final : public PdfFile {
 public:
  // The document must not be null, since no method checks it; openPdf returns before this point
  // when loading fails.
  explicit PopplerFile(std::unique_ptr<poppler::document> document) : document_(std::move(document)) {}

  bool isLocked() const override { return document_->is_locked(); }
  bool isEncrypted() const override { return document_->is_encrypted(); }
  int pageCount() const override { return document_->pages(); }

  std::optional<PdfPage> page(int index) override {
    std::unique_ptr<poppler::page> page(document_->create_page(index));
    if (!page) return std::nullopt;
    PdfPage result;
    result.text = utf8Of(page->text());
    const auto media = page->page_rect(poppler::media_box);
    result.width = media.width();
    result.height = media.height();
    // A page without area still gives its text, but no words, as their boxes could not be turned
    // into fractions of the page.
    if (result.width > 0 && result.height > 0) {
      for (auto& box : page->text_list()) {
        if (box.get_wmode() == poppler::text_box::vertical_wmode) continue;
        result.words.push_back(Word{utf8Of(box.text()), boxOf(box.bbox()), box.has_space_after()});
      }
    }
    return result;
  }

  std::optional<Box> mediaBox(int index) override {
    std::unique_ptr<poppler::page> page(document_->create_page(index));
    if (!page) return std::nullopt;
    return boxOf(page->page_rect(poppler::media_box));
  }

  std::optional<std::vector<std::uint8_t>> renderJpeg(int index, double scale, int width, int height) override {
    std::unique_ptr<poppler::page> page(document_->create_page(index));
    if (!page) return std::nullopt;
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_argb32);
    // A PDF point is 1/72 inch, so a scale of 2 renders at 144 dots an inch and one point covers
    // two pixels. The last four arguments choose the slice from the page's top-left corner.
    auto image = renderer.render_page(page.get(), 72 * scale, 72 * scale, 0, 0, width, height);
    // encodeJpeg reads each pixel as one 32-bit ARGB word, so any other format is refused here.
    if (!image.is_valid() || image.format() != poppler::image::format_argb32) return std::nullopt;
    return encodeJpeg(image, width, height);
  }

 private:
  std::unique_ptr<poppler::document> document_;
};

// Takes ownership of a string from tesseract, which allocates its texts with new[]. Null becomes
// an empty string.
std::string takeText(char* text) {
  if (!text) return {};
  std::string copy(text);
  delete[] text;
  return copy;
}

class TesseractEngine final : public TextEngine {
 public:
  explicit TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
  ~TesseractEngine() override { api_->End(); }

  // Writes to the result only after recognition has succeeded, and appends paragraphs without
  // clearing, so the caller should pass a fresh one.
  RecognitionOutcome recognize(const std::vector<std::uint8_t>& image, const std::function<bool()>& isCancelled,
                               RecognizedText& result) override {
    std::unique_ptr<PIX, PixDeleter> pix(pixReadMem(image.data(), image.size()));
    if (!pix) return RecognitionOutcome::unreadableImage;
    api_->SetImage(pix.get());
    tesseract::ETEXT_DESC monitor;
    // The monitor takes a plain function pointer, which cannot capture, so the predicate travels
    // through cancel_this. The const_cast only satisfies the void pointer: the callback restores
    // the const. The predicate outlives its use, because Recognize runs within this call.
    monitor.cancel = [](void* cancelThis, int) { return (*static_cast<const std::function<bool()>*>(cancelThis))(); };
    monitor.cancel_this = const_cast<std::function<bool()>*>(&isCancelled);
    const int status = api_->Recognize(&monitor);
    // Asked before the status is looked at, so that a run stopped by the monitor counts as
    // cancelled and not as failed. A cancellation that comes just after the work finished also
    // discards the result.
    if (isCancelled()) return RecognitionOutcome::cancelled;
    if (status != 0) return RecognitionOutcome::failed;
    result.text = takeText(api_->GetUTF8Text());
    result.imageWidth = pixGetWidth(pix.get());
    result.imageHeight = pixGetHeight(pix.get());
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    // The full text is already in place, so a missing iterator only means that there are no
    // paragraphs.
    if (!it) return RecognitionOutcome::recognized;
    do {
      Paragraph paragraph;
      paragraph.text = takeText(it->GetUTF8Text(tesseract::RIL_PARA));
      if (!it->BoundingBox(tesseract::RIL_PARA, &paragraph.left, &paragraph.top, &paragraph.right, &paragraph.bottom)) {
        // In a do-while loop this jumps to the condition, so Next still moves on and a paragraph
        // without a box is merely skipped.
        continue;
      }
      result.paragraphs.push_back(std::move(paragraph));
    } while (it->Next(tesseract::RIL_PARA));
    return RecognitionOutcome::recognized;
  }

  void clear() override { api_->Clear(); }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

class Engines final : public DocumentEngines {
 public:
  std::unique_ptr<PdfFile> openPdf(const std::vector<std::uint8_t>& data) const override {
    quietEngines();
    // load_from_data takes a pointer to a mutable byte array, so the caller's const bytes are
    // copied first.
    poppler::byte_array bytes(data.begin(), data.end());
    std::unique_ptr<poppler::document> document(poppler::document::load_from_data(&bytes));
    if (!document) return nullptr;
    return std::make_unique<PopplerFile>(std::move(document));
  }

  std::unique_ptr<TextEngine> makeTextEngine(const std::string& dataPath) const override {
    quietEngines();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Set before Init as well, so that messages written while the language data loads are silenced
    // too.
    api->SetVariable("debug_file", "/dev/null");
    // A null path makes tesseract look in its default data location.
    if (api->Init(dataPath.empty() ? nullptr : dataPath.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      return nullptr;
    }
    api->SetVariable("debug_file", "/dev/null");
    return std::make_unique<TesseractEngine>(std::move(api));
  }

  bool readsImage(const std::vector<std::uint8_t>& image) const override {
    quietEngines();
    std::unique_ptr<PIX, PixDeleter> pix(pixReadMem(image.data(), image.size()));
    return pix != nullptr;
  }
};

}  // namespace
}  // namespace vorla::desktop::engines

extern "C" __attribute__((visibility("default"))) const vorla::desktop::engines::DocumentEngines*
vorla_document_engines() {
  // Built on the first call, which C++ makes thread-safe. Callers borrow the pointer and must not
  // delete it.
  static const vorla::desktop::engines::Engines engines;
  return &engines;
}
