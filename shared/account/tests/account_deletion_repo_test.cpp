/*
 * Runs the deletion repository against scripted collaborators, one failing step at a time. A
 * deletion checks the signed-in user and the token, stores a record with a request id, sends the
 * request, cleans up locally and then clears the record. Resuming starts from that record, so the
 * tests follow three things after each failure: whether the record is still there, whether the
 * pending flag is raised and which requests were sent. The reading of a token's subject is tested
 * first, on its own.
 */
#include "shared/account/access/account_deletion_repo.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "platform/bytes/base64.hpp"
#include "shared/account/tests/access_test_support.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::account::account_deletion_repo_test {
namespace {

using testing_support::MemorySecureStorage;
using testing_support::ScriptedAuthRepo;

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// A token shaped like the backend's: header, payload and signature, base64url without padding.
std::string tokenWithPayload(std::string_view payload, std::string_view signature = "sig") {
  // The signature is appended as it stands, neither encoded nor computed, since the subject is
  // read without verifying it.
  return platform::toBase64Url(bytesOf(R"({"alg":"HS256"})"), platform::Base64Padding::Without) + "." +
         platform::toBase64Url(bytesOf(payload), platform::Base64Padding::Without) + "." + std::string(signature);
}
// The subject goes into the JSON unescaped, so it must not contain quotes or backslashes. Another
// signature gives a different token for the same subject, which lets a test tell a stored token
// from a fresh one.
std::string tokenFor(const std::string& subject, std::string_view signature = "sig") {
  return tokenWithPayload(R"({"sub":")" + subject + R"(","email":"x@example.test"})", signature);
}

// Stands in for the transport. Each request is recorded, then the hook runs, then the next
// scripted failure is thrown, so failed requests count in `sent` too and the hook can change what
// `isCompleted` answers afterwards.
class ScriptedDeletionService final : public IAccountDeletionService {
 public:
  struct Sent {
    std::string accessToken;
    std::string requestId;
    bool operator==(const Sent&) const = default;
  };

  void deleteAccount(const DeletionAuthorization& authorization, const std::string& requestId) override {
    sent.push_back({authorization.accessToken(), requestId});
    if (onDelete) onDelete();
    if (deleteFailures.empty()) return;
    auto failure = deleteFailures.front();
    // Removed before it is thrown, so that the next request meets the next entry. With a 500 and
    // an "offline" queued, the third request succeeds.
    deleteFailures.pop_front();
    if (failure) std::rethrow_exception(failure);
  }
  bool isCompleted(const std::string& requestId) override {
    // Recorded so that tests can tell whether the repository asked about a request before or
    // instead of sending it.
    asked.push_back(requestId);
    return completed;
  }

  std::vector<Sent> sent;
  std::vector<std::string> asked;
  // One per request, in order; null answers normally. Once empty, every request succeeds.
  std::deque<std::exception_ptr> deleteFailures;
  // Runs while the request is under way, when a test can look at the store or change who is signed
  // in.
  std::function<void()> onDelete;
  bool completed = false;
};

// Counts a clean-up before it fails, so one failed and one repeated attempt give 2. The other
// operations do nothing, as a deletion is expected to end in `finishAccountDeletion` alone.
class RecordingLifecycle final : public IAccountLifecycleRepo {
 public:
  void finishAccountDeletion() override {
    ++finished;
    if (failure) std::rethrow_exception(failure);
  }
  void handleRemoteRemoval() override {}
  void handleSessionLoss() override {}
  void signOutCurrentDevice() override {}

  int finished = 0;
  std::exception_ptr failure;
};

std::exception_ptr refused(std::int32_t status) {
  return std::make_exception_ptr(AccountDeletionRequestException(status));
}

class AccountDeletionRepoTest : public ::testing::Test {
 protected:
  AccountDeletionRepoTest() {
    auth->signIn("u1", "ada@example.test");
    // Reads the member on each call, so a test can change `token` after the repository has been
    // built.
    auth->token = [this] { return token; };
  }

  template <class F>
  std::string failureOf(F call) {
    try {
      call();
    } catch (const std::exception& e) {
      return platform::shortTypeName(e) + ": " + e.what();
    }
    return "<none>";
  }
  std::string deleteFailure() {
    return failureOf([&] { repo.deleteWithCurrentSession(); });
  }
  std::string resumeFailure() {
    return failureOf([&] { repo.resumePendingDeletion(); });
  }

