#pragma once
// The records of family access (this device's own request, another device's pending request
// and its devices) and the strict readers of family and PIN replies that the family status
// reads and the account setup share. Wrong shapes fail with "Unexpected family access
// response"; an identifier that is not already canonical with "Unexpected PIN response".

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"

namespace vorla::family {

enum class FamilyAccessRequestState { PENDING, APPROVED, DECLINED, CANCELLED, EXPIRED, STALE };
BOOST_DESCRIBE_ENUM(FamilyAccessRequestState, PENDING, APPROVED, DECLINED, CANCELLED, EXPIRED, STALE)

// The wire word: the entry's name in lower case ("pending").
std::string wireName(FamilyAccessRequestState state);

struct FamilyAccessRequest {
  std::string id;
  FamilyAccessRequestState state = FamilyAccessRequestState::PENDING;
  std::string createdAt;
  std::string expiresAt;
  std::optional<std::string> decidedAt;

  bool operator==(const FamilyAccessRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyAccessRequest, (), (id, state, createdAt, expiresAt, decidedAt))

struct FamilyAccessDevice {
  std::string keyId;
  std::optional<std::string> platform;
  std::optional<std::string> model;

  bool operator==(const FamilyAccessDevice&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyAccessDevice, (), (keyId, platform, model))

struct PendingFamilyAccessRequest {
  std::string id;
  std::string accountId;
  std::string createdAt;
  std::string expiresAt;
  std::string recipientHash;
  std::vector<FamilyAccessDevice> devices;

  bool operator==(const PendingFamilyAccessRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(PendingFamilyAccessRequest, (), (id, accountId, createdAt, expiresAt, recipientHash, devices))

inline constexpr std::string_view kUnexpectedFamilyAccessResponse = "Unexpected family access response";
inline constexpr std::string_view kUnexpectedPinResponse = "Unexpected PIN response";

// Reply readers over a reply object (which must be an object: else the JSON layer's WrongType).
// The member must be a JSON string.
std::string requireReplyString(const platform::OrderedJson& object, std::string_view key);
// Missing or null gives none; otherwise as requireReplyString.
std::optional<std::string> optionalReplyString(const platform::OrderedJson& object, std::string_view key);
// JSON true or false, never a quoted word.
bool requireReplyBoolean(const platform::OrderedJson& object, std::string_view key);
// A string that is already canonical identifier text.
std::string requireReplyId(const platform::OrderedJson& object, std::string_view key);
// "id", "state" (one of the six lower-case words), "created_at", "expires_at", "decided_at".
FamilyAccessRequest readFamilyAccessRequest(const platform::OrderedJson& object);

}  // namespace vorla::family
