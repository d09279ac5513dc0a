#pragma once
// What one tool call returned: its outcome, its payload (inline text or JSON, or a file kept
// elsewhere), where it came from, how complete it is and which window of a retained whole it
// carries. Every record checks its rules when it is made (constructed, copied with changes or
// decoded) and refuses a violation with std::invalid_argument (platform::IllegalArgumentError)
// carrying a fixed message, so a record that exists satisfies them. Immutable; any thread.
//
// The text forms withhold every member ("ToolResult(REDACTED)"), except the content range and
// the completeness: results carry what users and their tools hold.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/model/agent_tool/agent_tool_outcome.hpp"
#include "shared/model/codec/json_config.hpp"
#include "shared/model/codec/value_codecs.hpp"

namespace vorla::model {

enum class ToolResultCompleteness { COMPLETE, PARTIAL, UNKNOWN };
BOOST_DESCRIBE_ENUM(ToolResultCompleteness, COMPLETE, PARTIAL, UNKNOWN)

// Counting the records a records path names met a value of the wrong kind (not an object on
// the way, a missing member, no array at the end, or a payload that is not JSON).
class ToolResultRecordsError : public platform::Error {
 public:
  using Error::Error;
};

// Content the application keeps apart from the result, by an opaque handle
// ("[A-Za-z0-9_-]{1,128}").
class ToolContentReference {
 public:
  explicit ToolContentReference(std::string id);
  const std::string& id() const noexcept { return id_; }
  std::string toText() const { return "ToolContentReference(REDACTED)"; }
  std::size_t hashCode() const;
  bool operator==(const ToolContentReference&) const = default;

 private:
  std::string id_;
};

// Another remote page of the same response, by an opaque handle.
class ToolContinuation {
 public:
  explicit ToolContinuation(std::string id);
  const std::string& id() const noexcept { return id_; }
  std::string toText() const { return "ToolContinuation(REDACTED)"; }
  std::size_t hashCode() const;
  bool operator==(const ToolContinuation&) const = default;

 private:
  std::string id_;
};

class ToolResultSource {
 public:
  explicit ToolResultSource(std::string id, std::optional<std::string> title = std::nullopt,
                            std::optional<std::string> url = std::nullopt,
                            std::optional<std::string> citationHandle = std::nullopt);
  const std::string& id() const noexcept { return id_; }
  const std::optional<std::string>& title() const noexcept { return title_; }
  const std::optional<std::string>& url() const noexcept { return url_; }
  const std::optional<std::string>& citationHandle() const noexcept { return citationHandle_; }
  std::string toText() const { return "ToolResultSource(REDACTED)"; }
  std::size_t hashCode() const;
  bool operator==(const ToolResultSource&) const = default;

 private:
  std::string id_;
  std::optional<std::string> title_;
  std::optional<std::string> url_;
  std::optional<std::string> citationHandle_;
};

class ToolResultProvenance {
 public:
  // The tool's id must not be blank; source ids must be pairwise distinct.
  ToolResultProvenance(std::string toolId, platform::NanoInstant observedAt,
                       std::vector<ToolResultSource> sources = {});
  const std::string& toolId() const noexcept { return toolId_; }
  const platform::NanoInstant& observedAt() const noexcept { return observedAt_; }
  const std::vector<ToolResultSource>& sources() const noexcept { return sources_; }
  std::string toText() const { return "ToolResultProvenance(REDACTED)"; }
  std::size_t hashCode() const;
  bool operator==(const ToolResultProvenance&) const = default;

 private:
  std::string toolId_;
  platform::NanoInstant observedAt_;
  std::vector<ToolResultSource> sources_;
};

namespace tool_result_payload {

struct Text {
  std::string value;
  std::string toText() const { return "Text(REDACTED)"; }
  bool operator==(const Text&) const = default;
};

// Any JSON value; objects compare ignoring the order of their members.
struct Json {
  codec::Json value;
  std::string toText() const { return "Json(REDACTED)"; }
  bool operator==(const Json& other) const;
};

// A file held elsewhere; its media type must not be blank.
class File {
 public:
  File(ToolContentReference content, std::string mediaType);
  const ToolContentReference& content() const noexcept { return content_; }
  const std::string& mediaType() const noexcept { return mediaType_; }
  std::string toText() const { return "File(REDACTED)"; }
  bool operator==(const File&) const = default;

 private:
  ToolContentReference content_;
  std::string mediaType_;
};

inline constexpr std::string_view kSerialName = "agent.result.ToolResultPayload";
inline constexpr std::string_view kTextSerialName = "agent.result.ToolResultPayload.Text";
inline constexpr std::string_view kJsonSerialName = "agent.result.ToolResultPayload.Json";
inline constexpr std::string_view kFileSerialName = "agent.result.ToolResultPayload.File";

}  // namespace tool_result_payload

using ToolResultPayload = std::variant<tool_result_payload::Text, tool_result_payload::Json, tool_result_payload::File>;
std::size_t hashCode(const ToolResultPayload& payload);

// The window [start, end) of a retained whole of `total` units; the unit is "text", "json" or
// "records".
class ToolContentRange {
 public:
  ToolContentRange(std::int32_t start, std::int32_t end, std::int32_t total, std::string representation = "text");
  std::int32_t start() const noexcept { return start_; }
  std::int32_t end() const noexcept { return end_; }
  std::int32_t total() const noexcept { return total_; }
  const std::string& representation() const noexcept { return representation_; }
  std::string toText() const;
  std::size_t hashCode() const;
  bool operator==(const ToolContentRange&) const = default;

