/*
 * Checks, hashes and converts to and from JSON the result of a tool call together with its source
 * details, payload, handles and content range. The constructors enforce the rules, so a record
 * that breaks one cannot be built; the largest set sits in the ToolResult constructor, which
 * compares fields with each other. Decoding runs in two stages: the record codec fills plain wire
 * structs, and recordOf or a constructor then builds the checked records, inner ones first.
 * Encoding goes the other way through wireOf. A new field therefore has to be added to the wire
 * struct, its schema, both conversions and the hash.
 */
#include "shared/model/agent_result/tool_result.hpp"

#include <boost/container_hash/hash.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <type_traits>
#include <unordered_set>

#include "platform/json/member_order.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model {

namespace {

constexpr std::size_t kMaxHandleLength = 128;
// Counted in UTF-16 units, unlike the handle limit, which counts bytes.
constexpr std::size_t kMaxNoticeLength = 2000;

// "[A-Za-z0-9_-]{1,128}" over the whole text.
void requireHandle(std::string_view id) {
  // all_of is true for empty text, so emptiness needs its own test. Only ASCII passes, so for an
  // accepted handle the byte count is also the character count.
  const bool valid = !id.empty() && id.size() <= kMaxHandleLength &&
                     std::all_of(id.begin(), id.end(), [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '-';
                     });
  if (!valid) throw platform::IllegalArgumentError("Result handles must be opaque application identifiers.");
}

// Agrees with the payload's equality: members in any order, and numbers by value (1 and 1.0,
// 0.0 and -0.0 are equal, so they hash alike; integers compare with doubles as doubles).
std::size_t hashOf(const codec::Json& json) {
  using Type = codec::Json::value_t;
  std::size_t seed = 0;
  switch (json.type()) {
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float: {
      // The letter mixed in for each kind keeps values of different kinds apart, such as the
      // number 1 and the string "1".
      boost::hash_combine(seed, 'n');
      // Large integers can meet here: 9007199254740993 becomes the same double as
      // 9007199254740992. That costs only a hash collision, as equality still decides.
      const double number = json.get<double>();
      // -0.0 == 0.0 holds, so both signs of zero are replaced by the same literal before hashing.
      boost::hash_combine(seed, number == 0.0 ? 0.0 : number);
      break;
    }
    case Type::object: {
      boost::hash_combine(seed, 'o');
      boost::hash_combine(seed, json.size());
      // Order-free: a sum over the members.
      std::size_t members = 0;
      // Each key is combined with its own value before the sum, so {"a":1,"b":2} and {"b":2,"a":1}
      // hash alike, while swapping the two values normally changes the hash. The sum may wrap,
      // which is well defined for size_t.
      for (auto it = json.begin(); it != json.end(); ++it) {
        std::size_t member = std::hash<std::string>{}(it.key());
        boost::hash_combine(member, hashOf(it.value()));
        members += member;
      }
      boost::hash_combine(seed, members);
      break;
    }
    case Type::array:
      boost::hash_combine(seed, 'a');
      boost::hash_combine(seed, json.size());
      // Unlike members, elements are folded in one after another, because the order of an array is
      // part of its value.
      for (const auto& element : json) boost::hash_combine(seed, hashOf(element));
      break;
    case Type::string:
      boost::hash_combine(seed, 's');
      boost::hash_combine(seed, json.get_ref<const std::string&>());
      break;
    case Type::boolean:
      boost::hash_combine(seed, json.get<bool>() ? 't' : 'f');
      break;
    // Null, and any other kind without a case above, contributes its type alone.
    default:
      boost::hash_combine(seed, static_cast<int>(json.type()));
      break;
  }
  return seed;
}

// Uses the type's own hashCode when it has one and the Boost hash otherwise, so the hashCode
// methods below can pass strings, integers and checked records alike.
template <class T>
void combine(std::size_t& seed, const T& value) {
  if constexpr (requires { value.hashCode(); }) {
    boost::hash_combine(seed, value.hashCode());
  } else {
    boost::hash_combine(seed, value);
  }
}

template <class T>
void combine(std::size_t& seed, const std::optional<T>& value) {
  // The presence flag goes in even when there is no value. It keeps an absent text apart from an
  // empty one, and an absent title followed by the url "x" apart from the title "x" followed by an
  // absent url.
  boost::hash_combine(seed, value.has_value());
  if (value) combine(seed, *value);
}

template <class T>
void combine(std::size_t& seed, const std::vector<T>& values) {
  boost::hash_combine(seed, values.size());
  for (const auto& value : values) combine(seed, value);
}

// The number of records the path names in a JSON payload.
std::int64_t countRecords(const std::optional<ToolResultPayload>& payload, const std::vector<std::string>& path) {
  // Takes the path one object member at a time, following pointers into the payload without
  // copying it. With the path data, items, the payload {"data":{"items":[1,2,3]}} gives 3. An
  // empty path counts the payload itself, which must then be an array.
  const auto* json = payload ? std::get_if<tool_result_payload::Json>(&*payload) : nullptr;
  if (json == nullptr) throw ToolResultRecordsError("Records can only be counted in a JSON payload.");
  const codec::Json* current = &json->value;
  for (const auto& name : path) {
    // Tested at every step, so a path cannot go through an array: a name such as "0" is never
    // taken as an index.
    if (!current->is_object()) throw ToolResultRecordsError("A records path must lead through JSON objects.");
    auto member = current->find(name);
    if (member == current->end()) throw ToolResultRecordsError("A records path names a missing member.");
    current = &*member;
  }
  if (!current->is_array()) throw ToolResultRecordsError("A records path must lead to a JSON array.");
  return static_cast<std::int64_t>(current->size());
}

}  // namespace

