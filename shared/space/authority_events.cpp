/*
 * Translates event kinds to wire names and back through one table, and fans published events out
 * to collectors through a shared stream. An event goes from publish into that stream, and
 * refreshes then narrows it to one account and a set of kinds. What comes out is a bare signal, so
 * its collector has to read the changed data itself.
 */
#include "shared/space/authority_events.hpp"

#include <array>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/values.hpp"

namespace vorla::space {

namespace {

// The size is written out, so a new kind needs both a row and a larger number; without a row,
// wireValue gives an empty view for it.
constexpr std::array<std::pair<AuthorityEventKind, std::string_view>, 7> kWireValues{{
    {AuthorityEventKind::DEVICES, "devices"},
    {AuthorityEventKind::MEMBERSHIP, "membership"},
    {AuthorityEventKind::ACCESS_REQUESTS, "access_requests"},
    {AuthorityEventKind::LISTS, "lists"},
    {AuthorityEventKind::RUNNER, "runner"},
    {AuthorityEventKind::RUNNER_GRANTS, "runner_grants"},
    {AuthorityEventKind::INVITATIONS, "invitations"},
}};

}  // namespace

std::string_view wireValue(AuthorityEventKind kind) {
  for (const auto& [entry, wire] : kWireValues) {
    if (entry == kind) return wire;
  }
  return {};
}

std::optional<AuthorityEventKind> fromWireValue(std::string_view wire) {
  for (const auto& [entry, value] : kWireValues) {
    if (value == wire) return entry;
  }
  return std::nullopt;
}

// Both alternatives have an accountId, so one generic lambda serves them. Its explicit return type
// keeps the result a reference into this event, valid no longer than the event is.
const std::string& AuthorityEvent::accountId() const {
  return std::visit([](const auto& event) -> const std::string& { return event.accountId; }, value);
}

std::string AuthorityEvent::toText() const { return platform::toText(value); }

AuthorityEventHub::AuthorityEventHub(std::size_t capacity)
    : stream_(0, capacity, platform::BufferOverflow::DropOldest) {}

platform::Flow<AuthorityEvent> AuthorityEventHub::events() const { return stream_.asFlow(); }

bool AuthorityEventHub::publish(const AuthorityEvent& event) { return stream_.tryEmit(event); }

void AuthorityEventHub::awaitSubscribers(std::size_t count) const { stream_.awaitSubscribers(count); }

platform::Flow<Refresh> refreshes(const IAuthorityEvents& source, std::string accountId,
                                  std::set<AuthorityEventKind> kinds) {
  auto passes = [accountId = std::move(accountId), kinds = std::move(kinds)](const AuthorityEvent& event) {
    if (event.accountId() != accountId) return false;
    if (const auto* changed = std::get_if<authority_event::Changed>(&event.value)) return kinds.count(changed->kind) != 0;
    // What is left is a Joined, which passes even when kinds is empty.
    return true;
  };
  return platform::map(platform::filter(source.events(), std::move(passes)),
                       [](const AuthorityEvent&) { return Refresh{}; });
}

}  // namespace vorla::space
