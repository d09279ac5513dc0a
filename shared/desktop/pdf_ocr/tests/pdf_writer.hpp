#pragma once
// A small PDF writer for the tests: pages of Helvetica text at given places (horizontally
// scaled where a test needs a line of a given width) and pages that are one JPEG image.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vorla::desktop::testpdf {

// A run of text whose baseline starts at (x, y), in points from the page's bottom-left.
struct Text {
  double x = 72;
  double y = 720;
  double size = 12;
  std::string value;  // ASCII
  double horizontalScale = 100;  // percent
};

struct Page {
  double width = 612;  // US Letter
  double height = 792;
  std::vector<Text> texts;
  std::vector<std::uint8_t> jpeg;  // when not empty, drawn over the whole page
};

// Width and height of a baseline JPEG, from its frame header.
inline std::optional<std::pair<int, int>> jpegSize(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i] != 0xFF) return std::nullopt;
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (marker >= 0xC0 && marker <= 0xC2) {
      return std::pair<int, int>((jpeg[i + 7] << 8) | jpeg[i + 8], (jpeg[i + 5] << 8) | jpeg[i + 6]);
    }
    i += 2 + length;
  }
  return std::nullopt;
}

inline std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

inline std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

inline std::vector<std::uint8_t> writePdf(const std::vector<Page>& pages) {
  // Objects: 1 catalog, 2 page tree, 3 font, then per page its page, content and image.
  std::vector<std::string> objects(3);
  std::string kids;
  for (const auto& page : pages) {
    const std::size_t pageId = objects.size() + 1;
    const std::size_t contentId = pageId + 1;
    const std::size_t imageId = pageId + 2;
    kids += std::to_string(pageId) + " 0 R ";
    std::string content;
    std::string resources = "/Font << /F1 3 0 R >>";
    if (!page.jpeg.empty()) {
      content += "q " + number(page.width) + " 0 0 " + number(page.height) + " 0 0 cm /Im1 Do Q\n";
      resources += " /XObject << /Im1 " + std::to_string(imageId) + " 0 R >>";
    }
    for (const auto& text : page.texts) {
      content += "BT /F1 " + number(text.size) + " Tf " + number(text.horizontalScale) + " Tz " + number(text.x) + " " +
                 number(text.y) + " Td (" + escaped(text.value) + ") Tj ET\n";
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) + " " +
                      number(page.height) + "] /Resources << " + resources + " >> /Contents " +
                      std::to_string(contentId) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    if (!page.jpeg.empty()) {
      auto size = jpegSize(page.jpeg).value_or(std::pair<int, int>(1, 1));
      objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(size.first) + " /Height " +
                        std::to_string(size.second) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "
                        "/Length " + std::to_string(page.jpeg.size()) + " >>\nstream\n" +
                        std::string(page.jpeg.begin(), page.jpeg.end()) + "\nendstream");
    }
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string file = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace vorla::desktop::testpdf