// The check reads the member id_, because the parameter has already been moved from. The other
// constructors here check their members for the same reason.
ToolContentReference::ToolContentReference(std::string id) : id_(std::move(id)) { requireHandle(id_); }

std::size_t ToolContentReference::hashCode() const { return std::hash<std::string>{}(id_); }

ToolContinuation::ToolContinuation(std::string id) : id_(std::move(id)) { requireHandle(id_); }

std::size_t ToolContinuation::hashCode() const { return std::hash<std::string>{}(id_); }

// Only the id must be a valid handle; title, url and citationHandle are stored unchecked.
ToolResultSource::ToolResultSource(std::string id, std::optional<std::string> title, std::optional<std::string> url,
                                   std::optional<std::string> citationHandle)
    : id_(std::move(id)), title_(std::move(title)), url_(std::move(url)), citationHandle_(std::move(citationHandle)) {
  requireHandle(id_);
}

std::size_t ToolResultSource::hashCode() const {
  std::size_t seed = 0;
  combine(seed, id_);
  combine(seed, title_);
  combine(seed, url_);
  combine(seed, citationHandle_);
  return seed;
}

// An empty source list is accepted. Each source has already checked its own id, so what remains
// here is the tool identifier and the uniqueness of the ids across the list.
ToolResultProvenance::ToolResultProvenance(std::string toolId, platform::NanoInstant observedAt,
                                           std::vector<ToolResultSource> sources)
    : toolId_(std::move(toolId)), observedAt_(observedAt), sources_(std::move(sources)) {
  if (platform::isBlank(toolId_)) throw platform::IllegalArgumentError("A result requires a tool identifier.");
  // The set holds views rather than copies, so source.id() has to refer to text kept in the
  // source, not to a temporary.
  std::unordered_set<std::string_view> ids;
  for (const auto& source : sources_) ids.insert(source.id());
  // Repeated ids collapse in the set: the sources a, b, a leave two ids for three sources, and the
  // constructor throws.
  if (ids.size() < sources_.size()) {
    throw platform::IllegalArgumentError("Source handles must be unique within a result.");
  }
}

std::size_t ToolResultProvenance::hashCode() const {
  std::size_t seed = 0;
  combine(seed, toolId_);
  combine(seed, observedAt_.epochSeconds);
  combine(seed, observedAt_.nanosecondOfSecond);
  combine(seed, sources_);
  return seed;
}

namespace tool_result_payload {

// Member order does not count here, so hashOf must ignore it too; change the two together, or
// equal payloads could get different hashes.
bool Json::operator==(const Json& other) const { return platform::equalIgnoringMemberOrder(value, other.value); }

// The content handle was checked when its reference was built. The media type only has to be
// non-blank; its syntax is not examined.
File::File(ToolContentReference content, std::string mediaType)
    : content_(std::move(content)), mediaType_(std::move(mediaType)) {
  if (platform::isBlank(mediaType_)) throw platform::IllegalArgumentError("A file requires a media type.");
}

}  // namespace tool_result_payload

