// The stored copy of each account's family state in secure storage, switching the published
// state to another account, and forgetting an account.
#include <cctype>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;

std::string stateKey(const std::string& accountId) { return "family-state." + accountId; }
// An older per-account record: never written, only deleted.
std::string membersKey(const std::string& accountId) { return "family-members." + accountId; }

Json required(const Json& object, std::string_view key) { return platform::readField<Json>(object, key); }

// True or false in any letter case, as a JSON boolean or as text.
bool storedBoolean(const Json& value) {
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold for non-ASCII bytes.
  std::string text = platform::primitiveContent(value);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "true") return true;
  if (text == "false") return false;
  throw platform::IllegalArgumentError("not a boolean");
}

// A JSON number or a string of digits, as an integer.
std::int64_t storedInteger(const Json& value) {
  // The JSON number 1 and the text "1" both give 1. A fractional number, a boolean or a signed
  // text such as "-1" is refused.
  if (value.is_number_integer()) return platform::readIntegerOnly<std::int64_t>(value);
  const std::string text = platform::primitiveContent(value);
  // Eighteen digits is the longest length that fits a 64-bit integer whatever the digits are:
  // 999999999999999999 is below 9223372036854775807, so stoll cannot overflow below.
  if (!value.is_string() || text.empty() || text.size() > 18) throw platform::NumberFormatError("not an integer");
  for (char c : text) {
    if (c < '0' || c > '9') throw platform::NumberFormatError("not an integer");
  }
  return std::stoll(text);
}

// Builds the record that restore() reads back, so a key or format changed here must change there
// too. The request, the pending requests and the members failure are not written.
std::string storedText(const FamilyState& state, const std::string& familyId) {
  // Members count only when they belong to the shown family.
  const bool ownMembers = state.members.familyId == familyId;
  Json members = Json::array();
  if (ownMembers) {
    for (const FamilyMember& member : state.members.members) {
      Json entry = Json::object();
      entry["account_id"] = member.accountId;
      entry["is_self"] = member.isSelf;
      entry["pending"] = member.pending;
      members.push_back(std::move(entry));
    }
  }
  Json names = Json::object();
  for (const auto& [accountId, name] : state.names) names[accountId] = name;
  Json record = Json::object();
  record["format"] = 1;
  record["family_id"] = familyId;
  record["held"] = state.held;
  record["members"] = std::move(members);
  // Both rights are written as false when the members belong to another family, so a stored right
  // never refers to a family other than the one in "family_id".
  record["can_remove"] = ownMembers && state.members.canRemove;
  record["can_leave"] = ownMembers && state.members.canLeave;
  record["names"] = std::move(names);
  return record.dump();
}

}  // namespace

void FamilyRepo::persist() {
  if (!storage_) return;
  storeLock_.withLock([&] {
    // The state is read under the lock, so a call that had to wait writes what is published now
    // and not what was published when it was called. forget() empties the state under the same
    // lock.
    const FamilyState published = state_.value();
    if (!published.accountId) return;
    try {
      const std::optional<std::string> shown = published.shownFamily();
      if (shown) {
        storage_->storeString(stateKey(*published.accountId), storedText(published, *shown));
      } else {
        // With no family to show, an old record is removed; otherwise a later restore could bring
        // back a family the account has left.
        storage_->deleteItem(stateKey(*published.accountId));
      }
    } catch (const std::exception&) {
      // The stored copy stays as it was.
      platform::rethrowIfCancelled();
    }
  });
}

