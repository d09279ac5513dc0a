/*
 * Answers the account calls of a local backend from maps held in memory: deletion and its status,
 * the profile name, and a reviewer's sign-in. The constructor registers handlers that capture this
 * object, and they share their state with the test-facing setters and getters under one mutex. A
 * deletion ties the parts together: it records the request id, drops the stored name and removes
 * the user from the backend. Names and deletions can be saved and loaded again.
 */
#include "testing/backend/account_functions.hpp"

#include <stdexcept>

namespace vorla::localservices {

using Json = nlohmann::ordered_json;

LocalAccountFunctions::~LocalAccountFunctions() { std::lock_guard lock(mutex_); }

LocalAccountFunctions::LocalAccountFunctions(LocalBackend& backend) : backend_(backend) {
  backend_.function("account-delete", [this](const BackendCall& call) {
    if (!call.userId) return jsonReply(401, {{"error", "unauthorized"}});
    auto requestId = textMember(call.body, "p_request_id");
    if (!requestId) return jsonReply(400, {{"error", "p_request_id is required"}});
    std::lock_guard lock(mutex_);
    // Calls refused with 401 or 400 are not counted; a conflicting request id or an unfinished
    // deletion is.
    ++deletionRequests_;
    auto known = deletions_.find(*requestId);
    // A repeated request id is the same deletion: it never deletes another account.
    if (known != deletions_.end() && known->second != *call.userId) return jsonReply(409, {{"error", "request id in use"}});
    // Nothing is recorded in this case, so the status procedure keeps saying false and the same
    // request id can complete later.
    if (!deletionCompletes_) return jsonReply(200, {{"completed", false}});
    deletions_[*requestId] = *call.userId;
    // The account is gone: its profile, its user and its sessions (this very token included), so
    // a later sign-in with its address is a new account that reaches nothing kept under the old
    // id. A family it shared stays for the others in it.
    names_.erase(*call.userId);
    // Runs with the mutex held, so nothing it calls may come back into this object: std::mutex
    // does not lock twice on one thread.
    backend_.deleteUser(*call.userId);
    return jsonReply(200, {{"completed", true}, {"request_id", *requestId}});
  });
  backend_.procedure("account_deletion_status", [this](const BackendCall& call) {
    // The account's sessions end with its deletion, so the status is asked for by request id
    // alone, and a call that brings an Authorization header is refused.
    if (call.request.header("Authorization")) return jsonReply(403, {{"message", "publishable key only"}});
    auto requestId = textMember(call.body, "p_request_id");
    if (!requestId) return jsonReply(400, {{"message", "p_request_id is required"}});
    std::lock_guard lock(mutex_);
    // An unknown request id is no error: it reads as not completed.
    return jsonReply(200, {{"completed", deletions_.count(*requestId) > 0}, {"request_id", *requestId}});
  });

  // Both profile procedures use this body, each handler holding its own copy of the lambda; the
  // flag decides whether a name is stored first.
  auto profile = [this](const BackendCall& call, bool write) {
    if (!call.userId) return jsonReply(401, {{"message", "JWT required"}});
    // Compares two optionals: a missing expected_account_id is empty, never equals the signed-in
    // id, and so gets 403 as a wrong one does.
    if (textMember(call.body, "expected_account_id") != call.userId) return jsonReply(403, {{"message", "account mismatch"}});
    std::lock_guard lock(mutex_);
    if (write) {
      // The key must be present, but its value may be null, which clears the name.
      if (!call.body.is_object() || !call.body.contains("preferred_name"))
        return jsonReply(400, {{"message", "preferred_name is required"}});
      names_[*call.userId] = call.body["preferred_name"];
    }
    // Read back after the write, so setting a name answers with what is now stored, and an account
    // without an entry gets null.
    auto it = names_.find(*call.userId);
    return jsonReply(200, {{"preferred_name", it == names_.end() ? Json(nullptr) : it->second}});
  };
  backend_.procedure("account_profile_get", [profile](const BackendCall& call) { return profile(call, false); });
  backend_.procedure("account_profile_set_name", [profile](const BackendCall& call) { return profile(call, true); });

  backend_.function("review-sign-in", [this](const BackendCall& call) {
    auto email = textMember(call.body, "email");
    auto code = textMember(call.body, "code");
    if (!email || !code) return jsonReply(400, {{"error", "email and code are required"}});
    {
      // The block ends the lock before the backend is asked to mail a code. An unknown address and
      // a wrong code get the same answer.
      std::lock_guard lock(mutex_);
      auto it = reviewers_.find(*email);
      if (it == reviewers_.end() || it->second != *code) return jsonReply(403, {{"error", "refused"}});
    }
    // The mailed code is also returned in the reply, so the caller can go on without reading the
    // mail.
    return jsonReply(200, {{"otp", backend_.mailCode(*email)}});
  });
}

void LocalAccountFunctions::setDeletionCompletes(bool completes) {
  std::lock_guard lock(mutex_);
  deletionCompletes_ = completes;
}

// Empty for an unknown request id as well as for a deletion that has not completed.
std::optional<std::string> LocalAccountFunctions::deletedAccount(const std::string& requestId) const {
  std::lock_guard lock(mutex_);
  auto it = deletions_.find(requestId);
  if (it == deletions_.end()) return std::nullopt;
  return it->second;
}

int LocalAccountFunctions::deletionRequests() const {
  std::lock_guard lock(mutex_);
  return deletionRequests_;
}

// Replaces the name directly, without the account check that the profile procedures make.
void LocalAccountFunctions::setStoredName(const std::string& accountId, nlohmann::ordered_json name) {
  std::lock_guard lock(mutex_);
  names_[accountId] = std::move(name);
}

Json LocalAccountFunctions::storedName(const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  auto found = names_.find(accountId);
  return found == names_.end() ? Json(nullptr) : found->second;
}

void LocalAccountFunctions::addReviewer(const std::string& email, const std::string& code) {
  std::lock_guard lock(mutex_);
  reviewers_[email] = code;
}

// Reviewers, the request count and the completion switch are left out, so loading a state does not
// change them.
Json LocalAccountFunctions::saveState() const {
  std::lock_guard lock(mutex_);
  Json names = Json::object();
  for (const auto& [account, name] : names_) names[account] = name;
  Json deletions = Json::object();
  for (const auto& [request, account] : deletions_) deletions[request] = account;
  // Each inner pair starts with a string, so the JSON library builds an object here and not an
  // array.
  return Json{{"names", names}, {"deletions", deletions}};
}

// Everything is read into local maps first and moved in under the lock at the end. A state that
// fails halfway leaves the current one untouched.
void LocalAccountFunctions::loadState(const Json& state) {
  std::map<std::string, Json> names;
  std::map<std::string, std::string> deletions;
  try {
    for (const auto& [account, name] : state.at("names").items()) {
      // This exception is not one of the JSON library's, so it passes the handler below with its
      // own message.
      if (!name.is_string() && !name.is_null()) throw std::runtime_error("a profile name is neither text nor null");
      names[account] = name;
    }
    // A value that is not text throws here and is reported through the handler below.
    for (const auto& [request, account] : state.at("deletions").items()) deletions[request] = account.get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("the account functions' state does not read: ") + e.what());
  }
  std::lock_guard lock(mutex_);
  names_ = std::move(names);
  deletions_ = std::move(deletions);
}

}  // namespace vorla::localservices