std::size_t hashCode(const ToolResultPayload& payload) {
  // Starting from the index of the variant's alternative separates payload kinds that hold similar
  // content.
  std::size_t seed = payload.index();
  std::visit(
      [&](const auto& member) {
        using M = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<M, tool_result_payload::Text>) {
          combine(seed, member.value);
        } else if constexpr (std::is_same_v<M, tool_result_payload::Json>) {
          boost::hash_combine(seed, hashOf(member.value));
        } else {
          // This branch serves File. A new alternative would also land here, and would compile
          // only if it had content() and mediaType().
          combine(seed, member.content());
          combine(seed, member.mediaType());
        }
      },
      payload);
  return seed;
}

ToolContentRange::ToolContentRange(std::int32_t start, std::int32_t end, std::int32_t total,
                                   std::string representation)
    : start_(start), end_(end), total_(total), representation_(std::move(representation)) {
  // Requires 0 <= start <= end <= total. The end is exclusive, as ToolResult takes end - start for
  // the length, so 0, 0, 0 is a valid empty range and 10, 15, 40 covers five units.
  if (start_ < 0 || end_ < start_ || total_ < end_) throw platform::IllegalArgumentError("Invalid content range.");
  if (representation_ != "text" && representation_ != "json" && representation_ != "records") {
    throw platform::IllegalArgumentError("Unsupported content representation.");
  }
}

std::string ToolContentRange::toText() const {
  return fmt::format("ToolContentRange(start={}, end={}, total={}, representation={})", start_, end_, total_,
                     representation_);
}

std::size_t ToolContentRange::hashCode() const {
  std::size_t seed = 0;
  combine(seed, start_);
  combine(seed, end_);
  combine(seed, total_);
  combine(seed, representation_);
  return seed;
}

// Checks the id and notice first, then the content range, then the rules that hold with or without
// a range. The order decides which error is reported when several rules are broken. The fields are
// already moved into m_, so each check reads them there.
ToolResult::ToolResult(Members members) : m_(std::move(members)) {
  requireHandle(m_.id);
  // A notice of exactly 2000 units is accepted. An absent notice skips the check, while an empty
  // one passes it.
  if (m_.notice && platform::utf16Length(*m_.notice) > kMaxNoticeLength) throw platform::IllegalArgumentError();

  const bool isJson = m_.payload && std::holds_alternative<tool_result_payload::Json>(*m_.payload);
  // False without a payload as well as for a file, so the last check also refuses retained content
  // on a result that has no payload.
  const bool isInline = m_.payload && !std::holds_alternative<tool_result_payload::File>(*m_.payload);
  if (m_.contentRange) {
    static constexpr const char* kNeedsRetained = "A content range requires retained text or records.";
    if (!m_.retainedContent) throw platform::IllegalArgumentError(kNeedsRetained);
    std::int64_t returned = 0;
    // The unit of a range depends on the payload: text is measured in UTF-16 units, JSON by the
    // number of records at recordsPath. A file, a missing payload or JSON without a path has
    // nothing to measure and is refused. A file with a path is refused too, by countRecords.
    const auto* text = m_.payload ? std::get_if<tool_result_payload::Text>(&*m_.payload) : nullptr;
    if (text != nullptr) {
      returned = static_cast<std::int64_t>(platform::utf16Length(text->value));
    } else if (!m_.recordsPath) {
      throw platform::IllegalArgumentError(kNeedsRetained);
    } else {
      returned = countRecords(m_.payload, *m_.recordsPath);
    }
    const auto& range = *m_.contentRange;
    // The range must cover exactly what the payload holds. Five units of text fit 10 to 15, and
    // three records fit 20 to 23; a payload longer or shorter than its range throws. The total is
    // not compared with anything here.
    if (static_cast<std::int64_t>(range.end()) - range.start() != returned) {
      throw platform::IllegalArgumentError("A content range must describe the returned content.");
    }
    // "records" and a recordsPath must come together or not at all. "text" and "json" are not told
    // apart at this point, so a text payload may carry either.
    if ((range.representation() == "records") != m_.recordsPath.has_value()) {
      throw platform::IllegalArgumentError("Content range units must match the payload representation.");
    }
  }
  // Also applies without a content range, and it catches a text payload that came through the
  // range checks with "records" and a path. Without a range the path is not followed, so a path
  // naming a missing member is not noticed.
  if (m_.recordsPath && !isJson) throw platform::IllegalArgumentError("A record path requires JSON.");
  // Any other outcome may come without a payload.
  if (m_.outcome == AgentToolOutcome::COMPLETED && !m_.payload) {
    throw platform::IllegalArgumentError("A completed result requires a payload.");
  }
  // The rule runs one way: a partial result does not need a continuation.
  if (m_.continuation && m_.completeness != ToolResultCompleteness::PARTIAL) {
    throw platform::IllegalArgumentError("A response with another remote page must be marked partial.");
  }
  if (m_.retainedContent && !isInline) {
    throw platform::IllegalArgumentError("Only inline text or JSON may have a separate retained-content reference.");
  }
}

