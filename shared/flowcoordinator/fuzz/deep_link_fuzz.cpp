// Fuzz target: any address through the whole link path, as one from the command line, the
// desktop entry or a second start takes it. It is classified, then routed by a coordinator while
// the user is signed out: join and agent links go to readers that parse them as their view models
// do, and a sign-in link becomes the pending event. Nothing may crash or escape, and the routing
// must agree with the classification.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/async/scope.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/model/agent_link.hpp"

namespace {

using namespace vorla;
using flowcoordinator::DeepLinkUrl;

struct LinkPath {
  std::shared_ptr<flowcoordinator::testing::ScriptedAuthState> auth =
      std::make_shared<flowcoordinator::testing::ScriptedAuthState>();
  platform::Scope scope = platform::Scope::create();
  model::AgentLinkCodes codes;
  int joins = 0;
  int agents = 0;
  flowcoordinator::DeepLinkCoordinator coordinator{auth,
                                                   nullptr,
                                                   scope,
                                                   [this](const std::string& url) {
                                                     ++joins;
                                                     (void)family::InvitationLinks::parse(url);
                                                   },
                                                   [this](const std::string& url) {
                                                     ++agents;
                                                     (void)codes.parseUrl(url);
                                                   },
                                                   codes};

  LinkPath() { auth->signOut(); }
  ~LinkPath() {
    scope.cancel();
    scope.join();
  }
};

LinkPath& linkPath() {
  static LinkPath path;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LinkPath& path = linkPath();
  // Classified where the input lies, so that a read past its end is caught.
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::optional<DeepLinkUrl> kind = flowcoordinator::classifyDeepLinkUrl(url, path.codes);
  const int joins = path.joins;
  const int agents = path.agents;
  path.coordinator.handleDeepLinkUrl(std::string(url));
  const std::optional<flowcoordinator::DeepLinkEvent> pending = path.coordinator.consumeEvent();

  const bool join = kind && std::holds_alternative<flowcoordinator::deep_link_url::JoinLink>(*kind);
  const bool agent = kind && std::holds_alternative<flowcoordinator::deep_link_url::AgentLink>(*kind);
  const auto* verification = kind ? std::get_if<flowcoordinator::deep_link_url::Verification>(&*kind) : nullptr;
  // Signed out, only a sign-in link is kept for the root to take; an e-mail change is dropped.
  std::optional<flowcoordinator::DeepLinkEvent> expected;
  if (verification && std::holds_alternative<flowcoordinator::deep_link_event::AuthVerification>(verification->event)) {
    expected = verification->event;
  }
  if (path.joins - joins != (join ? 1 : 0) || path.agents - agents != (agent ? 1 : 0) || pending != expected) {
    std::abort();
  }
  return 0;
}
