// The invitee's accepted invitation leaves its link secret in no freed block: accepting, a
// storage write that fails, and each wait check (which reads the entry and writes it again) run
// under a probe watching for the secret, raw and as the stored hex.

#include "platform/bytes/tests/freed_memory/freed_memory_probe.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/json/json.hpp"
#include "shared/family/tests/invitation_repo_fixture.hpp"

namespace vorla::family::invitee_join_wiping_test {
namespace {

using namespace testing;
using platform::OrderedJson;
using platform::freed_memory::FreedMemoryProbe;
using platform::freed_memory::textBytes;

constexpr const char* kInvitation = "a1000000-0000-4000-8000-0000000000a1";

// Distinct bytes no other buffer holds by chance.
platform::Bytes marker(std::uint8_t start) {
  platform::Bytes out(32);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(start + 37 * i + (i * i) % 11);
  return out;
}

// Keeps its entries in memory that is wiped when freed; a write fails as the keychain's do while
// `failWrites` is set.
class WipedMemoryStorage final : public lumar::ISecureStorage {
 public:
  void clear() override { entries_.clear(); }
  void deleteItem(const std::string& key) override { entries_.erase(key); }
  bool exists(const std::string& key) override { return entries_.contains(key); }
  std::optional<platform::Bytes> retrieve(const std::string&) override { return std::nullopt; }
  std::optional<std::string> retrieveString(const std::string& key) override {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return std::string(found->second.begin(), found->second.end());
  }
  void store(const std::string&, const platform::Bytes&) override { throw std::logic_error("not used"); }
  void storeString(const std::string& key, const std::string& value) override {
    if (failWrites) throw lumar::SecureStorageException("The item could not be written.");
    entries_.insert_or_assign(key, platform::SecretString(value.begin(), value.end()));
  }

  bool failWrites = false;

 private:
  std::map<std::string, platform::SecretString> entries_;
};

// Every probe lives until the process ends: a thread of the local services may still be inside
// one after it stopped.
std::vector<std::unique_ptr<FreedMemoryProbe>>& keptProbes() {
  static std::vector<std::unique_ptr<FreedMemoryProbe>> probes;
  return probes;
}

// The invitee is this account; the inviter's procedures answer as the server does.
class InviteeJoinWipingTest : public RepoFixture {
 protected:
  InviteeJoinWipingTest() {
    standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    link.emplace(kInvitation, secret);
    backend.procedure("list_invitation_accept", [](const localservices::BackendCall&) {
      return localservices::jsonReply(200, OrderedJson{{"state", "accepted"}});
    });
    backend.procedure("invitation_status", [](const localservices::BackendCall&) {
      return localservices::jsonReply(200, OrderedJson{{"state", "accepted"}, {"expires_at", "2030-01-01T00:00:00Z"}});
    });
    join = std::make_unique<InviteeJoinOperations>(
        InviteeJoinOperations::Collaborators{.rpc = rpc,
                                             .lists = repo,
                                             .crypto = crypto,
                                             .codec = &codec,
                                             .author = &author,
                                             .signingKeys = &signingKeys,
                                             .listKeys = &listKeys,
                                             .storage = entries,
                                             .familyRepo = familyRepo,
                                             .hostJoin = hostJoin,
                                             .nowMs = [this] { return nowMs.load(); }});
  }

  // Runs `call` under a probe for the link secret and its hex.
  void expectNothingLeft(const std::string& name, const std::function<void()>& call) {
    keptProbes().push_back(std::make_unique<FreedMemoryProbe>(watched));
    FreedMemoryProbe& probe = *keptProbes().back();
    call();
    probe.stop();
    EXPECT_GT(probe.blocksSeen(), 0u) << name;
    EXPECT_EQ(probe.leaks(), 0u) << name << ": " << probe.firstLeak();
  }

  class AnsweringHostJoin final : public IInviteeHostJoin {
   public:
    std::optional<runner::HostJoinReply> ask(const std::string&, const std::string&) override {
      return runner::host_join::Waiting{};
    }
  };

  const platform::Bytes secret = marker(91);
  // The test's own copies, made before any probe starts and dropped after the last one stops.
  const std::vector<platform::Bytes> watched{secret, textBytes(platform::toHex(secret))};
  encryption::RecipientListAuthor author{codec};
  encryption::ListSigningKeys signingKeys{crypto};
  encryption::RecipientListKeys listKeys{crypto};
  std::shared_ptr<WipedMemoryStorage> entries = std::make_shared<WipedMemoryStorage>();
  std::shared_ptr<ScriptedFamilyRepo> familyRepo = std::make_shared<ScriptedFamilyRepo>();
  std::shared_ptr<AnsweringHostJoin> hostJoin = std::make_shared<AnsweringHostJoin>();
  std::unique_ptr<InviteeJoinOperations> join;
  std::optional<InvitationLink> link;
  const InvitationPreview shown{kInvitation, FAMILY_ID, "Ann", "2027-01-20T00:00:00Z"};
};

TEST_F(InviteeJoinWipingTest, AcceptingAndWaitingLeaveTheLinkSecretInNoFreedBlock) {
  entries->failWrites = true;
  expectNothingLeft("accepting, the write failing",
                    [&] { EXPECT_THROW(join->accept(accountId, *link, shown), lumar::SecureStorageException); });
  entries->failWrites = false;
  expectNothingLeft("accepting", [&] { join->accept(accountId, *link, shown); });
  // The state "accepted" sends the acceptance again and keeps the host's answer: a read and
  // two writes of the entry.
  expectNothingLeft("waiting", [&] {
    const auto wait = join->waiting(accountId);
    ASSERT_TRUE(wait);
    EXPECT_TRUE(std::holds_alternative<invitation_wait::Waiting>(*wait));
  });
  entries->failWrites = true;
  expectNothingLeft("waiting, the write failing",
                    [&] { EXPECT_THROW(join->waiting(accountId), lumar::SecureStorageException); });
}

}  // namespace
}  // namespace vorla::family::invitee_join_wiping_test
