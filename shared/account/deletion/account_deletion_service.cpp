/*
 * Sends a deletion over HTTP with the account's own token, and asks through the RPC layer, with
 * the publishable key, whether it has completed. Both replies are decoded into the same Completion
 * record, and a refusal on either path becomes an AccountDeletionRequestException carrying the
 * status. The request id links the two calls, so completion can still be asked for once the token
 * is no longer accepted.
 */
#include "shared/account/deletion/account_deletion_service.hpp"

#include "shared/model/account_access.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::account {

namespace {

// Replies may grow keys; "completed" is all that is read.
constexpr model::codec::RecordJson kLenientJson{model::codec::JsonConfig{true, false}};

}  // namespace

AccountDeletionRequestException::AccountDeletionRequestException(std::int32_t statusCode, std::exception_ptr cause)
    : Error("Account deletion request failed (" + std::to_string(statusCode) + ").", std::move(cause)),
      statusCode_(statusCode) {}

HttpAccountDeletionService::HttpAccountDeletionService(std::function<std::shared_ptr<platform::HttpClient>()> http,
                                                       std::shared_ptr<services::IAppRpc> rpc, std::string baseUrl,
                                                       std::string publishableKey)
    : httpFactory_(std::move(http)),
      rpc_(std::move(rpc)),
      baseUrl_(std::move(baseUrl)),
      publishableKey_(std::move(publishableKey)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// The client is made under the lock and then reused. A factory that throws or returns null leaves
// http_ empty, so the next call tries again.
std::shared_ptr<platform::HttpClient> HttpAccountDeletionService::http() {
  std::lock_guard lock(httpMutex_);
  if (!http_) {
    http_ = httpFactory_();
    if (!http_) throw platform::IllegalStateError("No HTTP client for the account deletion");
  }
  return http_;
}

void HttpAccountDeletionService::deleteAccount(const DeletionAuthorization& authorization,
                                               const std::string& requestId) {
  auto client = http();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = baseUrl_ + "/functions/v1/account-delete";
  request.headers.emplace_back("apikey", publishableKey_);
  request.headers.emplace_back("Authorization", "Bearer " + authorization.accessToken());
  // The codec and the HTTP client use different JSON types, so the body crosses between them as
  // text, and the reply below does too.
  const auto body = kLenientJson.encodeToJson(deletion_wire::Request{requestId});
  request = client->withJsonBody(std::move(request), platform::Json::parse(body.dump()));
  auto response = client->execute(std::move(request));
  if (response.status < 200 || response.status > 299)
    throw AccountDeletionRequestException(static_cast<std::int32_t>(response.status));
  const auto decoded = client->decodeJson(response);
  auto completion = kLenientJson.decodeFromJson<deletion_wire::Completion>(platform::OrderedJson::parse(decoded.dump()));
  // A 2xx status is not enough: a 200 with completed false ends here, while a reply without the
  // key already fails in the decoding above.
  if (!completion.completed) throw platform::IllegalStateError("Account deletion has not completed.");
}

bool HttpAccountDeletionService::isCompleted(const std::string& requestId) {
  platform::OrderedJson reply;
  try {
    reply = rpc_->call(services::rpc_binding::Publishable{}, "account_deletion_status",
                       platform::OrderedJson{{"p_request_id", requestId}});
  } catch (const model::AccountRpcException& e) {
    // Keeps the RPC failure as the cause; other exceptions pass through unchanged.
    throw AccountDeletionRequestException(e.statusCode(), std::current_exception());
  }
  return kLenientJson.decodeFromJson<deletion_wire::Completion>(reply).completed;
}

}  // namespace vorla::account
