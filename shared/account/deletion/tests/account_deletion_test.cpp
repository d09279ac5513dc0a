#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/account/deletion/account_deletion_service.hpp"
#include "shared/account/deletion/pending_account_deletion_store.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/backend/account_functions.hpp"

namespace vorla::account::account_deletion_test {
namespace {

using localservices::Reply;

// The members are built in order and refer to the fixture, so it has to stay first: it is then
// made before them and destroyed after them.
class AccountDeletionServiceTest : public ::testing::Test {
 protected:
  services::testing_support::RpcFixture fixture;
  localservices::LocalAccountFunctions functions{fixture.backend};
  std::shared_ptr<services::SupabaseAppRpc> rpc = std::make_shared<services::SupabaseAppRpc>(
      [this] { return fixture.http; }, fixture.supabase, fixture.backend.url(), fixture.backend.publishableKey());
  HttpAccountDeletionService service{[this] { return fixture.http; }, rpc, fixture.backend.url(),
                                     fixture.backend.publishableKey()};

  // Reads the token of the session at the moment of the call; value() throws when there is none.
  DeletionAuthorization authorization() const {
    return DeletionAuthorization(fixture.supabase->currentAccessTokenOrNull().value());
  }

  // Checks the status and the exact message. An exception of another type is not caught here and
  // fails the test by itself.
  template <class F>
  void expectRequestFailure(F call, std::int32_t status) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const AccountDeletionRequestException& e) {
      EXPECT_EQ(e.statusCode(), status);
      EXPECT_EQ(std::string(e.what()), "Account deletion request failed (" + std::to_string(status) + ").");
    }
  }
};

// The deleted account's session ends with it: the same request sent again is refused (401), and
// the completion check still answers that the request completed.
TEST_F(AccountDeletionServiceTest, ACompletedDeletionReturnsAndARepeatIsRefusedButCompleted) {
  // Taken once, before the deletion, because the repeat must carry the same token after its
  // session has ended.
  const auto token = authorization();
  service.deleteAccount(token, "req-1");
  EXPECT_EQ(functions.deletedAccount("req-1"), fixture.accountId);
  expectRequestFailure([&] { service.deleteAccount(token, "req-1"); }, 401);
  EXPECT_TRUE(service.isCompleted("req-1"));

  auto requests = fixture.backend.server().requests("/functions/v1/account-delete");
  // Fatal on purpose: the lines below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Authorization"), requests[0].header("Authorization"));
  EXPECT_EQ(requests[0].header("apikey"), fixture.backend.publishableKey());
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + token.accessToken());
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // Pins the wire name p_request_id, which differs from the C++ field name requestId.
  EXPECT_EQ(requests[0].body, R"({"p_request_id":"req-1"})");
}

TEST_F(AccountDeletionServiceTest, AnIncompleteOrRefusedDeletionFails) {
  functions.setDeletionCompletes(false);
  try {
    service.deleteAccount(authorization(), "req-2");
    // The status is a success here, so the failure is a logic error and not the request exception.
    ADD_FAILURE() << "no failure";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Account deletion has not completed.");
  }
  // An unknown token is refused with a status, which takes the other failure path.
  expectRequestFailure([&] { service.deleteAccount(DeletionAuthorization("not-a-token"), "req-3"); }, 401);
  // A 200 whose body lacks the required key must fail to decode; it must not pass as completed or
  // fall back to the field's default of false.
  fixture.backend.server().script("POST", "/functions/v1/account-delete", {Reply{200, R"({"done":true})"}});
  EXPECT_THROW(service.deleteAccount(authorization(), "req-4"), platform::JsonError);
}

TEST_F(AccountDeletionServiceTest, CompletionIsAskedWithThePublishableKeyOnly) {
  // A request id the backend has not seen yet answers false and is not an error.
  EXPECT_FALSE(service.isCompleted("req-5"));
  service.deleteAccount(authorization(), "req-5");
  // The stand-in adds "request_id": further keys are ignored.
  EXPECT_TRUE(service.isCompleted("req-5"));
  // Covers both status calls made so far, the one before the deletion and the one after it.
  for (const auto& request : fixture.backend.server().requests("/rest/v1/rpc/account_deletion_status")) {
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("apikey"), fixture.backend.publishableKey());
  }

  // An empty object fails to decode and is not read as "not completed"; the 404 after it reaches
  // the caller as a request failure with that status.
  fixture.backend.server().script("POST", "/rest/v1/rpc/account_deletion_status", {Reply{200, "{}"}});
  EXPECT_THROW(service.isCompleted("req-5"), platform::JsonError);
  fixture.backend.server().script("POST", "/rest/v1/rpc/account_deletion_status", {Reply{404, "{}"}});
  expectRequestFailure([&] { service.isCompleted("req-5"); }, 404);
}

// Only the types that hold a token are redacted; the wire records print their fields, so nothing
// secret may be added to them without the same treatment.
TEST(AccountDeletionTextTest, SecretsNeverPrint) {
  EXPECT_EQ(platform::toText(DeletionAuthorization("token")), "DeletionAuthorization(REDACTED)");
  EXPECT_EQ(platform::toText(PendingAccountDeletion{"owner", "ada@example.test", "req", "token"}),
            "PendingAccountDeletion(REDACTED)");
  EXPECT_EQ(platform::toText(deletion_wire::Request{"req"}), "Request(requestId=req)");
  EXPECT_EQ(platform::toText(deletion_wire::Completion{true}), "Completion(completed=true)");
}

class PendingAccountDeletionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters inside the buffer it is given, so the pattern must be a
    // writable string. Each test gets a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-deletion-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    storage_ = std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "kc"));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
};

TEST_F(PendingAccountDeletionStoreTest, WritesReadsAndClears) {
  PendingAccountDeletionStore store(storage_);
  EXPECT_FALSE(store.exists());
  EXPECT_EQ(store.read(), std::nullopt);

  PendingAccountDeletion pending{"owner", "ada@example.test", "req", "token"};
  store.write(pending);
  EXPECT_TRUE(store.exists());
  EXPECT_EQ(store.read(), pending);
  // Pins the stored key names. All four are required on reading, so a renamed key would make
  // records already in the keychain undecodable.
  EXPECT_EQ(storage_->retrieveString(PendingAccountDeletionStore::kKey),
            R"({"ownerId":"owner","email":"ada@example.test","requestId":"req","accessToken":"token"})");

  store.clear();
  EXPECT_FALSE(store.exists());
  EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(PendingAccountDeletionStoreTest, AnUnreadableRecordFailsReadButExists) {
  PendingAccountDeletionStore store(storage_);
  // Three unreadable texts: valid JSON without accessToken, an empty text and something that is
  // not JSON.
  for (const char* stored : {R"({"ownerId":"o","email":"e","requestId":"r"})", "", "not json"}) {
    SCOPED_TRACE(stored);
    storage_->storeString(PendingAccountDeletionStore::kKey, stored);
    EXPECT_TRUE(store.exists());
    EXPECT_THROW(store.read(), platform::JsonError);
    // A failed read must leave the text as it was.
    EXPECT_EQ(storage_->retrieveString(PendingAccountDeletionStore::kKey), stored);
  }
}

}  // namespace
}  // namespace vorla::account::account_deletion_test
