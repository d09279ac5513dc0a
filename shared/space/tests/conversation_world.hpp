#pragma once
// Test material for the conversation history, labels, deletions and directory: the record
// procedures' stand-in reached through the real procedure client, the real record reader and
// writer over it (on the thread-safe spying crypto box, since listings read in parallel), and
// conversation records (roots, messages, private records, labels) written
// as JSON, signed and sealed by the record factory for the reading account's device.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/accept_proof.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/space/tests/record_io_world.hpp"

namespace vorla::space::testing_support {

using platform::OrderedJson;

// Conversation n (1 to 4095); ids sort in n's order.
inline std::string conversationId(int n) { return fmt::format("c5000000-0000-4000-8000-{:012x}", n); }
// Turn n of a conversation.
inline std::string turnId(int n) { return fmt::format("a7000000-0000-4000-8000-{:012x}", n); }

// The body is the serialised text alone, without terminator or length prefix, so textOf gives back
// the same text.
inline Bytes bytesOf(const OrderedJson& json) {
  const std::string text = platform::toJsonText(json);
  return Bytes(text.begin(), text.end());
}
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Only author, status and revision vary; a test that needs another grant revision or generation
// edits the returned object.
inline OrderedJson turnJson(const std::string& author, const char* status, std::int64_t revision) {
  return OrderedJson{
      {"author_id", author}, {"grant_revision", 1}, {"generation", 1}, {"status", status}, {"revision", revision}};
}

// The callbacks given to the reader and writer capture `this`, so the world has to stay at one
// address. The mutex member enforces that, since it makes the struct neither copyable nor movable.
struct ConversationWorld : RecordIoWorld {
  ConversationWorld()
      : reader(std::make_shared<SpaceRecordReader>(
            records, devices, spy, world.lists,
            [this](const SkippedRecordException& e) {
              // Parallel reads may report skipped records from several threads at once, so the
              // vector grows only under the lock.
              std::lock_guard lock(noticeMutex);
              skipped.push_back(e.what());
            },
            currentAccount())),
        writer(std::make_shared<SpaceRecordWriter>(
            SpaceRecordWriter::Collaborators{.rpc = rpc,
                                             .backend = records,
                                             .devices = devices,
                                             .crypto = spy,
                                             .lists = world.lists,
                                             .onOwnWrite =
                                                 [this](const std::string& account, const OwnWrite& write) {
                                                   // Uses the same mutex as the skipped notices. Each
                                                   // entry is the account, one space, then the write's
                                                   // text, which lets a test compare plain strings.
                                                   std::lock_guard lock(noticeMutex);
                                                   ownWrites.push_back(account + " " + write.toText());
                                                 },
                                             .currentAccount = currentAccount()})),
        access{accountId, kPersonal, std::string(kFamily)} {
    // This is the same list head that acceptOf passes when it signs.
    world.lists->own = world.accountList.head;
    // Both spaces get their envelope at epoch 1, so tests can use either one without further
    // set-up.
    standIn.putEnvelope(world.envelope(kPersonal, 1));
    standIn.putEnvelope(world.envelope(kFamily, 1));
    standIn.spaceStatus(kPersonal, {});
    standIn.spaceStatus(kFamily, {});
  }

  // A personal root of `turns` finished turns by the account, one user message each, at
  // revision `revision` inside a record of revision `revision` + 1.
  OrderedJson rootJson(const std::string& conversation, int turns, std::int64_t revision = 200) {
    OrderedJson root = OrderedJson::object();
    root["version"] = 2;
    root["id"] = conversation;
    root["audience"] = OrderedJson{{"kind", "personal"}, {"account_id", accountId}};
    root["family_id"] = kFamily;
    root["revision"] = revision;
    OrderedJson ids = OrderedJson::array();
    OrderedJson turnMap = OrderedJson::object();
    for (int n = 1; n <= turns; ++n) {
      // The last argument is the reply flag, so the root lists user messages only. A reply stored
      // with storeMessage is not in message_ids unless the test adds its id.
      ids.push_back(messageObjectId(*world.crypto, conversation, turnId(n), false));
      // Capped so that no turn is newer than its root: with revision 200, turn 3 gets 3 and turn
      // 250 gets 200.
      turnMap[turnId(n)] = turnJson(accountId, "published", std::min<std::int64_t>(n, revision));
    }
    root["message_ids"] = ids;
    root["turns"] = turnMap;
    root["created_at_ms"] = 1000;
    root["last_activity_at_ms"] = 2000;
    return root;
  }
  // Works on its own copy and swaps only the audience. The space is chosen separately, so
  // storeRoot still needs kFamily passed to seal the result there.
  static OrderedJson familyRoot(OrderedJson root) {
    root["audience"] = OrderedJson{{"kind", "family"}, {"family_id", kFamily}};
    return root;
  }

