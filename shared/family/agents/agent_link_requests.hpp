#pragma once
// Looking up and declining the pending link request an outside agent shows the user as a
// short code. The runner holds the request; every failure reaches the caller as one
// AgentLinkException so the screens can show one message per failure.

#include <functional>
#include <string>

#include "shared/model/agent_link.hpp"
#include "shared/runner/list_heads.hpp"

namespace vorla::family {

class IAgentLinkRequestsRepo {
 public:
  virtual ~IAgentLinkRequestsRepo() = default;
  // Blocking. `code` is the normalised link code; the runner is asked with its display form.
  virtual model::AgentLinkRequest lookup(const std::string& code) = 0;
  // Blocking.
  virtual void decline(const std::string& requestId) = 0;
};

class AgentLinkRequestsRepo final : public IAgentLinkRequestsRepo {
 public:
  using LookupCommand = std::function<runner::RunnerAgentLinkRequest(const std::string& code)>;
  using DeclineCommand = std::function<void(const std::string& requestId)>;

  AgentLinkRequestsRepo(LookupCommand lookupCommand, DeclineCommand declineCommand)
      : lookupCommand_(std::move(lookupCommand)), declineCommand_(std::move(declineCommand)) {}

  model::AgentLinkRequest lookup(const std::string& code) override;
  void decline(const std::string& requestId) override;

 private:
  // Runs the block; a cancellation and anything that is no std::exception pass unchanged,
  // a runner error becomes the failure its error word names, anything else FAILED.
  template <class Fn>
  static auto refusing(Fn&& block) -> decltype(block());

  LookupCommand lookupCommand_;
  DeclineCommand declineCommand_;
};

}  // namespace vorla::family
