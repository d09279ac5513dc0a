#pragma once
// The backend's feedback function and legal procedures on the local backend, and the product
// web site's legal versions file on the same server:
// - "feedback": the request decoded with the app's own codec and recorded, answered
//   {"data":{"identifier":..,"url":..}}; status, envelope and a hold are scriptable;
// - "legal_acceptance_record" and "legal_acceptance_status": acceptances per account and
//   version pair (a signed-in session required);
// - GET "/legal/versions.json": a scriptable body and status;
// - GET "/agents" and "/agents/setup/<section>" for the five agent sections ("claude",
//   "chatgpt", "gemini", "grok", "any-mcp-client"): the web site's agent pages, plain HTML
//   (any other path under "/agents/setup/" is not found);
// - "web-search" (the site-icon function): {"icons": [hosts]} decoded with the app's own codec,
//   the hosts of every request recorded, answered {"data":{"icons":{host: icon or null}}} from
//   a table the test sets (hosts not in it get null); status, envelope and a hold scriptable.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "shared/model/dto/feedback_records.hpp"
#include "shared/model/dto/site_icons.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::localservices {

// The legal acceptances are its saved state.
class LocalAppFunctions : public SavedState {
 public:
  static constexpr const char* kVersionsPath = "/legal/versions.json";
  static constexpr const char* kAgentsPath = "/agents";

  // Installs the routes on `backend`, which must outlive this object.
  explicit LocalAppFunctions(LocalBackend& backend);
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~LocalAppFunctions() override;

  // The address of the versions file.
  std::string versionsUrl() const;
  // What GET of the versions file answers (200 with {"privacy_policy_version":"1","terms_version":"1"} at first).
  void setVersionsFile(int status, std::string body);

  // The reports "feedback" accepted, in order.
  std::vector<model::dto::FeedbackRequest> feedback() const;
  // Replaces the answer of "feedback" (a status and an envelope body); none restores the normal one.
  void setFeedbackReply(std::optional<Reply> reply);
  // On: each "feedback" request is held (the server's hold) before it is answered.
  void setFeedbackHeld(bool held);

  // The icon "web-search" answers for a host (none: null); hosts never set answer null too.
  void setSiteIcon(const std::string& host, std::optional<std::string> icon);
  // The hosts of every "web-search" request it read, in order.
  std::vector<std::vector<std::string>> siteIconRequests() const;
  // Replaces the answer of "web-search" (a status and an envelope body); none restores the table's.
  void setSiteIconsReply(std::optional<Reply> reply);
  // On: each "web-search" request is held (the server's hold) before it is answered.
  void setSiteIconsHeld(bool held);

  // The acceptances stored for an account: (privacy, terms) -> "p_accepted_at" as sent.
  std::map<std::pair<std::string, std::string>, std::string> acceptances(const std::string& accountId) const;
  // Stores an acceptance as "legal_acceptance_record" would.
  void storeAcceptance(const std::string& accountId, const std::string& privacy, const std::string& terms,
                       const std::string& acceptedAt);

  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;

 private:
  LocalBackend& backend_;
  // The handlers' hold on this object: the server outlives it, so the destructor waits for the
  // requests under way and later ones are refused without touching it.
  std::shared_ptr<struct AppFunctionsLife> life_;
  mutable std::mutex mutex_;
  int versionsStatus_ = 200;
  std::string versionsBody_ = R"({"privacy_policy_version":"1","terms_version":"1"})";
  std::vector<model::dto::FeedbackRequest> feedback_;
  std::optional<Reply> feedbackReply_;
  bool feedbackHeld_ = false;
  int nextFeedback_ = 1;
  std::map<std::string, std::optional<std::string>> siteIcons_;
  std::vector<std::vector<std::string>> siteIconRequests_;
  std::optional<Reply> siteIconsReply_;
  bool siteIconsHeld_ = false;
  // account -> (privacy, terms) -> accepted at
  std::map<std::string, std::map<std::pair<std::string, std::string>, std::string>> acceptances_;
};

}  // namespace vorla::localservices
