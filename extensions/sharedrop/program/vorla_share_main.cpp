// vorla-share: shares files, links, text or data from standard input with Vorla.
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>

#include "extensions/sharedrop/share_arguments.hpp"
#include "extensions/sharedrop/share_view_controller.hpp"

namespace {

constexpr const char* kUsage =
    "usage: vorla-share [PATH|FILE-URI]... [--url URL] [--text TEXT] [--data MIME-TYPE [--name NAME]]\n";

}  // namespace

// Exits with 2 for a malformed command line and 1 when the bundle cannot be read. Otherwise it
// exits with 0, even if no item could be written, since handleShare returns nothing.
int main(int argc, char** argv) {
  using namespace vorla::ext;
  ShareArguments arguments;
  try {
    arguments = parseShareArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << "vorla-share: " << error.what() << "\n" << kUsage;
    return 2;
  }
  // Input is read only after the whole command line has parsed, so a mistyped option is reported
  // without waiting for the input to end.
  if (arguments.standardInputItem) {
    auto& item = arguments.providers[*arguments.standardInputItem];
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Plain text goes in as text, so it is stored under a ".txt" name by writeText.
    if (item.dataType == "text/plain") {
      item.text = std::move(bytes);
    } else {
      item.data = platform::Bytes(bytes.begin(), bytes.end());
    }
  }
  std::shared_ptr<const platform::BundleInfo> bundle;
  try {
    bundle = platform::mainBundle();
  } catch (const std::exception& error) {
    std::cerr << "vorla-share: " << error.what() << "\n";
    return 1;
  }
  ShareViewController controller(defaultShareEnvironment(*bundle));
  controller.handleShare(arguments.providers, {});
  return 0;
}
