#pragma once
// The test PDFs shared by the engine's and the extraction's tests.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/desktop/pdf_ocr/tests/pdf_writer.hpp"

namespace vorla::desktop::testpdf {

// A line of the two columns: "Invoice total" at 8-31% of the width and "96.50" at 62-80%, both
// in the band 12-14% from the top.
inline Page invoicePage() {
  Page page;
  page.texts.push_back({49, 685.948, 14, "Invoice total", 189});
  page.texts.push_back({380, 685.948, 14, "96.50", 314});
  return page;
}

// A page of prose with `words` words of five letters, ten to a line.
inline Page prosePage(int words) {
  Page page;
  std::string line;
  double y = 740;
  for (int i = 0; i < words; ++i) {
    line += std::string(1, static_cast<char>('a' + i % 26)) + "bcde ";
    if (i % 10 == 9 || i + 1 == words) {
      page.texts.push_back({72, y, 10, line});
      line.clear();
      y -= 14;
    }
  }
  return page;
}

// Two pages of text, locked with the user password "secret" by
// `qpdf --encrypt secret owner 256 -- plain.pdf encrypted.pdf`.
inline std::vector<std::uint8_t> encryptedPdf(const std::string& dataFolder) {
  std::ifstream file(dataFolder + "/encrypted.pdf", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace vorla::desktop::testpdf
