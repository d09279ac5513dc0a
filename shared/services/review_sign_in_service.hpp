#pragma once
// Sign-in for the app-review accounts, which cannot read the mailbox the code goes to: the
// reviewer's address and typed code go to the edge function "review-sign-in", which answers
// with a real one-time code that is then verified like a mailed one.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/http/http_client.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::services {

// The one failure every refused review sign-in shares: "Review sign-in was refused".
class ReviewSignInRejectedException : public platform::Error {
 public:
  explicit ReviewSignInRejectedException(std::int32_t statusCode)
      : Error("Review sign-in was refused"), statusCode_(statusCode) {}
  std::int32_t statusCode() const { return statusCode_; }

 private:
  std::int32_t statusCode_;
};

namespace review_wire {

// Holds a code: never printed.
struct Request {
  using IsSecret = void;
  std::string email;
  std::string code;
  bool operator==(const Request&) const = default;
};
BOOST_DESCRIBE_STRUCT(Request, (), (email, code))

struct Issued {
  using IsSecret = void;
  std::string otp;
  bool operator==(const Issued&) const = default;
};
BOOST_DESCRIBE_STRUCT(Issued, (), (otp))

inline auto jsonSchema(std::type_identity<Request>) {
  using namespace model::codec;
  return recordSchema<Request>("services.ReviewSignIn.Request", requiredField("email", &Request::email),
                               requiredField("code", &Request::code));
}

inline auto jsonSchema(std::type_identity<Issued>) {
  using namespace model::codec;
  return recordSchema<Issued>("services.ReviewSignIn.Issued", requiredField("otp", &Issued::otp));
}

}  // namespace review_wire

class IReviewSignInService {
 public:
  virtual ~IReviewSignInService() = default;
  // Blocks. The issued one-time code; ReviewSignInRejectedException for a status outside
  // 200-299; a reply without "otp" fails with the JSON failure.
  virtual std::string exchange(const std::string& email, const std::string& code) = 0;
};

class HttpReviewSignInService final : public IReviewSignInService {
 public:
  // `http` is asked once, on the first exchange, and its client kept.
  HttpReviewSignInService(std::function<std::shared_ptr<platform::HttpClient>()> http, std::string baseUrl,
                          std::string publishableKey);

  std::string exchange(const std::string& email, const std::string& code) override;

 private:
  std::shared_ptr<platform::HttpClient> http();

  std::function<std::shared_ptr<platform::HttpClient>()> httpFactory_;
  std::mutex httpMutex_;
  std::shared_ptr<platform::HttpClient> http_;
  std::string baseUrl_;
  std::string publishableKey_;
};

}  // namespace vorla::services
