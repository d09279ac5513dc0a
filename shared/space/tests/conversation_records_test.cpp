/*
 * Tests the rules that the plaintext of conversation records must meet before use: a root, its
 * messages and the account's private record. The root comes first, since acceptMessage and
 * acceptPrivateRecord take one that acceptRoot has returned. Cases start from JSON that is
 * accepted, change a little of it and compare the text of the failure, so the base values and the
 * changed ones belong together. The remaining tests cover the making of a new root, the rewrite
 * that deletes a conversation, derived object ids, the choice of the latest turn and text forms
 * that hide content.
 */
#include "shared/space/conversation_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/space/conversation_acceptance.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::space::conversation_records_test {
namespace {

using runner::Json;

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kOther = "aaaaaaaa-0000-4000-8000-000000000002";
constexpr const char* kPersonal = "bbbbbbbb-0000-4000-8000-000000000001";
constexpr const char* kFamily = "cccccccc-0000-4000-8000-000000000001";
constexpr const char* kConversation = "dddddddd-0000-4000-8000-000000000001";
constexpr const char* kTurn = "eeeeeeee-0000-4000-8000-000000000001";
// A second turn in the root tests; the private record tests also use it as the record's object id.
constexpr const char* kTurn2 = "eeeeeeee-0000-4000-8000-000000000002";
constexpr const char* kUndecodable = "Conversation history could not be decoded";

const ConversationHistoryAccess kAccess{kAccount, kPersonal, kFamily};

// Gives only the message, not the type, so tests that care about the type use EXPECT_THROW or
// their own catch. "Check failed." and "Failed requirement." are different failures, and the
// tables below tell them apart.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "accepted";
}

platform::Bytes bytesOf(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }
platform::Bytes bytesOf(const Json& json) { return bytesOf(platform::toJsonText(json)); }

Json turnJson(const char* status, std::int64_t revision) {
  return Json{{"author_id", kAccount}, {"grant_revision", 1}, {"generation", 1}, {"status", status}, {"revision", revision}};
}

// The numbers are bounds that the cases step over: the root is at revision 3, below the record's 5
// and not below its turn's 2, and the conversation runs from 1000 to 2000 ms. Changing one of them
// here shifts the meaning of rows such as "activity before creation" (999) and "a turn revision
// above the root's" (4).
Json rootJson() {
  Json root = Json::object();
  root["version"] = 2;
  root["id"] = kConversation;
  root["audience"] = Json{{"kind", "personal"}, {"account_id", kAccount}};
  root["family_id"] = kFamily;
  root["revision"] = 3;
  root["message_ids"] = Json::array();
  root["turns"] = Json{{kTurn, turnJson("published", 2)}};
  root["created_at_ms"] = 1000;
  root["last_activity_at_ms"] = 2000;
  return root;
}

Json familyRootJson() {
  Json root = rootJson();
  root["audience"] = Json{{"kind", "family"}, {"family_id", kFamily}};
  return root;
}

// Kind 1 without a parent marks a root. The record's revision is 5, and the root's own revision
// has to stay below it.
SpaceRecordMetadata rootRecord(const char* space = kPersonal) {
  return SpaceRecordMetadata{space, kConversation, 1, std::nullopt, 1, 5, kAccount, kAccount};
}

