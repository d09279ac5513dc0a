/*
 * Trades an email address and a typed code for a one-time code in a single POST. The HTTP client
 * is fetched on the first exchange and reused by later ones, while one record codec writes the
 * request body and reads the reply. A refused status ends the exchange before the body is parsed.
 */
#include "shared/services/review_sign_in_service.hpp"

#include "shared/model/codec/record_json.hpp"

namespace vorla::services {

namespace {

constexpr model::codec::RecordJson kJson{model::codec::JsonConfig{true, false}};

}  // namespace

// Drops trailing slashes because exchange() appends a path that starts with one: "base//" is kept
// as "base".
HttpReviewSignInService::HttpReviewSignInService(std::function<std::shared_ptr<platform::HttpClient>()> http,
                                                 std::string baseUrl, std::string publishableKey)
    : httpFactory_(std::move(http)), baseUrl_(std::move(baseUrl)), publishableKey_(std::move(publishableKey)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// A factory that yields nothing leaves the field empty, so the next exchange asks it again.
std::shared_ptr<platform::HttpClient> HttpReviewSignInService::http() {
  std::lock_guard lock(httpMutex_);
  if (!http_) {
    http_ = httpFactory_();
    if (!http_) throw platform::IllegalStateError("No HTTP client for the review sign-in");
  }
  return http_;
}

std::string HttpReviewSignInService::exchange(const std::string& email, const std::string& code) {
  auto client = http();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = baseUrl_ + "/functions/v1/review-sign-in";
  request.headers.emplace_back("apikey", publishableKey_);
  request.headers.emplace_back("Content-Type", "application/json");
  // Written here rather than through the client's codec, whose tree would sort the keys.
  request.body = kJson.encodeToString(review_wire::Request{email, code});
  auto response = client->execute(std::move(request));
  if (response.status < 200 || response.status > 299)
    throw ReviewSignInRejectedException(static_cast<std::int32_t>(response.status));
  // The client's tree goes through text into the ordered type that the record codec reads.
  const auto decoded = client->decodeJson(response);
  return kJson.decodeFromJson<review_wire::Issued>(platform::OrderedJson::parse(decoded.dump())).otp;
}

}  // namespace vorla::services