  EncryptedSpaceRecord seal(const std::string& space, const std::string& object, SpaceRecordKind kind,
                            std::optional<std::string> parent, std::int64_t revision, const Bytes& body) {
    return world.factory.seal(world.metadata(space, object, kind, std::move(parent), 1, revision), body,
                              world.signer());
  }
  EncryptedSpaceRecord storeRoot(const OrderedJson& root, const std::string& space = kPersonal,
                                 std::optional<std::int64_t> recordRevision = std::nullopt) {
    // Without an explicit recordRevision the record is one ahead of the root inside it, so the
    // default root of revision 200 is sealed at 201. Passing a value lets a test break that
    // relation.
    EncryptedSpaceRecord record =
        seal(space, root.at("id"), SpaceRecordKind::CONVERSATION, std::nullopt,
             recordRevision.value_or(root.at("revision").get<std::int64_t>() + 1), bytesOf(root));
    standIn.put(record);
    return record;
  }
  // The account's message of turn n at position n − 1 (the assistant's reply when `reply`).
  EncryptedSpaceRecord storeMessage(const std::string& conversation, int n, const std::string& space = kPersonal,
                                    bool reply = false, std::optional<runner::RunnerAcceptProof> accept = std::nullopt,
                                    std::int32_t position = -1) {
    HistoryMessage message;
    // Derived exactly as in rootJson, so the user message of turn n matches the n-th id in the
    // root. The same id names both the message body and its record.
    message.id = messageObjectId(*world.crypto, conversation, turnId(n), reply);
    message.conversationId = conversation;
    // A negative position means the default, which puts turn 1 at position 0. A reply gets the
    // same default as its user message, so a test storing both passes a position to tell them
    // apart.
    message.position = position >= 0 ? position : n - 1;
    message.message.turnId = turnId(n);
    message.message.authorId = accountId;
    message.message.assistant = reply;
    message.message.text = reply ? replyText : "message " + std::to_string(n);
    message.message.accept = std::move(accept);
    EncryptedSpaceRecord record =
        seal(space, message.id, SpaceRecordKind::MESSAGE_EVENT, conversation, 1, bytesOf(runner::encodeWire(message)));
    standIn.put(record);
    return record;
  }
  // A root of `count` messages with its message records.
  void storeConversation(const std::string& conversation, int count) {
    // Root and messages all go to the personal space. A count of 0 stores a root with empty
    // message_ids and no message records.
    storeRoot(rootJson(conversation, count));
    for (int n = 1; n <= count; ++n) storeMessage(conversation, n);
  }
  EncryptedSpaceRecord storeLabels(const std::string& conversation, const OrderedJson& labels,
                                   const std::string& space = kPersonal, std::int64_t revision = 1,
                                   std::optional<std::string> parent = std::nullopt) {
    // The object id comes from the conversation and the space, never from `parent`, so overriding
    // the parent yields labels whose id and parent name different conversations.
    EncryptedSpaceRecord record =
        seal(space, ConversationMetadataStore::labelsObjectId(*world.crypto, conversation, space),
             SpaceRecordKind::CONVERSATION_METADATA, parent.value_or(conversation), revision, bytesOf(labels));
    standIn.put(record);
    return record;
  }

  // The Accept of the account over a reply text in turn n of a family conversation.
  runner::RunnerAcceptProof acceptOf(const std::string& conversation, int n, const std::string& text) {
    // The proof covers the digest of the text, not the text itself. For it to match a reply stored
    // by storeMessage, `text` has to equal replyText.
    const std::string digest = runner::RunnerReplyContent::draftSha256(*world.crypto, text, std::nullopt);
    const encryption::AcceptSubject subject{listId(kFamily), listId(conversation), listId(turnId(n)), listId(accountId),
                                            encryption::ListBytes(platform::fromHex(digest))};
    const encryption::SpaceRecordSignature signatures(world.crypto);
    const localservices::TestSigner own = world.signer();
    return runner::RunnerAcceptProof::ofProof(
        signatures.signAccept(subject, own.signer.keyId, world.accountList.head, 1, own.secretKey));
  }

  // The object ids each "records_by_ids" call of a kind asked for.
  std::vector<std::vector<std::string>> idsRead(SpaceRecordKind kind) {
    // One inner list per matching call, so the outer size is the number of calls and each inner
    // size is that call's batch.
    std::vector<std::vector<std::string>> out;
    for (const OrderedJson& call : standIn.calls("records_by_ids")) {
      if (call.at("p_kind") == encryption::wireValue(kind)) {
        out.push_back(call.at("p_object_ids").get<std::vector<std::string>>());
      }
    }
    return out;
  }
  std::vector<std::string> ownWritesSoFar() {
    // The copy is made while the lock is held, so a write reported meanwhile cannot disturb it.
    std::lock_guard lock(noticeMutex);
    return ownWrites;
  }

  // Read when storeMessage runs with `reply` set, so a change affects only replies stored after
  // it.
  std::string replyText = "the reply";
  std::mutex noticeMutex;
  std::vector<std::string> skipped;
  std::vector<std::string> ownWrites;
  // The reader and writer are declared after the mutex and vectors that their callbacks use, so
  // those are constructed first and destroyed last.
  std::shared_ptr<SpaceRecordReader> reader;
  std::shared_ptr<SpaceRecordWriter> writer;
  ConversationHistoryAccess access;
};

}  // namespace vorla::space::testing_support
