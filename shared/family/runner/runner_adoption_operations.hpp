#pragma once
// Moves one account's saved runner connection to an attested replacement runner, or connects a
// device without a saved connection to the runner the family's signed list names. The runner
// is trusted only as far as the runner connection attests it and the signed lists, the runner's
// own proofs and the backend's status agree; the saved connection changes only by
// compare-and-swap on its exact stored text, and a change that fails its verification is undone
// only while the written text is still the saved one.
//
// Every refusal is a result; exceptions mean a bad argument or a failed read, proof or
// transport (and leave a connection written before them in place). Called only under the
// runner repository's write lock; keeps no state between calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/encryption/crypto_box.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/runner/runner_lists.hpp"
#include "shared/family/runner/runner_status_reads.hpp"
#include "shared/family/runner_connection/runner_connection_store.hpp"

namespace vorla::family {

class RunnerAdoptionOperations {
 public:
  // The repository's attested check of a status.
  using Attested = std::function<std::optional<FamilyRunnerIdentity>(const FamilyRunnerStatus&)>;
  // Offers an account id to the repository's connection changes without waiting.
  using Announce = std::function<void(const std::string&)>;

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<IFamilyRunnerConnection> connection;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<RunnerLists> runnerLists;
    std::shared_ptr<CheckedRunnerReads> checkedReads;
    std::shared_ptr<RunnerConnectionStore> connectionStore;
    std::shared_ptr<RunnerPersonalRecipients> personalRecipients;
    Attested attested;
    Announce announce;
  };

  explicit RunnerAdoptionOperations(Collaborators collaborators);

  // "Failed requirement." for a blank token, then for an account id that is not canonical or
  // is nil, before any read.
  RunnerAdoptionResult adopt(const std::string& accountId, const std::string& accessToken);

 private:
  struct SavedRunner {
    std::string key;
    std::string text;
    FamilyRunnerIdentity identity;
  };
  struct ListedConnect {
    std::string accountId;
    std::string key;
    const FamilyDeviceIdentity& device;
    FamilyRunnerIdentity identity;
  };

  std::optional<FamilyRunnerIdentity> attestedSince(const std::string& accountId, const FamilyRunnerIdentity& saved);
  RunnerAdoptionResult adoptWithDevice(const SavedRunner& saved, const FamilyDeviceIdentity& device,
                                       const FamilyRunnerIdentity& attested, const std::string& accessToken);
  std::optional<RunnerAdoption> adoptionRefusal(const FamilyDeviceIdentity& device, const FamilyRunnerIdentity& identity,
                                                const std::string& accessToken, bool confirmRecipient);
  std::optional<RunnerAdoption> standingRefusal(const std::string& accountId, const FamilyRunnerIdentity& identity);
  RunnerAdoptionResult connectFromList(const std::string& accountId, const std::string& accessToken);
  std::optional<FamilyRunnerIdentity> listedAttested(const std::string& accountId);
  RunnerAdoptionResult connectListed(const ListedConnect& listed, const std::string& accessToken);
  std::optional<RunnerAdoption> runnerRefusal(const ListedConnect& listed, const runner::RunnerClientSession& session,
                                              const OwnAccountView& own, const FamilyView& family,
                                              const RunnerEntry& entry);
  RunnerAdoptionResult storeListed(const ListedConnect& listed);

  std::shared_ptr<IFamilyDeviceAccess> devices_;
  std::shared_ptr<IFamilyRunnerConnection> connection_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<RunnerLists> runnerLists_;
  std::shared_ptr<CheckedRunnerReads> checkedReads_;
  std::shared_ptr<RunnerConnectionStore> connectionStore_;
  std::shared_ptr<RunnerPersonalRecipients> personalRecipients_;
  Attested attested_;
  Announce announce_;
};

}  // namespace vorla::family