// Builds balanced empty arrays: nested(2) is "[[]]", so the text is twice as long as the depth.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(AcceptRootTest, RulesInOrder) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  // Failures fall into three groups. JSON that cannot be decoded gives kUndecodable, which
  // includes a status or audience kind that is not known and a revision written as 3.0, though its
  // value is whole. Ids that are not in canonical form give "Failed requirement.", and values that
  // contradict each other, the record or the access give "Check failed.". Some oddities are
  // accepted on purpose by the rules: a null title, an unknown key, a later version and a missing
  // creation time.
  const Case cases[] = {
      {"as written", [](Json&) {}, "accepted"},
      {"one busy turn among finished ones", [](Json& r) { r["turns"][kTurn2] = turnJson("generating", 3); }, "accepted"},
      {"two busy turns",
       [](Json& r) {
         // Both "awaiting_review" and "generating" count as busy, and a root may hold one busy
         // turn at most. The row above has one beside a published turn and passes.
         r["turns"][kTurn]["status"] = "awaiting_review";
         r["turns"][kTurn2] = turnJson("generating", 3);
       },
       "Check failed."},
      {"root revision equal to the record's", [](Json& r) { r["revision"] = 5; }, "Check failed."},
      {"negative revision", [](Json& r) { r["revision"] = -1; }, "Check failed."},
      {"created at 0", [](Json& r) { r["created_at_ms"] = 0; }, "Check failed."},
      {"no creation time", [](Json& r) { r.erase("created_at_ms"); }, "accepted"},
      {"activity before creation", [](Json& r) { r["last_activity_at_ms"] = 999; }, "Check failed."},
      {"unknown status", [](Json& r) { r["turns"][kTurn]["status"] = "paused"; }, kUndecodable},
      {"nested 200 deep", [](Json& r) { r["deep"] = Json::parse(nested(100)); }, kUndecodable},
      {"a float revision", [](Json& r) { r["revision"] = 3.0; }, kUndecodable},
      {"no turns", [](Json& r) { r.erase("turns"); }, kUndecodable},
      {"a null title", [](Json& r) { r["title"] = nullptr; }, "accepted"},
      {"null discard receipts", [](Json& r) { r["discard_receipts"] = nullptr; }, kUndecodable},
      {"unknown audience", [](Json& r) { r["audience"]["kind"] = "public"; }, kUndecodable},
      {"an unknown key", [](Json& r) { r["future"] = Json{{"x", 1}}; }, "accepted"},
      {"version 1", [](Json& r) { r["version"] = 1; }, "Check failed."},
      {"version 3", [](Json& r) { r["version"] = 3; }, "accepted"},
      {"another id", [](Json& r) { r["id"] = kTurn; }, "Check failed."},
      {"upper-case family", [](Json& r) { r["family_id"] = "CCCCCCCC-0000-4000-8000-000000000001"; },
       "Failed requirement."},
      {"another account's conversation", [](Json& r) { r["audience"]["account_id"] = kOther; }, "Check failed."},
      {"a repeated message id", [](Json& r) { r["message_ids"] = Json{kTurn, kTurn}; }, "Check failed."},
      {"a message id without dashes", [](Json& r) { r["message_ids"] = Json{"eeeeeeee000040008000000000000001"}; },
       "Failed requirement."},
      {"a nil turn id",
       [](Json& r) { r["turns"] = Json{{"00000000-0000-0000-0000-000000000000", turnJson("published", 2)}}; },
       "Failed requirement."},
      {"a turn revision of 0", [](Json& r) { r["turns"][kTurn]["revision"] = 0; }, "Check failed."},
      {"a turn revision above the root's", [](Json& r) { r["turns"][kTurn]["revision"] = 4; }, "Check failed."},
      {"generation 0", [](Json& r) { r["turns"][kTurn]["generation"] = 0; }, "Check failed."},
      {"grant revision beyond 2^53 - 1", [](Json& r) { r["turns"][kTurn]["grant_revision"] = kMaxSafeInteger + 1; },
       "Check failed."},
  };
  for (const auto& c : cases) {
    Json root = rootJson();
    c.change(root);
    std::string text = platform::toJsonText(root);
    // The deeper nesting is put into the finished text, not the JSON value. nested(100) is 200
    // characters long, hence the length given to replace; afterwards the arrays go 200 levels deep
    // inside the root object.
    if (std::string(c.name) == "nested 200 deep") {
      text.replace(text.find(nested(100)), 200, nested(200));
    }
    EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, rootRecord(), bytesOf(text)); }), c.expected) << c.name;
  }
}

