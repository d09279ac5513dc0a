/*
 * Converts list heads, recipients and proofs between JSON objects and plain records, by hand and
 * field by field. Each decoder opens an ObjectReader over the value, reads the keys it names,
 * calls finish() and returns the filled record; each encoder builds a new object under the same
 * keys. The two proof records go through shared field helpers, which leave opening and finishing
 * the reader to the decoder. A key has to change in the reading and the writing half together, or
 * written records no longer read back.
 */
#include "shared/runner/list_heads.hpp"

namespace vorla::runner {

// The record name given to the reader is a separate string from the C++ type, so renaming the
// struct leaves it as it was.
RunnerListHead decodeRunnerListHead(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerListHead");
  RunnerListHead out;
  // The number is stored as read: the kinds 1 to 3 are not checked here, so a caller that switches
  // on listKind must handle other values.
  out.listKind = r.int32("list_kind");
  out.listId = r.text("list_id");
  out.incarnation = r.int64("incarnation");
  out.seq = r.int64("seq");
  out.hash = r.text("hash");
  // finish() follows the last read; a field added later has to be read above this call.
  r.finish();
  return out;
}

Json encodeRunnerListHead(const RunnerListHead& head) {
  Json out = Json::object();
  out["list_kind"] = head.listKind;
  out["list_id"] = head.listId;
  out["incarnation"] = head.incarnation;
  out["seq"] = head.seq;
  out["hash"] = head.hash;
  return out;
}

// The same three trailing fields as a full list head, but without kind and id, so whoever holds
// the result must already know which list it describes.
RunnerAgentListHead decodeRunnerAgentListHead(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerAgentListHead");
  RunnerAgentListHead out;
  out.incarnation = r.int64("incarnation");
  out.seq = r.int64("seq");
  out.hash = r.text("hash");
  r.finish();
  return out;
}

Json encodeRunnerAgentListHead(const RunnerAgentListHead& head) {
  Json out = Json::object();
  out["incarnation"] = head.incarnation;
  out["seq"] = head.seq;
  out["hash"] = head.hash;
  return out;
}

// Key and ids stay text here; nothing in this function decodes publicKey or checks its length.
RunnerPersonalRecipient decodeRunnerPersonalRecipient(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerPersonalRecipient");
  RunnerPersonalRecipient out;
  out.accountId = r.text("account_id");
  out.recipientKeyId = r.text("recipient_key_id");
  out.publicKey = r.text("public_key");
  r.finish();
  return out;
}

Json encodeRunnerPersonalRecipient(const RunnerPersonalRecipient& recipient) {
  Json out = Json::object();
  out["account_id"] = recipient.accountId;
  out["recipient_key_id"] = recipient.recipientKeyId;
  out["public_key"] = recipient.publicKey;
  return out;
}

namespace {

// Takes a reader that is already open and does not finish it, so the caller must call finish()
// once these nine fields are read.
RunnerProof readRunnerProofFields(ObjectReader& r) {
  RunnerProof out;
  out.familyId = r.text("family_id");
  out.incarnation = r.int64("incarnation");
  out.genesisHash = r.text("genesis_hash");
  out.enrollmentId = r.text("enrollment_id");
  out.installationId = r.text("installation_id");
  out.x25519 = r.text("x25519");
  out.ed25519 = r.text("ed25519");
  out.generation = r.int64("generation");
  out.proof = r.text("proof");
  return out;
}

// Adds its keys to the object it is given and leaves other keys there alone; a key of the same
// name is overwritten.
void writeRunnerProofFields(Json& out, const RunnerProof& proof) {
  out["family_id"] = proof.familyId;
  out["incarnation"] = proof.incarnation;
  out["genesis_hash"] = proof.genesisHash;
  out["enrollment_id"] = proof.enrollmentId;
  out["installation_id"] = proof.installationId;
  out["x25519"] = proof.x25519;
  out["ed25519"] = proof.ed25519;
  out["generation"] = proof.generation;
  out["proof"] = proof.proof;
}

// Works like the runner proof's reader: the caller owns the reader and finishes it.
RunnerPersonalRecipientProof readRunnerPersonalRecipientProofFields(ObjectReader& r) {
  RunnerPersonalRecipientProof out;
  out.accountId = r.text("account_id");
  out.incarnation = r.int64("incarnation");
  out.recipientKeyId = r.text("recipient_key_id");
  out.publicKey = r.text("public_key");
  out.enrollmentId = r.text("enrollment_id");
  out.personalSpaceId = r.text("personal_space_id");
  out.proof = r.text("proof");
  return out;
}

void writeRunnerPersonalRecipientProofFields(Json& out, const RunnerPersonalRecipientProof& proof) {
  out["account_id"] = proof.accountId;
  out["incarnation"] = proof.incarnation;
  out["recipient_key_id"] = proof.recipientKeyId;
  out["public_key"] = proof.publicKey;
  out["enrollment_id"] = proof.enrollmentId;
  out["personal_space_id"] = proof.personalSpaceId;
  out["proof"] = proof.proof;
}

}  // namespace

RunnerProof decodeRunnerProof(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerProof");
  // The proof text is only carried over; decoding does not verify it against the other fields.
  RunnerProof out = readRunnerProofFields(r);
  r.finish();
  return out;
}

Json encodeRunnerProof(const RunnerProof& proof) {
  Json out = Json::object();
  writeRunnerProofFields(out, proof);
  return out;
}

RunnerPersonalRecipientProof decodeRunnerPersonalRecipientProof(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerPersonalRecipientProof");
  RunnerPersonalRecipientProof out = readRunnerPersonalRecipientProofFields(r);
  r.finish();
  return out;
}

Json encodeRunnerPersonalRecipientProof(const RunnerPersonalRecipientProof& proof) {
  Json out = Json::object();
  // The helper fills the object in place, so it must already exist as a JSON object.
  writeRunnerPersonalRecipientProofFields(out, proof);
  return out;
}

}  // namespace vorla::runner
