/*
 * Answers feedback, site-icon, legal-acceptance and agent-page requests on a LocalBackend's
 * server, with replies a test can script. The constructor installs the handlers, each wrapped by
 * guarded; those that need this object's fields take mutex_, as do the setters and the methods
 * that return recorded data. A second lock, in the shared life record, covers the count of
 * requests under way, which the destructor waits on. Only the legal acceptances pass through
 * saveState and loadState.
 */
#include "testing/backend/app_functions.hpp"

#include <condition_variable>
#include <stdexcept>

#include "shared/model/codec/record_json.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;


// The function reads what the app sends as the app's codec writes it.
const model::codec::RecordJson& requestJson() {
  // Built on first use; C++ makes that initialisation thread-safe, so requests arriving together
  // can share the codec. Extra members in a body do not make decoding fail.
  static const model::codec::RecordJson codec(model::codec::JsonConfig{.ignoreUnknownKeys = true});
  return codec;
}

}  // namespace

// Shared by the object and its installed handlers, so the mutex and the closed flag still exist
// when a request arrives after the object is destroyed. `active` and `closed` are touched only
// under `mutex`.
struct AppFunctionsLife {
  std::mutex mutex;
  std::condition_variable idle;
  int active = 0;
  bool closed = false;
};

namespace {

// `handler` run while the functions stand; once they are gone, a refusal.
template <class Call, class Handler>
std::function<Reply(const Call&)> guarded(const std::shared_ptr<AppFunctionsLife>& life, Handler handler) {
  return [life, handler = std::move(handler)](const Call& call) -> Reply {
    {
      // The test of `closed` and the count go under one lock, so a request is either refused or
      // already counted when the destructor looks. The lock ends with this block because Leave
      // takes the same mutex after the handler.
      std::lock_guard lock(life->mutex);
      if (life->closed) return Reply{503, R"({"message":"the functions are gone"})"};
      ++life->active;
    }
    // Counting down in a destructor covers a handler that throws as well as one that returns. It
    // runs once the reply is built, so the handler is finished with the object before `active`
    // falls.
    struct Leave {
      AppFunctionsLife& life;
      ~Leave() {
        std::lock_guard lock(life.mutex);
        --life.active;
        life.idle.notify_all();
      }
    } leave{*life};
    return handler(call);
  };
}

}  // namespace

LocalAppFunctions::~LocalAppFunctions() {
  // This comes before the wait because a held handler still counts in `active`, and the wait would
  // not end while it is held.
  backend_.server().release();  // a held request goes on to its end
  std::unique_lock lock(life_->mutex);
  life_->closed = true;
  // The wait gives up the mutex while it sleeps, which lets Leave lower the count and late
  // requests be refused. With two requests under way, the first to finish wakes it at 1 and it
  // sleeps again until 0.
  life_->idle.wait(lock, [&] { return life_->active == 0; });
}

