/*
 * Checks one scripted push, then walks the account's stored push-token records and tries to
 * deliver it to each active one. For each record, send asks the key callback for the space key,
 * readRecord opens the record and checks its signer, the preview is sealed for that device, and
 * the JSON is POSTed to the address that endpointOf splits out of the token. The checks on ids and
 * preview sizes come before the loop, so a push that fails them reaches no device. Inside the
 * loop, an unreadable record, a failed seal or a silent endpoint goes into that record's delivery,
 * and the loop moves on.
 */
#include "testing/push/push_relay.hpp"

#include <httplib.h>

#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/push_preview_codec.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/model/uuid.hpp"
#include "shared/services/push/push_token_payload.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {
namespace {

using platform::Bytes;

// Where a push goes: "http(s)://host[:port]" and the path with its query.
struct Endpoint {
  std::string origin;
  std::string path;
};

std::optional<Endpoint> endpointOf(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix = scheme;
    if (url.rfind(prefix, 0) != 0) continue;
    const std::size_t slash = url.find('/', prefix.size());
    if (slash == prefix.size()) return std::nullopt;
    if (slash == std::string::npos) return Endpoint{url, "/"};
    return Endpoint{url.substr(0, slash), url.substr(slash)};
  }
  return std::nullopt;
}

// The record's body, when it opens under the space key and was signed by the device it names
// for the account.
std::optional<services::PushTokenPayload> readRecord(const std::shared_ptr<encryption::ICryptoBox>& crypto,
                                                    const space::EncryptedSpaceRecord& record,
                                                    const std::string& accountId, Bytes key) {
  std::optional<services::PushTokenPayload> payload;
  try {
    encryption::SpaceContentCipher cipher(crypto);
    // The key arrives by value, so this function owns its copy and wipes it below, on the normal
    // path and after an exception alike.
    Bytes inner = cipher.decrypt(record.metadata().context(), key, platform::fromHex(record.ciphertext));
    encryption::SignedRecord signedRecord = encryption::SpaceRecordSignature(crypto).decode(inner);
    crypto->wipe(inner);
    payload = services::PushTokenPayload::tryDecode(signedRecord.payload);
    const auto& signer = signedRecord.signer;
    // The payload alone proves nothing about who wrote it. The signer must be a device, its key id
    // must be the device the payload names, and its list must be this account; a mismatch is
    // reported like a record that did not open.
    if (payload &&
        (signer.author != encryption::RecordAuthor::DEVICE ||
         signer.keyId != encryption::ListBytes(model::uuidToBytes(payload->deviceKeyId())) ||
         signer.listId != encryption::ListBytes(model::uuidToBytes(accountId)))) {
      payload.reset();
    }
    crypto->wipe(signedRecord.payload);
  } catch (const std::exception&) {
    // An exception from the signer check comes when the payload is already decoded, so it has to
    // be dropped here or an unchecked payload would be returned.
    payload.reset();
  }
  crypto->wipe(key);
  return payload;
}

}  // namespace

PushRelay::PushRelay(SpaceRecordStandIn& spaces, SpaceKey spaceKey) : spaces_(spaces), spaceKey_(std::move(spaceKey)) {}

std::vector<PushDelivery> PushRelay::send(const std::string& accountId, const ScriptedPush& push) {
  const auto reader = spaces_.readerOf(accountId);
  if (!reader) throw std::invalid_argument("the account has no personal space");
  const std::string& personal = reader->personalSpaceId;
  // Only the pointer follows push.spaceId. The token records are read from the personal space even
  // when the push points to another one.
  const std::string spaceId = push.spaceId.empty() ? personal : push.spaceId;
  // The pointer's checks (canonical ids, single bytes) before anything is sent; the account id
  // stands in for the devices' ids, which are checked alike.
  [[maybe_unused]] const encryption::PushPreviewBinding pointer(spaceId, push.objectId, push.recordKind, push.code,
                                                                accountId);
  // Sizes are counted in bytes, not characters, and an empty title is accepted while an empty body
  // is not.
  if (push.previewBody.empty() || push.previewBody.size() > encryption::PushPreviewCodec::MAX_BODY_BYTES ||
      push.previewTitle.size() > encryption::PushPreviewCodec::MAX_TITLE_BYTES) {
    throw std::invalid_argument("the preview is outside its bounds");
  }

  const std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  std::vector<PushDelivery> deliveries;
  for (const auto& record :
       spaces_.storedOfKind(personal, encryption::wireValue(encryption::SpaceRecordKind::PUSH_TOKEN))) {
    // Asked for per record, because records of one space can carry different epochs.
    std::optional<Bytes> key = spaceKey_(accountId, personal, record.epoch);
    const auto payload = key ? readRecord(crypto, record, accountId, std::move(*key)) : std::nullopt;
    if (!payload) {
      deliveries.push_back({record.objectId, "", "unreadable record", false});
      continue;
    }
    // A record in another state is left out of the result altogether, unlike an unreadable one,
    // which is reported.
    if (payload->state() != services::PushTokenState::ACTIVE) continue;
    PushDelivery delivery{record.objectId, payload->deviceKeyId(), "", false};

    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["v"] = "1";
    data["space_id"] = spaceId;
    data["object_id"] = push.objectId;
    // Numbers travel as text: the default kind 1 and code 2 become "1" and "2".
    data["record_kind"] = std::to_string(push.recordKind);
    data["code"] = std::to_string(push.code);
    if (const auto& publicKey = payload->pushPublicKey()) {
      try {
        // Bound to this record's own device, so the preview is sealed anew in each round.
        const encryption::PushPreviewBinding binding(spaceId, push.objectId, push.recordKind, push.code,
                                                     payload->deviceKeyId());
        const Bytes sealed = encryption::PushPreviewCodec(crypto).seal(
            binding, encryption::PushPreview{push.previewTitle, push.previewBody}, platform::fromHex(*publicKey));
        data["sealed"] = platform::toBase64(sealed);
        // Set only once the sealed text is in the data, so a throw above leaves both the field and
        // the flag unset.
        delivery.sealed = true;
      } catch (const std::exception&) {
        // A key that does not seal: the push goes with the server's text alone.
      }
    }
    const nlohmann::ordered_json message{{"title", push.title}, {"body", push.body}, {"data", data}};

    const auto endpoint = endpointOf(payload->token());
    if (!endpoint) {
      // Sealing has already happened here, so a delivery can have sealed true and sent false.
      delivery.outcome = "unreachable: the token is no http(s) address";
      deliveries.push_back(std::move(delivery));
      continue;
    }
    httplib::Client client(endpoint->origin);
    // The limits keep one silent endpoint from holding up the records after it for long.
    client.set_connection_timeout(std::chrono::seconds(2));
    client.set_read_timeout(std::chrono::seconds(5));
    client.set_write_timeout(std::chrono::seconds(5));
    const auto answer = client.Post(endpoint->path, message.dump(), "application/json");
    // No answer means that no HTTP status arrived. Any status outside 200 to 299 counts as
    // refused, so 201 gives "sent 201" and 410 gives "refused 410".
    if (!answer) {
      delivery.outcome = "unreachable: " + httplib::to_string(answer.error());
    } else if (answer->status >= 200 && answer->status < 300) {
      delivery.outcome = "sent " + std::to_string(answer->status);
      delivery.sent = true;
    } else {
      delivery.outcome = "refused " + std::to_string(answer->status);
    }
    deliveries.push_back(std::move(delivery));
  }
  return deliveries;
}

}  // namespace vorla::localservices