  std::optional<std::string> token = tokenFor("u1");
  std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
  std::shared_ptr<PendingAccountDeletionStore> store = std::make_shared<PendingAccountDeletionStore>(storage);
  std::shared_ptr<ScriptedAuthRepo> auth = std::make_shared<ScriptedAuthRepo>();
  std::shared_ptr<ScriptedDeletionService> service = std::make_shared<ScriptedDeletionService>();
  std::shared_ptr<RecordingLifecycle> lifecycle = std::make_shared<RecordingLifecycle>();
  // Declared last because its initialiser uses the four collaborators above. The fixture and the
  // repository share them, so a test can change their answers between two calls.
  AccountDeletionRepo repo{service, store, auth, lifecycle};
};

// These begin with the type name because they are compared with the result of `failureOf`.
const std::string kChanged = "IllegalStateError: The signed-in account changed. Start again.";
const std::string kSignIn = "IllegalStateError: Sign in before deleting your account.";
const std::string kOtherAccount = "IllegalStateError: Finish the pending account deletion first.";

TEST(AccessTokenSubjectTest, ReadsTheSubjectOfThePayload) {
  const std::string padded = platform::toBase64Url(bytesOf(R"({"sub":"u1"})"), platform::Base64Padding::With);
  struct Case {
    std::string token;
    bool names;
  };
  // The signature part may be missing, but the payload must be a single JSON object whose `sub` is
  // the expected text. An array, a nested object, trailing text, bad base64 or a missing payload
  // gives false and does not throw.
  const std::vector<Case> cases{
      {tokenFor("u1"), true},
      {"header." + platform::toBase64Url(bytesOf(R"({"sub":"u1"})"), platform::Base64Padding::Without), true},
      {"header." + padded + ".sig", true},
      {tokenWithPayload(R"({"sub":12})"), false},  // "12" is not "u1"
      {tokenWithPayload(R"({"sub":"u1","name":"\u00e9"})"), true},
      {tokenFor("u2"), false},
      {tokenWithPayload(R"(["u1"])"), false},
      {tokenWithPayload(R"({"email":"u1"})"), false},
      {tokenWithPayload(R"({"sub":{"id":"u1"}})"), false},
      {tokenWithPayload(R"({"sub":"u1"} trailing)"), false},
      {"header.!!!.sig", false},
      {"no-dots-at-all", false},
      {"header.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(accessTokenNamesSubject(c.token, "u1"), c.names) << c.token;
  // A numeric subject is compared by its digits: 12 names "12", while the same payload in the
  // table does not name "u1".
  EXPECT_TRUE(accessTokenNamesSubject(tokenWithPayload(R"({"sub":12})"), "12"));
  // Ill-formed UTF-8 elsewhere in the payload reads as U+FFFD and does not hide the subject.
  EXPECT_TRUE(accessTokenNamesSubject(tokenWithPayload("{\"sub\":\"u1\",\"n\":\"\xff\"}"), "u1"));
}

TEST_F(AccountDeletionRepoTest, ATokenForAnotherSubjectStoresAndSendsNothing) {
  // An array, an object without a subject and another user's subject all end the same way. The
  // subject is checked before the record is written, so the store stays empty as well.
  for (const std::string& payload : {std::string(R"([1])"), std::string(R"({"email":"a"})"),
                                     std::string(R"({"sub":"u2"})")}) {
    token = tokenWithPayload(payload);
    EXPECT_EQ(deleteFailure(), kChanged) << payload;
  }
  EXPECT_FALSE(store->exists());
  EXPECT_TRUE(service->sent.empty());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
}

TEST_F(AccountDeletionRepoTest, NobodySignedInNoTokenOrAChangedUserFailBeforeAnythingIsStored) {
  token.reset();
  // A user without a token and a token without a user give the same message.
  EXPECT_EQ(deleteFailure(), kSignIn);
  auth->signOut();
  token = tokenFor("u1");
  EXPECT_EQ(deleteFailure(), kSignIn);

  auth->signIn("u1", "ada@example.test");
  // Uses the token request to change the user in the middle of the call. The id stays "u1", so the
  // token still names the right subject, and only comparing the user before and after reveals the
  // change.
  auth->token = [this] {
    auth->signIn("u1", "other@example.test");  // same id, another address: another user
    return token;
  };
  EXPECT_EQ(deleteFailure(), kChanged);
  EXPECT_FALSE(store->exists());
  EXPECT_TRUE(service->sent.empty());
}

TEST_F(AccountDeletionRepoTest, ADeletionStoresItsRecordFirstAndClearsItAfterTheCleanUp) {
  std::optional<PendingAccountDeletion> storedWhenSent;
  bool flagWhenSent = false;
  // Looks at the store from inside the request. The record must already be there: if the
  // application ended after sending but before storing, the next launch would not know which
  // request to continue.
  service->onDelete = [&] {
    storedWhenSent = store->read();
    flagWhenSent = repo.hasPendingDeletion().value();
  };
  repo.deleteWithCurrentSession();

  ASSERT_TRUE(storedWhenSent);
  EXPECT_EQ(storedWhenSent->ownerId, "u1");
  EXPECT_EQ(storedWhenSent->email, "ada@example.test");
  EXPECT_EQ(storedWhenSent->accessToken, *token);
  EXPECT_TRUE(model::isInCanonicalForm(storedWhenSent->requestId));
  // In the canonical form index 14 follows 8 digits, a dash, 4 digits and a dash. It holds the
  // UUID version, here 4 for a random one.
  EXPECT_EQ(storedWhenSent->requestId[14], '4');
  EXPECT_TRUE(flagWhenSent);
  EXPECT_EQ(service->sent, (std::vector<ScriptedDeletionService::Sent>{{*token, storedWhenSent->requestId}}));
  // A new deletion is sent without asking first whether it completed, as its id has just been
  // made.
  EXPECT_TRUE(service->asked.empty());
  EXPECT_EQ(lifecycle->finished, 1);
  EXPECT_FALSE(store->exists());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
}

TEST_F(AccountDeletionRepoTest, AStoredDeletionIsContinuedWithItsOwnTokenAndId) {
  const PendingAccountDeletion pending{"u1", "ada@example.test", "11111111-2222-4333-8444-555555555555",
                                       tokenFor("u1", "old")};
  store->write(pending);
  // Writing to the store directly does not raise the flag, as the repository has not looked at the
  // record yet.
  EXPECT_FALSE(repo.hasPendingDeletion().value());
  token = tokenFor("u1", "fresh");
  repo.deleteWithCurrentSession();
  // A continued deletion asks first, since an earlier attempt may have completed unnoticed. Here
  // the answer is no, so the stored token and id are sent again and the fresh token is left
  // unused.
  EXPECT_EQ(service->asked, std::vector<std::string>{pending.requestId});
  EXPECT_EQ(service->sent, (std::vector<ScriptedDeletionService::Sent>{{pending.accessToken, pending.requestId}}));
  EXPECT_FALSE(store->exists());
}

TEST_F(AccountDeletionRepoTest, AnUnauthorizedRequestThatCompletedEndsLikeSuccess) {
  service->deleteFailures = {refused(401)};
  service->completed = false;
  // Completes the deletion before the 401 is thrown. A completed deletion ends the account's
  // sessions, so a 401 may also mean that it already worked. The repository asks once after the
  // refusal and then cleans up as usual.
  service->onDelete = [&] { service->completed = true; };
  repo.deleteWithCurrentSession();
  EXPECT_EQ(service->asked.size(), 1u);
  EXPECT_EQ(lifecycle->finished, 1);
  EXPECT_FALSE(store->exists());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
}

TEST_F(AccountDeletionRepoTest, AnUnauthorizedRequestThatDidNotCompleteExpires) {
  service->deleteFailures = {refused(401)};
  // The same 401, but the backend says the request did not complete. The stored token is no longer
  // accepted, so the record is dropped without a clean-up and the user has to sign in again.
  EXPECT_EQ(deleteFailure(),
            "AccountDeletionExpiredException: Account deletion did not finish. Sign in and try again.");
  EXPECT_EQ(lifecycle->finished, 0);
  EXPECT_FALSE(store->exists());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
  // With the record gone there is nothing to resume, so the request count stays at 1.
  EXPECT_FALSE(repo.resumePendingDeletion());
  EXPECT_EQ(service->sent.size(), 1u);
}

TEST_F(AccountDeletionRepoTest, OtherFailuresKeepTheRecordAndTheRetrySendsTheSameRequest) {
  // The first entry meets the deletion, the second the first resume. The second resume finds the
  // queue empty and succeeds, which makes three requests with one id.
  service->deleteFailures = {refused(500), std::make_exception_ptr(platform::IoError("offline"))};
  EXPECT_EQ(deleteFailure(), "AccountDeletionRequestException: Account deletion request failed (500).");
  ASSERT_TRUE(store->exists());
  EXPECT_TRUE(repo.hasPendingDeletion().value());
  const auto requestId = store->read()->requestId;

  EXPECT_EQ(resumeFailure(), "IoError: offline");
  EXPECT_TRUE(repo.resumePendingDeletion());
  ASSERT_EQ(service->sent.size(), 3u);
  for (const auto& sent : service->sent) EXPECT_EQ(sent.requestId, requestId);
  EXPECT_EQ(lifecycle->finished, 1);
  EXPECT_FALSE(store->exists());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
}

TEST_F(AccountDeletionRepoTest, AnotherSignedInAccountBlocksResumeAndCompletion) {
  const PendingAccountDeletion pending{"u1", "ada@example.test", "11111111-2222-4333-8444-555555555555",
                                       tokenFor("u1")};
  store->write(pending);
  auth->signIn("u2", "bob@example.test");
  // The record belongs to u1 while u2 is signed in, so both calls stop before a request is sent.
  // Reading the record has still raised the flag.
  EXPECT_EQ(resumeFailure(), kOtherAccount);
  EXPECT_EQ(deleteFailure(), kOtherAccount);
  EXPECT_TRUE(service->sent.empty());
  EXPECT_TRUE(repo.hasPendingDeletion().value());

  // The owner signed in when it started; another account by the time it completes.
  auth->signIn("u1", "ada@example.test");
  // Changes the account while the request is under way, so the owner is right at the start and
  // wrong at the end. The second check keeps the local clean-up from running on u2, and the record
  // stays for a later resume.
  service->onDelete = [&] { auth->signIn("u2", "bob@example.test"); };
  EXPECT_EQ(resumeFailure(), kOtherAccount);
  EXPECT_EQ(lifecycle->finished, 0);
  EXPECT_EQ(store->read(), pending);
  EXPECT_TRUE(repo.hasPendingDeletion().value());

  // Signed out entirely: nothing blocks it.
  service->onDelete = nullptr;
  auth->signOut();
  EXPECT_TRUE(repo.resumePendingDeletion());
  EXPECT_EQ(lifecycle->finished, 1);
  EXPECT_FALSE(store->exists());
}

TEST_F(AccountDeletionRepoTest, AFailedWriteSendsNothingAndAFailedCleanUpKeepsTheRecord) {
  // The record cannot be stored, so no request goes out: a deletion that could not be continued is
  // not started.
  storage->failWrites = true;
  EXPECT_EQ(deleteFailure(), "SecureStorageException: keychain locked");
  EXPECT_TRUE(service->sent.empty());
  EXPECT_FALSE(repo.hasPendingDeletion().value());

  storage->failWrites = false;
  // The backend has accepted the request by now, but the clean-up fails. The record stays, as it
  // is what lets a later resume repeat the clean-up.
  lifecycle->failure = std::make_exception_ptr(AccountCleanupException(nullptr));
  EXPECT_EQ(deleteFailure(),
            "AccountCleanupException: The account was signed out, but local cleanup needs to be retried.");
  EXPECT_TRUE(store->exists());
  EXPECT_TRUE(repo.hasPendingDeletion().value());

  // The next resume finds the request completed and repeats only the clean-up.
  lifecycle->failure = nullptr;
  service->completed = true;
  EXPECT_TRUE(repo.resumePendingDeletion());
  // Still the one request of the first attempt: the completed answer makes the resume skip
  // sending. The clean-up count of 2 covers the failed run and the repeated one.
  EXPECT_EQ(service->sent.size(), 1u);
  EXPECT_EQ(lifecycle->finished, 2);
  EXPECT_FALSE(store->exists());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
}

TEST_F(AccountDeletionRepoTest, NothingPendingResumesToFalse) {
  // False means there was no record, while a finished resume returns true and a failed one throws.
  EXPECT_FALSE(repo.resumePendingDeletion());
  EXPECT_FALSE(repo.hasPendingDeletion().value());
  // Without a record there is no request id, so the backend is not asked.
  EXPECT_TRUE(service->asked.empty());
}

}  // namespace
}  // namespace vorla::account::account_deletion_repo_test