// Covers every field the JSON form carries, and the enums enter as integers.
std::size_t ToolResult::hashCode() const {
  std::size_t seed = 0;
  combine(seed, m_.id);
  combine(seed, static_cast<int>(m_.outcome));
  boost::hash_combine(seed, m_.payload.has_value());
  // The model:: qualifier is needed because inside this class the plain name hashCode finds the
  // member function, which takes no argument. The payload is a variant without a hashCode member,
  // so its presence flag is mixed in by hand above, as combine does for other optionals.
  if (m_.payload) boost::hash_combine(seed, model::hashCode(*m_.payload));
  combine(seed, m_.provenance);
  combine(seed, static_cast<int>(m_.completeness));
  combine(seed, m_.retainedContent);
  combine(seed, m_.continuation);
  combine(seed, m_.contentRange);
  combine(seed, m_.recordsPath);
  combine(seed, m_.notice);
  return seed;
}

}  // namespace vorla::model

// The JSON forms, through plain wire records that the record codec reads and writes; each is
// then built into its checked record, inner records first.
namespace vorla::model::codec {

namespace {

// Common base of the two handle records. The derived types add no fields but stay distinct, which
// gives each its own schema, and recordOf recognises a handle record by this base.
struct HandleWire {
  std::string id;
  bool operator==(const HandleWire&) const = default;
};

struct ContentReferenceWire : HandleWire {};
struct ContinuationWire : HandleWire {};

inline auto jsonSchema(std::type_identity<ContentReferenceWire>) {
  // The id is declared in HandleWire, so &ContentReferenceWire::id has the type std::string
  // HandleWire::*. The cast turns it into a pointer to a member of the record the schema
  // describes; the continuation schema does the same.
  return recordSchema<ContentReferenceWire>("agent.result.ToolContentReference",
                                            requiredField("id", static_cast<std::string ContentReferenceWire::*>(
                                                                    &ContentReferenceWire::id)));
}
inline auto jsonSchema(std::type_identity<ContinuationWire>) {
  return recordSchema<ContinuationWire>(
      "agent.result.ToolContinuation",
      requiredField("id", static_cast<std::string ContinuationWire::*>(&ContinuationWire::id)));
}

struct SourceWire {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::string> citationHandle;
  bool operator==(const SourceWire&) const = default;
};
inline auto jsonSchema(std::type_identity<SourceWire>) {
  return recordSchema<SourceWire>("agent.result.ToolResultSource", requiredField("id", &SourceWire::id),
                                  optionalField("title", &SourceWire::title), optionalField("url", &SourceWire::url),
                                  optionalField("citationHandle", &SourceWire::citationHandle));
}

// An instant as ISO-8601 text in UTC, to the nanosecond.
struct NanoInstantTextCodec {
  static Json encode(const platform::NanoInstant& value, const JsonConfig&) { return Json(platform::formatInstant(value)); }
  static platform::NanoInstant decode(const Json& json, const JsonConfig&) {
    // Text that is no instant and a value that is no string are both reported as JsonError of kind
    // WrongType; the first message names the type that was found.
    if (!json.is_string()) {
      throw platform::JsonError(platform::JsonErrorKind::WrongType,
                                fmt::format("Expected an ISO-8601 instant, found {}", json.type_name()));
    }
    auto instant = platform::tryParseNanoInstant(json.get_ref<const std::string&>());
    if (!instant) throw platform::JsonError(platform::JsonErrorKind::WrongType, "Expected an ISO-8601 instant");
    return *instant;
  }
};

struct ProvenanceWire {
  std::string toolId;
  platform::NanoInstant observedAt;
  std::vector<SourceWire> sources;
  bool operator==(const ProvenanceWire&) const = default;
};
inline auto jsonSchema(std::type_identity<ProvenanceWire>) {
  // observedAt names its codec explicitly, so the instant travels as text instead of by whatever
  // codec its type would otherwise select.
  return recordSchema<ProvenanceWire>(
      "agent.result.ToolResultProvenance", requiredField("toolId", &ProvenanceWire::toolId),
      requiredField<NanoInstantTextCodec>("observedAt", &ProvenanceWire::observedAt),
      optionalField("sources", &ProvenanceWire::sources));
}

// Holds the four values without checking their order; the ToolContentRange constructor does that
// when recordOf runs.
struct RangeWire {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t total = 0;
  std::string representation = "text";
  bool operator==(const RangeWire&) const = default;
};
inline auto jsonSchema(std::type_identity<RangeWire>) {
  return recordSchema<RangeWire>("agent.result.ToolContentRange",
                                 requiredField<IntegerOnlyCodec<std::int32_t>>("start", &RangeWire::start),
                                 requiredField<IntegerOnlyCodec<std::int32_t>>("end", &RangeWire::end),
                                 requiredField<IntegerOnlyCodec<std::int32_t>>("total", &RangeWire::total),
                                 optionalField("representation", &RangeWire::representation));
}

struct TextWire {
  std::string value;
  bool operator==(const TextWire&) const = default;
};
inline auto jsonSchema(std::type_identity<TextWire>) {
  return recordSchema<TextWire>(tool_result_payload::kTextSerialName, requiredField("value", &TextWire::value));
}

struct JsonWire {
  Json value;
  bool operator==(const JsonWire&) const = default;
};
inline auto jsonSchema(std::type_identity<JsonWire>) {
  return recordSchema<JsonWire>(tool_result_payload::kJsonSerialName, requiredField("value", &JsonWire::value));
}

// The content is a nested record with its own id field, not a bare handle string.
struct FileWire {
  ContentReferenceWire content;
  std::string mediaType;
  bool operator==(const FileWire&) const = default;
};
inline auto jsonSchema(std::type_identity<FileWire>) {
  return recordSchema<FileWire>(tool_result_payload::kFileSerialName, requiredField("content", &FileWire::content),
                                requiredField("mediaType", &FileWire::mediaType));
}

// Records whose members are checked classes: the wire form of the payload is the payload itself.
struct ResultWire {
  std::string id;
  AgentToolOutcome outcome = AgentToolOutcome::COMPLETED;
  std::optional<ToolResultPayload> payload;
  ProvenanceWire provenance;
  ToolResultCompleteness completeness = ToolResultCompleteness::COMPLETE;
  std::optional<ContentReferenceWire> retainedContent;
  std::optional<ContinuationWire> continuation;
  std::optional<RangeWire> contentRange;
  std::optional<std::vector<std::string>> recordsPath;
  std::optional<std::string> notice;
  bool operator==(const ResultWire&) const = default;
};
inline auto jsonSchema(std::type_identity<ResultWire>) {
  // The payload is declared as a required field although its C++ type is optional, unlike
  // retainedContent and the fields after it, which are declared optional.
  return recordSchema<ResultWire>(
      "agent.result.ToolResult", requiredField("id", &ResultWire::id), requiredField("outcome", &ResultWire::outcome),
      requiredField("payload", &ResultWire::payload), requiredField("provenance", &ResultWire::provenance),
      requiredField("completeness", &ResultWire::completeness),
      optionalField("retainedContent", &ResultWire::retainedContent),
      optionalField("continuation", &ResultWire::continuation),
      optionalField("contentRange", &ResultWire::contentRange), optionalField("recordsPath", &ResultWire::recordsPath),
      optionalField("notice", &ResultWire::notice));
}

// The outer braces are for the derived record and the inner ones for its HandleWire base, which
// aggregate initialization treats as the first element.
ContentReferenceWire wireOf(const ToolContentReference& value) { return {{value.id()}}; }
ContinuationWire wireOf(const ToolContinuation& value) { return {{value.id()}}; }
SourceWire wireOf(const ToolResultSource& value) {
  return {value.id(), value.title(), value.url(), value.citationHandle()};
}
ProvenanceWire wireOf(const ToolResultProvenance& value) {
  ProvenanceWire wire{value.toolId(), value.observedAt(), {}};
  for (const auto& source : value.sources()) wire.sources.push_back(wireOf(source));
  return wire;
}
RangeWire wireOf(const ToolContentRange& value) {
  return {value.start(), value.end(), value.total(), value.representation()};
}

// The record's constructor runs here, so a wire record that was read without error can still be
// refused with IllegalArgumentError, for example for an id containing a space.
ToolResultSource recordOf(const SourceWire& wire) {
  return ToolResultSource(wire.id, wire.title, wire.url, wire.citationHandle);
}
ToolResultProvenance recordOf(const ProvenanceWire& wire) {
  std::vector<ToolResultSource> sources;
  sources.reserve(wire.sources.size());
  // Sources are built one by one in their given order, and the first one with a bad handle ends
  // the conversion.
  for (const auto& source : wire.sources) sources.push_back(recordOf(source));
  return ToolResultProvenance(wire.toolId, wire.observedAt, std::move(sources));
}
ToolContentRange recordOf(const RangeWire& wire) {
  return ToolContentRange(wire.start, wire.end, wire.total, wire.representation);
}

// The caller names T, as in recordOf<ToolContentRange>(wire.contentRange), and W is deduced. An
// absent wire value stays absent and runs no constructor.
template <class T, class W>
std::optional<T> recordOf(const std::optional<W>& wire) {
  if (!wire) return std::nullopt;
  if constexpr (std::is_base_of_v<HandleWire, W>) {
    return T(wire->id);
  } else {
    // This call names no T, which cannot be deduced, so it selects the plain overload for the wire
    // type and not this template again.
    return recordOf(*wire);
  }
}

template <class W>
Json encodeWire(const W& wire, const JsonConfig& config) {
  return RecordCodec<W>::encode(wire, config);
}

}  // namespace

Json ValueCodec<ToolContentReference>::encode(const ToolContentReference& value, const JsonConfig& config) {
  return encodeWire(wireOf(value), config);
}
ToolContentReference ValueCodec<ToolContentReference>::decode(const Json& json, const JsonConfig& config) {
  return ToolContentReference(RecordCodec<ContentReferenceWire>::decode(json, config).id);
}

Json ValueCodec<ToolContinuation>::encode(const ToolContinuation& value, const JsonConfig& config) {
  return encodeWire(wireOf(value), config);
}
ToolContinuation ValueCodec<ToolContinuation>::decode(const Json& json, const JsonConfig& config) {
  return ToolContinuation(RecordCodec<ContinuationWire>::decode(json, config).id);
}

Json ValueCodec<ToolResultSource>::encode(const ToolResultSource& value, const JsonConfig& config) {
  return encodeWire(wireOf(value), config);
}
ToolResultSource ValueCodec<ToolResultSource>::decode(const Json& json, const JsonConfig& config) {
  return recordOf(RecordCodec<SourceWire>::decode(json, config));
}

Json ValueCodec<ToolResultProvenance>::encode(const ToolResultProvenance& value, const JsonConfig& config) {
  return encodeWire(wireOf(value), config);
}
ToolResultProvenance ValueCodec<ToolResultProvenance>::decode(const Json& json, const JsonConfig& config) {
  return recordOf(RecordCodec<ProvenanceWire>::decode(json, config));
}

Json ValueCodec<ToolContentRange>::encode(const ToolContentRange& value, const JsonConfig& config) {
  return encodeWire(wireOf(value), config);
}
ToolContentRange ValueCodec<ToolContentRange>::decode(const Json& json, const JsonConfig& config) {
  return recordOf(RecordCodec<RangeWire>::decode(json, config));
}

// Writes the payload as one flat object, with the type tag beside the members: the text "hi"
// becomes a "type" holding the text serial name and a "value" of "hi".
Json ValueCodec<ToolResultPayload>::encode(const ToolResultPayload& value, const JsonConfig& config) {
  Json out = Json::object();
  // The visitor does two things: it sets the tag in out and returns the members, which the loop
  // below then moves in. No wire record here has a field called "type", so the tag is not
  // overwritten.
  Json members = std::visit(
      [&](const auto& member) -> Json {
        using M = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<M, tool_result_payload::Text>) {
          out["type"] = std::string(tool_result_payload::kTextSerialName);
          return encodeWire(TextWire{member.value}, config);
        } else if constexpr (std::is_same_v<M, tool_result_payload::Json>) {
          out["type"] = std::string(tool_result_payload::kJsonSerialName);
          return encodeWire(JsonWire{member.value}, config);
        } else {
          out["type"] = std::string(tool_result_payload::kFileSerialName);
          return encodeWire(FileWire{wireOf(member.content()), member.mediaType()}, config);
        }
      },
      value);
  for (auto it = members.begin(); it != members.end(); ++it) out[it.key()] = std::move(it.value());
  return out;
}

