#pragma once
// The invitation windows of family lists, in memory: a verified family whose recent heads and
// invitations were rebuilt from the list's last 256 versions up to one head, kept per (family,
// incarnation, head) so that a family refresh continues from a family that knows them. The
// recipient-list repository fills it after committing, extending or adopting a family version,
// asks it on every family refresh, drops a family's windows with its stored list and clears
// it when an account is forgotten.
//
// The mutex is a leaf: nothing else is taken under it and the server is never asked while it
// is held. A window computed across a drop or clear is handed to its caller but never kept.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/async/mutex.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/lists/server_lists.hpp"

namespace vorla::family {

struct WindowKey {
  // The family list id as text (lower-case hex).
  std::string familyId;
  std::uint32_t incarnation = 0;
  Head head;

  // The key of a verified family at its head.
  static WindowKey of(const encryption::ListBytes& familyId, std::uint32_t incarnation, const Head& head) {
    return WindowKey{familyId.toText(), incarnation, head};
  }
  bool operator==(const WindowKey&) const = default;
  bool operator<(const WindowKey& other) const {
    return std::tie(familyId, incarnation, head.incarnation, head.seq, head.hash) <
           std::tie(other.familyId, other.incarnation, other.head.incarnation, other.head.seq, other.head.hash);
  }
};

class InvitationWindows {
 public:
  // The versions before a head from which its window is rebuilt.
  static constexpr std::uint64_t WINDOW = 256;

  InvitationWindows(std::shared_ptr<ServerLists> lists, std::shared_ptr<const encryption::RecipientListVerifier> verifier,
                    encryption::RecipientListCodec codec)
      : lists_(std::move(lists)), verifier_(std::move(verifier)), codec_(std::move(codec)) {}

  // Every operation takes the mutex and so blocks.
  void store(const WindowKey& key, const encryption::VerifiedFamily& family);
  void drop(const encryption::ListBytes& familyId);
  void clear();
  // The window at the head of `stored` (a FAMILY list), whose newest version anchored `family`.
  // A list or protocol fault while fetching or rebuilding gives `family` itself; other
  // failures propagate.
  encryption::VerifiedFamily window(const std::string& accountId, const StoredList& stored,
                                    const encryption::VerifiedFamily& family);

 private:
  encryption::VerifiedFamily rebuild(const std::string& accountId, const StoredList& stored,
                                     const encryption::VerifiedFamily& family);

  std::shared_ptr<ServerLists> lists_;
  std::shared_ptr<const encryption::RecipientListVerifier> verifier_;
  encryption::RecipientListCodec codec_;
  platform::Mutex mutex_;
  std::map<WindowKey, encryption::VerifiedFamily> windows_;
  std::uint32_t generation_ = 0;
};

}  // namespace vorla::family
