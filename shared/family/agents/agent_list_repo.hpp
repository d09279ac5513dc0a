#pragma once
// The signed agent list of each account: one AGENT recipient list per account and incarnation
// whose state names the outside agents linked to the account (link id, the spaces it reaches,
// commitments to the agent's name and credential). The repository edits the signed-in
// account's list (signed on this device, appended, compared with the receipt and kept),
// synchronises every family member's list against the server (verifying, healing a server
// that lacks kept versions, marking conflicts), keeps verified versions locally, tells the
// family's runner which head to act on and publishes the linked agents of the whole family.
//
// Locking: every operation that reads or writes the lists runs under the repository's mutex;
// an edit takes the device identity after it, never the other way round. forget takes
// neither and changes the published values by compare-and-set.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/server_lists.hpp"
#include "shared/model/agent_link.hpp"
#include "shared/runner/list_heads.hpp"

namespace vorla::family {

using encryption::AgentLink;
using encryption::AgentState;
using encryption::VerifiedAgent;

// One agent list: the owner's account id (16 bytes) at an incarnation of the owner's account list.
struct AgentListAt {
  ListBytes listId;
  std::uint32_t incarnation = 0;

  bool operator==(const AgentListAt&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentListAt, (), (listId, incarnation))

// What a synchronisation gives: the row shown for the list and its newest verified version.
struct Synced {
  model::AccountAgentLinks links;
  std::optional<VerifiedAgent> verified;

  bool operator==(const Synced&) const = default;
};
BOOST_DESCRIBE_STRUCT(Synced, (), (links, verified))

// The three changes a user makes to the own agent list.
namespace agent_edit {
struct Add {
  AgentLink link;
  bool operator==(const Add&) const = default;
};
BOOST_DESCRIBE_STRUCT(Add, (), (link))

struct Update {
  ListBytes linkId;
  std::int32_t spaces = 0;
  bool operator==(const Update&) const = default;
};
BOOST_DESCRIBE_STRUCT(Update, (), (linkId, spaces))

struct Remove {
  ListBytes linkId;
  bool operator==(const Remove&) const = default;
};
BOOST_DESCRIBE_STRUCT(Remove, (), (linkId))
}  // namespace agent_edit

using Edit = std::variant<agent_edit::Add, agent_edit::Update, agent_edit::Remove>;

// The state after the edit, or none when the edit changes nothing. Adding a different link
// under a listed id: IllegalArgumentError "another link has this ID"; updating a link that
// is not listed: NoSuchElementError "the link is not on the list".
std::optional<AgentState> after(const Edit& edit, const std::optional<AgentState>& state);

// Tells the family's runner which agent list head to act on.
class IAgentListHeadReporter {
 public:
  virtual ~IAgentListHeadReporter() = default;
  // Blocking.
  virtual runner::RunnerAgentListStatus reportHead(const encryption::Head& head) = 0;
};

// Tells the family's runner the device's time zone.
class IAgentContextReporter {
 public:
  virtual ~IAgentContextReporter() = default;
  // Blocking.
  virtual void reportTimeZone(const std::string& timeZone) = 0;
};

class IAgentListRepo {
 public:
  virtual ~IAgentListRepo() = default;
  // The last published linked agents.
  virtual platform::StateStream<std::optional<model::AgentLinks>> links() const = 0;
  // Each blocks. linkId is canonical UUID text; commitments are 32 bytes.
  virtual model::AgentLinks refresh(const std::string& accountId) = 0;
  virtual model::AgentLinks linkAdd(const std::string& accountId, const std::string& linkId,
                                    const platform::Bytes& agentCommitment, const platform::Bytes& credentialCommitment,
                                    const std::set<model::AgentSpace>& spaces) = 0;
  virtual model::AgentLinks linkUpdate(const std::string& accountId, const std::string& linkId,
                                       const std::set<model::AgentSpace>& spaces) = 0;
  virtual model::AgentLinks linkRemove(const std::string& accountId, const std::string& linkId) = 0;
};

class AgentListRepo final : public IAgentListRepo {
 public:
  // The operation name of a queued agent-list write.
  static constexpr std::string_view OP_AGENT = "agent_list";
  // Agent list versions kept per stored list.
  static constexpr std::size_t KEPT_BODIES = 16;

  // The device's time-zone name, or none.
  using TimeZone = std::function<std::optional<std::string>()>;
  using ZoneMap = std::map<std::string, std::string>;