ToolResultPayload ValueCodec<ToolResultPayload>::decode(const Json& json, const JsonConfig& config) {
  // Checked before the search for the tag, so a payload that is an array or a string is reported
  // as not being an object rather than as lacking a type.
  if (!json.is_object()) detail::throwUnexpectedType("an object", json);
  auto type = json.find("type");
  if (type == json.end()) {
    throw MissingFieldError({"type"}, std::string(tool_result_payload::kSerialName));
  }
  if (!type->is_string()) {
    // The error is thrown and caught at once so that rethrowWithin can handle it while it is
    // active and is given the name of the member at fault.
    try {
      detail::throwUnexpectedType("a string", *type);
    } catch (const platform::JsonError&) {
      detail::rethrowWithin("type");
    }
  }
  const std::string& name = type->get_ref<const std::string&>();
  // The tag is erased from a copy, which leaves the record codec only the members of its own
  // record. The reference name points into the original json, so it stays valid after the erase.
  Json members = json;
  members.erase("type");
  if (name == tool_result_payload::kTextSerialName) {
    return tool_result_payload::Text{RecordCodec<TextWire>::decode(members, config).value};
  }
  if (name == tool_result_payload::kJsonSerialName) {
    return tool_result_payload::Json{RecordCodec<JsonWire>::decode(members, config).value};
  }
  if (name == tool_result_payload::kFileSerialName) {
    // Two constructors check the values that were read: ToolContentReference the handle, and File
    // the media type.
    FileWire wire = RecordCodec<FileWire>::decode(members, config);
    return tool_result_payload::File(ToolContentReference(wire.content.id), wire.mediaType);
  }
  // Tags are compared exactly, so a different letter case ends here too. The error carries the
  // location of the tag, since no record codec was involved to supply it.
  throw platform::JsonError(platform::JsonErrorKind::WrongType,
                            fmt::format("Unknown {} type \"{}\"", tool_result_payload::kSerialName, name), "type",
                            "/type");
}

