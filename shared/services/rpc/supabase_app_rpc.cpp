/*
 * Calls backend procedures with the credentials that the binding names. call() checks the
 * procedure name and then picks a path: account and publishable calls build their own request,
 * while session calls are left to the backend client. Account calls check who is signed in both
 * before sending and after the reply. A blank reply becomes JSON null on every path.
 */
#include "shared/services/rpc/supabase_app_rpc.hpp"

#include "platform/json/dom_parse.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::services {

namespace {

constexpr const char* kSchema = "app_api";

bool isSuccess(long status) { return status >= 200 && status <= 299; }

bool isLowerAlnumOrUnderscore(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// "[a-z][a-z0-9_]+" over the whole name: two characters at least, no upper bound.
bool isProcedureName(const std::string& name) {
  // "a" is refused and "a1" passes. The name goes into the URL unescaped, so this check also keeps
  // slashes, dots and question marks out of the path.
  if (name.size() < 2 || name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name)
    if (!isLowerAlnumOrUnderscore(c)) return false;
  return true;
}

// "^[a-z][a-z0-9_]{0,63}$".
bool isErrorCode(const std::string& text) {
  // One letter and up to 63 more characters: "not_found" passes, "Not found" fails on its first
  // letter.
  if (text.empty() || text.size() > 64 || text[0] < 'a' || text[0] > 'z') return false;
  for (char c : text)
    if (!isLowerAlnumOrUnderscore(c)) return false;
  return true;
}

// Gives the body's "message" only when it has the form of a code, so {"message":"space_full"}
// yields "space_full" while a sentence, or a body that is not a JSON object, yields none.
std::optional<std::string> errorCodeOf(const std::string& body) {
  auto json = platform::OrderedJson::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find("message");
  if (it == json.end() || !it->is_string()) return std::nullopt;
  auto code = it->get<std::string>();
  if (!isErrorCode(code)) return std::nullopt;
  return code;
}

// A blank body is JSON null; anything else must be one JSON value (the reader's parse_error
// passes on, for a number beyond a double too).
platform::OrderedJson parseReply(const std::string& body) {
  if (platform::isBlank(body)) return nullptr;
  return platform::parseOrderedDom(body);
}

// A session without a user or with a blank token counts as belonging to nobody.
bool belongsTo(const std::shared_ptr<const platform::BackendSession>& session, const std::string& accountId) {
  return session && session->user && session->user->id == accountId && !platform::isBlank(session->accessToken);
}

}  // namespace

SupabaseAppRpc::SupabaseAppRpc(std::function<std::shared_ptr<platform::HttpClient>()> http,
                               std::shared_ptr<platform::BackendClient> supabase, std::string baseUrl,
                               std::string publishableKey, std::chrono::milliseconds accountRequestTimeout)
    : httpFactory_(std::move(http)),
      supabase_(std::move(supabase)),
      baseUrl_(std::move(baseUrl)),
      publishableKey_(std::move(publishableKey)),
      accountRequestTimeout_(accountRequestTimeout) {}

std::shared_ptr<platform::HttpClient> SupabaseAppRpc::http() {
  // The lock spans the factory call, so simultaneous first calls end up with one client.
  std::lock_guard lock(httpMutex_);
  if (!http_) http_ = httpFactory_();
  return http_;
}

platform::OrderedJson SupabaseAppRpc::call(const AppRpcBinding& binding, const std::string& function,
                                           const platform::OrderedJson& parameters) {
  // Checked ahead of the binding, so the rule holds for all three paths.
  if (!isProcedureName(function)) throw platform::IllegalArgumentError();
  if (auto* account = std::get_if<rpc_binding::Account>(&binding)) return callAccount(account->accountId, function, parameters);
  if (std::holds_alternative<rpc_binding::Session>(binding)) return callSession(function, parameters);
  // Publishable is the one alternative left; a new one added to the variant would also land here
  // unless it is tested above.
  return callPublishable(function, parameters);
}

platform::HttpRequest SupabaseAppRpc::request(const std::string& function, const platform::OrderedJson& parameters,
                                              const std::optional<std::string>& accessToken) const {
  platform::HttpRequest request;
  request.method = "POST";
  // The path brings its own leading slash, so the base address is expected without a trailing one.
  request.url = baseUrl_ + "/rest/v1/rpc/" + function;
  // Without a token the header is left out altogether, and the key alone identifies the caller.
  if (accessToken) request.headers.emplace_back("Authorization", "Bearer " + *accessToken);
  request.headers.emplace_back("apikey", publishableKey_);
  // The profile headers name the schema in which the REST layer looks the procedure up.
  request.headers.emplace_back("Content-Profile", kSchema);
  request.headers.emplace_back("Accept-Profile", kSchema);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = parameters.dump();
  return request;
}

platform::OrderedJson SupabaseAppRpc::callAccount(const std::string& accountId, const std::string& function,
                                                  const platform::OrderedJson& parameters) {
  // Ids are compared as plain text below, so another spelling of the same id is refused here and
  // not reported as a foreign session.
  if (model::canonicalUuid(accountId) != accountId) throw platform::IllegalArgumentError();
  auto session = supabase_->currentSessionOrNull();
  if (!session) throw platform::IllegalArgumentError("Required value was null.");
  if (!belongsTo(session, accountId)) throw platform::IllegalStateError();

  // The token comes from the very session object just checked, so it cannot belong to an account
  // that signed in since.
  auto outgoing = request(function, parameters, session->accessToken);
  // Only account calls set a timeout of their own.
  outgoing.requestTimeout = std::optional<std::chrono::milliseconds>(accountRequestTimeout_);
  auto response = supabase_->execute(*http(), std::move(outgoing));

  // The session may have ended or changed hands while the call was in flight.
  if (!belongsTo(supabase_->currentSessionOrNull(), accountId)) throw platform::IllegalStateError();
  // Comes after the ownership check, so once the account has gone even an error reply is dropped
  // and its code never reported.
  if (!isSuccess(response.status))
    throw model::AccountRpcException(static_cast<std::int32_t>(response.status), errorCodeOf(response.body));
  if (platform::isBlank(response.body)) return nullptr;
  auto json = platform::OrderedJson::parse(response.body, nullptr, false);
  // Account calls turn malformed JSON into this error, whereas the other two paths let the
  // parser's own exception through.
  if (json.is_discarded()) throw platform::IllegalStateError("Account response could not be decoded");
  return json;
}

platform::OrderedJson SupabaseAppRpc::callSession(const std::string& function, const platform::OrderedJson& parameters) {
  return parseReply(supabase_->callProcedure(function, parameters, kSchema, true));
}

platform::OrderedJson SupabaseAppRpc::callPublishable(const std::string& function,
                                                      const platform::OrderedJson& parameters) {
  auto outgoing = request(function, parameters, std::nullopt);
  // This is the one path that works without a backend client; the other bindings need one for
  // their session.
  auto response = supabase_ ? supabase_->execute(*http(), std::move(outgoing)) : http()->execute(std::move(outgoing));
  // Carries the status alone; the error code in the body is read for account calls only.
  if (!isSuccess(response.status)) throw model::AccountRpcException(static_cast<std::int32_t>(response.status));
  return parseReply(response.body);
}

}  // namespace vorla::services