LocalAppFunctions::LocalAppFunctions(LocalBackend& backend)
    : backend_(backend), life_(std::make_shared<AppFunctionsLife>()) {
  // Web-tool calls carry the user's token and no publishable key, so this route checks the
  // token itself rather than going through the backend's function table.
  backend_.server().route("POST", "/functions/v1/feedback", guarded<LoggedRequest>(life_, [this](const LoggedRequest& call) {
    // A missing header becomes an empty string, which fails the prefix test below and gets the
    // same 401 as a wrong token.
    auto authorization = call.header("Authorization").value_or("");
    const std::string bearer = "Bearer ";
    // The prefix is tested first, so substr runs only on a string at least as long as "Bearer ";
    // on a shorter one it could throw.
    if (!authorization.starts_with(bearer) || !backend_.acceptsAccessToken(authorization.substr(bearer.size()))) {
      return jsonReply(401, {{"error", {{"code", "unauthorized"}, {"message", "Sign in first."}}}});
    }
    model::dto::FeedbackRequest request;
    try {
      request = requestJson().decodeFromString<model::dto::FeedbackRequest>(call.body);
    } catch (const std::exception&) {
      return jsonReply(400, {{"error", {{"code", "invalid_request"}, {"message", "The report is not readable."}}}});
    }
    bool held;
    {
      // The flag is copied and the lock dropped before the hold. Holding with mutex_ taken would
      // block the setters and getters a test calls while the request waits.
      std::lock_guard lock(mutex_);
      held = feedbackHeld_;
    }
    if (held) backend_.server().hold();
    std::lock_guard lock(mutex_);
    // Recorded after the hold, so a held report shows in feedback() only once it is released. It
    // is recorded even when a scripted reply follows.
    feedback_.push_back(std::move(request));
    // Read after the hold, so a reply set while the request waits still applies. It returns before
    // the counter moves: a normal, a scripted and a normal answer give "feedback-1", the scripted
    // body, then "feedback-2".
    if (feedbackReply_) return *feedbackReply_;
    const std::string identifier = "feedback-" + std::to_string(nextFeedback_++);
    return jsonReply(200, {{"data", {{"identifier", identifier}, {"url", "https://feedback.example/" + identifier}}}});
  }));

  backend_.server().route("POST", "/functions/v1/web-search", guarded<LoggedRequest>(life_, [this](const LoggedRequest& call) {
    auto authorization = call.header("Authorization").value_or("");
    const std::string bearer = "Bearer ";
    if (!authorization.starts_with(bearer) || !backend_.acceptsAccessToken(authorization.substr(bearer.size()))) {
      return jsonReply(401, {{"error", {{"code", "unauthorized"}, {"message", "Sign in first."}}}});
    }
    model::dto::SiteIconsRequest request;
    try {
      request = requestJson().decodeFromString<model::dto::SiteIconsRequest>(call.body);
    } catch (const std::exception&) {
      return jsonReply(400, {{"error", {{"code", "invalid_request"}, {"message", "The hosts are not readable."}}}});
    }
    bool held;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the hold, unlike a feedback report, so a test can see the hosts of a
      // request that is still waiting.
      siteIconRequests_.push_back(request.icons);
      held = siteIconsHeld_;
    }
    if (held) backend_.server().hold();
    std::lock_guard lock(mutex_);
    if (siteIconsReply_) return *siteIconsReply_;
    // Starts as an object so that an empty host list is answered with {} and not null.
    Json icons = Json::object();
    for (const auto& host : request.icons) {
      auto found = siteIcons_.find(host);
      // A host set to no icon and a host never set both end as null. A host sent twice writes the
      // same key, so it appears once in the answer.
      if (found != siteIcons_.end() && found->second) {
        icons[host] = *found->second;
      } else {
        icons[host] = nullptr;
      }
    }
    return jsonReply(200, {{"data", {{"icons", icons}}}});
  }));

  backend_.procedure("legal_acceptance_record", guarded<BackendCall>(life_, [this](const BackendCall& call) {
    // LocalBackend::call has already checked the key and fills userId only from a live session, so
    // an empty one means nobody is signed in.
    if (!call.userId) return jsonReply(401, {{"message", "JWT required"}});
    auto privacy = textMember(call.body, "p_privacy_policy_version");
    auto terms = textMember(call.body, "p_terms_version");
    auto acceptedAt = textMember(call.body, "p_accepted_at");
    if (!privacy || !terms || !acceptedAt) return jsonReply(400, {{"message", "all three parameters are required"}});
    std::lock_guard lock(mutex_);
    // Accepting the same pair again replaces its time, while a new version adds an entry:
    // ("1","1") and then ("2","1") leaves two.
    acceptances_[*call.userId][{*privacy, *terms}] = *acceptedAt;
    return Reply{200, ""};
  }));

  backend_.procedure("legal_acceptance_status", guarded<BackendCall>(life_, [this](const BackendCall& call) {
    if (!call.userId) return jsonReply(401, {{"message", "JWT required"}});
    auto privacy = textMember(call.body, "p_privacy_policy_version");
    auto terms = textMember(call.body, "p_terms_version");
    if (!privacy || !terms) return jsonReply(400, {{"message", "both versions are required"}});
    std::lock_guard lock(mutex_);
    // For an account with no acceptances this adds an empty map, for which saveState writes no
    // row.
    auto& stored = acceptances_[*call.userId];
    // Both versions must match: an acceptance of ("1","1") does not answer for ("2","1").
    auto it = stored.find({*privacy, *terms});
    if (it == stored.end()) return jsonReply(200, {{"accepted", false}, {"accepted_at", nullptr}});
    return jsonReply(200, {{"accepted", true}, {"accepted_at", it->second}});
  }));

  backend_.server().route("GET", kVersionsPath, guarded<LoggedRequest>(life_, [this](const LoggedRequest&) {
    std::lock_guard lock(mutex_);
    return Reply{versionsStatus_, versionsBody_};
  }));

  // The web site's agent pages: the agents page with a section per agent, and each section's
  // setup steps on a page of its own.
  static const std::vector<std::pair<std::string, std::string>> sections = {
      {"claude", "Claude"}, {"chatgpt", "ChatGPT"}, {"gemini", "Google Gemini"}, {"grok", "Grok"},
      {"any-mcp-client", "Any MCP client"}};
  std::string agents = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Agents</title></head><body>";
  for (const auto& [section, name] : sections) {
    agents += "<section id=\"" + section + "\"><h2>" + name + "</h2><p>Open Vorla's connector page in " + name +
              ", then type the code it shows into Vorla.</p></section>";
    const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + name +
                             "</title></head><body><h1>Connect " + name + "</h1><ol><li>Open " + name +
                             "'s settings.</li><li>Add Vorla as a connector.</li><li>Type the code it shows into "
                             "Vorla.</li></ol><p><a href=\"/agents#" + section + "\">All agents</a></p></body></html>";
    // The page is captured by copy because the string ends with each pass of the loop. For "grok"
    // the path is "/agents/setup/grok" and the page links back to "/agents#grok".
    backend_.server().route("GET", std::string(kAgentsPath) + "/setup/" + section,
                            guarded<LoggedRequest>(life_, [page](const LoggedRequest&) {
                              return Reply{200, page, "text/html; charset=utf-8"};
                            }));
  }
  agents += "</body></html>";
  // Installed after the loop because the capture copies the string as it stands, and it must
  // already hold the sections and the closing tags.
  backend_.server().route("GET", kAgentsPath, guarded<LoggedRequest>(life_, [agents](const LoggedRequest&) {
    return Reply{200, agents, "text/html; charset=utf-8"};
  }));
}

