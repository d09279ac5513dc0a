#pragma once
// The backend's account functions on the local backend: the account deletion (edge function
// "account-delete", idempotent per request id, and the procedure "account_deletion_status",
// which takes the publishable key only), the profile procedures "account_profile_get" and
// "account_profile_set_name", and the review sign-in function "review-sign-in".

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "testing/backend/local_backend.hpp"

namespace vorla::localservices {

// A completed deletion deletes the account: its profile name here, its user and sessions on the
// backend. Profile names and completed deletions are its saved state.
class LocalAccountFunctions : public SavedState {
 public:
  // Installs the routes on `backend`, which must outlive this object.
  explicit LocalAccountFunctions(LocalBackend& backend);
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~LocalAccountFunctions() override;

  // Off: "account-delete" answers {"completed": false} (the deletion is still running).
  void setDeletionCompletes(bool completes);
  // The account each request id deleted, once it completed.
  std::optional<std::string> deletedAccount(const std::string& requestId) const;
  // How many "account-delete" requests came in.
  int deletionRequests() const;

  // The preferred name stored for an account (as JSON: a string or null).
  void setStoredName(const std::string& accountId, nlohmann::ordered_json name);
  // The preferred name kept for the account (JSON null when none).
  nlohmann::ordered_json storedName(const std::string& accountId) const;

  // A reviewer address and the fixed code that "review-sign-in" exchanges for a mailed code.
  void addReviewer(const std::string& email, const std::string& code);

  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;

 private:
  LocalBackend& backend_;
  mutable std::mutex mutex_;
  bool deletionCompletes_ = true;
  int deletionRequests_ = 0;
  std::map<std::string, std::string> deletions_;  // request id -> account id
  std::map<std::string, nlohmann::ordered_json> names_;
  std::map<std::string, std::string> reviewers_;
};

}  // namespace vorla::localservices
