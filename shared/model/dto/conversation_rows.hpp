#pragma once
// Conversations, messages and reply events as rows with snake_case keys. The local database
// hands messages and their events to the chat presentation in this form.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>

#include "shared/model/codec/json_config.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model::dto {

struct ConversationRow {
  std::string id;
  std::string name;
  std::optional<std::string> sessionId;
  std::string createdAt;

  bool operator==(const ConversationRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationRow, (), (id, name, sessionId, createdAt))

struct MessageRow {
  std::string id;
  std::string conversationId;
  std::optional<std::string> parentMessageId;
  std::string role;  // "human", "agent", "system"
  std::string createdAt;

  bool operator==(const MessageRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageRow, (), (id, conversationId, parentMessageId, role, createdAt))

// One stored event of a message. The payload stays a JSON object tree: it is decoded by
// whoever knows the event's type.
struct EventRow {
  std::string id;
  std::string messageId;
  std::string type;
  codec::Json payload = codec::Json::object();
  std::string createdAt;

  // The same row with another type and payload.
  EventRow copy(std::string newType, codec::Json newPayload) const;

  // Payloads compare as JSON objects: the order of their members does not matter.
  bool operator==(const EventRow& other) const;

  // The payload prints as its compact JSON text, members in the order read.
  std::string toText() const;
};

struct SendMessageParams {
  std::string conversationId;
  std::string text;
  std::optional<std::string> parentMessageId;

  bool operator==(const SendMessageParams&) const = default;
};
BOOST_DESCRIBE_STRUCT(SendMessageParams, (), (conversationId, text, parentMessageId))

inline auto jsonSchema(std::type_identity<ConversationRow>) {
  using namespace codec;
  using R = ConversationRow;
  return recordSchema<R>("model.dto.ConversationRow",  //
                         requiredField("id", &R::id), requiredField("name", &R::name),
                         optionalField("session_id", &R::sessionId), requiredField("created_at", &R::createdAt));
}

inline auto jsonSchema(std::type_identity<MessageRow>) {
  using namespace codec;
  using R = MessageRow;
  return recordSchema<R>("model.dto.MessageRow",  //
                         requiredField("id", &R::id), requiredField("conversation_id", &R::conversationId),
                         optionalField("parent_message_id", &R::parentMessageId), requiredField("role", &R::role),
                         requiredField("created_at", &R::createdAt));
}

inline auto jsonSchema(std::type_identity<EventRow>) {
  using namespace codec;
  using R = EventRow;
  return recordSchema<R>("model.dto.EventRow",  //
                         requiredField("id", &R::id), requiredField("message_id", &R::messageId),
                         requiredField("type", &R::type), requiredField<JsonObjectCodec>("payload", &R::payload),
                         requiredField("created_at", &R::createdAt));
}

inline auto jsonSchema(std::type_identity<SendMessageParams>) {
  using namespace codec;
  using R = SendMessageParams;
  return recordSchema<R>("model.dto.SendMessageParams",  //
                         requiredField("p_conversation_id", &R::conversationId), requiredField("p_text", &R::text),
                         optionalField("p_parent_message_id", &R::parentMessageId));
}

}  // namespace vorla::model::dto
