#pragma once
// The backend's push relay: as the party that sends an account's notifications does, it reads
// the PUSH_TOKEN records of the account's personal space with the space key it holds and sends
// one push to the endpoint of each ACTIVE one. On this desktop a record's token is the push
// distributor's endpoint for that registration, and a push is the JSON object the distributor
// hands the connector: "title" and "body" (the server's own text) and, under "data", the
// pointer ("v" "1", "space_id", "object_id", "record_kind", "code", all texts) with "sealed":
// the preview sealed with the app's own codec to the record's push-preview key and bound to the
// pointer and the record's device, as standard base64 (left out when the record publishes no
// key). It is POSTed as is.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"

namespace vorla::localservices {

class SpaceRecordStandIn;

// What one relayed push says and points to.
struct ScriptedPush {
  // Empty: the account's personal space.
  std::string spaceId;
  std::string objectId;
  // A conversation, ready to read.
  std::int32_t recordKind = 1;
  std::int32_t code = 2;
  // The server's own text, shown when the preview does not open.
  std::string title = "Vorla";
  std::string body = "Something new is waiting in Vorla.";
  // The sealed preview's text (its body must not be empty).
  std::string previewTitle;
  std::string previewBody;
};

// What happened to the push for one record. The endpoint is not repeated here: it is the
// registration's own address, and reports are printed.
struct PushDelivery {
  std::string recordId;
  std::string deviceKeyId;  // empty when the record did not read
  // "sent 200", "refused 410", "unreachable: <reason>", "unreadable record".
  std::string outcome;
  bool sent = false;
  // Whether the push carried the sealed preview (the record published a key that sealed).
  bool sealed = false;

  bool operator==(const PushDelivery&) const = default;
};

class PushRelay {
 public:
  // The space key of (account, space, epoch), or none; the relay wipes what it is given.
  using SpaceKey =
      std::function<std::optional<platform::Bytes>(const std::string& accountId, const std::string& spaceId,
                                                    std::int64_t epoch)>;

  // `spaces` must outlive the relay.
  PushRelay(SpaceRecordStandIn& spaces, SpaceKey spaceKey);

  // Blocks while it sends, one record after the other (at most a few seconds each). One
  // delivery per ACTIVE record and per record that does not open or read, in the store's order;
  // a revoked record gets nothing. Throws std::invalid_argument when the account has no
  // personal space or the preview is outside the codec's bounds.
  std::vector<PushDelivery> send(const std::string& accountId, const ScriptedPush& push);

 private:
  SpaceRecordStandIn& spaces_;
  SpaceKey spaceKey_;
};

}  // namespace vorla::localservices
