/*
 * Finds verified account states by list head, in one chain or across the chains of several
 * accounts. The wider lookup selects a chain by account id and the head's incarnation, then
 * searches it; a miss at either step gives an absent value, not an error.
 */
#include "shared/encryption/protocol/verified_lists.hpp"

#include <algorithm>

#include "platform/core/values.hpp"

namespace vorla::encryption {

// A linear search over whole heads, so a version with the same seq but another hash is not a
// match.
std::optional<std::size_t> AccountChain::indexOf(const Head& head) const {
  const auto it = std::find_if(versions_.begin(), versions_.end(),
                               [&](const VerifiedAccount& version) { return version.head == head; });
  if (it == versions_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - versions_.begin());
}

std::optional<AccountState> AccountChain::stateAt(const Head& head) const {
  const auto index = indexOf(head);
  if (!index) return std::nullopt;
  return versions_[*index].state;
}

AccountChains::AccountChains(const std::vector<AccountChain>& chains) {
  for (const AccountChain& chain : chains) insert(chain);
}

// The key is taken from the chain itself, so callers cannot file it under a wrong account.
std::optional<AccountChain> AccountChains::insert(const AccountChain& chain) {
  auto key = std::make_pair(chain.accountId(), chain.incarnation());
  const auto it = chains_.find(key);
  if (it == chains_.end()) {
    chains_.emplace(std::move(key), chain);
    return std::nullopt;
  }
  // The old chain is moved out before the assignment overwrites it.
  std::optional<AccountChain> replaced = std::move(it->second);
  it->second = chain;
  return replaced;
}

const AccountChain* AccountChains::get(const ListBytes& accountId, std::uint32_t incarnation) const {
  const auto it = chains_.find(std::make_pair(accountId, incarnation));
  return it == chains_.end() ? nullptr : &it->second;
}

std::optional<AccountState> AccountChains::stateAt(const ListBytes& accountId, const Head& head) const {
  const AccountChain* chain = get(accountId, head.incarnation);
  if (!chain) return std::nullopt;
  return chain->stateAt(head);
}

std::string AccountChain::toText() const {
  std::string out = "AccountChain(versions=";
  platform::appendText(out, versions_);
  out += ", fromGenesis=";
  platform::appendText(out, fromGenesis_);
  out += ')';
  return out;
}

// The map's ordering makes the text independent of insertion order.
std::string AccountChains::toText() const {
  std::string out = "AccountChains([";
  bool first = true;
  for (const auto& [key, chain] : chains_) {
    if (!first) out += ", ";
    first = false;
    out += chain.toText();
  }
  out += "])";
  return out;
}

}  // namespace vorla::encryption