Json ValueCodec<ToolResult>::encode(const ToolResult& value, const JsonConfig& config) {
  ResultWire wire;
  wire.id = value.id();
  wire.outcome = value.outcome();
  wire.payload = value.payload();
  wire.provenance = wireOf(value.provenance());
  wire.completeness = value.completeness();
  // The wire type differs from the record type, so these three optionals are converted only when
  // present. The payload, path and notice have the same type on both sides and are assigned whole.
  if (value.retainedContent()) wire.retainedContent = wireOf(*value.retainedContent());
  if (value.continuation()) wire.continuation = wireOf(*value.continuation());
  if (value.contentRange()) wire.contentRange = wireOf(*value.contentRange());
  wire.recordsPath = value.recordsPath();
  wire.notice = value.notice();
  return encodeWire(wire, config);
}

// Reading the wire record settles names and types; the ToolResult constructor then applies the
// rules between fields. Valid JSON can therefore still throw IllegalArgumentError, or
// ToolResultRecordsError when a content range comes with a path that does not lead to an array.
ToolResult ValueCodec<ToolResult>::decode(const Json& json, const JsonConfig& config) {
  ResultWire wire = RecordCodec<ResultWire>::decode(json, config);
  // Designated initializers must follow the order in which Members declares its fields, so keep
  // both in step. The wire record is local and each field is read once, which is why its contents
  // can be moved out.
  return ToolResult(ToolResult::Members{
      .id = std::move(wire.id),
      .outcome = wire.outcome,
      .payload = std::move(wire.payload),
      .provenance = recordOf(wire.provenance),
      .completeness = wire.completeness,
      .retainedContent = recordOf<ToolContentReference>(wire.retainedContent),
      .continuation = recordOf<ToolContinuation>(wire.continuation),
      .contentRange = recordOf<ToolContentRange>(wire.contentRange),
      .recordsPath = std::move(wire.recordsPath),
      .notice = std::move(wire.notice),
  });
}

}  // namespace vorla::model::codec
