#include "shared/space/cache/directory_text.hpp"

#include <string_view>
#include <unordered_map>

#include "shared/space/cache/cache_json.hpp"

namespace vorla::space {

std::string DirectoryText::build(const SpaceConversationDirectory& directory) {
  const std::vector<SpaceConversationEntry>& entries = directory.entries;
  // Entries mostly keep their places; when one moved, the held ones are found by row id.
  const bool keepsEveryPlace = entries.size() <= held_.size() && [&] {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].row.id != held_[i].entry.row.id) return false;
    }
    return true;
  }();
  std::unordered_map<std::string_view, std::size_t> heldAt;
  if (!keepsEveryPlace) {
    heldAt.reserve(held_.size());
    for (std::size_t i = 0; i < held_.size(); ++i) heldAt.emplace(held_[i].entry.row.id, i);
  }
  std::vector<bool> taken(held_.size(), false);
  std::vector<Encoded> next;
  next.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SpaceConversationEntry& entry = entries[i];
    std::size_t at = i;
    if (!heldAt.empty() || i >= held_.size()) {
      const auto found = heldAt.find(entry.row.id);
      at = found == heldAt.end() ? held_.size() : found->second;
    }
    if (at < held_.size() && !taken[at] && held_[at].entry == entry) {
      taken[at] = true;
      next.push_back(std::move(held_[at]));
    } else {
      next.push_back(Encoded{entry, cacheRecordJson().encodeToString(entry)});
    }
  }

  // {"access":…,"entries":[…]}: the directory's two members in its table's order.
  const std::string access = cacheRecordJson().encodeToString(directory.access);
  std::size_t size = access.size() + 25 + next.size();
  for (const Encoded& encoded : next) size += encoded.text.size();
  std::string out;
  out.reserve(size);
  out += R"({"access":)";
  out += access;
  out += R"(,"entries":[)";
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (i > 0) out += ',';
    out += next[i].text;
  }
  out += "]}";
  held_ = std::move(next);
  return out;
}

std::string DirectoryText::of(const SpaceConversationDirectory& directory) {
  std::lock_guard lock(mutex_);
  // A held text is moved out as it is taken: should a build fail part-way, none is kept.
  try {
    return build(directory);
  } catch (...) {
    held_.clear();
    throw;
  }
}

}  // namespace vorla::space
