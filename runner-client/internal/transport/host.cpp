/*
 * Answers with the identity document of the host behind an endpoint, from a kept entry or by a GET
 * of /host. Only the runner's own origin is cached, and an entry counts only under the
 * verification count it was fetched with. A fetched document is checked and rebuilt before it is
 * kept or returned, and failures become error words. hostMu_ guards the shared maps and is not
 * held during the request.
 */
#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/support/json_read.hpp"
#include "runner-client/internal/support/patterns.hpp"
#include "runner-client/internal/transport/stage.hpp"
#include "runner-client/internal/transport/transport.hpp"

namespace vorla::runnerclient {

namespace {

constexpr std::size_t kHostDocumentLimit = 1024;

// The host document re-encoded with exactly its three keys, or nullopt when it fails a check.
std::optional<std::string> readHostDocument(std::span<const std::uint8_t> bytes) {
  try {
    auto value = readOneValue(asText(bytes));
    if (!value.is_object()) return std::nullopt;
    // A missing key becomes an empty string, which the checks below refuse. They also refuse one
    // key used for both roles.
    auto hostId = optionalText(value, "host_id").value_or("");
    auto signing = optionalText(value, "signing_public_key").value_or("");
    auto routing = optionalText(value, "routing_public_key").value_or("");
    if (!validID(hostId) || !validKey(signing) || !validKey(routing) || signing == routing) return std::nullopt;
    // Nothing needs escaping, since validID and validKey admit only hex digits and hyphens.
    return "{\"host_id\":\"" + hostId + "\",\"signing_public_key\":\"" + signing + "\",\"routing_public_key\":\"" +
           routing + "\"}";
  } catch (const JsonRejected&) {
    return std::nullopt;
  }
}

}  // namespace

Reply Gateway::host(const std::string& endpoint, HostRead read) {
  bool cacheable = endpoint == settings_.runnerOrigin;
  // Read before the request goes out. If the count changes meanwhile, the answer is still returned
  // but not kept.
  std::uint64_t n = verifications_.load();
  std::optional<HostEntry> entry;
  // A check asks the host whatever is kept; what it reads is kept as any answer of the host is.
  if (cacheable && read == HostRead::KeptWhileAnswering) {
    // Kept for this verification, and the host answered lately: else it is asked again.
    const auto now = wallNow();
    std::lock_guard lock(hostMu_);
    auto it = hosts_.find(endpoint);
    auto answered = answeredAt_.find(endpoint);
    if (it != hosts_.end() && it->second.verification == n && answered != answeredAt_.end() &&
        now - answered->second < settings_.hostReuse) {
      entry = it->second;
    }
  }
  if (!entry) {
    HttpResponse response;
    try {
      response = send(Context::withTimeout(settings_.hostLimit), endpoint, "GET", "/host", "application/json",
                      "application/json", {}, settings_.hostLimit, true, kHostDocumentLimit);
    } catch (const std::exception&) {
      auto error = std::current_exception();
      if (hasFault(error, Fault::Request)) return errorReply("protocol");
      return refused(error);
    }
    // Error statuses return from the chain below without touching hosts_. A 404 is an answer, not
    // a failure: it is kept as absent and can be served from the cache.
    HostEntry fresh{n, {}, false};
    if (response.status == 404) {
      fresh.absent = true;
    } else if (response.status == 401 || response.status == 403) {
      return errorReply("authorization");
    } else if (response.status == 429) {
      return errorReply("busy");
    } else if (response.status != 200) {
      return errorReply("unavailable");
    } else {
      if (!mediaTypeIs(response.contentType, "application/json") || response.overLimit || response.bodyError)
        return errorReply("protocol");
      auto document = readHostDocument(response.body);
      if (!document) return errorReply("protocol");
      fresh.document = std::move(*document);
    }
    if (cacheable) {
      std::lock_guard lock(hostMu_);
      if (verifications_.load() == n) hosts_[endpoint] = fresh;
    }
    entry = std::move(fresh);
  }
  if (entry->absent) return errorReply("absent");
  Reply reply;
  reply.body = SecretBytes(entry->document.begin(), entry->document.end());
  // Read anew for each reply, also when the document itself comes from the cache.
  if (cacheable) reply.minimum = attestedMinimum();
  return reply;
}

}  // namespace vorla::runnerclient
