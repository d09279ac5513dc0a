#pragma once
// An authorization authority with polkit's names on a (private) system bus: CheckAuthorization
// answers as scripted (a result, an error, or nothing until the test releases it) and every
// request is recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace vorla::localservices {

struct AuthorityResult {
  bool authorized = false;
  bool challenge = false;
  std::map<std::string, std::string> details;
};

struct AuthorityError {
  std::string name;  // a D-Bus error name
};

// Keeps the request waiting until releaseHeld().
struct AuthorityHold {};

using AuthorityAnswer = std::variant<AuthorityResult, AuthorityError, AuthorityHold>;

struct AuthorityRequest {
  std::string subjectKind;
  std::string subjectName;  // the subject's "name" detail
  std::string actionId;
  std::map<std::string, std::string> details;
  std::uint32_t flags = 0;
  std::string cancellationId;
  std::string sender;  // the unique name the request came from
};

class FakeAuthority {
 public:
  explicit FakeAuthority(AuthorityAnswer answer);
  ~FakeAuthority();
  FakeAuthority(const FakeAuthority&) = delete;
  FakeAuthority& operator=(const FakeAuthority&) = delete;

  void answerWith(AuthorityAnswer answer);
  std::vector<AuthorityRequest> requests() const;
  // Waits (at most `bound`, real time) until `count` requests are held.
  bool awaitHeld(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // Answers every held request with `result`.
  void releaseHeld(const AuthorityResult& result);

 private:
  struct Held;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> authority_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  AuthorityAnswer answer_;
  std::vector<AuthorityRequest> requests_;
  std::vector<std::unique_ptr<Held>> held_;
};

}  // namespace vorla::localservices
