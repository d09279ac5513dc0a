/*
 * Decodes action proposals from decrypted record bodies and reads them for a space. decode checks
 * the record's metadata, then parses the body, demands the exact key set, and lets readPayload
 * check each member against its rule; the first broken rule throws and no partial payload gets
 * out. SpaceActionProposalRecords fetches ids in chunks, hands each body to the shared codec, and
 * turns a decoding failure into a report and a skipped record, so one bad proposal does not stop
 * the rest. The wire tables translate states and failures by position.
 */
#include "shared/note/action_proposal_records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/codec/value_codecs.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/note_text_checks.hpp"
#include "shared/note/record_listing.hpp"
#include "shared/space/space_record_reader.hpp"

namespace vorla::note {

namespace {

const char* const kProposalCouldNotDecode = "Action proposal could not be decoded";
// What a member of the wrong JSON type ("arguments", "sources") is reported as.
const char* const kNotPresent = "Required value was null.";

// The position in each table is the enum's numeric value, since both directions cast between the
// two. Reordering the enum or the table alone would silently give texts another meaning.
constexpr std::array<std::string_view, 6> kStateWires{"open", "approved", "dismissed", "done", "failed", "expired"};
constexpr std::array<std::string_view, 6> kFailureWires{"unavailable", "changed",  "rate_limited",
                                                        "outcome_unknown", "refused", "not_authorized"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// ^[A-Z][A-Z0-9_]{0,99}$
bool isActionCode(std::string_view text) {
  // The empty test must come first, because front() on an empty view is undefined. "SEND_2"
  // passes; "2_SEND" and "Send" do not.
  if (text.empty() || text.size() > 100 || !isUpper(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return isUpper(c) || isDigit(c) || c == '_'; });
}

// ^[0-9a-f]{64}$
bool isHash(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
}

bool lengthWithin(std::string_view text, std::size_t least, std::size_t most) {
  // Counted in UTF-16 units, not bytes: an accented letter of two UTF-8 bytes counts as 1, an
  // emoji outside the basic plane as 2.
  const std::size_t length = platform::utf16Length(text);
  return length >= least && length <= most;
}

bool anyText(std::string_view) { return true; }

// The members of a version-1 body, read key by key with the contract's messages.
class Body {
 public:
  // Keeps a reference only, so the JSON object must outlive the Body.
  explicit Body(const Json& object) : object_(object) {}

  template <class Rule>
  std::string text(const char* key, Rule&& rule) const {
    const Json& value = object_.at(key);
    // The type is checked before get_ref, which needs a string. Both messages name the key and
    // leave out the text found there.
    if (!value.is_string()) throw platform::IllegalStateError(fmt::format("Action proposal {} is not text", key));
    const std::string& text = value.get_ref<const std::string&>();
    if (!rule(std::string_view(text))) {
      throw platform::IllegalStateError(fmt::format("Action proposal {} outside its rule", key));
    }
    return text;
  }

  // None for JSON null.
  template <class Rule>
  std::optional<std::string> optionalText(const char* key, Rule&& rule) const {
    // Only JSON null means none. The key itself must still be present, and an empty text goes to
    // the rule like other text.
    if (object_.at(key).is_null()) return std::nullopt;
    return text(key, std::forward<Rule>(rule));
  }

 private:
  const Json& object_;
};

bool isVersionOne(const Json& version) {
  // Only an integer 1 counts; 1.0, "1" and true are refused.
  if (version.is_number_unsigned()) return version.get<std::uint64_t>() == 1;
  return version.is_number_integer() && version.get<std::int64_t>() == 1;
}

ActionProposalPayload readPayload(const Json& object) {
  const NoteCodec& notes = NoteCodec::shared();
  const auto instant = [&](std::string_view text) { return notes.validInstant(text); };
  const auto uuid = [&](std::string_view text) { return notes.uuid(text); };
  const Body body(object);

  // Checked before the other members, so a body of another version is refused without being judged
  // by version-1 rules.
  if (!isVersionOne(object.at("version"))) throw platform::IllegalStateError();

  const Json& arguments = object.at("arguments");
  if (!arguments.is_object()) throw platform::IllegalStateError(kNotPresent);
  // The limit is in bytes of the arguments written out again as JSON, not of the text as it
  // arrived.
  if (platform::toJsonText(arguments).size() > ActionProposalCodec::MAX_ARGUMENT_BYTES) {
    throw platform::IllegalStateError();
  }

  ActionProposalPayload payload;
  // Read with no rule of its own, so an unknown state fails with the message below instead of the
  // general one.
  const std::optional<ActionProposalState> state = actionProposalStateOfWire(body.text("state", anyText));
  if (!state) throw platform::IllegalStateError("Unknown action proposal state");
  payload.state = *state;
  payload.summary = body.text("summary", [](std::string_view text) {
    return !platform::isBlank(text) && platform::utf16Length(text) <= ActionProposalCodec::MAX_SUMMARY_LENGTH;
  });
  payload.connectorId = body.text("connector_id", isToolkitIdentifier);
  payload.connectorName = body.text("connector_name", [](std::string_view text) {
    return lengthWithin(text, 1, ActionProposalCodec::MAX_CONNECTOR_NAME_LENGTH);
  });
  // No rule beyond being text or null: an empty connection id is accepted and is not the same as
  // none.
  payload.connectionId = body.optionalText("connection_id", anyText);
  payload.actionId = body.text("action_id", isActionCode);
  payload.actionName = body.text("action_name", [](std::string_view text) {
    return lengthWithin(text, 1, ActionProposalCodec::MAX_ACTION_NAME_LENGTH);
  });
  payload.schemaId = body.text("schema_id", isHash);
  payload.toolSession = body.text("tool_session", uuid);
  payload.noteId = body.optionalText("note_id", uuid);

  const Json& sources = object.at("sources");
  if (!sources.is_array()) throw platform::IllegalStateError(kNotPresent);
  // The limit applies to the list as received, before trimSources works on it.
  if (sources.size() > ActionProposalCodec::MAX_SOURCES) throw platform::IllegalStateError();
  Json trimmed = notes.trimSources(sources).first;
  payload.sources = model::codec::ListCodec<NoteSource>::decode(trimmed, model::codec::JsonConfig{});
  // One invalid source fails the whole proposal; it is not dropped from the list.
  if (!std::all_of(payload.sources.begin(), payload.sources.end(),
                   [&](const NoteSource& source) { return notes.validSource(source); })) {
    throw platform::IllegalStateError();
  }

  payload.createdAt = body.text("created_at", instant);
  payload.expiresAt = body.text("expires_at", instant);
  payload.decidedAt = body.optionalText("decided_at", instant);
  // Any non-empty text is accepted, so a failure code outside kFailureWires does not make the
  // record unreadable. actionProposalFailureOfWire maps such a code to OTHER.
  payload.failure = body.optionalText("failure", [](std::string_view text) { return !text.empty(); });
  payload.arguments = arguments;
  return payload;
}

}  // namespace

// A value outside the table throws std::out_of_range, whereas the overload for failures gives
// none.
std::string_view wire(ActionProposalState state) { return kStateWires.at(static_cast<std::size_t>(state)); }

std::optional<ActionProposalState> actionProposalStateOfWire(std::string_view text) {
  // The match is exact, case included: "done" gives index 3, "Done" gives none.
  for (std::size_t i = 0; i < kStateWires.size(); ++i) {
    if (kStateWires[i] == text) return static_cast<ActionProposalState>(i);
  }
  return std::nullopt;
}

std::optional<std::string_view> wire(ActionProposalFailure failure) {
  const auto index = static_cast<std::size_t>(failure);
  if (index >= kFailureWires.size()) return std::nullopt;
  return kFailureWires[index];
}

ActionProposalFailure actionProposalFailureOfWire(std::string_view text) {
  for (std::size_t i = 0; i < kFailureWires.size(); ++i) {
    if (kFailureWires[i] == text) return static_cast<ActionProposalFailure>(i);
  }
  // Unknown text is not an error here, unlike for states. The original text cannot be recovered
  // from OTHER.
  return ActionProposalFailure::OTHER;
}

std::string ActionProposalPayload::toText() const {
  // Shows the state alone, so the summary, names and arguments do not appear wherever this text is
  // printed.
  return fmt::format("ActionProposalPayload({})", boost::describe::enum_to_string(state, "?"));
}

std::string ActionProposalRecord::toText() const {
  return fmt::format("ActionProposalRecord({}, {}, {})", spaceId, objectId, revision);
}

const ActionProposalCodec& ActionProposalCodec::shared() {
  static const ActionProposalCodec codec;
  return codec;
}

ActionProposalRecord ActionProposalCodec::decode(const space::SpaceRecordMetadata& metadata,
                                                 platform::ByteView bytes) const {
  // Stands outside guardDecoding and before parsing: a record of another kind, or one with a
  // parent, is refused without looking at its bytes.
  if (metadata.kind != encryption::wireValue(encryption::SpaceRecordKind::ACTION_PROPOSAL) || metadata.parentId) {
    throw platform::IllegalStateError();
  }
  return guardDecoding(kProposalCouldNotDecode, [&] {
    const Json object = parseRecordBody(bytes, kProposalCouldNotDecode);
    if (!object.is_object()) throw platform::IllegalStateError(kProposalCouldNotDecode);
    // Equal size together with every key being present means exactly the contract's keys. An extra
    // key breaks the size; one swapped for an unknown key keeps the size but fails `contains`.
    const bool contractKeys = object.size() == KEYS.size() && std::all_of(KEYS.begin(), KEYS.end(), [&](auto key) {
                                return object.contains(key);
                              });
    if (!contractKeys) throw platform::IllegalStateError("Action proposal keys outside version 1");
    // The ids and the revision come from the metadata, not from the body.
    return ActionProposalRecord{metadata.spaceId, metadata.objectId, metadata.revision, readPayload(object)};
  });
}

SpaceActionProposalRecords::SpaceActionProposalRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                                                       OnUnusable onUnusable)
    : reader_(std::move(reader)), onUnusable_(std::move(onUnusable)) {}

std::vector<ActionProposalRecord> SpaceActionProposalRecords::read(const std::string& accountId,
                                                                   const std::string& spaceId,
                                                                   const std::vector<std::string>& objectIds) {
  return readInChunks<ActionProposalRecord>(objectIds, [&](const std::vector<std::string>& chunk) {
    return reader_->readByIds(
        accountId, spaceId, space::SpaceRecordKind::ACTION_PROPOSAL, chunk, encryption::RecordAuthor::RUNNER,
        [this](const space::SpaceRecordMetadata& metadata,
               const platform::Bytes& bytes) -> std::optional<ActionProposalRecord> {
          // Only IllegalStateError is taken as an unusable record. Other exceptions, from the
          // reader or from here, pass out and end the read.
          try {
            return ActionProposalCodec::shared().decode(metadata, bytes);
          } catch (const platform::IllegalStateError& unusable) {
            // Called during the read, once per unusable record; an exception thrown by the
            // callback leaves through read. The caller sees such a record only as missing from the
            // result.
            onUnusable_(unusable);
            return std::nullopt;
          }
        });
  });
}

std::map<std::string, std::int64_t> SpaceActionProposalRecords::revisions(const std::string& accountId,
                                                                           const std::string& spaceId) {
  // No decoder and no callback are passed on, so a proposal whose body breaks the rules is not
  // reported from here.
  return listRevisions(*reader_, accountId, spaceId, space::SpaceRecordKind::ACTION_PROPOSAL, MAX_PAGES,
                       "Too many action proposals");
}

}  // namespace vorla::note