std::string LocalAppFunctions::versionsUrl() const { return backend_.url() + kVersionsPath; }

// Status and body change under one lock, so a GET cannot see the new status with the old body.
void LocalAppFunctions::setVersionsFile(int status, std::string body) {
  std::lock_guard lock(mutex_);
  versionsStatus_ = status;
  versionsBody_ = std::move(body);
}

std::vector<model::dto::FeedbackRequest> LocalAppFunctions::feedback() const {
  std::lock_guard lock(mutex_);
  return feedback_;
}

void LocalAppFunctions::setFeedbackReply(std::optional<Reply> reply) {
  std::lock_guard lock(mutex_);
  feedbackReply_ = std::move(reply);
}

void LocalAppFunctions::setFeedbackHeld(bool held) {
  std::lock_guard lock(mutex_);
  feedbackHeld_ = held;
}

void LocalAppFunctions::setSiteIcon(const std::string& host, std::optional<std::string> icon) {
  std::lock_guard lock(mutex_);
  siteIcons_[host] = std::move(icon);
}

std::vector<std::vector<std::string>> LocalAppFunctions::siteIconRequests() const {
  std::lock_guard lock(mutex_);
  return siteIconRequests_;
}

void LocalAppFunctions::setSiteIconsReply(std::optional<Reply> reply) {
  std::lock_guard lock(mutex_);
  siteIconsReply_ = std::move(reply);
}

void LocalAppFunctions::setSiteIconsHeld(bool held) {
  std::lock_guard lock(mutex_);
  siteIconsHeld_ = held;
}

std::map<std::pair<std::string, std::string>, std::string> LocalAppFunctions::acceptances(
    const std::string& accountId) const {
  std::lock_guard lock(mutex_);
  // Uses find because the map is const here and operator[] would have to insert; an unknown
  // account yields an empty map.
  auto it = acceptances_.find(accountId);
  return it == acceptances_.end() ? std::map<std::pair<std::string, std::string>, std::string>{} : it->second;
}

void LocalAppFunctions::storeAcceptance(const std::string& accountId, const std::string& privacy,
                                        const std::string& terms, const std::string& acceptedAt) {
  std::lock_guard lock(mutex_);
  acceptances_[accountId][{privacy, terms}] = acceptedAt;
}

}  // namespace vorla::localservices

namespace vorla::localservices {

// Flattens the nested maps into one row per account and version pair, since a pair cannot be a
// JSON key. An account with two accepted pairs gives two rows with the same "account_id".
nlohmann::ordered_json LocalAppFunctions::saveState() const {
  std::lock_guard lock(mutex_);
  Json acceptances = Json::array();
  for (const auto& [account, stored] : acceptances_)
    for (const auto& [versions, acceptedAt] : stored)
      acceptances.push_back({{"account_id", account},
                             {"privacy_policy_version", versions.first},
                             {"terms_version", versions.second},
                             {"accepted_at", acceptedAt}});
  return Json{{"acceptances", acceptances}};
}

// Reads everything into a local map first, so a missing or mistyped member throws and leaves the
// stored acceptances as they were. On success the loaded set replaces them and is not merged; of
// two rows for the same account and pair, the later wins.
void LocalAppFunctions::loadState(const nlohmann::ordered_json& state) {
  std::map<std::string, std::map<std::pair<std::string, std::string>, std::string>> acceptances;
  try {
    for (const auto& entry : state.at("acceptances"))
      acceptances[entry.at("account_id").get<std::string>()][{entry.at("privacy_policy_version").get<std::string>(),
                                                              entry.at("terms_version").get<std::string>()}] =
          entry.at("accepted_at").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("the legal acceptances do not read: ") + e.what());
  }
  std::lock_guard lock(mutex_);
  acceptances_ = std::move(acceptances);
}

}  // namespace vorla::localservices