// Gives a state only when the whole record can be read and its family agrees with the list store.
// A missing key, a wrong type or a storage error ends in nullopt, so a partly filled state never
// gets out.
std::optional<FamilyState> FamilyRepo::restore(const std::string& accountId) {
  if (!storage_) return std::nullopt;
  try {
    storage_->deleteItem(membersKey(accountId));
    const std::optional<std::string> text = storage_->retrieveString(stateKey(accountId));
    if (!text) return std::nullopt;
    const Json record = platform::parseStrict(*text);
    platform::json_detail::requireObject(record);
    const Json* format = platform::json_detail::findMember(record, "format");
    // A record without a format, or with a number other than 1, counts as absent and is not an
    // error.
    if (format == nullptr || storedInteger(*format) != 1) return std::nullopt;
    const std::string familyId = platform::primitiveContent(required(record, "family_id"));
    // The record is not believed on its own: the account's list store must hold exactly one
    // family, and it must be this one.
    const std::optional<std::string> stored = storedFamily(accountId);
    if (!stored || *stored != familyId) return std::nullopt;

    FamilyMembers members;
    members.familyId = familyId;
    const Json list = required(record, "members");
    if (!list.is_array()) platform::json_detail::wrongType({}, "an array", list.type_name());
    for (const Json& entry : list) {
      platform::json_detail::requireObject(entry);
      members.members.push_back(FamilyMember{platform::primitiveContent(required(entry, "account_id")),
                                             storedBoolean(required(entry, "is_self")),
                                             storedBoolean(required(entry, "pending"))});
    }
    members.canRemove = storedBoolean(required(record, "can_remove"));
    members.canLeave = storedBoolean(required(record, "can_leave"));
    const Json names = required(record, "names");
    platform::json_detail::requireObject(names);
    platform::OrderedMap<std::string, std::string> restoredNames;
    for (const auto& [id, name] : names.items()) restoredNames.put(id, platform::primitiveContent(name));
    const bool held = storedBoolean(required(record, "held"));

    // statusRead keeps its default of false, so membership() passes over a restored state while
    // shownFamily() still returns its family.
    FamilyState state;
    state.accountId = accountId;
    state.familyId = familyId;
    state.held = held;
    state.members = std::move(members);
    state.names = std::move(restoredNames);
    return state;
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

std::optional<std::string> FamilyRepo::storedFamily(const std::string& accountId) {
  if (!lists_) return std::nullopt;
  const std::set<ListBytes> families = lists_->store()->families(accountId);
  // With no family or with several there is no single answer, so the caller gets none.
  if (families.size() != 1) return std::nullopt;
  return model::uuidFromBytes(families.begin()->view());
}

void FamilyRepo::switchTo(const std::string& accountId) {
  if (state_.value().accountId == accountId) return;
  switchLock_.withLock([&] {
    // Tested again because another thread may have finished the same switch while this one waited
    // for the lock. Without it the newer state would be replaced by the stored copy.
    if (state_.value().accountId == accountId) return;
    // The cached and asked names are dropped before the new account's state is published, so they
    // do not carry over from the account shown before.
    namesLock_.withLock([&] {
      cachedNames_.reset();
      askedNames_.clear();
    });
    std::optional<FamilyState> restored = restore(accountId);
    // With nothing to restore, a blank state carrying just the account id is published, so the
    // former account's family does not stay visible.
    if (!restored) {
      restored.emplace();
      restored->accountId = accountId;
    }
    state_.set(std::move(*restored));
  });
}

void FamilyRepo::forget(const std::string& accountId) {
  namesLock_.withLock([&] {
    cachedNames_.reset();
    askedNames_.clear();
  });
  std::shared_ptr<const std::string> marker = pendingMarker_.load();
  // The exchange clears the marker only while it is still the one loaded above; a marker set in
  // the meantime stays.
  if (marker && *marker == accountId) pendingMarker_.compareExchange(marker, nullptr);
  storeLock_.withLock([&] {
    // A state published between the read and the swap makes the swap fail, and the loop looks
    // again. Once another account or none is published, that state is left alone and just the
    // records below are deleted.
    for (;;) {
      const FamilyState published = state_.value();
      if (published.accountId != accountId) break;
      if (state_.compareAndSet(published, FamilyState{})) break;
    }
    if (storage_) {
      // Deleted after the state was emptied and under the same lock, so a persist() that waited
      // finds no account and does not write the record back.
      storage_->deleteItem(stateKey(accountId));
      storage_->deleteItem(membersKey(accountId));
    }
  });
}

}  // namespace vorla::family
