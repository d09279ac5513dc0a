/*
 * Turns HTTP headers and stored JSON text into checked values, and does the byte-range arithmetic
 * a resumed download relies on. Header text passes through takeNumber and digitsValue, which
 * answer with an absent value instead of throwing; the JSON helpers do throw, and decodeManifest
 * turns that into an absent manifest. A decoded manifest is only well formed: isManifestUsable
 * then checks its values against the download at hand. missingSegments and completedBytes count on
 * the sorted, disjoint ranges that normalizeRanges produces. The functions share no state.
 */
#include "shared/lumar/downloads/download_records.hpp"

#include <algorithm>
#include <limits>

#include "platform/json/strict_parse.hpp"
#include "platform/text/whitespace.hpp"

namespace lumar {

namespace {

// The same upper bound that the DownloadConfiguration constructor applies, so a manifest written
// under an accepted configuration passes isManifestUsable.
constexpr std::int64_t kMaxSegmentBytes = 1073741824;  // 2^30

// A non-empty run of ASCII digits read as a 64-bit count; absent when it does not fit.
std::optional<std::int64_t> digitsValue(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, so `value` cannot overflow. With value 922337203685477580 a digit
    // 7 still fits (exactly the 64-bit maximum), while a digit 8 lowers the limit to
    // 922337203685477579 and is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Takes the digits at the front of `text` up to (not including) `stop`; the stop character
// must follow them (end of text when stop is 0).
std::optional<std::int64_t> takeNumber(std::string_view& text, char stop) {
  // Consumes from the caller's view, so calls chain: "0-0/500" with stop '-' yields 0 and leaves
  // "0/500". On failure the view may be partly consumed, and the caller has to give up on it.
  std::size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  auto value = digitsValue(text.substr(0, end));
  if (!value) return std::nullopt;
  text.remove_prefix(end);
  if (stop != 0) {
    if (text.empty() || text.front() != stop) return std::nullopt;
    text.remove_prefix(1);
  } else if (!text.empty()) {
    return std::nullopt;
  }
  return value;
}

// Reads an integer without silent narrowing: as a 32-bit member, 4294967297 throws instead of
// being cut to 1. Unsigned and signed numbers take separate branches so that values above the
// signed maximum are compared correctly. A missing key throws from at().
template <class T>
T integerMember(const platform::OrderedJson& object, const char* key) {
  const auto& value = object.at(key);
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (!std::in_range<T>(number)) throw std::out_of_range(key);
    return static_cast<T>(number);
  }
  // Refuses strings, nulls and also floating-point numbers such as 1.0.
  if (!value.is_number_integer()) throw std::invalid_argument(key);
  auto number = value.get<std::int64_t>();
  if (!std::in_range<T>(number)) throw std::out_of_range(key);
  return static_cast<T>(number);
}

std::string stringMember(const platform::OrderedJson& object, const char* key) {
  const auto& value = object.at(key);
  if (!value.is_string()) throw std::invalid_argument(key);
  return value.get<std::string>();
}

// The reference returned points into `object`, which has to outlive it.
const platform::OrderedJson& objectMember(const platform::OrderedJson& object, const char* key,
                                          std::initializer_list<std::string_view> keys) {
  const auto& value = object.at(key);
  platform::requireOnlyKeys(value, keys);
  return value;
}

}  // namespace

std::int64_t RangeManifest::completedBytes() const {
  // Counts each byte once only while the ranges are disjoint, as normalizeRanges leaves them.
  std::int64_t sum = 0;
  for (const auto& range : completed) sum += range.length();
  return sum;
}

// With expectedBytes 25, the ranges {10,19}, {0,9}, {15,30} become {0,19}: the last is dropped
// because it ends past byte 24, and the other two touch.
std::vector<CompletedRange> normalizeRanges(const std::vector<CompletedRange>& ranges, std::int64_t expectedBytes) {
  std::vector<CompletedRange> kept;
  for (const auto& range : ranges) {
    if (range.start >= 0 && range.endInclusive >= range.start && range.endInclusive < expectedBytes) {
      kept.push_back(range);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  std::vector<CompletedRange> result;
  for (const auto& range : kept) {
    // endInclusive < expectedBytes, so adding 1 cannot overflow.
    if (!result.empty() && range.start <= result.back().endInclusive + 1) {
      // The larger end wins because a range may lie inside the one before it: {0,50} followed by
      // {10,20} stays {0,50}.
      result.back().endInclusive = std::max(result.back().endInclusive, range.endInclusive);
    } else {
      result.push_back(range);
    }
  }
  return result;
}

// For 0..9 and segments of 4 this appends {0,3}, {4,7}, {8,9}. `segmentBytes` must be at least 1,
// since with 0 the start would not advance and the loop would not end.
void addSegments(std::vector<CompletedRange>& list, std::int64_t start, std::int64_t endInclusive,
                 std::int64_t segmentBytes) {
  if (endInclusive < start) return;
  std::int64_t s = start;
  while (true) {
    // Segment ends are computed without overflow: the last one stops at endInclusive.
    const bool last = endInclusive - s < segmentBytes;
    const std::int64_t end = last ? endInclusive : s + segmentBytes - 1;
    list.push_back({s, end});
    if (last || end == endInclusive) return;
    s = end + 1;
  }
}

// Walks a cursor `p`, the first byte not yet accounted for. With 10 expected bytes, segments of 4
// and {3,5} completed, it yields {0,2} and {6,9}. The completed ranges must be in ascending order,
// or bytes already present would be listed as missing.
std::vector<CompletedRange> missingSegments(const RangeManifest& manifest) {
  std::vector<CompletedRange> list;
  std::int64_t p = 0;
  for (const auto& range : manifest.completed) {
    if (p < range.start) addSegments(list, p, range.start - 1, manifest.segmentBytes);
    p = std::max(p, range.endInclusive + 1);
  }
  if (p < manifest.expectedBytes) addSegments(list, p, manifest.expectedBytes - 1, manifest.segmentBytes);
  return list;
}

bool isStrongValidator(const std::optional<std::string>& value) {
  if (!value) return false;
  const auto trimmed = platform::trim(*value);
  // The size test keeps a lone quote from matching as both ends. A tag such as W/"a1" fails on its
  // first character. Trimming serves this test only; callers keep the raw text.
  return trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"';
}

std::optional<ContentRange> contentRangeOf(const platform::HttpHeaders& headers) {
  const auto header = platform::HttpResponse{0, headers, {}}.header("Content-Range");
  if (!header) return std::nullopt;
  const auto trimmed = platform::trim(*header);
  std::string_view text = trimmed;
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  auto start = takeNumber(text, '-');
  if (!start) return std::nullopt;
  auto end = takeNumber(text, '/');
  if (!end) return std::nullopt;
  auto total = takeNumber(text, 0);
  if (!total) return std::nullopt;
  if (*end < *start || *end >= *total) return std::nullopt;
  return ContentRange{*start, *end, *total};
}

std::optional<RemoteValidator> validatorOf(const platform::HttpHeaders& headers) {
  auto value = platform::HttpResponse{0, headers, {}}.header("ETag");
  if (!isStrongValidator(value)) return std::nullopt;
  return RemoteValidator{"ETag", *value};
}

// The value is not trimmed, so any character besides digits makes it absent. Callers skip their
// length check in that case instead of failing.
std::optional<std::int64_t> contentLengthOf(const platform::HttpHeaders& headers) {
  auto value = platform::HttpResponse{0, headers, {}}.header("Content-Length");
  if (!value) return std::nullopt;
  return digitsValue(*value);
}

// The keys written here must match the lists in decodeManifest. A key unknown there makes the
// whole text unreadable, and executeDownload then throws the partial file away.
std::string encodeManifest(const RangeManifest& manifest) {
  platform::OrderedJson completed = platform::OrderedJson::array();
  for (const auto& range : manifest.completed) {
    platform::OrderedJson entry;
    entry["start"] = range.start;
    entry["endInclusive"] = range.endInclusive;
    completed.push_back(std::move(entry));
  }
  platform::OrderedJson validator;
  validator["header"] = manifest.validator.header;
  validator["value"] = manifest.validator.value;
  platform::OrderedJson json;
  json["version"] = manifest.version;
  json["sourceUrl"] = manifest.sourceUrl;
  json["expectedBytes"] = manifest.expectedBytes;
  json["validator"] = std::move(validator);
  json["segmentBytes"] = manifest.segmentBytes;
  json["completed"] = std::move(completed);
  return platform::toJsonText(json);
}

std::optional<RangeManifest> decodeManifest(const std::string& text) {
  try {
    const auto json = platform::parseStrict(text);
    platform::requireOnlyKeys(
        json, {"version", "sourceUrl", "expectedBytes", "validator", "segmentBytes", "completed"});
    RangeManifest manifest;
    // When the key is missing, the member's default of 1 stands.
    if (json.contains("version")) manifest.version = integerMember<std::int32_t>(json, "version");
    manifest.sourceUrl = stringMember(json, "sourceUrl");
    manifest.expectedBytes = integerMember<std::int64_t>(json, "expectedBytes");
    const auto& validator = objectMember(json, "validator", {"header", "value"});
    manifest.validator = {stringMember(validator, "header"), stringMember(validator, "value")};
    manifest.segmentBytes = integerMember<std::int64_t>(json, "segmentBytes");
    const auto& completed = json.at("completed");
    if (!completed.is_array()) return std::nullopt;
    for (const auto& entry : completed) {
      platform::requireOnlyKeys(entry, {"start", "endInclusive"});
      manifest.completed.push_back(
          {integerMember<std::int64_t>(entry, "start"), integerMember<std::int64_t>(entry, "endInclusive")});
    }
    return manifest;
  } catch (const std::exception&) {
    // Any unreadable text is simply not a manifest.
    return std::nullopt;
  }
}

bool isManifestUsable(const RangeManifest& manifest, const std::string& url, std::int64_t expectedBytes,
                      std::int64_t partialSize, bool waiveSizeWhenEmpty) {
  if (manifest.version != 1 || manifest.sourceUrl != url || manifest.expectedBytes != expectedBytes) return false;
  // The lower bound matters to addSegments, which could not advance with a segment size of 0.
  if (manifest.segmentBytes < 1 || manifest.segmentBytes > kMaxSegmentBytes) return false;
  if (manifest.validator.header != "ETag" || !isStrongValidator(manifest.validator.value)) return false;
  // openRandomAccess gives the partial file its full length before any range arrives, so another
  // size means the manifest does not describe this file. The waiver covers a run that ended after
  // writing its first manifest but before sizing the file.
  if (partialSize != expectedBytes && !(waiveSizeWhenEmpty && manifest.completed.empty())) return false;
  // Accepts only ranges that normalizing would leave as they are: inside the file, sorted,
  // disjoint and not touching. {0,9} with {10,19} is refused, because the merged form is {0,19}.
  return manifest.completed == normalizeRanges(manifest.completed, expectedBytes);
}

}  // namespace lumar
