#include "platform/keychain/secret_service_keychain.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "platform/core/app_paths.hpp"

namespace platform {

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "platform.Keychain",  // not matched (SECRET_SCHEMA_DONT_MATCH_NAME)
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Owns a GHashTable of attribute texts (the table copies nothing: the strings live here).
class Attributes {
 public:
  explicit Attributes(const KeychainQuery& query) : service_(query.service), account_(query.account) {
    table_ = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    if (account_) g_hash_table_insert(table_, const_cast<char*>("account"), account_->data());
  }
  void setAccessible(const std::string& accessible) {
    accessible_ = accessible;
    g_hash_table_insert(table_, const_cast<char*>("accessible"), accessible_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  std::string service_;
  std::optional<std::string> account_;
  std::string accessible_;
  GHashTable* table_;
};

KeychainStatus failed(GError* error) {
  // The message may name the item but never its value; it is not logged here either way.
  g_error_free(error);
  return kKeychainIoError;
}

}  // namespace

std::shared_ptr<SecretServiceKeychain> SecretServiceKeychain::connect() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return nullptr;
  }
  g_object_unref(service);
  std::shared_ptr<SecretServiceKeychain> keychain(new SecretServiceKeychain());
  // A probe: a service that cannot even search is as good as none.
  std::optional<std::size_t> n;
  auto status = keychain->count(KeychainQuery{applicationName() + ".keychain.probe", std::string("probe")}, n);
  if (status != kKeychainSuccess && status != kKeychainItemNotFound) return nullptr;
  return keychain;
}

KeychainStatus SecretServiceKeychain::store(const std::string& service, const std::string& account,
                                            const Bytes& data, const std::string& accessible) {
  Attributes attributes(KeychainQuery{service, account});
  attributes.setAccessible(accessible);
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                        static_cast<gssize>(data.size()), "application/octet-stream");
  GError* error = nullptr;
  std::string label = service + " / " + account;
  gboolean ok = secret_password_storev_binary_sync(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                   label.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (!ok) return error ? failed(error) : kKeychainIoError;
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::add(const KeychainNewItem& item) {
  std::optional<std::size_t> n;
  auto status = count(KeychainQuery{item.service, item.account}, n);
  if (status == kKeychainSuccess) return kKeychainDuplicateItem;
  if (status != kKeychainItemNotFound) return status;
  return store(item.service, item.account, item.data, item.accessible);
}

KeychainStatus SecretServiceKeychain::update(const KeychainQuery& query, const Bytes& data) {
  Attributes attributes(query);
  GError* error = nullptr;
  GList* found = secret_password_searchv_sync(
      schema(), attributes.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
      nullptr, &error);
  if (error) return failed(error);
  if (!found) return kKeychainItemNotFound;
  KeychainStatus status = kKeychainSuccess;
  for (GList* node = found; node && status == kKeychainSuccess; node = node->next) {
    auto* retrievable = static_cast<SecretRetrievable*>(node->data);
    GHashTable* attrs = secret_retrievable_get_attributes(retrievable);
    auto text = [&](const char* key) {
      auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, key));
      return std::string(v ? v : "");
    };
    // Storing under the same attributes replaces the item's secret and keeps its attributes.
    status = store(text("service"), text("account"), data, text("accessible"));
    g_hash_table_unref(attrs);
  }
  g_list_free_full(found, g_object_unref);
  return status;
}

KeychainStatus SecretServiceKeychain::copyOne(const KeychainQuery& query, std::optional<Bytes>& out) {
  Attributes attributes(query);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(schema(), attributes.get(), nullptr, &error);
  if (error) return failed(error);
  if (!value) return kKeychainItemNotFound;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  out = Bytes(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
  secret_value_unref(value);
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::count(const KeychainQuery& query, std::optional<std::size_t>& out) {
  Attributes attributes(query);
  GError* error = nullptr;
  GList* found = secret_password_searchv_sync(schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
  if (error) return failed(error);
  if (!found) return kKeychainItemNotFound;
  out = g_list_length(found);
  g_list_free_full(found, g_object_unref);
  return kKeychainSuccess;
}

KeychainStatus SecretServiceKeychain::remove(const KeychainQuery& query) {
  Attributes attributes(query);
  GError* error = nullptr;
  gboolean removed = secret_password_clearv_sync(schema(), attributes.get(), nullptr, &error);
  if (error) return failed(error);
  return removed ? kKeychainSuccess : kKeychainItemNotFound;
}

}  // namespace platform
