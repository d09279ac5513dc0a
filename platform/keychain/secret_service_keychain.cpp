/*
 * Maps each keychain call onto libsecret's blocking password functions, with an item's identity
 * and binding held in string attributes. The calls first search, then drop items bound to another
 * machine on this side, because the service knows nothing of that rule. Writes go through one
 * store helper and deletions through one clear helper. Libsecret errors are freed where they
 * appear and reported as an I/O status. No item state is cached between calls.
 */
#include "platform/keychain/secret_service_keychain.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/app_paths.hpp"
#include "platform/keychain/machine_binding.hpp"

namespace platform {

namespace {

const SecretSchema* schema() {
  // The attributes used in searches, clears and stores have to be declared here, as libsecret
  // checks a table against its schema. The entry with the null name ends the list.
  static const SecretSchema kSchema = {
      "platform.Keychain",  // not matched (SECRET_SCHEMA_DONT_MATCH_NAME)
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"accessGroup", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"machine", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Owns a GHashTable of attribute texts (the table copies nothing: the strings live here).
class Attributes {
 public:
  // The strings are copied into members before the table takes pointers to their buffers. An
  // absent account or group is left out of the table: in a search that matches any value, in a
  // store it leaves the item without the attribute.
  explicit Attributes(const KeychainQuery& query)
      : service_(query.service), account_(query.account), group_(query.accessGroup) {
    table_ = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    if (account_) g_hash_table_insert(table_, const_cast<char*>("account"), account_->data());
    if (group_) g_hash_table_insert(table_, const_cast<char*>("accessGroup"), group_->data());
  }
  void setAccessible(const std::string& accessible) {
    // Copied into the member first, so that the table's pointer does not depend on how long the
    // argument lives.
    accessible_ = accessible;
    g_hash_table_insert(table_, const_cast<char*>("accessible"), accessible_.data());
  }
  void setMachine(const std::string& machine) {
    machine_ = machine;
    g_hash_table_insert(table_, const_cast<char*>("machine"), machine_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  // A copy would share the table pointer, release it twice and point at the strings of another
  // object.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  std::string service_;
  std::optional<std::string> account_;
  std::optional<std::string> group_;
  std::string accessible_;
  std::string machine_;
  GHashTable* table_;
};

// Takes ownership of `error`; the caller must not use it afterwards.
KeychainStatus failed(GError* error) {
  // The message may name the item but never its value; it is not logged here either way.
  g_error_free(error);
  return kKeychainIoError;
}

// One item a search found, with the attributes this backend keeps.
struct Found {
  SecretRetrievable* retrievable;  // owned by the search's list
  std::string service;
  std::string account;
  std::optional<std::string> accessGroup;
  std::string accessible;
  std::optional<std::string> machine;

  bool visibleHere() const { return isVisibleHere(machine); }
};

// Every item matching `query`, or a failure status; `list` owns the retrievables.
KeychainStatus search(const KeychainQuery& query, GList*& list, std::vector<Found>& out, bool unlock) {
  Attributes attributes(query);
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL libsecret returns just one match. Unlocking is requested by update
  // and copyOne, while add, count and remove need attributes only and so do not ask for it.
  auto flags = unlock ? static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK) : SECRET_SEARCH_ALL;
  list = secret_password_searchv_sync(schema(), attributes.get(), flags, nullptr, &error);
  if (error) return failed(error);
  for (GList* node = list; node; node = node->next) {
    auto* retrievable = static_cast<SecretRetrievable*>(node->data);
    GHashTable* attrs = secret_retrievable_get_attributes(retrievable);
    auto text = [&](const char* key) -> std::optional<std::string> {
      // The text belongs to `attrs`, so it is copied before the table is released at the end of
      // the loop body.
      auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, key));
      if (!v) return std::nullopt;
      return std::string(v);
    };
    // A missing service, account or accessibility reads as empty text, but a missing group or
    // machine stays absent, because absence has a meaning there: no group, or seen everywhere.
    out.push_back(Found{retrievable, text("service").value_or(""), text("account").value_or(""), text("accessGroup"),
                        text("accessible").value_or(""), text("machine")});
    g_hash_table_unref(attrs);
  }
  return kKeychainSuccess;
}

// Frees the search results on every return path. The `retrievable` pointers in Found are borrowed
// from this list, so it must live as long as they are used. A null list, as after a failed search,
// is fine to free.
struct SearchList {
  GList* list = nullptr;
  ~SearchList() { g_list_free_full(list, g_object_unref); }
};

// Without `machine` the clear covers matching items of any machine; with it, only those that
// recorded that id. A false result with no error set means that nothing was deleted, hence
// ItemNotFound.
KeychainStatus clearMatching(const KeychainQuery& query, const std::optional<std::string>& machine) {
  Attributes attributes(query);
  if (machine) attributes.setMachine(*machine);
  GError* error = nullptr;
  gboolean removed = secret_password_clearv_sync(schema(), attributes.get(), nullptr, &error);
  if (error) return failed(error);
  return removed ? kKeychainSuccess : kKeychainItemNotFound;
}

}  // namespace

std::shared_ptr<SecretServiceKeychain> SecretServiceKeychain::connect() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An empty variable counts as no session bus.
  if (!bus || !*bus) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // The handle only proved that the service answers. Later calls pass no service and let libsecret
  // find the default one.
  g_object_unref(service);
  // make_shared cannot reach the private constructor.
  std::shared_ptr<SecretServiceKeychain> keychain(new SecretServiceKeychain());
  // A probe: a service that cannot even search is as good as none.
  std::optional<std::size_t> n;
  // ItemNotFound is the expected answer and shows a working search just as Success does. count
  // searches without asking to unlock, so the probe does not do so either.
  auto status = keychain->count(KeychainQuery{applicationName() + ".keychain.probe", std::string("probe")}, n);
  if (status != kKeychainSuccess && status != kKeychainItemNotFound) return nullptr;
  return keychain;
}

KeychainStatus SecretServiceKeychain::store(const KeychainItemKey& key, const Bytes& data,
                                            const std::string& accessible, const std::optional<std::string>& machine) {
  Attributes attributes(KeychainQuery{key.service, key.account, false, key.accessGroup});
  attributes.setAccessible(accessible);
  if (machine) attributes.setMachine(*machine);
  // The length is passed explicitly, so the data may be empty or contain zero bytes.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                        static_cast<gssize>(data.size()), "application/octet-stream");
  GError* error = nullptr;
  std::string label = key.service + " / " + key.account;
  gboolean ok = secret_password_storev_binary_sync(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                   label.c_str(), value, nullptr, &error);
  // Released before the result is looked at, so success and failure both give up this reference.
  secret_value_unref(value);
  if (!ok) return error ? failed(error) : kKeychainIoError;
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::add(const KeychainNewItem& item) {
  const KeychainQuery same{item.service, item.account, false, item.accessGroup};
  SearchList list;
  std::vector<Found> found;
  if (auto status = search(same, list.list, found, false); status != kKeychainSuccess) return status;
  // The duplicate check runs over all results before anything is cleared, so a refused add deletes
  // nothing. For example, adding ("grp", "a") without a group also finds the item of group "g",
  // which is skipped here and does not make the new one a duplicate.
  for (const auto& f : found) {
    if (f.accessGroup != item.accessGroup) continue;  // a query without a group matches every group
    if (f.visibleHere()) return kKeychainDuplicateItem;
  }
  // Another machine's copy of this item is replaced, as if it were not there.
  for (const auto& f : found) {
    if (f.accessGroup != item.accessGroup || f.visibleHere()) continue;
    // ItemNotFound is accepted, since the item may have gone between the search and this call.
    auto status = clearMatching(same, f.machine);
    if (status != kKeychainSuccess && status != kKeychainItemNotFound) return status;
  }
  return store(KeychainItemKey{item.service, item.account, item.accessGroup}, item.data, item.accessible,
               machineBindingFor(item.accessible));
}

KeychainStatus SecretServiceKeychain::update(const KeychainQuery& query, const Bytes& data) {
  SearchList list;
  std::vector<Found> found;
  if (auto status = search(query, list.list, found, true); status != kKeychainSuccess) return status;
  bool any = false;
  for (const auto& f : found) {
    // Another machine's items are left untouched and do not count as matches. If they are all
    // there is, the call reports ItemNotFound.
    if (!f.visibleHere()) continue;
    // The recorded machine is passed back rather than worked out again, so an update neither binds
    // an unbound item nor changes a binding. Items are written one by one, and the first failure
    // ends the loop.
    any = true;
    // Storing under the same attributes replaces the item's secret and keeps its attributes.
    auto status = store(KeychainItemKey{f.service, f.account, f.accessGroup}, data, f.accessible, f.machine);
    if (status != kKeychainSuccess) return status;
  }
  return any ? kKeychainSuccess : kKeychainItemNotFound;
}

KeychainStatus SecretServiceKeychain::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) {
  SearchList list;
  std::vector<Found> found;
  if (auto status = search(query, list.list, found, true); status != kKeychainSuccess) return status;
  for (const auto& f : found) {
    // The first visible item in the order the service returned them is the answer; `out` is set
    // only once its secret has been read.
    if (!f.visibleHere()) continue;
    GError* error = nullptr;
    SecretValue* value = secret_retrievable_retrieve_secret_sync(f.retrievable, nullptr, &error);
    if (error) return failed(error);
    if (!value) return kKeychainIoError;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied before it is released. A length of 0 gives
    // an empty but present result.
    out = Bytes(reinterpret_cast<const std::uint8_t*>(bytes),
                reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return kKeychainSuccess;
  }
  return kKeychainItemNotFound;
}

KeychainStatus SecretServiceKeychain::count(const KeychainQuery& query, std::optional<std::size_t>& out) {
  SearchList list;
  std::vector<Found> found;
  if (auto status = search(query, list.list, found, false); status != kKeychainSuccess) return status;
  std::size_t n = 0;
  for (const auto& f : found) n += f.visibleHere() ? 1 : 0;
  // Found items that are all hidden give the same answer as none, and `out` stays as it was.
  if (n == 0) return kKeychainItemNotFound;
  out = n;
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::remove(const KeychainQuery& query) {
  SearchList list;
  std::vector<Found> found;
  if (auto status = search(query, list.list, found, false); status != kKeychainSuccess) return status;
  bool visible = false;
  // Visibility decides only the status. The clear below names no machine, so hidden items go as
  // well: with two matches, both from another machine, both are covered by the clear and the call
  // still reports ItemNotFound.
  for (const auto& f : found) visible = visible || f.visibleHere();
  if (found.empty()) return kKeychainItemNotFound;
  auto status = clearMatching(query, std::nullopt);
  if (status != kKeychainSuccess && status != kKeychainItemNotFound) return status;
  return visible ? kKeychainSuccess : kKeychainItemNotFound;
}

}  // namespace platform
