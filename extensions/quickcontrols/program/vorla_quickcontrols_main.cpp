// vorla-quickcontrols ENTRY PROGRAM: gives the desktop entry ENTRY the chat controls as its
// actions, each running PROGRAM with the control's link.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "extensions/quickcontrols/quick_controls.hpp"

// Reads the whole entry, works out the new text, writes it beside the entry and renames it into
// place, so a failure before the rename leaves the entry as it was. Returns 2 for wrong usage and
// 1 for a failure.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vorla-quickcontrols ENTRY PROGRAM\n";
    return 2;
  }
  const std::filesystem::path entry = argv[1];
  std::ifstream in(entry, std::ios::binary);
  if (!in) {
    std::cerr << "vorla-quickcontrols: cannot read " << entry << "\n";
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string updated;
  try {
    updated = vorla::ext::withControlActions(text, argv[2], vorla::ext::controlURLScheme());
  } catch (const std::exception& error) {
    std::cerr << "vorla-quickcontrols: " << entry.string() << ": " << error.what() << "\n";
    return 1;
  }
  const std::filesystem::path temporary = entry.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << updated;
    // Flushing here brings a failed write to light before the old entry is replaced.
    if (!out.flush()) {
      std::cerr << "vorla-quickcontrols: cannot write " << temporary << "\n";
      return 1;
    }
  }
  std::error_code error;
  // The block above has closed the file, and both names share a directory.
  std::filesystem::rename(temporary, entry, error);
  if (error) {
    std::cerr << "vorla-quickcontrols: cannot replace " << entry << ": " << error.message() << "\n";
    std::filesystem::remove(temporary, error);
    return 1;
  }
  return 0;
}
