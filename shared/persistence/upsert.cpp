#include "shared/persistence/upsert.hpp"

namespace vorla::persistence {

std::string placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
  return out;
}

}  // namespace vorla::persistence
