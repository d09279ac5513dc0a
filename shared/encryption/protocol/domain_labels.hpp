#pragma once
// The domain-separation labels of the protocol: fixed ASCII texts mixed in front of what is
// hashed, signed or derived, so that a value made for one purpose never passes for another.
//
// These are settings of the system, not secrets, and every party (devices, the runner, the
// backend's checks, the notification extension) must use the very same bytes. Changing one
// breaks everything already made with it: stored blobs, signatures and derived ids. Lengths
// and trailing blanks are part of the formats and are checked below at compile time.

#include <cstddef>
#include <string_view>

namespace vorla::encryption::labels {

namespace detail {
consteval bool endsInBlank(std::string_view label) { return !label.empty() && label.back() == ' '; }
consteval bool isAscii(std::string_view label) {
  for (char c : label) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  }
  return true;
}
// A label of exactly `length` printable ASCII bytes that ends in one blank.
consteval bool isBlankEnded(std::string_view label, std::size_t length) {
  return label.size() == length && isAscii(label) && endsInBlank(label);
}
}  // namespace detail

// PIN recovery material.
inline constexpr std::string_view kPinCheck = "vorla-pin-check-v1 ";
inline constexpr std::string_view kPinWrap = "vorla-pin-wrap-v1 ";
inline constexpr std::string_view kPinBlob = "vorla-pin-blob-v1 ";
inline constexpr std::string_view kPinGuard = "vorla-pin-guard-v1 ";
static_assert(detail::isBlankEnded(kPinCheck, 19));
static_assert(detail::isBlankEnded(kPinWrap, 18));
static_assert(detail::isBlankEnded(kPinBlob, 18));
static_assert(detail::isBlankEnded(kPinGuard, 19));

// Signed recipient lists: what a version's signature covers, its hash, and agent credentials.
inline constexpr std::string_view kListVersionSignature = "vorla-list-signature-v1 ";
inline constexpr std::string_view kListVersionHash = "vorla-recipient-list-hash-v1 ";
inline constexpr std::string_view kAgentCredential = "vorla-agent-credential-v1 ";
static_assert(detail::isBlankEnded(kListVersionSignature, 24));
static_assert(detail::isBlankEnded(kListVersionHash, 29));
static_assert(detail::isBlankEnded(kAgentCredential, 26));

// Keys derived for the recipient lists.
inline constexpr std::string_view kDeviceSigning = "vorla-device-signing-v1 ";
inline constexpr std::string_view kDevicePush = "vorla-device-push-v1 ";
inline constexpr std::string_view kRecoverySigning = "vorla-recovery-signing-v1 ";
inline constexpr std::string_view kInvitationAuth = "vorla-invitation-auth-v1 ";
inline constexpr std::string_view kInvitationSigning = "vorla-invitation-sign-v1 ";
inline constexpr std::string_view kDeviceLabelCommitment = "vorla-device-label-v1 ";
inline constexpr std::string_view kAgentLabelCommitment = "vorla-agent-label-v1 ";
static_assert(detail::isBlankEnded(kDeviceSigning, 24));
static_assert(detail::isBlankEnded(kDevicePush, 21));
static_assert(detail::isBlankEnded(kRecoverySigning, 26));
static_assert(detail::isBlankEnded(kInvitationAuth, 25));
static_assert(detail::isBlankEnded(kInvitationSigning, 25));
static_assert(detail::isBlankEnded(kDeviceLabelCommitment, 22));
static_assert(detail::isBlankEnded(kAgentLabelCommitment, 21));

// Proof-of-possession bindings of list entries.
inline constexpr std::string_view kDeviceBinding = "vorla-device-binding-v1 ";
inline constexpr std::string_view kRecoveryBinding = "vorla-recovery-binding-v1 ";
inline constexpr std::string_view kRunnerBinding = "vorla-runner-binding-v1 ";
inline constexpr std::string_view kRunnerPersonalBinding = "vorla-runner-personal-binding-v1 ";
static_assert(detail::isBlankEnded(kDeviceBinding, 24));
static_assert(detail::isBlankEnded(kRecoveryBinding, 26));
static_assert(detail::isBlankEnded(kRunnerBinding, 24));
static_assert(detail::isBlankEnded(kRunnerPersonalBinding, 33));

// Space record signatures and acceptance proofs of shared replies.
inline constexpr std::string_view kSpaceRecordSignature = "vorla-space-record-v1 ";
inline constexpr std::string_view kAccept = "vorla-accept-v1 ";
static_assert(detail::isBlankEnded(kSpaceRecordSignature, 22));
static_assert(detail::isBlankEnded(kAccept, 16));

// The digest of a reviewed reply draft with its events.
inline constexpr std::string_view kReplyDigest = "vorla-reply ";
static_assert(detail::isBlankEnded(kReplyDigest, 12));

// Derived object ids of space records.
inline constexpr std::string_view kMessage = "vorla-message ";
inline constexpr std::string_view kPrivateConversation = "vorla-private-conversation-v1 ";
inline constexpr std::string_view kConversationMetadata = "vorla-conversation-metadata-v1 ";
inline constexpr std::string_view kSharedChange = "vorla-shared-change ";
inline constexpr std::string_view kAgentName = "vorla-agent-name ";
inline constexpr std::string_view kNoteMove = "vorla-note-move ";
static_assert(detail::isBlankEnded(kMessage, 14));
static_assert(detail::endsInBlank(kPrivateConversation) && detail::isAscii(kPrivateConversation));
static_assert(detail::endsInBlank(kConversationMetadata) && detail::isAscii(kConversationMetadata));
static_assert(detail::isBlankEnded(kSharedChange, 20));
static_assert(detail::isBlankEnded(kAgentName, 17));
static_assert(detail::isBlankEnded(kNoteMove, 16));

// The analytics identifier derived from the personal space key.
inline constexpr std::string_view kAnalyticsId = "vorla-analytics-id-v1 ";
static_assert(detail::isBlankEnded(kAnalyticsId, 22));

// The local space cache's id; a new value gives every owner a new, empty cache.
inline constexpr std::string_view kSpaceCache = "vorla-cache-id-v1 ";
static_assert(kSpaceCache.size() == 18 && detail::isAscii(kSpaceCache));

// The keyed fingerprints that name encrypted attachment blobs; 13 bytes, no trailing blank.
inline constexpr std::string_view kAttachmentFingerprint = "vorla-blob-v1";
static_assert(kAttachmentFingerprint.size() == 13 && detail::isAscii(kAttachmentFingerprint));

// The per-account analytics identifier, hashed from the personal space's first-epoch key.
inline constexpr std::string_view kAnalyticsIdentity = "vorla-analytics-id-v1 ";
static_assert(detail::isBlankEnded(kAnalyticsIdentity, 22));

}  // namespace vorla::encryption::labels
