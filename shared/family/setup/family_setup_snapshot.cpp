/*
 * Computes the snapshot's hash by folding its fields in declaration order, with small overloads
 * for optional text, flags and the nested access status. Strings go through std::hash, so the
 * result may differ between standard libraries.
 */
#include "shared/family/setup/family_setup_snapshot.hpp"

#include <functional>

namespace vorla::family {

namespace {

std::size_t hashOf(const std::optional<std::string>& text) { return text ? std::hash<std::string>()(*text) : 0; }
std::size_t hashOf(bool value) { return value ? 1231 : 1237; }

std::size_t hashOf(const FamilyAccessRequest& request) {
  std::size_t h = std::hash<std::string>()(request.id);
  h = 31 * h + static_cast<std::size_t>(request.state);
  h = 31 * h + std::hash<std::string>()(request.createdAt);
  h = 31 * h + std::hash<std::string>()(request.expiresAt);
  return 31 * h + hashOf(request.decidedAt);
}

// Without a request the last term is 0, but the multiplication by 31 still takes place, so each
// field keeps its position.
std::size_t hashOf(const std::optional<FamilyAccessStatus>& access) {
  if (!access) return 0;
  std::size_t h = hashOf(access->familyId);
  h = 31 * h + hashOf(access->held);
  return 31 * h + (access->request ? hashOf(*access->request) : 0);
}

}  // namespace

std::size_t FamilySetupSnapshot::hashCode() const noexcept {
  std::size_t h = static_cast<std::size_t>(availability);
  h = 31 * h + hashOf(personalSpaceId);
  h = 31 * h + hashOf(familyId);
  // Going through 32 unsigned bits avoids sign extension: a count of -1 adds 4294967295 on 64-bit
  // platforms too.
  h = 31 * h + static_cast<std::size_t>(static_cast<std::uint32_t>(memberCount));
  h = 31 * h + hashOf(personalReady);
  h = 31 * h + hashOf(familyReady);
  h = 31 * h + hashOf(deviceKeyId);
  h = 31 * h + hashOf(hasTrustedDevices);
  h = 31 * h + hashOf(familyAccess);
  return 31 * h + hashOf(familyNeedsHost);
}

}  // namespace vorla::family
