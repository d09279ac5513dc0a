// Writes the fuzz target's seed PDFs (the tests' fixtures) into the folder given.
#include <fstream>
#include <string>

#include "shared/desktop/pdf_ocr/tests/test_pdfs.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  namespace pdf = vorla::desktop::testpdf;
  pdf::Page empty;
  const std::vector<std::vector<pdf::Page>> seeds = {{pdf::invoicePage()}, {pdf::prosePage(40), empty}};
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    auto bytes = pdf::writePdf(seeds[i]);
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i) + ".pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
