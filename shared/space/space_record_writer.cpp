/*
 * Turns one plaintext into a signed, sealed and stored record revision. Both public entry points
 * fill in a RecordWrite and pass it to write, which checks the arguments, borrows the device
 * identity and lets commit do the round trips. commit reads the space's status, has seal build the
 * ciphertext (sign runs first, inside it), sends it and compares the reply with what was asked.
 * The epoch from that status selects the space key and is also sent with the record, so both come
 * from one reading. The own-write notice comes last, after commit has returned.
 */
#include "shared/space/space_record_writer.hpp"

#include <fmt/format.h>

#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

namespace {

using platform::OrderedJson;

// The member under key when it is a JSON primitive; a missing key or an object or array is
// the JSON layer's error.
const OrderedJson& primitive(const OrderedJson& object, const char* key) {
  platform::json_detail::requireObject(object);
  const auto member = object.find(key);
  if (member == object.end()) {
    throw platform::JsonError(platform::JsonErrorKind::MissingKey, fmt::format("Missing key \"{}\"", key), key,
                              platform::appendJsonPointer("", key));
  }
  // JSON null passes this test, since it is neither an object nor an array; the readers below
  // decide what to do with it.
  if (member->is_object() || member->is_array()) {
    throw platform::JsonError(platform::JsonErrorKind::WrongType,
                              fmt::format("Key \"{}\": expected a primitive, found {}", key, member->type_name()), key,
                              platform::appendJsonPointer("", key));
  }
  return *member;
}

// Numbers and booleans get through as well as strings, so a caller has to compare the result with
// the exact value it expects.
std::string textAt(const OrderedJson& object, const char* key) {
  return platform::primitiveContent(primitive(object, key));
}

// Strict: the string "true" or the number 1 is refused rather than converted.
bool booleanAt(const OrderedJson& object, const char* key) {
  const OrderedJson& value = primitive(object, key);
  if (!value.is_boolean()) {
    throw platform::JsonError(platform::JsonErrorKind::WrongType,
                              fmt::format("Key \"{}\": expected a boolean, found {}", key, value.type_name()), key,
                              platform::appendJsonPointer("", key));
  }
  return value.get<bool>();
}

std::int64_t integerAt(const OrderedJson& object, const char* key) {
  return platform::readIntegerOnly<std::int64_t>(primitive(object, key), key);
}

// Zero is out of range here, although it is a valid expectedRevision: that field uses 0 for a
// record not stored yet, while an epoch or authority revision starts at 1.
bool inRevisionRange(std::int64_t value) { return value >= 1 && value <= SpaceRecordWriter::MAX_REVISION; }

}  // namespace

// keyReads_ and deviceKeys_ are built from the members, because k's pointers have already been
// moved out. This relies on both being declared after rpc_, crypto_ and currentAccount_ in the
// class, as members are initialised in declaration order.
SpaceRecordWriter::SpaceRecordWriter(Collaborators k)
    : rpc_(std::move(k.rpc)),
      backend_(std::move(k.backend)),
      devices_(std::move(k.devices)),
      crypto_(std::move(k.crypto)),
      lists_(std::move(k.lists)),
      onOwnWrite_(std::move(k.onOwnWrite)),
      currentAccount_(std::move(k.currentAccount)),
      keyReads_(family::SpaceKeyReads::over(rpc_)),
      deviceKeys_(crypto_, currentAccount_) {}

void SpaceRecordWriter::put(const std::string& accountId, const SpaceRecordAddress& address,
                            std::int64_t expectedRevision, platform::Bytes& plaintext) {
  write(RecordWrite{accountId, address.spaceId, address.objectId, address.kind, address.parentId, expectedRevision,
                    std::nullopt},
        plaintext);
}

void SpaceRecordWriter::deleteConversation(const ConversationDeleteReceipt& receipt, std::int64_t expectedRevision,
                                           platform::Bytes& plaintext) {
  write(RecordWrite{receipt.accountId, receipt.spaceId, receipt.conversationId, SpaceRecordKind::CONVERSATION,
                    std::nullopt, expectedRevision, receipt.operationId},
        plaintext);
}

void SpaceRecordWriter::checkAccount(const std::string& accountId) const {
  check(currentAccount_() == accountId);
}

void SpaceRecordWriter::write(const RecordWrite& write, platform::Bytes& plaintext) {
  // Comes before the checks so that a rejected argument also leaves the plaintext wiped.
  encryption::WipeGuard wipePlaintext(*crypto_, plaintext);

  model::requireCanonicalUuid(write.accountId);
  model::requireCanonicalUuid(write.spaceId);
  model::requireCanonicalUuid(write.objectId);
  if (write.parentId) model::requireCanonicalUuid(*write.parentId);
  if (write.deleteOperationId) model::requireCanonicalUuid(*write.deleteOperationId);
  // The upper bound keeps the increment in range: 9007199254740990 becomes 9007199254740991, which
  // is MAX_REVISION.
  require(write.expectedRevision >= 0 && write.expectedRevision <= MAX_EXPECTED_REVISION);
  // A record cannot be its own parent. An absent parent compares unequal to any id, so top-level
  // records pass.
  require(write.parentId != write.objectId);

  checkAccount(write.accountId);
  devices_->withDevice(write.accountId,
                       [&](const family::FamilyDeviceIdentity& identity) { commit(write, identity, plaintext); });
  // The record is already stored here. A failure now only holds back the notice, so an exception
  // from write does not prove that nothing was written.
  checkAccount(write.accountId);

  // The notice describes a step from before to after: expectedRevision 0 gives none to 1, and 4
  // gives 4 to 5. Deleting a root at revision 7 gives 7 to none. Other kinds of record are not
  // announced.
  const std::optional<std::int64_t> before =
      write.expectedRevision >= 1 ? std::optional(write.expectedRevision) : std::nullopt;
  const std::int64_t after = write.expectedRevision + 1;
  if (write.kind == SpaceRecordKind::CONVERSATION && !write.parentId) {
    onOwnWrite_(write.accountId,
                OwnWrite{OwnRootWrite{write.spaceId, write.objectId, before,
                                      write.deleteOperationId ? std::nullopt : std::optional(after)}});
  } else if (write.kind == SpaceRecordKind::CONVERSATION_METADATA && write.parentId) {
    // Labels are announced under their conversation, which is the parent; the labels record's own
    // id is not passed on.
    onOwnWrite_(write.accountId, OwnWrite{OwnLabelsWrite{write.spaceId, *write.parentId, before, after}});
  }
}

