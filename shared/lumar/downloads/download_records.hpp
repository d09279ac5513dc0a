#pragma once
// The records of a resumable download: byte ranges, the remote file's validator, the range
// manifest of a parallel download, a parsed "Content-Range", a progress report and the
// outcomes of the range probe; and the pure functions over them (range arithmetic, header
// parsing, the manifest's JSON form and the rules for trusting a stored manifest again).

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/http/http_client.hpp"

namespace lumar {

// An inclusive byte range (also a segment still to be fetched).
struct CompletedRange {
  std::int64_t start = 0;
  std::int64_t endInclusive = 0;

  std::int64_t length() const { return endInclusive - start + 1; }
  bool operator==(const CompletedRange&) const = default;
};
BOOST_DESCRIBE_STRUCT(CompletedRange, (), (start, endInclusive))

// One version of the remote file: the raw value of its "ETag" header, quotes included.
struct RemoteValidator {
  std::string header;
  std::string value;

  bool operator==(const RemoteValidator&) const = default;
};
BOOST_DESCRIBE_STRUCT(RemoteValidator, (), (header, value))

struct RangeManifest {
  std::int32_t version = 1;
  std::string sourceUrl;
  std::int64_t expectedBytes = 0;
  RemoteValidator validator;
  std::int64_t segmentBytes = 0;
  std::vector<CompletedRange> completed;

  // The sum of the completed ranges' lengths.
  std::int64_t completedBytes() const;
  bool operator==(const RangeManifest&) const = default;
};
BOOST_DESCRIBE_STRUCT(RangeManifest, (), (version, sourceUrl, expectedBytes, validator, segmentBytes, completed))

// A parsed "Content-Range": 0 <= start <= endInclusive < total.
struct ContentRange {
  std::int64_t start = 0;
  std::int64_t endInclusive = 0;
  std::int64_t total = 0;

  bool operator==(const ContentRange&) const = default;
};
BOOST_DESCRIBE_STRUCT(ContentRange, (), (start, endInclusive, total))

// Bytes of the file present and trusted, of the expected size.
struct DownloadProgress {
  std::int64_t received = 0;
  std::int64_t total = 0;

  bool operator==(const DownloadProgress&) const = default;
};
BOOST_DESCRIBE_STRUCT(DownloadProgress, (), (received, total))

namespace probe_result {
// The server honours byte ranges for this exact file; `validator` is its strong entity tag.
struct Supported {
  RemoteValidator validator;
  bool operator==(const Supported&) const = default;
};
BOOST_DESCRIBE_STRUCT(Supported, (), (validator))
struct Unsupported {
  bool operator==(const Unsupported&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unsupported, (), ())
// The server sends the whole file, and it is the version whose bytes are stored.
struct UnchangedSequential {
  bool operator==(const UnchangedSequential&) const = default;
};
BOOST_DESCRIBE_STRUCT(UnchangedSequential, (), ())
// The remote file is not the version whose bytes are stored.
struct Changed {
  bool operator==(const Changed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Changed, (), ())
}  // namespace probe_result

using ProbeResult = std::variant<probe_result::Supported, probe_result::Unsupported,
                                 probe_result::UnchangedSequential, probe_result::Changed>;

// Ranges within 0..expectedBytes-1 (others dropped, never clamped), sorted by start (stable),
// overlapping or touching ranges merged.
std::vector<CompletedRange> normalizeRanges(const std::vector<CompletedRange>& ranges, std::int64_t expectedBytes);

// Appends the consecutive segments of `segmentBytes` (the last one possibly shorter) that
// cover start..endInclusive; nothing when endInclusive < start.
void addSegments(std::vector<CompletedRange>& list, std::int64_t start, std::int64_t endInclusive,
                 std::int64_t segmentBytes);

// The gaps of a manifest's completed ranges, each cut from its own start, in ascending order.
std::vector<CompletedRange> missingSegments(const RangeManifest& manifest);

// Trimmed, at least two characters, a double quote at both ends: never a weak tag.
bool isStrongValidator(const std::optional<std::string>& value);

// The response's "Content-Range" when it is exactly "bytes <start>-<end>/<total>" after
// trimming (decimal digits, 64-bit) with start <= end < total; absent otherwise.
std::optional<ContentRange> contentRangeOf(const platform::HttpHeaders& headers);

// "ETag" with the header's raw value when that is a strong validator; absent otherwise.
std::optional<RemoteValidator> validatorOf(const platform::HttpHeaders& headers);

// The "Content-Length" when present and a decimal 64-bit number; absent otherwise.
std::optional<std::int64_t> contentLengthOf(const platform::HttpHeaders& headers);

// Compact JSON, keys in the record's order.
std::string encodeManifest(const RangeManifest& manifest);
// The manifest, or absent for any text that is not exactly one such object (unknown or
// missing keys at any level, nulls, numbers that are not integers of the member's width);
// never fails. A missing "version" reads as 1.
std::optional<RangeManifest> decodeManifest(const std::string& text);

// Whether a stored manifest may be trusted for a download of `url` and `expectedBytes` whose
// partial file has `partialSize` bytes. `waiveSizeWhenEmpty`: a manifest with no completed
// range is trusted whatever the partial file's size.
bool isManifestUsable(const RangeManifest& manifest, const std::string& url, std::int64_t expectedBytes,
                      std::int64_t partialSize, bool waiveSizeWhenEmpty);

}  // namespace lumar

template <>
struct std::hash<lumar::CompletedRange> {
  std::size_t operator()(const lumar::CompletedRange& range) const noexcept {
    auto a = std::hash<std::int64_t>()(range.start);
    auto b = std::hash<std::int64_t>()(range.endInclusive);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
