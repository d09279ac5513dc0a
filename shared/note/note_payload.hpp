#pragma once
// The body of one note and the values it is made of, with their JSON form. Nothing here checks
// limits or patterns: NoteCodec does, when it reads or writes a record.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::note {

using Json = model::codec::Json;

enum class NoteSize { COMPACT, FULL };
BOOST_DESCRIBE_ENUM(NoteSize, COMPACT, FULL)

enum class NoteState { HELD, LET_GO, SUGGESTED };
BOOST_DESCRIBE_ENUM(NoteState, HELD, LET_GO, SUGGESTED)

enum class NotePartState { OPEN, DONE, LET_GO };
BOOST_DESCRIBE_ENUM(NotePartState, OPEN, DONE, LET_GO)

enum class NoteCoverColor { YELLOW, PINK, BLUE, GREEN, PURPLE };
BOOST_DESCRIBE_ENUM(NoteCoverColor, YELLOW, PINK, BLUE, GREEN, PURPLE)

enum class NoteBasisKind { MESSAGE, NOTE, SETTING, CONNECTOR_RECORD };
BOOST_DESCRIBE_ENUM(NoteBasisKind, MESSAGE, NOTE, SETTING, CONNECTOR_RECORD)

enum class NoteSourceKind { CONNECTOR_RECORD };
BOOST_DESCRIBE_ENUM(NoteSourceKind, CONNECTOR_RECORD)

// One watch: a JSON object held exactly as read. Equal when the objects hold the same members,
// whatever their order.
struct NoteWatch {
  Json fields = Json::object();

  // The "type" member when it is a JSON string.
  std::optional<std::string> type() const;

  bool operator==(const NoteWatch& other) const;
  // "NoteWatch(fields=" + the object's JSON text + ")".
  std::string toText() const;
};

struct NoteWakeBasis {
  NoteBasisKind type = NoteBasisKind::MESSAGE;
  std::optional<std::string> toolkit;
  std::string id;

  bool operator==(const NoteWakeBasis&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteWakeBasis, (), (type, toolkit, id))

struct NoteSource {
  std::optional<std::string> conversationId;
  std::vector<std::string> messageIds;
  std::optional<NoteSourceKind> type;
  std::optional<std::string> toolkit;
  std::optional<std::string> id;

  bool operator==(const NoteSource&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteSource, (), (conversationId, messageIds, type, toolkit, id))

struct NotePart {
  std::string id;
  std::string text;
  std::optional<std::string> when;
  NotePartState state = NotePartState::OPEN;
  std::vector<NoteSource> sources;
  std::optional<std::vector<std::string>> ask;
  std::optional<std::string> answer;

  // The part asks the user something: options (even none) or an answer are present.
  bool isQuestion() const { return ask.has_value() || answer.has_value(); }

  bool operator==(const NotePart&) const = default;
  // "NotePart(p1, DONE)": the id and state only.
  std::string toText() const;
};

struct NoteCover {
  using IsSecret = void;

  std::string emoji;
  std::string headline;
  std::optional<std::string> detail;
  NoteCoverColor color = NoteCoverColor::YELLOW;

  bool operator==(const NoteCover&) const = default;
};

struct NotePayload {
  using IsSecret = void;

  static constexpr std::int32_t VERSION = 1;
  static constexpr std::int32_t VERSION_WITH_BODY = 2;
  static constexpr std::int32_t VERSION_WITH_PARTS = 3;
  static constexpr std::int32_t VERSION_WITH_COVER = 4;
  static constexpr std::int32_t VERSION_WITH_QUESTIONS = 5;
  static constexpr std::int32_t VERSION_WITH_PAGE = 6;

  std::int32_t version = VERSION;
  std::string text;
  std::optional<std::int64_t> wake;
  std::vector<NoteWakeBasis> wakeBasis;
  std::vector<NoteWatch> watches;
  std::vector<NoteSource> sources;
  double weight = 0.0;
  NoteSize size = NoteSize::COMPACT;
  NoteState state = NoteState::HELD;
  std::optional<std::string> suggestedAt;
  bool pinned = false;
  bool offerMoveToFamily = false;
  std::vector<NotePart> parts;
  std::optional<NoteCover> cover;
  std::optional<std::string> mergedInto;
  std::optional<std::string> page;

