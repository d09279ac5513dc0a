// Member names of the family repository: one "family_member_names" call for a whole family,
// cached per family, reloaded on demand for an account id the cache does not list, and
// published into the state (and so into the stored copy).
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/family/family_repo.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;

// Having no account ids is what marks the record as unavailable names: withJoined then returns it
// unchanged, whatever ids are wanted.
FamilyRepo::NamesPtr emptyNames(const std::string& familyId) {
  return std::make_shared<const FamilyRepo::Names>(FamilyRepo::Names{familyId, {}, {}});
}

}  // namespace

// Reads the published state alone, without a lock or a load, so a name not yet published gives
// none.
std::optional<std::string> FamilyRepo::knownName(const std::string& accountId) const {
  const FamilyState published = state_.value();
  if (const std::string* found = published.names.find(accountId)) return *found;
  return std::nullopt;
}

// The argument is the member to look up; the server is called for the published account, and
// without one, or without a shown family, there is no name. The result of namesFor is never null,
// so it is used unchecked.
std::optional<std::string> FamilyRepo::namedBy(const std::string& accountId, const std::vector<std::string>& wanted) {
  const std::optional<std::string> currentAccount = state_.value().accountId;
  if (!currentAccount) return std::nullopt;
  const std::optional<std::string> familyId = shownFamily(*currentAccount);
  if (!familyId) return std::nullopt;
  const NamesPtr record = namesFor(*currentAccount, *familyId, wanted);
  if (const std::string* found = record->names.find(accountId)) return *found;
  return std::nullopt;
}

// An empty wanted list can never have a missing id, so cached names of the family are used as they
// are.
std::optional<std::string> FamilyRepo::name(const std::string& accountId) { return namedBy(accountId, {}); }

std::optional<std::string> FamilyRepo::memberName(const std::string& accountId) {
  return namedBy(accountId, {accountId});
}

FamilyRepo::NamesPtr FamilyRepo::namesFor(const std::string& accountId, const std::string& familyId,
                                          const std::vector<std::string>& wanted) {
  // The call runs under the lock: concurrent readers wait for its result instead of calling.
  const NamesPtr result = namesLock_.withLock([&]() -> NamesPtr {
    if (cachedNames_ && cachedNames_->familyId == familyId) {
      // The same pointer comes back when no reload was needed or the reload failed, so a failure
      // here never loses names already cached.
      cachedNames_ = withJoined(cachedNames_, accountId, wanted);
      return cachedNames_;
    }
    NamesPtr loaded = loadNames(accountId, familyId);
    if (loaded) {
      // The asked ids belong to the record being replaced. An id the first load lacks may thus
      // cause one more load on the next request, and after that it counts as asked.
      askedNames_.clear();
      cachedNames_ = loaded;
    }
    return loaded;
  });
  if (result) {
    // Published after namesLock_ is released, because publishing goes on to persist the state.
    publishNames(accountId, *result);
    return result;
  }
  // Names restored from storage keep showing while the backend cannot be reached.
  const FamilyState published = state_.value();
  Names fallback{familyId, {}, {}};
  if (published.accountId == accountId && published.shownFamily() == familyId) fallback.names = published.names;
  return std::make_shared<const Names>(std::move(fallback));
}

// Called with namesLock_ held. If the cache lists A and B and C is wanted, the whole family is
// loaded again; if the new reply still lacks C, the asked set keeps later requests for C from
// loading again.
FamilyRepo::NamesPtr FamilyRepo::withJoined(const NamesPtr& cached, const std::string& accountId,
                                            const std::vector<std::string>& wanted) {
  std::vector<std::string> missing;
  for (const std::string& id : wanted) {
    if (!cached->accountIds.contains(id) && askedNames_.count(id) == 0) missing.push_back(id);
  }
  // An empty record stands for names that are not available: never reloaded on demand.
  if (cached->accountIds.empty() || missing.empty()) return cached;
  NamesPtr loaded = loadNames(accountId, cached->familyId);
  if (!loaded) return cached;
  // Recorded only after a load that gave a record, so a failed one leaves these ids free to be
  // tried again.
  askedNames_.insert(missing.begin(), missing.end());
  return loaded;
}

// Gives a record, possibly empty, when the backend answered, and null when it did not; callers
// cache the first and fall back on the second. Callers hold namesLock_.
FamilyRepo::NamesPtr FamilyRepo::loadNames(const std::string& accountId, const std::string& familyId) {
  try {
    Json parameters = Json::object();
    parameters["p_family_id"] = familyId;
    const Json reply = backend_->call(accountId, FamilySetupOperation::FAMILY_MEMBER_NAMES, parameters);
    if (!reply.is_array()) platform::json_detail::wrongType({}, "an array", reply.type_name());
    Names record{familyId, {}, {}};
    for (const Json& element : reply) {
      platform::json_detail::requireObject(element);
      const Json* id = platform::json_detail::findMember(element, "account_id");
      if (id == nullptr || id->is_null()) continue;
      const std::string account = platform::primitiveContent(*id);
      std::optional<std::string> shown;
      if (const Json* name = platform::json_detail::findMember(element, "name"); name != nullptr && !name->is_null()) {
        std::string trimmed = platform::trim(platform::primitiveContent(*name));
        if (!trimmed.empty()) shown = std::move(trimmed);
      }
      // The id is kept even when the name is null or blank, so that a member without a usable name
      // counts as listed and causes no reload.
      record.accountIds.insert(account);
      if (shown) record.names.put(account, *shown);
    }
    return std::make_shared<const Names>(std::move(record));
  } catch (const model::AccountRpcException& refused) {
    // A client error is an answer: no names for this family until something reloads.
    if (refused.statusCode() <= 499) return emptyNames(familyId);
    // A 503, for instance, ends here and can be tried again, whereas a 404 has given the empty
    // record above.
    return nullptr;
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return nullptr;
  }
}

void FamilyRepo::reloadNames(const std::string& accountId) {
  if (state_.value().accountId != accountId) return;
  const std::optional<std::string> familyId = shownFamily(accountId);
  if (familyId) {
    const NamesPtr loaded = namesLock_.withLock([&] {
      askedNames_.clear();
      // A failed load stores null, so the next namesFor loads afresh; the published names stay, as
      // nothing is published below.
      cachedNames_ = loadNames(accountId, *familyId);
      return cachedNames_;
    });
    if (loaded) publishNames(accountId, *loaded);
    return;
  }
  namesLock_.withLock([&] {
    askedNames_.clear();
    cachedNames_.reset();
  });
  // Without a family the published names go as well, or knownName would keep finding them.
  updateFor(accountId, [](const FamilyState& s) {
    FamilyState next = s;
    next.names.clear();
    return next;
  });
}

// The shown family is checked inside the transform, since it may have changed while the names were
// loading; a record of another family leaves the state as it was.
void FamilyRepo::publishNames(const std::string& accountId, const Names& record) {
  const std::optional<FamilyState> changed = updateFor(accountId, [&](const FamilyState& s) {
    const std::optional<std::string> shown = s.shownFamily();
    if (!shown || *shown != record.familyId) return s;
    FamilyState next = s;
    next.names = record.names;
    return next;
  });
  // None means another account is published by now, and there is nothing of this one to persist.
  if (changed) persist();
}

}  // namespace vorla::family
