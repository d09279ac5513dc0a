/*
 * Turns command-line arguments into share items in one pass, each item filled in one branch and
 * appended at the end of the loop. Standard input is only marked by index here; the caller reads
 * it.
 */
#include "extensions/sharedrop/share_arguments.hpp"

#include <gio/gio.h>

#include <stdexcept>

namespace vorla::ext {

ShareArguments parseShareArguments(const std::vector<std::string>& arguments) {
  ShareArguments out;
  // Moves i onto the value, so the loop does not see it again; a value that begins with "--" is
  // therefore taken as it is.
  const auto valueAfter = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= arguments.size()) throw std::invalid_argument(arguments[i] + " needs a value");
    return arguments[++i];
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    ShareItemProvider item;
    if (argument == "--url") {
      item.url = valueAfter(i);
    } else if (argument == "--text") {
      item.text = valueAfter(i);
    } else if (argument == "--data") {
      if (out.standardInputItem) throw std::invalid_argument("only one --data item can read standard input");
      item.dataType = valueAfter(i);
      if (i + 1 < arguments.size() && arguments[i + 1] == "--name") {
        ++i;
        item.suggestedName = valueAfter(i);
      }
      // The item is appended below, so the current size is its index: after four items it is 4.
      out.standardInputItem = out.providers.size();
    } else if (argument == "--name") {
      throw std::invalid_argument("--name belongs right after --data TYPE");
    } else if (argument.rfind("--", 0) == 0) {
      throw std::invalid_argument("unknown option " + argument);
    } else if (argument.rfind("file:", 0) == 0) {
      gchar* path = g_filename_from_uri(argument.c_str(), nullptr, nullptr);
      if (!path) throw std::invalid_argument("not a local file URI: " + argument);
      item.fileURL = std::filesystem::path(path);
      g_free(path);
    } else if (g_uri_peek_scheme(argument.c_str()) != nullptr && argument.find("://") != std::string::npos) {
      throw std::invalid_argument("only local files can be shared by URI (links go with --url): " + argument);
    } else {
      item.fileURL = std::filesystem::absolute(argument);
    }
    out.providers.push_back(std::move(item));
  }
  return out;
}

}  // namespace vorla::ext