TEST(AcceptRootTest, AnUndecodableRootCarriesNoCause) {
  // A parser's or decoder's message may quote the plaintext, so none travels with the failure.
  Json wrongType = rootJson();
  // This text parses and fails only when the title is decoded, while the other one breaks off
  // inside a string and fails in the parser. Both paths must drop the cause.
  wrongType["title"] = 7;
  for (const std::string& text : {std::string(R"({"title":"private words)"), platform::toJsonText(wrongType)}) {
    try {
      acceptRoot(kAccess, rootRecord(), bytesOf(text));
      ADD_FAILURE() << text;
    } catch (const platform::IllegalStateError& e) {
      EXPECT_EQ(std::string(e.what()), kUndecodable);
      EXPECT_EQ(platform::causeOf(e), nullptr);
    }
  }
}

TEST(AcceptRootTest, RecordPlacementAudienceAndEncoding) {
  auto record = rootRecord();
  record.kind = 2;
  EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, record, bytesOf(rootJson())); }), "Check failed.");
  record = rootRecord();
  record.parentId = kConversation;
  EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, record, bytesOf(rootJson())); }), "Check failed.");
  // Audience and space must agree in both directions: a personal root is refused in the family
  // space, and a family root in the personal one.
  EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, rootRecord(kFamily), bytesOf(rootJson())); }), "Check failed.")
      << "a personal root in the family space";
  EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, rootRecord(kFamily), bytesOf(familyRootJson())); }), "accepted");
  EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, rootRecord(kPersonal), bytesOf(familyRootJson())); }),
            "Check failed.");
  // Record and root agree on the family here, but the access has none, so the account cannot claim
  // the conversation.
  EXPECT_EQ(failureOf([&] {
              acceptRoot(ConversationHistoryAccess{kAccount, kPersonal, std::nullopt}, rootRecord(kFamily),
                         bytesOf(familyRootJson()));
            }),
            "Check failed.");
  // 0xC3 opens a two-byte UTF-8 sequence and 0x28 does not continue it. The encoding error keeps
  // its own type and is not turned into kUndecodable.
  EXPECT_THROW(acceptRoot(kAccess, rootRecord(), platform::Bytes{'{', 0xC3, 0x28, '}'}), platform::CharacterCodingError);
  EXPECT_EQ(failureOf([&] { acceptRoot(kAccess, rootRecord(), bytesOf(std::string("{} x"))); }), kUndecodable);

  PublicHistory root = acceptRoot(kAccess, rootRecord(), bytesOf(rootJson()));
  EXPECT_EQ(root.turns.at(kTurn).status, runner::RunnerTurnStatus::PUBLISHED);
  EXPECT_EQ(runner::decodeWire<PublicHistory>(runner::encodeWire(root), runner::exactReplies()), root);
}

class MessageAcceptance : public ::testing::Test {
 protected:
  // Has to run before a test derives an id, because messageId and acceptMessage use crypto_.
  void SetUp() override { crypto_.initialize(); }

  // Builds the root through acceptRoot, so the requested status has to make a valid root first.
  // The message list puts the question at position 0 and the reply at 1, which is what messageJson
  // writes as the position.
  PublicHistory root(const char* status, bool family = false, bool withActivity = true) {
    Json json = family ? familyRootJson() : rootJson();
    json["turns"][kTurn]["status"] = status;
    if (!withActivity) json.erase("last_activity_at_ms");
    json["message_ids"] = Json{messageId(false), messageId(true)};
    return acceptRoot(kAccess, rootRecord(family ? kFamily : kPersonal), bytesOf(json));
  }

  std::string messageId(bool assistant, const char* turn = kTurn) {
    return derivedObjectId(crypto_, encryption::labels::kMessage, kConversation, turn, assistant ? 1 : 0);
  }

  Json messageJson(bool assistant, const std::string& text) {
    Json message = Json{{"turn_id", kTurn}, {"author_id", kAccount}, {"assistant", assistant}, {"text", text}};
    return Json{{"version", 2},
                {"id", messageId(assistant)},
                {"conversation_id", kConversation},
                {"position", assistant ? 1 : 0},
                {"message", message}};
  }