void SpaceRecordWriter::commit(const RecordWrite& write, const family::FamilyDeviceIdentity& identity,
                               const platform::Bytes& plaintext) {
  const OrderedJson status = keyReads_.status(write.accountId, write.spaceId);
  check(textAt(status, "space_id") == write.spaceId);
  check(booleanAt(status, "writable"));
  const std::int64_t epoch = integerAt(status, "epoch");
  const std::int64_t authorityRevision = integerAt(status, "authority_revision");
  check(inRevisionRange(epoch) && inRevisionRange(authorityRevision));
  checkAccount(write.accountId);

  const std::int64_t revision = write.expectedRevision + 1;
  // This one context serves the signature header, the choice of space key and the encryption, so
  // all three agree on epoch and revision.
  const SpaceRecordContext context(write.spaceId, write.objectId, write.kind, epoch, revision, write.parentId);
  const platform::Bytes sealed = seal(write.accountId, identity, context, plaintext);
  checkAccount(write.accountId);

  const bool deletion = write.deleteOperationId.has_value();
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = write.spaceId;
  parameters["p_object_id"] = write.objectId;
  // A deletion sends its operation id in place of kind and parent; for other writes a missing
  // parent goes out as an explicit null.
  if (deletion) {
    parameters["p_operation_id"] = *write.deleteOperationId;
  } else {
    parameters["p_kind"] = encryption::wireValue(write.kind);
    parameters["p_parent_id"] = write.parentId ? OrderedJson(*write.parentId) : OrderedJson();
  }
  parameters["p_epoch"] = epoch;
  // Names the revision being replaced, not the new one: with 4 here, the sealed context carries 5
  // and the reply must report 5.
  parameters["p_expected_record_revision"] = write.expectedRevision;
  parameters["p_expected_authority_revision"] = authorityRevision;
  // PostgreSQL's hex input form for bytea: the bytes 10 27 are sent as \x1027.
  parameters["p_ciphertext"] = "\\x" + platform::toHex(sealed);
  const OrderedJson reply = rpc_->call(write.accountId, deletion ? "conversation_delete" : "record_put", parameters);
  platform::json_detail::requireObject(reply);
  checkAccount(write.accountId);

  // The call counts as done only if the reply names this object, the new revision and, for a
  // deletion, the same operation id.
  check(textAt(reply, "object_id") == write.objectId);
  check(integerAt(reply, "revision") == revision);
  if (deletion) check(textAt(reply, "operation_id") == *write.deleteOperationId);
}

platform::Bytes SpaceRecordWriter::seal(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                                        const SpaceRecordContext& context, const platform::Bytes& plaintext) {
  // Signing comes before the key is fetched, so the signature ends up inside the ciphertext and an
  // account without a list head fails before any key is opened.
  platform::Bytes signedBody = sign(accountId, identity, context, plaintext);
  encryption::WipeGuard wipeSigned(*crypto_, signedBody);
  platform::Bytes key = deviceKeys_.fetchAndOpen(*backend_, accountId, identity, context.spaceId(), context.epoch());
  // Declared after the signed body's guard: the key is wiped first, then the signed body.
  encryption::WipeGuard wipeKey(*crypto_, key);
  return encryption::SpaceContentCipher(crypto_).encrypt(context, key, signedBody);
}

platform::Bytes SpaceRecordWriter::sign(const std::string& accountId, const family::FamilyDeviceIdentity& identity,
                                        const SpaceRecordContext& context, const platform::Bytes& plaintext) {
  // The signature names the list head it was made against, so without one there is nothing to sign
  // for and the write stops here.
  const std::optional<encryption::Head> head = lists_->ownHead(accountId);
  if (!head) throw platform::IllegalStateError("own account list not anchored");
  const encryption::ListBytes deviceKeyId(model::uuidToBytes(identity.keyId));
  const encryption::ListBytes accountListId(model::uuidToBytes(accountId));
  const encryption::RecordSigner signer{encryption::RecordAuthor::DEVICE, deviceKeyId, accountListId, *head};
  // The pair is derived from the identity's seed for each signature and not kept; only its secret
  // half needs wiping.
  encryption::SigningKeyPair pair =
      encryption::RecipientListKeys(crypto_).deviceSigningKeyPair(identity.seed, deviceKeyId);
  encryption::WipeGuard wipeSecret(*crypto_, pair.secretKey);
  const platform::Bytes header = encryption::SpaceContentCipher(crypto_).header(context);
  return encryption::SpaceRecordSignature(crypto_).wrap(header, signer, plaintext, pair.secretKey);
}

}  // namespace vorla::space
