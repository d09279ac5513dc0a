#pragma once
// Whether a decrypted space record was signed by someone the recipient lists allow in its
// space: the signer's key is taken from the signer's account list, the family list (the
// runner), or, for a device of an account that has left the family, that account's departed
// state. Also checks the Accept with which a member approves a reply shared in a family
// conversation. Stateless: every call asks the lists afresh.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"

namespace vorla::space {

// The failure when the lists give no state for a departed member: a type failure, not a
// signature failure (the reader reports such a record as unreadable).
inline constexpr const char* kDepartedStateNotAccount = "departed member state is not an account state";

class RecordSignatureChecks {
 public:
  RecordSignatureChecks(std::shared_ptr<encryption::ICryptoBox> crypto,
                        std::shared_ptr<encryption::IRecordLists> lists);

  // Blocks. The verified payload of a record's decrypted plaintext (signedEnvelope), owned and
  // wiped by the caller. A failure after the envelope was decoded wipes its payload and signed
  // bytes before it leaves. RecordSignatureException SIGNER_NOT_ALLOWED for a signer other
  // than requiredAuthor; SpaceRecordSignature's failures; the lists' failures; an
  // IllegalStateError (kDepartedStateNotAccount) when a departed member has no account state.
  platform::Bytes signedPayload(const std::string& accountId, const encryption::SpaceRecordContext& context,
                                const platform::Bytes& signedEnvelope, std::int64_t fetchMark,
                                std::optional<encryption::RecordAuthor> requiredAuthor) const;

  // Blocks. Returns when the Accept holds; RecordSignatureException RECORD_FORMAT, before any
  // list is asked, for a head with incarnation or seq 0; verifyAccept's failures otherwise.
  void verifyAcceptProof(const std::string& accountId, const encryption::AcceptSubject& subject,
                         const encryption::AcceptProof& proof, std::int64_t fetchMark) const;

 private:
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<encryption::IRecordLists> lists_;
};

}  // namespace vorla::space