 private:
  std::int32_t start_;
  std::int32_t end_;
  std::int32_t total_;
  std::string representation_;
};

class ToolResult {
 public:
  struct Members {
    std::string id;
    AgentToolOutcome outcome = AgentToolOutcome::COMPLETED;
    std::optional<ToolResultPayload> payload;
    ToolResultProvenance provenance;
    ToolResultCompleteness completeness = ToolResultCompleteness::COMPLETE;
    std::optional<ToolContentReference> retainedContent;
    std::optional<ToolContinuation> continuation;
    std::optional<ToolContentRange> contentRange;
    // Member names from the JSON payload down to the array of returned records.
    std::optional<std::vector<std::string>> recordsPath;
    std::optional<std::string> notice;  // at most 2000 UTF-16 units

    bool operator==(const Members&) const = default;
  };

  // Runs the checks in their fixed order; the first violation throws. A records path over a
  // value of the wrong kind, met while a content range is checked, throws ToolResultRecordsError.
  explicit ToolResult(Members members);

  const std::string& id() const noexcept { return m_.id; }
  AgentToolOutcome outcome() const noexcept { return m_.outcome; }
  const std::optional<ToolResultPayload>& payload() const noexcept { return m_.payload; }
  const ToolResultProvenance& provenance() const noexcept { return m_.provenance; }
  ToolResultCompleteness completeness() const noexcept { return m_.completeness; }
  const std::optional<ToolContentReference>& retainedContent() const noexcept { return m_.retainedContent; }
  const std::optional<ToolContinuation>& continuation() const noexcept { return m_.continuation; }
  const std::optional<ToolContentRange>& contentRange() const noexcept { return m_.contentRange; }
  const std::optional<std::vector<std::string>>& recordsPath() const noexcept { return m_.recordsPath; }
  const std::optional<std::string>& notice() const noexcept { return m_.notice; }
  const Members& members() const noexcept { return m_; }

  // A new record with the members `change` edits; every check runs again.
  template <class Change>
  ToolResult copy(Change&& change) const {
    Members members = m_;
    std::forward<Change>(change)(members);
    return ToolResult(std::move(members));
  }

  std::string toText() const { return "ToolResult(REDACTED)"; }
  std::size_t hashCode() const;
  bool operator==(const ToolResult&) const = default;

 private:
  Members m_;
};

}  // namespace vorla::model

// JSON forms: keys in declaration order, defaults left out, unknown keys refused (with the
// codec's default configuration); decoding builds the record through its checks.
namespace vorla::model::codec {

template <>
struct ValueCodec<ToolContentReference> {
  static Json encode(const ToolContentReference& value, const JsonConfig& config);
  static ToolContentReference decode(const Json& json, const JsonConfig& config);
};
template <>
struct ValueCodec<ToolContinuation> {
  static Json encode(const ToolContinuation& value, const JsonConfig& config);
  static ToolContinuation decode(const Json& json, const JsonConfig& config);
};
template <>
struct ValueCodec<ToolResultSource> {
  static Json encode(const ToolResultSource& value, const JsonConfig& config);
  static ToolResultSource decode(const Json& json, const JsonConfig& config);
};
template <>
struct ValueCodec<ToolResultProvenance> {
  static Json encode(const ToolResultProvenance& value, const JsonConfig& config);
  static ToolResultProvenance decode(const Json& json, const JsonConfig& config);
};
// "type" (the member's serial name) written first, read wherever it stands.
template <>
struct ValueCodec<ToolResultPayload> {
  static Json encode(const ToolResultPayload& value, const JsonConfig& config);
  static ToolResultPayload decode(const Json& json, const JsonConfig& config);
};
template <>
struct ValueCodec<ToolContentRange> {
  static Json encode(const ToolContentRange& value, const JsonConfig& config);
  static ToolContentRange decode(const Json& json, const JsonConfig& config);
};
// "payload" is required and may be null.
template <>
struct ValueCodec<ToolResult> {
  static Json encode(const ToolResult& value, const JsonConfig& config);
  static ToolResult decode(const Json& json, const JsonConfig& config);
};

}  // namespace vorla::model::codec

template <>
struct std::hash<vorla::model::ToolResult> {
  std::size_t operator()(const vorla::model::ToolResult& value) const { return value.hashCode(); }
};
template <>
struct std::hash<vorla::model::ToolResultProvenance> {
  std::size_t operator()(const vorla::model::ToolResultProvenance& value) const { return value.hashCode(); }
};
template <>
struct std::hash<vorla::model::ToolResultSource> {
  std::size_t operator()(const vorla::model::ToolResultSource& value) const { return value.hashCode(); }
};
template <>
struct std::hash<vorla::model::ToolContentReference> {
  std::size_t operator()(const vorla::model::ToolContentReference& value) const { return value.hashCode(); }
};
template <>
struct std::hash<vorla::model::ToolContinuation> {
  std::size_t operator()(const vorla::model::ToolContinuation& value) const { return value.hashCode(); }
};
template <>
struct std::hash<vorla::model::ToolContentRange> {
  std::size_t operator()(const vorla::model::ToolContentRange& value) const { return value.hashCode(); }
};
