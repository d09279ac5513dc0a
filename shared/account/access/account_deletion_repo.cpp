/*
 * Carries an account deletion through as a sequence that can be taken up again: check user and
 * token, store the record, send the request, clean up locally, clear the record. Both public calls
 * hold the mutex throughout. The stored record decides whether a call starts or resumes a
 * deletion; pending_ only tells observers about it.
 */
#include "shared/account/access/account_deletion_repo.hpp"

#include <variant>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/json/json.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::account {

namespace {

constexpr const char* kSignInFirst = "Sign in before deleting your account.";
constexpr const char* kAccountChanged = "The signed-in account changed. Start again.";
constexpr const char* kOtherAccount = "Finish the pending account deletion first.";
constexpr std::int32_t kUnauthorized = 401;

// The pointer leads into the given state, so callers keep the state in a local variable for as
// long as they use it.
const AuthUser* signedInUser(const AuthState& state) {
  const auto* authenticated = std::get_if<auth_state::Authenticated>(&state);
  return authenticated ? &authenticated->user : nullptr;
}

}  // namespace

AccountDeletionExpiredException::AccountDeletionExpiredException()
    : Error("Account deletion did not finish. Sign in and try again.") {}

bool accessTokenNamesSubject(std::string_view token, std::string_view userId) {
  const auto dot = token.find('.');
  if (dot == std::string_view::npos) return false;
  auto payload = token.substr(dot + 1);
  // For a token a.b.c this leaves b. Without a second dot the whole rest is the payload.
  payload = payload.substr(0, payload.find('.'));
  auto bytes = platform::tryFromBase64Url(payload, platform::Base64Padding::Without);
  if (!bytes) bytes = platform::tryFromBase64Url(payload, platform::Base64Padding::With);
  if (!bytes) return false;
  // Ill-formed UTF-8 reads as U+FFFD, as a text decoder would give it.
  const auto text = platform::toValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const auto claims = platform::Json::parse(text, nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return false;
  const auto subject = claims.find("sub");
  if (subject == claims.end() || subject->is_object() || subject->is_array()) return false;
  return platform::primitiveContent(*subject) == userId;
}

AccountDeletionRepo::AccountDeletionRepo(std::shared_ptr<IAccountDeletionService> remote,
                                         std::shared_ptr<PendingAccountDeletionStore> pendingStore,
                                         std::shared_ptr<IAuthRepo> auth, std::shared_ptr<IAccountLifecycleRepo> lifecycle)
    : remote_(std::move(remote)),
      pendingStore_(std::move(pendingStore)),
      auth_(std::move(auth)),
      lifecycle_(std::move(lifecycle)) {}

void AccountDeletionRepo::deleteWithCurrentSession() {
  mutex_.withLock([this] {
    if (auto stored = pendingStore_->read()) {
      resume(*stored);
      return;
    }
    const AuthUser user = requireSignedInUser();
    auto token = auth_->getCurrentToken();
    if (!token) throw platform::IllegalStateError(kSignInFirst);
    // The user may change while the token is fetched. Storing the pair unchecked could record one
    // account's id with another's token.
    if (requireSignedInUser() != user) throw platform::IllegalStateError(kAccountChanged);
    if (!accessTokenNamesSubject(*token, user.id)) throw platform::IllegalStateError(kAccountChanged);

    const PendingAccountDeletion pending{user.id, user.email, model::randomUuid(model::defaultRandomSource()),
                                         std::move(*token)};
    // Written before anything is sent: if the write throws, no request went out, and after a quit
    // the same request id is still known.
    pendingStore_->write(pending);
    pending_.set(true);
    dispatch(pending);
  });
}

bool AccountDeletionRepo::resumePendingDeletion() {
  return mutex_.withLock([this] {
    auto stored = pendingStore_->read();
    if (!stored) return false;
    resume(*stored);
    return true;
  });
}

void AccountDeletionRepo::resume(const PendingAccountDeletion& pending) {
  pending_.set(true);
  // Passes when nobody is signed in, so a deletion can be finished after the session is gone.
  requireNoOtherAccount(pending);
  // A quit between the backend's confirmation and the end of the clean-up leads here; only the
  // clean-up is then repeated.
  if (remote_->isCompleted(pending.requestId)) {
    complete(pending);
  } else {
    dispatch(pending);
  }
}

void AccountDeletionRepo::dispatch(const PendingAccountDeletion& pending) {
  try {
    // Always the stored token: only the session that started a deletion can finish it.
    remote_->deleteAccount(DeletionAuthorization(pending.accessToken), pending.requestId);
  } catch (const AccountDeletionRequestException& refused) {
    if (refused.statusCode() != kUnauthorized) throw;
    // A 401 does not tell whether an earlier attempt already deleted the account, so the backend
    // is asked. The record is dropped only if the answer is no; if the question itself fails, the
    // record stays.
    if (!remote_->isCompleted(pending.requestId)) {
      pendingStore_->clear();
      pending_.set(false);
      throw AccountDeletionExpiredException();
    }
  }
  complete(pending);
}

void AccountDeletionRepo::complete(const PendingAccountDeletion& pending) {
  // Checked again because another account may have signed in during the network calls, and the
  // clean-up would then hit its data.
  requireNoOtherAccount(pending);
  lifecycle_->finishAccountDeletion();
  // Cleared only after the clean-up: a failed clean-up leaves the record, and the next resume
  // finds the request completed and repeats the clean-up.
  pendingStore_->clear();
  pending_.set(false);
}

AuthUser AccountDeletionRepo::requireSignedInUser() const {
  const AuthState state = auth_->state().value();
  const AuthUser* user = signedInUser(state);
  if (!user) throw platform::IllegalStateError(kSignInFirst);
  // Returns a copy, since the state it points into ends with this method.
  return *user;
}

void AccountDeletionRepo::requireNoOtherAccount(const PendingAccountDeletion& pending) const {
  const AuthState state = auth_->state().value();
  const AuthUser* user = signedInUser(state);
  if (user && user->id != pending.ownerId) throw platform::IllegalStateError(kOtherAccount);
}

}  // namespace vorla::account
