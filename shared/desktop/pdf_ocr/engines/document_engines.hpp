#pragma once
// What the PDF engine (poppler) and the text recognizer (tesseract with leptonica) are asked, as
// the one table the document engines module gives. The module is loaded on first use
// (`document_engines_loader.hpp`), so the program starts without the engines and the many
// libraries they bring. Nothing here names an engine type, and nothing throws across it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorla::desktop::engines {

// A box in the page's points, top-down.
struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// One of poppler's horizontal words.
struct Word {
  std::string text;
  Box box;
  bool spaceAfter = false;
};

struct PdfPage {
  std::string text;        // poppler's text of the page, UTF-8
  double width = 0;        // the media box
  double height = 0;
  std::vector<Word> words;  // in poppler's text order, vertical ones left out
};

// One opened PDF; not safe for concurrent use.
class PdfFile {
 public:
  virtual ~PdfFile() = default;
  virtual bool isLocked() const = 0;
  virtual bool isEncrypted() const = 0;
  virtual int pageCount() const = 0;
  // None when poppler makes no page of that index.
  virtual std::optional<PdfPage> page(int index) = 0;
  // The page's media box, without its text; none as for `page`.
  virtual std::optional<Box> mediaBox(int index) = 0;
  // The media box drawn on white paper at `scale` times 72 dots an inch, `width` by `height`
  // pixels, as a JPEG of quality 90; none when drawing or encoding fails.
  virtual std::optional<std::vector<std::uint8_t>> renderJpeg(int index, double scale, int width, int height) = 0;
};

// A paragraph the recognizer found, in the image's pixels.
struct Paragraph {
  std::string text;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct RecognizedText {
  std::string text;
  std::vector<Paragraph> paragraphs;
  int imageWidth = 0;
  int imageHeight = 0;
};

enum class RecognitionOutcome { recognized, unreadableImage, failed, cancelled };

// One tesseract engine over English data; one recognition at a time.
class TextEngine {
 public:
  virtual ~TextEngine() = default;
  virtual RecognitionOutcome recognize(const std::vector<std::uint8_t>& image, const std::function<bool()>& isCancelled,
                                       RecognizedText& result) = 0;
  // Lets go of the last image and results before the engine is kept for the next one.
  virtual void clear() = 0;
};

class DocumentEngines {
 public:
  // None when the bytes are no PDF poppler opens.
  virtual std::unique_ptr<PdfFile> openPdf(const std::vector<std::uint8_t>& data) const = 0;
  // None when the English data cannot be read from `dataPath` (empty: the installed data).
  virtual std::unique_ptr<TextEngine> makeTextEngine(const std::string& dataPath) const = 0;
  // Whether leptonica decodes the image.
  virtual bool readsImage(const std::vector<std::uint8_t>& image) const = 0;

 protected:
  ~DocumentEngines() = default;
};

}  // namespace vorla::desktop::engines

// The module's one exported symbol: its table, which lives as long as the process.
extern "C" const vorla::desktop::engines::DocumentEngines* vorla_document_engines();