  // IllegalArgumentError "a link reaches at least one space" for an empty set.
  static std::int32_t bits(const std::set<model::AgentSpace>& spaces);
  // Other bits than PERSONAL (1) and FAMILY (2) are ignored.
  static std::set<model::AgentSpace> spaces(std::int32_t mask);
  // "<list id as canonical UUID>:<incarnation>": a list in the account's set of checked lists.
  static std::string checkedKey(const ListBytes& listId, std::uint32_t incarnation);
  // The time-zone provider the application uses: the runner user context's device zone.
  static TimeZone deviceTimeZone();

  AgentListRepo(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<IFamilyDeviceAccess> devices,
                std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<IAgentListHeadReporter> runner,
                std::shared_ptr<IAgentContextReporter> context, TimeZone timeZone = deviceTimeZone());

  platform::StateStream<std::optional<model::AgentLinks>> links() const override { return current_.asStateStream(); }
  // The account ids and the time zone last reported for each.
  platform::StateStream<ZoneMap> reportedZones() const { return reportedZones_.asStateStream(); }

  model::AgentLinks refresh(const std::string& accountId) override;
  model::AgentLinks linkAdd(const std::string& accountId, const std::string& linkId,
                            const platform::Bytes& agentCommitment, const platform::Bytes& credentialCommitment,
                            const std::set<model::AgentSpace>& spaces) override;
  model::AgentLinks linkUpdate(const std::string& accountId, const std::string& linkId,
                               const std::set<model::AgentSpace>& spaces) override;
  model::AgentLinks linkRemove(const std::string& accountId, const std::string& linkId) override;

  // Registers one list-change and foreground follower that refreshes the account.
  void followRefreshes(account::IAccountRefresh& refresh);
  // Non-blocking, lock-free: drops the account's published links and reported zone.
  void forget(const std::string& accountId);

  // ---- The synchronisation and keeping steps. Each blocks; the caller holds the repository's
  // lock (refresh and the edits do), or is the only user of the repository (tests).
  Synced sync(const std::string& accountId, const AgentListAt& at, const std::optional<encryption::AccountChain>& chain,
              const std::optional<RunnerEntry>& runnerEntry, bool own);
  // The kept newest version re-checked against its stored head; none when nothing anchored is kept.
  std::optional<VerifiedAgent> kept(const std::string& accountId, const ListBytes& listId, std::uint32_t incarnation);
  // Non-blocking.
  static std::vector<model::LinkedAgent> linkedAgents(const std::string& accountId,
                                                      const std::optional<VerifiedAgent>& version);
  // Keeps the newest versions (oldest first, consecutive) as the anchored copy and settles the
  // queued writes they cover.
  void persist(const std::string& accountId, const ListBytes& listId, const std::vector<SignedVersion>& versions);
  // Sends the unreported head to the runner; runner failures are absorbed.
  void report(const std::string& accountId);
  // Sends the device's time zone once per account and zone; runner failures are absorbed.
  void reportTimeZone(const std::string& accountId);

  // Rebuilds the owner's chain from its genesis; none when that fails or lacks the held heads.
  std::optional<encryption::AccountChain> widen(const std::string& accountId, const encryption::AccountChain& chain,
                                                const std::optional<RunnerEntry>& runnerEntry);
  // Appends what the server lacks; whether the server's head then equals the stored head.
  bool heal(const std::string& accountId, const StoredList& stored, const std::optional<Head>& serverHead);
  void markConflict(const std::string& accountId, const StoredList& stored, const std::optional<Head>& serverHead);

 private:
  class ListSyncRun;

  model::AgentLinks write(const std::string& accountId, const Edit& edit);
  std::optional<SignedVersion> reused(const std::string& accountId, const AgentListAt& at,
                                      const std::optional<VerifiedAgent>& verified, const AgentState& next,
                                      const encryption::AccountChains& chains);
  model::AgentLinks load(const std::string& accountId, const OwnAccountView& own,
                         const std::optional<FamilyView>& family);
  model::AgentLinks unverified(const std::string& accountId);
  static Synced syncedOf(const std::string& accountText, bool own, model::AgentListStatus status,
                         std::optional<VerifiedAgent> verified);
  void addChecked(const std::string& accountId, const std::string& key);
  RecipientListStore& store() const { return *lists_->store(); }
  IRecipientListBackend& backend() const { return *lists_->backend(); }

  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<IAgentListHeadReporter> runner_;
  std::shared_ptr<IAgentContextReporter> context_;
  TimeZone timeZone_;

  encryption::RecipientListCodec codec_;
  encryption::RecipientListVerifier verifier_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys signingKeys_;
  ServerLists serverLists_;
  platform::Mutex mutex_;
  platform::MutableStateStream<std::optional<model::AgentLinks>> current_{std::nullopt};
  platform::MutableStateStream<ZoneMap> reportedZones_{ZoneMap{}};
};

}  // namespace vorla::family