  // The lowest record version that holds this payload's fields; never VERSION_WITH_BODY.
  std::int32_t neededVersion() const;
  // A copy at neededVersion().
  NotePayload versioned() const;
  // A copy with the parts replaced, versioned.
  NotePayload withParts(std::vector<NotePart> newParts) const;
  // A copy with the page replaced (none clears it), versioned.
  NotePayload withPage(std::optional<std::string> newPage) const;
  // A copy in which every part with this id has the given state; the version stays.
  NotePayload withPartState(const std::string& partId, NotePartState newState) const;

  bool operator==(const NotePayload&) const = default;
};

// The note format: defaults written, absent values left out (never null), unknown keys refused.
const model::codec::RecordJson& noteFormat();

// A watch as JSON: written with every object's members in UTF-16 order of their keys, read from
// exactly one JSON object, held as read.
struct NoteWatchCodec {
  static Json encode(const NoteWatch& watch, const model::codec::JsonConfig&);
  static NoteWatch decode(const Json& json, const model::codec::JsonConfig&);
};

inline constexpr auto jsonSchema(std::type_identity<NoteWakeBasis>) {
  using namespace model::codec;
  return recordSchema<NoteWakeBasis>("note.NoteWakeBasis",
                                     requiredField<LowerCaseEnumCodec<NoteBasisKind>>("type", &NoteWakeBasis::type),
                                     optionalField("toolkit", &NoteWakeBasis::toolkit),
                                     requiredField("id", &NoteWakeBasis::id));
}

inline constexpr auto jsonSchema(std::type_identity<NoteSource>) {
  using namespace model::codec;
  return recordSchema<NoteSource>(
      "note.NoteSource", optionalField("conversation_id", &NoteSource::conversationId),
      whenSetField("message_ids", &NoteSource::messageIds),
      optionalField<LowerCaseEnumCodec<std::optional<NoteSourceKind>>>("type", &NoteSource::type),
      optionalField("toolkit", &NoteSource::toolkit), optionalField("id", &NoteSource::id));
}

inline constexpr auto jsonSchema(std::type_identity<NotePart>) {
  using namespace model::codec;
  return recordSchema<NotePart>("note.NotePart", requiredField("id", &NotePart::id),
                                requiredField("text", &NotePart::text), optionalField("when", &NotePart::when),
                                optionalField<LowerCaseEnumCodec<NotePartState>>("state", &NotePart::state),
                                optionalField("sources", &NotePart::sources), optionalField("ask", &NotePart::ask),
                                optionalField("answer", &NotePart::answer));
}

inline constexpr auto jsonSchema(std::type_identity<NoteCover>) {
  using namespace model::codec;
  return recordSchema<NoteCover>("note.NoteCover", requiredField("emoji", &NoteCover::emoji),
                                 requiredField("headline", &NoteCover::headline),
                                 optionalField("detail", &NoteCover::detail),
                                 optionalField<LowerCaseEnumCodec<NoteCoverColor>>("color", &NoteCover::color));
}

inline constexpr auto jsonSchema(std::type_identity<NotePayload>) {
  using namespace model::codec;
  return recordSchema<NotePayload>(
      "note.NotePayload", optionalField<IntegerOnlyCodec<std::int32_t>>("version", &NotePayload::version),
      requiredField("text", &NotePayload::text),
      optionalField<IntegerOnlyCodec<std::optional<std::int64_t>>>("wake", &NotePayload::wake),
      optionalField("wake_basis", &NotePayload::wakeBasis),
      optionalField<ListCodec<NoteWatch, NoteWatchCodec>>("watches", &NotePayload::watches),
      optionalField("sources", &NotePayload::sources), requiredField("weight", &NotePayload::weight),
      requiredField<LowerCaseEnumCodec<NoteSize>>("size", &NotePayload::size),
      optionalField<LowerCaseEnumCodec<NoteState>>("state", &NotePayload::state),
      optionalField("suggested_at", &NotePayload::suggestedAt), optionalField("pinned", &NotePayload::pinned),
      optionalField("offer_move_to_family", &NotePayload::offerMoveToFamily),
      whenSetField("parts", &NotePayload::parts), whenSetField("cover", &NotePayload::cover),
      whenSetField("merged_into", &NotePayload::mergedInto), whenSetField("page", &NotePayload::page));
}

}  // namespace vorla::note
