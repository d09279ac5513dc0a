/*
 * Checks JSON settings field by field and keeps them until a gateway is built from them.
 * Configuring and first use share one mutex, so settings are either in place before the gateway is
 * constructed or refused. Once the gateway exists, callers reach it through an atomic pointer
 * without locking. A text that fails the checks leaves the slot as it was, so a corrected one may
 * follow.
 */
#include "runner-client/main/gateway_slot.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vorla::runnerclient {

namespace {

constexpr std::array<std::string_view, 5> kFields{"runner_origin", "list_origin", "list_anchor", "evidence_authority_key",
                                                  "list_ca_pem"};

[[noreturn]] void reject(std::string_view field, std::string_view problem) {
  throw SettingsError(std::string(field) + ": " + std::string(problem));
}

// https://host[:port], nothing after the authority: the gateway sends https requests only and
// compares request endpoints with the origin as written. libcurl's URL parser reads it; the text
// must be exactly the origin it parsed.
bool isHttpsOrigin(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) throw std::bad_alloc();
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  const auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string copy(value);
    curl_free(value);
    return copy;
  };
  const auto host = part(CURLUPART_HOST);
  const auto port = part(CURLUPART_PORT);
  if (part(CURLUPART_SCHEME) != "https" || !host || host->empty() || part(CURLUPART_USER) ||
      part(CURLUPART_QUERY) || part(CURLUPART_FRAGMENT)) {
    return false;
  }
  // The length test comes before std::stoul, so at most five digits are converted: 99999 converts
  // and is refused by the range, 65535 passes.
  if (port && (port->empty() || port->size() > 5 || std::stoul(*port) < 1 || std::stoul(*port) > 65535)) return false;
  return text == "https://" + *host + (port ? ":" + *port : "");
}

bool isPublicKey(const std::string& text) {
  // 32 bytes are 44 characters of base64, the last one padding.
  Bytes key;
  return decodeBase64Strict(text, key) && key.size() == 32;
}

// At least one certificate block, and no block of another kind (a key pasted by mistake).
bool isCertificatePem(const std::string& text) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
  if (!bio) throw std::bad_alloc();
  int certificates = 0;
  // The verdict after the loop rests on the last entry of OpenSSL's error queue, so entries left
  // by earlier calls on this thread must go first.
  ERR_clear_error();
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) break;
    const unsigned char* cursor = data;
    X509* certificate = std::string_view(name) == PEM_STRING_X509 ? d2i_X509(nullptr, &cursor, length) : nullptr;
    // d2i_X509 moves the cursor past what it parsed; bytes left over mean the block is not exactly
    // one certificate.
    const bool whole = certificate != nullptr && cursor == data + length;
    X509_free(certificate);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (!whole) {
      ERR_clear_error();
      return false;
    }
    ++certificates;
  }
  // The loop ends at the end of the text, or at a block it cannot read.
  const unsigned long last = ERR_peek_last_error();
  ERR_clear_error();
  // Running out of text is reported as a missing start line. Two good certificates followed by the
  // end pass; the same two followed by a block cut short leave another reason and fail. Text
  // without a block also ends with a missing start line, which is why the count is needed.
  return certificates > 0 && ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
}

std::string errorText(std::string_view word, std::string_view message) {
  return nlohmann::json{{"error", word}, {"message", message}}.dump();
}

}  // namespace

GatewaySettings readGatewaySettings(std::string_view text) {
  // With exceptions turned off, broken JSON comes back as a discarded value. A nlohmann exception
  // would slip past configure, which catches SettingsError alone.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw SettingsError("settings: must be one JSON object");
  for (const auto& [key, value] : json.items()) {
    // Unknown names are refused before the fields are read, so a misspelt "runner_orgin" is
    // reported itself and not as a missing "runner_origin".
    bool known = false;
    for (auto field : kFields) known = known || key == field;
    if (!known) reject(key, "unknown field");
  }
  auto readText = [&](std::string_view field) {
    auto found = json.find(std::string(field));
    if (found == json.end()) reject(field, "missing");
    if (!found->is_string()) reject(field, "must be text");
    return found->get<std::string>();
  };
  GatewaySettings settings;
  settings.runnerOrigin = readText("runner_origin");
  if (!isHttpsOrigin(settings.runnerOrigin)) reject("runner_origin", "must be an https origin (https://host[:port])");
  settings.listOrigin = readText("list_origin");
  if (!isHttpsOrigin(settings.listOrigin)) reject("list_origin", "must be an https origin (https://host[:port])");
  settings.listAnchor = readText("list_anchor");
  if (!isPublicKey(settings.listAnchor)) reject("list_anchor", "must be the standard base64 of a 32-byte public key");
  settings.evidenceAuthorityKey = readText("evidence_authority_key");
  if (!isPublicKey(settings.evidenceAuthorityKey))
    reject("evidence_authority_key", "must be the standard base64 of a 32-byte public key");
  settings.listCaPem = readText("list_ca_pem");
  if (!isCertificatePem(settings.listCaPem)) reject("list_ca_pem", "must hold one or more PEM certificates and nothing else");
  return settings;
}

GatewaySlot::GatewaySlot(bool takesSettings) : takesSettings_(takesSettings) {}

GatewaySlot::~GatewaySlot() { delete gateway_.load(); }

// The acquire load pairs with the release store below, so a thread that sees the pointer also sees
// the finished gateway. The second look, under the mutex, keeps two first callers from each making
// one. If the constructor throws, nothing is stored and the next call tries again.
Gateway& GatewaySlot::gateway() {
  if (Gateway* made = gateway_.load(std::memory_order_acquire)) return *made;
  std::lock_guard lock(mutex_);
  if (Gateway* made = gateway_.load(std::memory_order_relaxed)) return *made;
  auto* made = new Gateway(settings_.value_or(GatewaySettings{}));
  gateway_.store(made, std::memory_order_release);
  return *made;
}

// The state is checked before the text is read: malformed settings given after the first use are
// answered "refused", not "settings". The assignment happens after the whole text has passed, so a
// failure does not count as settings given.
std::string GatewaySlot::configure(std::string_view text) {
  if (!takesSettings_)
    return errorText("unavailable",
                     "this build takes no runner gateway settings: it is not configured with VORLA_LOCAL_SERVICES=ON");
  std::lock_guard lock(mutex_);
  if (gateway_.load(std::memory_order_relaxed) != nullptr)
    return errorText("refused", "the runner gateway's settings must be given before its first use");
  if (settings_) return errorText("refused", "the runner gateway's settings were already given");
  try {
    settings_ = readGatewaySettings(text);
  } catch (const SettingsError& e) {
    return errorText("settings", e.what());
  }
  return "{}";
}

}  // namespace vorla::runnerclient
