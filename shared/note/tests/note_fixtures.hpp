/*
 * Supplies fixed identifiers, conversions between text, bytes and JSON, and ready-made note
 * values. Builders return a new value on each call, so a test can alter one member without
 * touching what another test sees. The values refer to the same constants, so a record from
 * metadata and a source from conversationSource can be checked against kObject or kMessage
 * directly. failureOf is the counterpart for refusals: it runs a call and hands back the error
 * text to compare.
 */
#pragma once
// Small builders shared by the note codec tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/note/note_codec.hpp"

namespace vorla::note::testing {

inline constexpr const char* kSpace = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kObject = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kMember = "33333333-3333-4333-8333-333333333333";
inline constexpr const char* kOther = "44444444-4444-4444-8444-444444444444";
inline constexpr const char* kConversation = "55555555-5555-4555-8555-555555555555";
inline constexpr const char* kMessage = "66666666-6666-4666-8666-666666666666";

// Epoch and revision differ, so code that mixes them up is noticed. Creator and updater are both
// kMember; a test that must tell them apart has to change one.
inline space::SpaceRecordMetadata metadata(std::int32_t kind) {
  space::SpaceRecordMetadata m;
  m.spaceId = kSpace;
  m.objectId = kObject;
  m.kind = kind;
  m.epoch = 1;
  m.revision = 3;
  m.createdBy = kMember;
  m.updatedBy = kMember;
  return m;
}

// Copies by the view's length, so zero bytes inside it survive. A plain C string literal still
// ends at its first zero byte when it becomes a view.
inline platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }
inline std::string textOf(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Json json(std::string_view text) { return platform::parseStrict(text); }

// The message of the failure `fn` raises as E; fails the test when it raises nothing or another type.
template <class E>
std::string failureOf(const std::function<void()>& fn) {
  // The handler for E must stand before the one for std::exception, which would otherwise catch an
  // E derived from it. Subclasses of E are accepted as well.
  try {
    fn();
  } catch (const E& error) {
    return error.what();
  } catch (const std::exception& other) {
    // ADD_FAILURE does not stop the test, so an empty text is returned and the caller's own
    // comparison still runs.
    ADD_FAILURE() << "unexpected " << platform::shortTypeName(other) << ": " << other.what();
    return "";
  }
  // Reached when `fn` returned normally.
  ADD_FAILURE() << "no failure";
  return "";
}

// The type keeps its default here, whereas connectorSource has to set it.
inline NoteSource conversationSource() {
  NoteSource source;
  source.conversationId = kConversation;
  source.messageIds = {kMessage};
  return source;
}

inline NoteSource connectorSource() {
  NoteSource source;
  source.type = NoteSourceKind::CONNECTOR_RECORD;
  source.toolkit = "gmail";
  source.id = "msg-1";
  return source;
}

// A valid version-1 action proposal body: open, with one conversation source.
inline Json proposalJson() {
  Json object = Json::object();
  object["version"] = 1;
  object["state"] = "open";
  object["summary"] = "Send the invoice to Ana";
  object["connector_id"] = "gmail";
  object["connector_name"] = "Gmail";
  object["connection_id"] = "conn_1";
  object["action_id"] = "GMAIL_SEND_EMAIL";
  object["action_name"] = "Send an e-mail";
  // A text of 64 equal characters, easy to shorten or lengthen by one in a length test.
  object["schema_id"] = std::string(64, 'a');
  object["tool_session"] = kOther;
  object["arguments"] = json(R"({"to":"ana@example.test","n":[1,2]})");
  object["note_id"] = kObject;
  object["sources"] =
      Json::array({Json{{"conversation_id", kConversation}, {"message_ids", Json::array({kMessage})}}});
  object["created_at"] = "2026-12-01T10:00:00Z";
  // Exactly seven days after created_at.
  object["expires_at"] = "2026-12-08T10:00:00Z";
  // The two members of an undecided proposal are present as null, not left out, so a test can also
  // erase them to check the difference.
  object["decided_at"] = nullptr;
  object["failure"] = nullptr;
  return object;
}

// Sets text, weight and size and leaves the rest at its defaults, so versioned gives it version 1.
// The weight 0.5 is exact in binary, so comparing or printing it involves no rounding.
inline NotePayload minimalPayload() {
  NotePayload payload;
  payload.text = "a";
  payload.weight = 0.5;
  payload.size = NoteSize::FULL;
  return payload;
}

// With neither ask nor answer set, a part from here needs format version 3. Setting either one
// raises that to 5.
inline NotePart part(std::string id, std::string text = "do it") {
  NotePart p;
  p.id = std::move(id);
  p.text = std::move(text);
  return p;
}

}  // namespace vorla::note::testing
