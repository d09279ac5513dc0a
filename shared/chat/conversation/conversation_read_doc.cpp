#include "shared/chat/conversation/conversation_read_doc.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"

namespace vorla::chat {
namespace {

// An integer beyond 64 bits is parsed as a double, and those from 1 to 1024 below the least
// 64-bit integer round to exactly that least value, which the integer reader would take. The
// writer only ever writes integers, so a double at that value is refused as out of range.
void refuseRoundedLeast(const platform::OrderedJson& value, std::string_view key, const std::string& path) {
  constexpr double kLeast = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  if (!value.is_number_float() || value.get<double>() != kLeast) return;
  throw platform::JsonError(platform::JsonErrorKind::OutOfRange,
                            "Key \"" + std::string(key) + "\": " + value.dump() +
                                " may lie below the least 64-bit signed integer",
                            std::string(key), path);
}

}  // namespace

std::string ConversationReadDoc::toText() const { return "ConversationReadDoc(" + std::to_string(seen.size()) + ")"; }

bool ConversationReadDoc::isUnseen(const std::string& conversationId, std::int64_t revision,
                                   std::int64_t lastActivityAtMs) const {
  if (const std::int64_t* mark = seen.find(conversationId)) return revision > *mark;
  return lastActivityAtMs > baselineAtMs;
}

ConversationReadDoc ConversationReadDoc::mergedMarks(const ReadMarks& marks) const {
  // The merged entries in map order: raised marks keep their place, new ones are appended.
  std::vector<std::pair<std::string, std::int64_t>> entries(seen.begin(), seen.end());
  ReadMarks raised;
  for (const auto& [id, revision] : marks) {
    if (const std::int64_t* existing = seen.find(id)) {
      if (revision > *existing) raised.put(id, revision);
    } else if (revision != std::numeric_limits<std::int64_t>::min()) {
      entries.emplace_back(id, revision);
    }
  }
  if (!raised.empty()) {
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (const std::int64_t* revision = raised.find(entries[i].first)) entries[i].second = *revision;
    }
  }
  if (entries.size() > MAX_MARKS) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    entries.resize(MAX_MARKS);
  }
  ReadMarks merged;
  for (auto& [id, revision] : entries) merged.put(std::move(id), revision);
  return {version, baselineAtMs, std::move(merged)};
}

platform::Bytes ConversationReadCodec::encode(const ConversationReadDoc& doc) {
  platform::OrderedJson seen = platform::OrderedJson::object();
  // The ids are distinct (a map's keys), so they are appended: an ordered object's operator[]
  // would look each one up linearly, O(N²) for N marks.
  auto& members = seen.get_ref<platform::OrderedJson::object_t&>();
  members.reserve(doc.seen.size());
  for (const auto& [id, revision] : doc.seen) members.emplace_back(id, revision);
  platform::OrderedJson body = platform::OrderedJson::object();
  body["version"] = doc.version;
  body["baseline_at_ms"] = doc.baselineAtMs;
  body["seen"] = std::move(seen);
  const std::string text = platform::toJsonText(body);
  return platform::Bytes(text.begin(), text.end());
}

std::optional<ConversationReadDoc> ConversationReadCodec::decode(const platform::Bytes& plaintext) {
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  // The strict reader checks keys against a hashed set and appends members, so a "seen" of N ids
  // costs time in proportion to N (the ordered DOM parser searches each object's keys linearly);
  // it also makes a number beyond a double an OutOfRange JsonError, like every other refusal.
  // The application writes at most MAX_MARKS; a "seen" far beyond that is refused as it is read.
  const platform::OrderedJson body = platform::parseStrict(text, {.maxMembers = ConversationReadDoc::MAX_DECODED_MARKS});
  if (!body.is_object()) {
    throw platform::JsonError(platform::JsonErrorKind::WrongType,
                              std::string("Expected an object, found ") + body.type_name());
  }
  ConversationReadDoc doc;
  if (body.contains("version")) doc.version = platform::readField<std::int32_t>(body, "version");
  if (const auto baseline = body.find("baseline_at_ms"); baseline != body.end()) {
    refuseRoundedLeast(*baseline, "baseline_at_ms", "/baseline_at_ms");
  }
  doc.baselineAtMs = platform::readField<std::int64_t>(body, "baseline_at_ms");
  const auto seen = body.find("seen");
  if (seen != body.end()) {
    if (!seen->is_object()) {
      throw platform::JsonError(platform::JsonErrorKind::WrongType,
                                std::string("\"seen\": expected an object, found ") + seen->type_name(), "seen",
                                "/seen");
    }
    for (const auto& [id, revision] : seen->items()) {
      refuseRoundedLeast(revision, id, platform::appendJsonPointer("/seen", id));
      doc.seen.put(id, platform::readValue<std::int64_t>(revision));
    }
  }
  if (doc.version != ConversationReadDoc::VERSION) return std::nullopt;
  return doc;
}

}  // namespace vorla::chat
