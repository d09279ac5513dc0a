/*
 * Sorts an opened address into one of four kinds and routes it by the sign-in state. Join and
 * agent links go straight to their callbacks; sessions and verification events are used at once,
 * parked while the state is initializing, or dropped when they do not fit it. Two watchers started
 * by the constructor pick up what was parked once the state settles, and the first also withdraws
 * a pending event that no longer fits. Handlers and watchers share one State object and take a
 * parked item out under a lock or by compare-and-set, so only one of them acts on it.
 */
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"

#include <boost/url/parse.hpp>

#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/url/query_params.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/lumar/log.hpp"
#include "shared/lumar/utilities/validation_utilities.hpp"
#include "shared/model/web_site.hpp"

namespace vorla::flowcoordinator {

namespace {

constexpr std::size_t MAX_CONNECTOR_SESSION_UNITS = 4096;

bool isInitializing(const account::AuthState& state) {
  return std::holds_alternative<account::auth_state::Initializing>(state);
}

// Changes the bytes A to Z only, whatever the locale; the bytes of other UTF-8 characters pass
// through untouched.
std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool isSixAsciiDigits(std::string_view code) {
  if (code.size() != 6) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// When a key is repeated, the first occurrence counts. A key that is present with no text gives an
// empty string, which callers treat differently from an absent one.
std::optional<std::string> queryValue(const boost::urls::params_view& params, std::string_view key) {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  return std::string((*it).value);
}

std::optional<DeepLinkEvent> verificationEvent(const boost::urls::params_view& params) {
  const auto rawEmail = queryValue(params, "email");
  if (!rawEmail) return std::nullopt;
  std::string email = asciiLower(platform::trim(*rawEmail));
  if (!lumar::ValidationUtilities::isValidEmail(email)) return std::nullopt;

  // The code is compared as it came, without trimming: "123456" passes, while " 123456" has seven
  // characters and is refused.
  auto code = queryValue(params, "code");
  if (!code || !isSixAsciiDigits(*code)) return std::nullopt;

  const auto type = queryValue(params, "type");
  const std::optional<std::string> kind =
      type ? std::optional<std::string>(asciiLower(platform::trim(*type))) : std::nullopt;
  // A missing type means sign-in, but an empty one does not: "type=" gives an empty kind, matches
  // neither name and yields nothing. " Email_Change " is trimmed and lowered first, so it does
  // match.
  if (!kind || *kind == "email") return deep_link_event::AuthVerification{std::move(email), std::move(*code)};
  if (*kind == "email_change") return deep_link_event::EmailChangeVerification{std::move(email), std::move(*code)};
  return std::nullopt;
}

std::optional<DeepLinkUrl> classify(std::string_view url, const model::AgentLinkCodes& agentLinkCodes) {
  if (family::InvitationLinks::isJoinLink(url)) return deep_link_url::JoinLink{};
  if (agentLinkCodes.isLinkUrl(url)) return deep_link_url::AgentLink{};

  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view& address = *parsed;
  const std::string_view scheme = address.scheme();
  const std::string host = address.host();
  const std::string_view path = address.encoded_path();

  // Any query, even a bare "?", disqualifies the callback form. The session is read from the
  // fragment alone, decoded, and its length is then counted in UTF-16 units rather than bytes.
  if (scheme == "vorla" && host == "connectors" && path == "/verify" && !address.has_query()) {
    std::string session = address.has_fragment() ? address.fragment() : std::string();
    if (platform::isBlank(session) || platform::utf16Length(session) > MAX_CONNECTOR_SESSION_UNITS) {
      return std::nullopt;
    }
    return deep_link_url::ConnectorCallback{std::move(session)};
  }

  const bool appVerification = scheme == "vorla" && host == "auth" && path == "/verify";
  const bool webVerification = scheme == "https" && host == model::WEB_SITE_HOST && path == "/auth/verify";
  if (!appVerification && !webVerification) return std::nullopt;
  // A "+" in a value stays a "+".
  auto event = verificationEvent(platform::queryParams(address, boost::urls::encoding_opts(false, false, false)));
  if (!event) return std::nullopt;
  return deep_link_url::Verification{std::move(*event)};
}

}  // namespace

std::optional<DeepLinkUrl> classifyDeepLinkUrl(std::string_view url, const model::AgentLinkCodes& agentLinkCodes) {
  try {
    return classify(url, agentLinkCodes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// For sign-in events Error counts like signed out, so a link can still be used after a failed
// state. Initializing falls through to false in both branches, which is why callers test for it
// before they decide to drop an event.
bool appliesTo(const DeepLinkEvent& event, const account::AuthState& state) {
  if (std::holds_alternative<deep_link_event::AuthVerification>(event)) {
    return std::holds_alternative<account::auth_state::Unauthenticated>(state) ||
           std::holds_alternative<account::auth_state::Error>(state);
  }
  return std::holds_alternative<account::auth_state::Authenticated>(state);
}

// Reads and empties the slot under one lock, so when the watcher and deliver both come for the
// same event, one gets it and the other gets nothing.
std::optional<DeepLinkEvent> DeepLinkCoordinator::State::takeParked() {
  std::lock_guard lock(parkedMutex);
  return std::exchange(parkedEvent, std::nullopt);
}

// Retries until the value it read is still the one being replaced. The returned event is therefore
// exactly the one removed, and two concurrent consumers cannot both receive it.
std::optional<DeepLinkEvent> DeepLinkCoordinator::State::exchangePending(std::optional<DeepLinkEvent> next) {
  for (;;) {
    auto current = pending.value();
    if (pending.compareAndSet(current, next)) return current;
  }
}

void DeepLinkCoordinator::State::complete(const std::string& session) const {
  if (connectorsRepo) connectorsRepo->completeAuthorization(session);
}

DeepLinkCoordinator::DeepLinkCoordinator(std::shared_ptr<account::IAuthRepo> authRepo,
                                         std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo,
                                         platform::Scope scope, LinkCallback invitationLinks, LinkCallback agentLinks,
                                         model::AgentLinkCodes agentLinkCodes)
    : state_(std::make_shared<State>()),
      scope_(std::move(scope)),
      invitationLinks_(std::move(invitationLinks)),
      agentLinks_(std::move(agentLinks)),
      agentLinkCodes_(std::move(agentLinkCodes)) {
  state_->authRepo = std::move(authRepo);
  state_->connectorsRepo = std::move(connectorsRepo);

  // The watchers capture the shared State and not the coordinator, so they stay valid if the
  // coordinator goes away before the scope ends. The repositories must be set in State before this
  // launch.
  scope_.launch([state = state_] {
    state->authRepo->state().asFlow().collect([&](const account::AuthState& auth) {
      if (isInitializing(auth)) return;
      // The parked event leaves the slot even when it does not fit the settled state. A sign-in
      // link parked at start-up is thus discarded if the user turns out to be signed in already.
      if (auto parked = state->takeParked(); parked && appliesTo(*parked, auth)) {
        state->pending.set(std::move(parked));
        return;
      }
      const auto pending = state->pending.value();
      // Compare-and-set clears the event only if it is still the one examined, so a different
      // event delivered in between survives.
      if (pending && !appliesTo(*pending, auth)) state->pending.compareAndSet(pending, std::nullopt);
    });
  });

  scope_.launch([state = state_] {
    using Pair = std::pair<account::AuthState, std::optional<std::string>>;
    auto pairs = platform::combine(state->authRepo->state().asFlow(), state->parkedConnectorSession.asFlow(),
                                   [](const account::AuthState& auth, const std::optional<std::string>& session) {
                                     return Pair{auth, session};
                                   });
    pairs.collect([&](const Pair& pair) {
      const auto& [auth, session] = pair;
      if (!session || isInitializing(auth)) return;
      // This claims the session before anything else is decided. If a newer session has replaced
      // it the claim fails, and the newer one is handled by its own emission. A claimed session is
      // dropped when the user turns out not to be signed in.
      if (!state->parkedConnectorSession.compareAndSet(session, std::nullopt)) return;
      if (!std::holds_alternative<account::auth_state::Authenticated>(auth)) return;
      try {
        state->complete(*session);
      } catch (...) {
        // Cancellation has to pass through for the scope to stop this task. Any other failure is
        // logged and swallowed, so the watcher lives on for later sessions.
        platform::rethrowIfCancelled(std::current_exception());
        lumar::logError(TAG, "Connector authorization callback failed (" +
                                 platform::shortTypeName(std::current_exception()) + ")");
      }
    });
  });
}

void DeepLinkCoordinator::handleDeepLinkUrl(const std::string& url) {
  try {
    const auto kind = classifyDeepLinkUrl(url, agentLinkCodes_);
    if (!kind) return;
    if (std::holds_alternative<deep_link_url::JoinLink>(*kind)) {
      if (invitationLinks_) invitationLinks_(url);
    } else if (std::holds_alternative<deep_link_url::AgentLink>(*kind)) {
      if (agentLinks_) agentLinks_(url);
    } else if (const auto* callback = std::get_if<deep_link_url::ConnectorCallback>(&*kind)) {
      receiveSession(callback->session);
    } else {
      deliver(std::get<deep_link_url::Verification>(*kind).event);
    }
  } catch (const std::exception& error) {
    // A failing link callback is the callee's fault; the type alone says which without the address.
    lumar::logError(TAG, "Deep link not handled (" + platform::shortTypeName(error) + ")");
  }
}

void DeepLinkCoordinator::receiveSession(const std::string& session) {
  const auto auth = state_->authRepo->state().value();
  if (std::holds_alternative<account::auth_state::Authenticated>(auth)) {
    // Launched so that the caller, who is opening an address, does not wait for the repository.
    scope_.launch([state = state_, session] {
      try {
        state->complete(session);
      } catch (...) {
        platform::rethrowIfCancelled(std::current_exception());
        lumar::logError(TAG, "Connector authorization callback failed (" +
                                 platform::shortTypeName(std::current_exception()) + ")");
      }
    });
  } else if (isInitializing(auth)) {
    // No second look at the sign-in state is needed here, unlike in deliver: the watcher combines
    // both streams, so setting the session makes it run with the latest state. A second session
    // replaces one still parked.
    state_->parkedConnectorSession.set(session);
  }
}

void DeepLinkCoordinator::deliver(const DeepLinkEvent& event) {
  const auto auth = state_->authRepo->state().value();
  if (isInitializing(auth)) {
    {
      std::lock_guard lock(state_->parkedMutex);
      state_->parkedEvent = event;
    }
    // The state may have settled between the read and the parking, after the watcher looked.
    const auto settled = state_->authRepo->state().value();
    // Still initializing means the watcher has yet to see a settled state and will take the event
    // then.
    if (isInitializing(settled)) return;
    // An empty slot here means the watcher was faster and has already dealt with the event.
    if (auto parked = state_->takeParked(); parked && appliesTo(*parked, settled)) state_->pending.set(*parked);
    return;
  }
  if (appliesTo(event, auth)) state_->pending.set(event);
}

std::optional<DeepLinkEvent> DeepLinkCoordinator::consumeEvent() { return state_->exchangePending(std::nullopt); }

void DeepLinkCoordinator::receiveConnectorSession(const std::string& session) { state_->complete(session); }

}  // namespace vorla::flowcoordinator
