#pragma once
// What the server holds of a list, against what this device keeps: heads of an account list
// that may no longer be readable, page-by-page fetches checked version by version, the
// classification of a served run against the kept one, and re-appending kept versions that a
// lagging server lost. Stateless; usable from any task at once. Writes nothing locally.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/encryption/protocol/head_classification.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_list_store.hpp"

namespace vorla::family {

class ServerLists {
 public:
  // One fetch collects at most this many versions.
  static constexpr std::size_t MAX_FETCHED = 4096;

  ServerLists(std::shared_ptr<IRecipientListBackend> backend, encryption::RecipientListCodec codec)
      : backend_(std::move(backend)), codec_(std::move(codec)) {}

  // None when the server refuses the account this list ("list_access_denied"): it has left.
  std::optional<ServerListHeads> headsUnlessDeparted(const std::string& accountId, const ListBytes& listId);
  // The versions after afterSeq, each checked to be at its page position and incarnation
  // (else ListProtocolException, as beyond MAX_FETCHED versions).
  std::vector<SignedVersion> fetch(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                   std::uint32_t incarnation, std::uint64_t afterSeq);
  encryption::Served served(const StoredList& stored, const std::optional<Head>& serverHead,
                            const std::vector<SignedVersion>& fetched) const;
  // Whether the server's head equals the stored head after appending what it lacked; false
  // when the kept versions do not reach the server's head or another writer moved it.
  bool heal(const std::string& accountId, const StoredList& stored, const std::optional<Head>& serverHead);

  IRecipientListBackend& backend() const noexcept { return *backend_; }
  const encryption::RecipientListCodec& codec() const noexcept { return codec_; }

 private:
  std::shared_ptr<IRecipientListBackend> backend_;
  encryption::RecipientListCodec codec_;
};

// One below the lowest seq of the heads given (so a fetch after it serves that head's version
// again), 0 when none is given. A head at seq 0 exists only in a malformed reply:
// ListProtocolException rather than wrapping round.
std::uint64_t resumeSeq(const std::optional<Head>& first, const std::optional<Head>& second,
                        const std::optional<Head>& third);

}  // namespace vorla::family