  SpaceRecordMetadata record(const Json& message) {
    return SpaceRecordMetadata{kPersonal, message["id"].get<std::string>(), 2, kConversation, 1, 1, kAccount, kAccount};
  }

  // Passes on the position that the message itself states, so the two agree by construction; a
  // test of a misplaced message has to call acceptMessage directly. recordId replaces the object
  // id in the metadata only and leaves the id inside the message alone.
  std::string accept(const PublicHistory& root, const Json& message, std::optional<std::string> recordId = {}) {
    auto meta = record(message);
    if (recordId) meta.objectId = *recordId;
    return failureOf([&] {
      acceptMessage(crypto_, root, message["position"].get<std::int32_t>(), meta, bytesOf(message), render_);
    });
  }

  encryption::LibsodiumCryptoBox crypto_;
  // Keeps the allowEmpty argument of each renderer call, in call order, so a test can see which
  // rule acceptMessage applied.
  std::vector<bool> flags_;
  ReplyRenderCheck render_ = [this](const std::string& text, const std::optional<std::string>&, bool allowEmpty) {
    flags_.push_back(allowEmpty);
    if (text == "refused") throw platform::IllegalArgumentError();
  };
};

TEST_F(MessageAcceptance, TextLimitsAndAudience) {
  const auto published = root("published");
  // The limit depends on the author: 65,536 for a question and 1,048,576 for a reply. Each pair
  // tries the limit and one more.
  EXPECT_EQ(accept(published, messageJson(false, std::string(65'536, 'u'))), "accepted");
  EXPECT_EQ(accept(published, messageJson(false, std::string(65'537, 'u'))), "Check failed.");
  EXPECT_EQ(accept(published, messageJson(true, std::string(1'048'576, 'a'))), "accepted");
  EXPECT_EQ(accept(published, messageJson(true, std::string(1'048'577, 'a'))), "Check failed.");
  EXPECT_EQ(accept(root("published", true), messageJson(true, "reply")), "accepted");
  // A reply left by a cancelled turn is kept in a personal conversation but refused in a family
  // one, and a denied turn may have no reply at all. The question is accepted even while its turn
  // is still generating.
  EXPECT_EQ(accept(root("cancelled"), messageJson(true, "reply")), "accepted");
  EXPECT_EQ(accept(root("cancelled", true), messageJson(true, "reply")), "Check failed.");
  EXPECT_EQ(accept(root("denied"), messageJson(true, "reply")), "Check failed.");
  EXPECT_EQ(accept(root("generating"), messageJson(false, "question")), "accepted");
  // The calls above have already filled the list, so it is emptied before the three that are
  // compared.
  flags_.clear();
  accept(published, messageJson(true, "reply"));
  accept(root("cancelled"), messageJson(true, "reply"));
  accept(root("published", true), messageJson(true, "reply"));
  EXPECT_EQ(flags_, (std::vector<bool>{false, true, true})) << "empty text allowed when cancelled or family";
  EXPECT_EQ(accept(published, messageJson(true, "refused")), "Failed requirement.") << "the renderer's failure";
}

TEST_F(MessageAcceptance, ContentRules) {
  const auto published = root("published");
  Json attachment = messageJson(true, "reply");
  attachment["message"]["attachments"] = Json::array({Json{{"kind", "document"}, {"name", "n"}, {"text", "t"}}});
  EXPECT_EQ(accept(published, attachment), "Check failed.");
  Json events = messageJson(false, "question");
  events["message"]["events_json"] = "[]";
  EXPECT_EQ(accept(published, events), "Check failed.");
  Json message = messageJson(false, "question");
  // The record's id and the message's id differ here. In the next case both agree, but they were
  // derived for a reply while the message is a question, so agreement alone is not enough: the id
  // must also fit the content.
  EXPECT_EQ(accept(published, message, messageId(true)), "Check failed.") << "id derived with the other flag";
  message["id"] = messageId(true);
  EXPECT_EQ(accept(published, message, messageId(true)), "Check failed.");

  Json timed = messageJson(false, "question");
  // A message time must lie within the root's own span, from 1000 to 2000: 1500 passes, 999 and
  // 2001 do not.
  timed["message"]["created_at_ms"] = 1500;
  EXPECT_EQ(accept(published, timed), "accepted");
  // Without a last activity the span has no upper end, so a message that carries a time fails,
  // although the root itself was accepted.
  EXPECT_EQ(accept(root("published", false, false), timed), "Required value was null.");
  timed["message"]["created_at_ms"] = 999;
  EXPECT_EQ(accept(published, timed), "Check failed.");
  timed["message"]["created_at_ms"] = 2001;
  EXPECT_EQ(accept(published, timed), "Check failed.");

  Json misplaced = messageJson(false, "question");
  // The id is right for a question and only the stated position, 1, disagrees with the 0 that was
  // asked for.
  misplaced["position"] = 1;
  EXPECT_EQ(failureOf([&] { acceptMessage(crypto_, published, 0, record(misplaced), bytesOf(misplaced), render_); }),
            "Check failed.");
  Json otherTurn = messageJson(false, "question");
  // The id is still the one derived from kTurn, so it is wrong too, but the turn is looked up in
  // the root first and that failure is the one reported.
  otherTurn["message"]["turn_id"] = kTurn2;
  EXPECT_EQ(accept(published, otherTurn), "Key is missing in the map.");
  Json otherAuthor = messageJson(false, "question");
  otherAuthor["message"]["author_id"] = kOther;
  EXPECT_EQ(accept(published, otherAuthor), "Check failed.");
  Json noText = messageJson(false, "question");
  noText["message"].erase("text");
  EXPECT_EQ(accept(published, noText), kUndecodable);
  auto wrongKind = record(messageJson(false, "q"));
  // The kind is left at 2; what changes is the parent, which must be the conversation.
  wrongKind.parentId = kTurn;
  EXPECT_EQ(failureOf([&] { acceptMessage(crypto_, published, 0, wrongKind, bytesOf(messageJson(false, "q")), render_); }),
            "Check failed.");
}

class PrivateAcceptance : public ::testing::Test {
 protected:
  PublicHistory root() { return acceptRoot(kAccess, rootRecord(), bytesOf(rootJson())); }

  Json privateJson(Json drafts) {
    return Json{{"version", 2},
                {"conversation_id", kConversation},
                {"account_id", kAccount},
                {"drafts", std::move(drafts)},
                {"receipts", Json::object()}};
  }

  // Generation 1 matches the turn in rootJson, so a draft is current unless a test asks for
  // another generation.
  Json draft(std::int64_t generation = 1, const char* text = "draft") {
    return Json{{"generation", generation}, {"grant_revision", 1}, {"revision", 2}, {"text", text}};
  }

  PrivateDraft accept(const Json& json, SpaceRecordMetadata meta = privateRecord()) {
    return acceptPrivateRecord(kAccess, root(), kTurn, meta, bytesOf(json), render_, digest_);
  }

  // Static because accept uses it as a default argument, where no object is available to call a
  // member on. The record is of kind 7, has no parent and lies in the personal space.
  static SpaceRecordMetadata privateRecord() {
    return SpaceRecordMetadata{kPersonal, kTurn2, 7, std::nullopt, 1, 1, kAccount, kAccount};
  }

  // Throws when allowEmpty is false, so a draft is found only if acceptPrivateRecord permits empty
  // text.
  ReplyRenderCheck render_ = [](const std::string& text, const std::optional<std::string>&, bool allowEmpty) {
    if (!allowEmpty || text == "refused") throw platform::IllegalArgumentError();
  };
  DraftDigest digest_ = [](const std::string& text, const std::optional<std::string>& events) {
    return "digest of " + text + (events ? *events : "");
  };
};

// Three outcomes are kept apart: Found for a readable draft of the current generation, None when
// there is no draft or it belongs to another generation, and HeldBack when a draft may be there
// but the record holds something not understood. A later version or one unknown key, in the record
// or in the draft, is enough for HeldBack.
TEST_F(PrivateAcceptance, DraftsOfAReadableRecordOnly) {
  EXPECT_EQ(accept(privateJson(Json{{kTurn, draft()}})),
            PrivateDraft(private_draft::Found{"draft", std::nullopt, "digest of draft"}));
  EXPECT_EQ(accept(privateJson(Json{{kTurn, draft(2)}})), PrivateDraft(private_draft::None{})) << "stale";
  EXPECT_EQ(accept(privateJson(Json::object())), PrivateDraft(private_draft::None{}));
  Json version3 = privateJson(Json{{kTurn, draft()}});
  version3["version"] = 3;
  EXPECT_EQ(accept(version3), PrivateDraft(private_draft::HeldBack{}));
  Json extra = privateJson(Json{{kTurn, draft()}});
  extra["extra"] = true;
  EXPECT_EQ(accept(extra), PrivateDraft(private_draft::HeldBack{}));
  Json draftExtra = draft();
  draftExtra["extra"] = 1;
  EXPECT_EQ(accept(privateJson(Json{{kTurn, draftExtra}})), PrivateDraft(private_draft::HeldBack{}));
  // A renderer's refusal becomes HeldBack here, whereas acceptMessage lets the exception out.
  EXPECT_EQ(accept(privateJson(Json{{kTurn, draft(1, "refused")}})), PrivateDraft(private_draft::HeldBack{}));
  EXPECT_EQ(platform::toText(accept(privateJson(Json{{kTurn, draft()}}))), "Found(REDACTED)");
  EXPECT_EQ(platform::toText(accept(privateJson(Json::object()))), "None");
}

TEST_F(PrivateAcceptance, BindingRules) {
  auto meta = privateRecord();
  meta.createdBy = kOther;
  EXPECT_EQ(failureOf([&] { accept(privateJson(Json::object()), meta); }), "Check failed.");
  meta = privateRecord();
  meta.kind = 8;
  EXPECT_EQ(failureOf([&] { accept(privateJson(Json::object()), meta); }), "Check failed.");
  Json otherAccount = privateJson(Json::object());
  otherAccount["account_id"] = kOther;
  EXPECT_EQ(failureOf([&] { accept(otherAccount); }), "Check failed.");
  Json version1 = privateJson(Json::object());
  // An older version is an error, unlike version 3 above, which only holds the draft back.
  version1["version"] = 1;
  EXPECT_EQ(failureOf([&] { accept(version1); }), "Check failed.");
  // A missing account_id is a decoding failure, while a wrong one, as above, is a failed check.
  EXPECT_EQ(failureOf([&] { accept(Json{{"version", 2}, {"conversation_id", kConversation}}); }), kUndecodable);
}

TEST(ConversationRootsTest, NewRootKeysInOrder) {
  PublicHistory root = newConversationRoot(kAccess, kConversation, runner::RunnerConversationScope::FAMILY, 1234);
  // Compared as text to pin the order of the keys. The title is unset and therefore left out, the
  // revision starts at 0, and both times take the one value passed in.
  EXPECT_EQ(platform::toJsonText(runner::encodeWire(root)),
            std::string(R"({"version":2,"id":")") + kConversation + R"(","audience":{"kind":"family","family_id":")" +
                kFamily + R"("},"family_id":")" + kFamily +
                R"(","revision":0,"message_ids":[],"turns":{},"created_at_ms":1234,"last_activity_at_ms":1234})");
  PublicHistory personal = newConversationRoot(kAccess, kConversation, runner::RunnerConversationScope::PERSONAL, 1);
  EXPECT_EQ(personal.audience, (runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}}));
  // A family is required even for a personal conversation, because the root records the family id
  // in either case.
  EXPECT_EQ(failureOf([] {
              newConversationRoot(ConversationHistoryAccess{kAccount, kPersonal, std::nullopt}, kConversation,
                                  runner::RunnerConversationScope::PERSONAL, 1);
            }),
            "Create or join a family before starting a conversation");
  // The creation time must lie between 1 and kMaxSafeInteger; this case and the next try one step
  // beyond each end.
  EXPECT_EQ(failureOf([] { newConversationRoot(kAccess, kConversation, runner::RunnerConversationScope::PERSONAL, 0); }),
            "Failed requirement.");
  EXPECT_EQ(failureOf([] {
              newConversationRoot(kAccess, kConversation, runner::RunnerConversationScope::PERSONAL, kMaxSafeInteger + 1);
            }),
            "Failed requirement.");
}

TEST(ConversationRootsTest, DeletionRewritesTheStoredObjectInPlace) {
  // "zeta", "extra" and "tail" are unknown keys, placed between known ones. Encoding the decoded
  // root again could lose or move them, so the deletion edits the stored JSON itself. t1 and t2
  // are busy and t3 is finished.
  const std::string stored =
      std::string(R"({"version":2,"id":"c","audience":{"kind":"personal","account_id":"a"},"family_id":"f",)"
      R"("zeta":{"kept":[1,2]},"revision":7,"message_ids":[],"turns":{)") +
      R"("t1":{"author_id":"a","extra":"x","grant_revision":1,"generation":1,"status":"generating","revision":7},)"
      R"("t2":{"author_id":"a","grant_revision":1,"generation":1,"status":"awaiting_review","revision":6},)"
      R"("t3":{"author_id":"a","grant_revision":1,"generation":1,"status":"published","revision":5}},"tail":null})";
  const Json json = runner::parseWireJson(stored);
  PublicHistory root = runner::decodeWire<PublicHistory>(json, runner::lenientReplies());
  auto prepared = prepareConversationDeletion(kAccess, rootRecord(), root, json);
  // The root goes from revision 7 to 8, and the two busy turns become cancelled and take the new
  // revision 8. The finished turn keeps its status and its revision 5, and the unknown keys stay
  // where they were.
  EXPECT_EQ(std::string(prepared.plaintext.begin(), prepared.plaintext.end()),
            std::string(R"({"version":2,"id":"c","audience":{"kind":"personal","account_id":"a"},"family_id":"f",)") +
                R"("zeta":{"kept":[1,2]},"revision":8,"message_ids":[],"turns":{)" +
                R"("t1":{"author_id":"a","extra":"x","grant_revision":1,"generation":1,"status":"cancelled","revision":8},)"
                R"("t2":{"author_id":"a","grant_revision":1,"generation":1,"status":"cancelled","revision":8},)"
                R"("t3":{"author_id":"a","grant_revision":1,"generation":1,"status":"published","revision":5}},"tail":null})");
  EXPECT_EQ(prepared.access, kAccess);
  EXPECT_EQ(prepared.metadata, rootRecord());
  EXPECT_EQ(platform::toText(prepared), "PreparedConversationDeletion(REDACTED)");

  PublicHistory newer = root;
  // acceptRoot takes version 3 for reading, but a rewrite of it is refused.
  newer.version = 3;
  EXPECT_EQ(failureOf([&] { prepareConversationDeletion(kAccess, rootRecord(), newer, json); }),
            "Conversation holds content this build does not read");
  PublicHistory last = root;
  // The rewrite adds 1 to the revision, and the result has to stay below kMaxSafeInteger: starting
  // two below the maximum passes, starting one below it does not.
  last.revision = kMaxSafeInteger - 1;
  EXPECT_EQ(failureOf([&] { prepareConversationDeletion(kAccess, rootRecord(), last, json); }), "Check failed.");
  last.revision = kMaxSafeInteger - 2;
  EXPECT_NO_THROW(prepareConversationDeletion(kAccess, rootRecord(), last, json));
  Json noTurns = json;
  // The decoded root still has its turns. The edit works on the JSON, so it throws when the key is
  // not there, instead of adding one.
  noTurns.erase("turns");
  EXPECT_THROW(prepareConversationDeletion(kAccess, rootRecord(), root, noTurns), platform::NoSuchElementError);
}

TEST(ConversationRecordsTest, RecordPlacement) {
  encryption::LibsodiumCryptoBox crypto;
  crypto.initialize();
  // The label is spelled out, with its trailing space, so that a change to its text fails here;
  // the ids of messages already stored depend on it.
  EXPECT_EQ(messageObjectId(crypto, kConversation, kTurn, true),
            derivedObjectId(crypto, "vorla-message ", kConversation, kTurn, 1));
  EXPECT_NE(messageObjectId(crypto, kConversation, kTurn, true), messageObjectId(crypto, kConversation, kTurn, false));
  EXPECT_EQ(privateRecordObjectId(crypto, kConversation, kAccount),
            derivedObjectId(crypto, encryption::labels::kPrivateConversation, kConversation, kAccount, 0));
}

TEST(ConversationRecordsTest, LatestTurnAndSummary) {
  PublicHistory root;
  EXPECT_EQ(latestTurn(root), std::nullopt);
  root.turns.put("a", HistoryTurn{"x", 1, 1, runner::RunnerTurnStatus::PUBLISHED, 3});
  root.turns.put("b", HistoryTurn{"y", 1, 1, runner::RunnerTurnStatus::DENIED, 5});
  root.turns.put("c", HistoryTurn{"z", 1, 1, runner::RunnerTurnStatus::GENERATING, 5});
  // b and c tie at revision 5 and the earlier entry, b, wins. Status plays no part: the denied
  // turn is chosen over the one still generating.
  EXPECT_EQ(latestTurn(root), (runner::RunnerTurnSummary{"b", "y", runner::RunnerTurnStatus::DENIED, 5}));
}

TEST(ConversationRecordsTest, StrictStatusAndRoundTrips) {
  EXPECT_THROW(decodeHistoryTurnStatus(Json("paused")), platform::JsonError);
  EXPECT_EQ(runner::decodeWire<runner::RunnerTurnStatus>(Json("paused"), runner::lenientReplies()), runner::RunnerTurnStatus::FAILED)
      << "runner replies stay lenient";
  EXPECT_EQ(decodeHistoryTurnStatus(Json("awaiting_review")), runner::RunnerTurnStatus::AWAITING_REVIEW);

  HistoryDraft draft{1, 2, 3, "secret text", "[]"};
  EXPECT_EQ(runner::decodeWire<HistoryDraft>(runner::encodeWire(draft), runner::exactReplies()), draft);
  // Drafts are held as raw JSON, so one draft with unknown content does not stop the rest of the
  // record from being decoded.
  PrivateHistory history{2, kConversation, kAccount, {{kTurn, RawJson{runner::encodeWire(draft)}}}, {}};
  EXPECT_EQ(runner::decodeWire<PrivateHistory>(runner::encodeWire(history), runner::exactReplies()), history);
  HistoryMessage message{2, "m", kConversation, 4, runner::RunnerMessage{kTurn, kAccount, false, "secret text"}};
  EXPECT_EQ(runner::decodeWire<HistoryMessage>(runner::encodeWire(message), runner::exactReplies()), message);
  PrivateBinding binding{2, kConversation, kAccount};
  EXPECT_EQ(runner::decodeWire<PrivateBinding>(runner::encodeWire(binding), runner::exactReplies()), binding);

  for (const std::string& text : {platform::toText(draft), platform::toText(history), platform::toText(message)}) {
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  }
  // Ids and the position stay readable in the text form; only the message content is hidden.
  EXPECT_EQ(platform::toText(message),
            std::string("HistoryMessage(version=2, id=m, conversationId=") + kConversation +
                ", position=4, message=RunnerMessage(REDACTED))");
  PublicHistory root = newConversationRoot(kAccess, kConversation, runner::RunnerConversationScope::PERSONAL, 5);
  root.title = "secret title";
  EXPECT_EQ(platform::toText(root).find("secret"), std::string::npos);
  // Makes sure the title is shown as hidden, since the check before it would also pass if the
  // field were simply left out.
  EXPECT_NE(platform::toText(root).find("title=REDACTED"), std::string::npos);
}

}  // namespace
}  // namespace vorla::space::conversation_records_test
