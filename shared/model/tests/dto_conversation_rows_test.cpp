/*
 * Checks the JSON and text forms of the message, conversation and event rows and of the parameters
 * for sending a message. One strict codec serves the whole file: it refuses unknown keys and
 * leaves defaults out, so a minimal input should come back as the same text. The event row differs
 * from the others in carrying free-form JSON, whose member order is kept on writing but ignored
 * when rows are compared.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/conversation_rows.hpp"

namespace vorla::model::dto::dto_conversation_rows_test {
namespace {

using codec::Json;
using codec::JsonConfig;
using codec::RecordJson;

const RecordJson strict(JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = false});

TEST(DtoRows, MessageRowMinimalKeys) {
  const char* text = R"({"id":"m1","conversation_id":"c1","role":"human","created_at":"2024-01-01T00:00:00Z"})";
  auto row = strict.decodeFromString<MessageRow>(text);
  // An absent parent reads as no value and is left out again on writing; the explicit null further
  // down gives an equal row.
  EXPECT_EQ(row.parentMessageId, std::nullopt);
  EXPECT_EQ(strict.encodeToString(row), text);
  EXPECT_EQ(strict.decodeFromString<MessageRow>(
                R"({"id":"m1","conversation_id":"c1","parent_message_id":null,"role":"human","created_at":"2024-01-01T00:00:00Z"})"),
            row);
  // Once set, the key appears between conversation_id and role: output follows the order of the
  // fields, not the order in which they were assigned.
  row.parentMessageId = "m0";
  EXPECT_EQ(strict.encodeToString(row),
            R"({"id":"m1","conversation_id":"c1","parent_message_id":"m0","role":"human","created_at":"2024-01-01T00:00:00Z"})");
}

TEST(DtoRows, ConversationRowAndSendParams) {
  try {
    strict.decodeFromString<ConversationRow>(R"({"id":"c","created_at":"t"})");
    FAIL() << "decoded";
  } catch (const codec::MissingFieldError& error) {
    // With a single missing key the message uses the singular "Field ... is required"; several
    // missing keys give a different, plural wording.
    EXPECT_EQ(error.missingKeys(), std::vector<std::string>{"name"});
    EXPECT_EQ(error.serialName(), "model.dto.ConversationRow");
    EXPECT_EQ(std::string(error.what()),
              "Field 'name' is required for type with serial name 'model.dto.ConversationRow', but it was missing");
  }
  // The third value is an optional field that the input does not mention. Leaving it out is
  // accepted, unlike leaving out name.
  EXPECT_EQ(strict.decodeFromString<ConversationRow>(R"({"id":"c","name":"n","created_at":"t"})"),
            (ConversationRow{"c", "n", std::nullopt, "t"}));
  // The keys carry a p_ prefix that the member names lack, so the JSON says p_text where the text
  // form below says text.
  EXPECT_EQ(strict.encodeToString(SendMessageParams{"c", "hi"}), R"({"p_conversation_id":"c","p_text":"hi"})");
  EXPECT_EQ(strict.encodeToString(SendMessageParams{"c", "hi", "m0"}),
            R"({"p_conversation_id":"c","p_text":"hi","p_parent_message_id":"m0"})");
  EXPECT_EQ(platform::toText(SendMessageParams{"c", "hi"}),
            "SendMessageParams(conversationId=c, text=hi, parentMessageId=null)");
}

TEST(DtoRows, EventRowPayload) {
  const char* text =
      R"({"id":"e1","message_id":"m1","type":"tool_result","payload":{"b":1,"a":{"y":[1,2],"x":null}},"created_at":"t"})";
  auto row = strict.decodeFromString<EventRow>(text);
  // The payload lists b before a, and y before x, and must be written in that same order. A
  // container that sorted its keys would break this comparison, and the null inside the payload
  // must survive too.
  EXPECT_EQ(strict.encodeToString(row), text);
  EXPECT_EQ(platform::toText(row),
            R"(EventRow(id=e1, messageId=m1, type=tool_result, payload={"b":1,"a":{"y":[1,2],"x":null}}, createdAt=t))");

  // Member order does not matter for equality, at any depth; array order does.
  auto reordered = strict.decodeFromString<EventRow>(
      R"({"created_at":"t","payload":{"a":{"x":null,"y":[1,2]},"b":1},"type":"tool_result","message_id":"m1","id":"e1"})");
  EXPECT_EQ(reordered, row);
  // Changes just the order inside y, from [1,2] to [2,1], with the type passed again unchanged, so
  // the inequality can come from nothing else.
  auto otherArray = row.copy("tool_result", Json::parse(R"({"b":1,"a":{"y":[2,1],"x":null}})"));
  EXPECT_NE(otherArray, row);

  // The payload has to be an object: an array, a string and a null are each refused.
  for (const char* payload : {R"([])", R"("x")", R"(null)"}) {
    std::string bad = std::string(R"({"id":"e","message_id":"m","type":"t","created_at":"c","payload":)") + payload + "}";
    EXPECT_THROW(strict.decodeFromString<EventRow>(bad), platform::JsonError) << payload;
  }
  // An absent payload is reported as a missing field, so it has no default to fall back on.
  EXPECT_THROW(strict.decodeFromString<EventRow>(R"({"id":"e","message_id":"m","type":"t","created_at":"c"})"),
               codec::MissingFieldError);
}

TEST(DtoRows, EventRowCopy) {
  EventRow row{"e1", "m1", "text_delta", Json{{"text", "hi"}}, "t"};
  // copy takes a new type and payload and carries over the id, the message id and the creation
  // time. The last check shows that the source row is left as it was.
  EventRow copied = row.copy("compaction", Json{{"summary", "s"}});
  EXPECT_EQ(copied, (EventRow{"e1", "m1", "compaction", Json{{"summary", "s"}}, "t"}));
  EXPECT_EQ(row, (EventRow{"e1", "m1", "text_delta", Json{{"text", "hi"}}, "t"}));
}

}  // namespace
}  // namespace vorla::model::dto::dto_conversation_rows_test
