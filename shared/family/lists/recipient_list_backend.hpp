#pragma once
// The door through which the recipient lists read and append signed list versions on the
// backend, and the small records of its replies. Replies are read strictly and only checked
// for shape and for answering what was asked: signatures and hashes are the verifier's.
// Failures of the call itself pass through unchanged.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::family {

using encryption::Head;
using encryption::ListBytes;
using encryption::ListKind;
using encryption::SignedVersion;

// A reply that breaks the rules of the list procedures (and a negative afterSeq). No cause.
class ListProtocolException : public platform::IllegalStateError {
 public:
  ListProtocolException() : IllegalStateError("Malformed recipient list reply") {}
};

// The heads of one list, one per incarnation, in strictly rising unsigned incarnation order.
struct ServerListHeads {
  ListKind kind = ListKind::ACCOUNT;
  ListBytes listId;
  std::vector<Head> heads;

  // The head of the highest incarnation; the first of equals.
  std::optional<Head> maximum() const;
  std::optional<Head> at(std::uint32_t incarnation) const;
  bool operator==(const ServerListHeads&) const = default;
};
BOOST_DESCRIBE_STRUCT(ServerListHeads, (), (kind, listId, heads))

struct ServerListPage {
  std::int64_t headSeq = 0;
  std::vector<std::pair<std::uint64_t, SignedVersion>> versions;

  bool operator==(const ServerListPage&) const = default;
};
BOOST_DESCRIBE_STRUCT(ServerListPage, (), (headSeq, versions))

struct ListReceipt {
  std::uint32_t incarnation = 0;
  std::int64_t seq = 0;
  ListBytes hash;

  Head head() const { return Head{incarnation, static_cast<std::uint64_t>(seq), hash}; }
  bool operator==(const ListReceipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(ListReceipt, (), (incarnation, seq, hash))

struct FamilyHolds {
  ListBytes familyId;
  std::set<ListBytes> members;
  std::set<ListBytes> held;

  // Held back from the caller: every held account, then every verified member (in the given
  // order) the backend does not count as a member; each once.
  std::vector<ListBytes> withheld(const std::vector<ListBytes>& verifiedMembers) const;
  bool operator==(const FamilyHolds&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyHolds, (), (familyId, members, held))

// Every operation blocks, makes exactly one procedure call and may run from any task.
class IRecipientListBackend {
 public:
  virtual ~IRecipientListBackend() = default;
  virtual std::vector<ServerListHeads> allHeads(const std::string& accountId) = 0;
  virtual ListReceipt append(const std::string& accountId, const SignedVersion& version) = 0;
  // Milliseconds since the epoch, or none (no family, another family, no time, a time below 1).
  virtual std::optional<std::int64_t> familyCreatedAt(const std::string& accountId, const ListBytes& familyId) = 0;
  virtual FamilyHolds familyHolds(const std::string& accountId, const ListBytes& familyId) = 0;
  virtual ServerListHeads heads(const std::string& accountId, ListKind kind, const ListBytes& listId) = 0;
  // None when the backend answers null. A negative afterSeq fails before any call.
  virtual std::optional<ServerListPage> page(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                             std::uint32_t incarnation, std::int64_t afterSeq) = 0;
};

class SupabaseRecipientListBackend final : public IRecipientListBackend {
 public:
  explicit SupabaseRecipientListBackend(std::shared_ptr<services::IAccountRpc> rpc) : rpc_(std::move(rpc)) {}

  std::vector<ServerListHeads> allHeads(const std::string& accountId) override;
  ListReceipt append(const std::string& accountId, const SignedVersion& version) override;
  std::optional<std::int64_t> familyCreatedAt(const std::string& accountId, const ListBytes& familyId) override;
  FamilyHolds familyHolds(const std::string& accountId, const ListBytes& familyId) override;
  ServerListHeads heads(const std::string& accountId, ListKind kind, const ListBytes& listId) override;
  std::optional<ServerListPage> page(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                     std::uint32_t incarnation, std::int64_t afterSeq) override;

 private:
  std::shared_ptr<services::IAccountRpc> rpc_;
};

// The strict readers of the list replies, one per reply shape (also what the fuzz target drives).
namespace list_replies {
std::int64_t parseLong(const platform::OrderedJson& object, std::string_view key);
Head parseHead(const platform::OrderedJson& object);
ListReceipt parseListReceipt(const platform::OrderedJson& object);
ServerListHeads parseServerListHeads(const platform::OrderedJson& object);
std::vector<ServerListHeads> parseAllHeads(const platform::OrderedJson& reply);
std::optional<ServerListPage> parsePage(const platform::OrderedJson& reply, ListKind kind, const ListBytes& listId,
                                        std::uint32_t incarnation, std::int64_t afterSeq);
FamilyHolds parseFamilyHolds(const platform::OrderedJson& reply, const ListBytes& familyId);
std::optional<std::int64_t> parseFamilyCreatedAt(const platform::OrderedJson& reply, const ListBytes& familyId);
}  // namespace list_replies

}  // namespace vorla::family
