#pragma once
// The share program's command line: the items to share, in order.
//   PATH or file URI     a file (a folder writes nothing)
//   --url URL            a link
//   --text TEXT          plain text
//   --data TYPE [--name NAME]   bytes of MIME type TYPE read from standard input (once)

#include <optional>
#include <string>
#include <vector>

#include "extensions/sharedrop/share_view_controller.hpp"

namespace vorla::ext {

struct ShareArguments {
  std::vector<ShareItemProvider> providers;
  // The provider that takes standard input, when one does.
  std::optional<std::size_t> standardInputItem;
};

// Throws std::invalid_argument with a message for the user on a malformed command line.
ShareArguments parseShareArguments(const std::vector<std::string>& arguments);

}  // namespace vorla::ext
