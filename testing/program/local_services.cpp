/*
 * Starts a set of loopback services in one process, wires them to each other, and can keep their
 * keys, ports and state in a directory so that the next start looks the same to clients. The
 * constructor does the work in order: options are checked, remembered ports and keys are loaded,
 * services start to listen, callbacks join them, and saved state is attached. It then publishes
 * the release list and renews certificates. With a state directory it also writes the ports and
 * services.json. Without one, everything lives in memory and the saving steps do nothing.
 * Callbacks hold plain pointers to services that this object owns.
 */
#include "testing/program/local_services.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "platform/core/atomic_file.hpp"
#include "platform/core/private_directory.hpp"
#include "runner-client/internal/approval/approval.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "testing/runner/list_checks.hpp"
#include "testing/runner/publisher.hpp"

namespace vorla::localservices {

namespace {

using Json = nlohmann::ordered_json;

// The CA far outlives its leaves, so a client that holds its certificate goes on accepting the
// leaves signed later.
constexpr long kCaSeconds = 10L * 365 * 86400;
constexpr long kLeafSeconds = 30L * 86400;
// Must stay below kLeafSeconds, or a fresh leaf would count as due at once. With 30 and 2 days, a
// leaf is replaced from about its 28th day on, so renewCertificates has to run within those last
// two days.
constexpr long kRenewBefore = 2L * 86400;
constexpr int kServicesFormat = 1;
// Idle kept-alive connections are closed after a second, so a stop never waits long for them.
constexpr int kIdleSeconds = 1;
// A device following a turn reads its progress well within this.
constexpr std::int64_t kAbandonedTurnMs = 10'000;

// The same seed gives the same Ed25519 pair, which is why the keys file holds seeds and not key
// pairs. The size is checked first because libsodium reads a fixed number of bytes through the
// bare pointer.
SigningKey signingKeyFrom(const platform::Bytes& seed) {
  if (seed.size() != crypto_sign_SEEDBYTES) throw std::runtime_error("a signing seed of the wrong size");
  SigningKey key;
  crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed.data());
  return key;
}

// The CA supplies both the issuer name and the signing key, so `ca` must hold its private key and
// not just its certificate.
KeyCert leafFrom(const KeyCert& ca) { return makeCertificate(&ca, false, "127.0.0.1", nullptr, kLeafSeconds); }

// The result includes the private key, so it belongs in the keys file and not in
// servicesDocument().
Json pair(const KeyCert& keyCert) { return Json{{"key_pem", keyCert.keyPem()}, {"cert_pem", keyCert.certPem()}}; }
// Throws on a missing field as well as on PEM that does not parse; loadOrMakeKeys turns either
// into a StateFileError.
KeyCert pairFrom(const Json& json) {
  return KeyCert::fromPem(json.at("key_pem").get<std::string>(), json.at("cert_pem").get<std::string>());
}

// Expects the hex that toJson writes: 64 digits for 32 bytes. Another length throws here, before
// the bytes reach a key derivation.
platform::Bytes seedFrom(const Json& json) {
  platform::Bytes seed = platform::fromHex(json.get<std::string>());
  if (seed.size() != 32) throw std::runtime_error("a seed of the wrong size");
  return seed;
}

// UTC to the second. The text has 20 characters, so it fits the buffer with its terminator.
std::string nowRfc3339() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

// The range of ports below those the kernel hands out by itself, so a port picked here is not lost
// to some outgoing connection between two starts. With the default 32768 the range is 20000 to
// 32767; a kernel range that starts at 20000 or lower leaves nothing and gives nullopt.
std::optional<std::pair<int, int>> keepablePorts() {
  constexpr int kLowest = 20000;  // clear of the registered ports most local servers use
  int ephemeralLow = 32768;       // the kernel's default
  // If the file cannot be opened, the extraction leaves the variable alone and the default above
  // stands.
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
  if (ephemeralLow - 1 < kLowest) return std::nullopt;
  return std::pair{kLowest, ephemeralLow - 1};
}

namespace {

// Gives empty text for a claim that is missing, cannot be opened or is a symbolic link, as well as
// for one still empty. stillKept reads empty text as a claim in progress, so in doubt the port
// counts as taken.
std::string readClaim(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Whether the state directory named by a claim of `port` still keeps it: it is there and its
// saved ports, once saved, name the port.
bool stillKept(const std::string& owner, int port) {
  std::error_code error;
  if (owner.empty()) return true;  // being written this moment
  // A directory that cannot be examined also gives false here, because the error overload does not
  // throw.
  if (!std::filesystem::is_directory(owner, error)) return false;
  try {
    const auto saved = StateDirectory(owner).read("ports");
    // No saved ports yet means a first start that has claimed the port but not reached the end of
    // its constructor, where the ports are written.
    if (!saved) return true;
    for (const auto& [name, kept] : saved->items())
      if (kept.is_number_integer() && kept.get<int>() == port) return true;
    // The owner has saved its ports and this one is not among them, for example a candidate it
    // claimed but could not listen on. The claim is free to be taken over.
    return false;
  } catch (const std::exception&) {
    return true;  // unreadable for now: left to its owner
  }
}

}  // namespace

// One directory per user, shared by all state directories of that user: claims work only if each
// process looks in the same place. The user id keeps two users from meeting in one directory.
std::filesystem::path keptPortClaims() {
  return std::filesystem::path("/tmp") / ("vorla-local-services-ports-" + std::to_string(::getuid()));
}

// Records that `stateDirectory` keeps `port`, as a file named after the port that holds the
// directory's path. False means that another directory still keeps the port, or that both attempts
// met a claim. Claims are a courtesy between starts: where they cannot be recorded at all, the
// answer is true and listening itself decides.
bool claimKeptPort(int port, const std::filesystem::path& stateDirectory, const std::filesystem::path& claims) {
  try {
    platform::ensurePrivateDirectory(claims);
  } catch (const std::exception&) {
    return true;
  }
  const auto file = claims / std::to_string(port);
  // The path is made absolute and normal because owners are compared as text: "state" and
  // "./state" must give the same claim, whatever the working directory of the process that reads
  // it. Symbolic links are not resolved.
  const std::string owner = std::filesystem::absolute(stateDirectory).lexically_normal().string();
  // Two rounds are enough for a takeover: the first finds a stale claim and removes it, the second
  // creates the new one. If another process created its own in between, the second round judges
  // that claim afresh.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes creating the file the deciding step: of two processes that claim the same port
    // at once, one gets the descriptor and the other EEXIST.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      const bool written = ::write(fd, owner.data(), owner.size()) == static_cast<ssize_t>(owner.size());
      ::close(fd);
      // A cut-off path would name some other directory as the owner, so a partial claim is
      // removed. The port is still granted, just without a record.
      if (!written) ::unlink(file.c_str());
      return true;
    }
    if (errno != EEXIST) return true;
    const std::string claimed = readClaim(file);
    // The directory's own claim from an earlier start: claiming again changes nothing.
    if (claimed == owner) return true;
    if (stillKept(claimed, port)) return false;
    // A claim whose state directory has gone or moved on: taken over (one of two at once wins).
    if (readClaim(file) == claimed) ::unlink(file.c_str());
  }
  return false;
}

// The lasting identity of one set of services: what clients pin or hold between starts. Signing
// keys are kept as seeds and derived when asked for. A new field needs a place in make(), toJson()
// and fromJson(), and a fallback in fromJson() if older key files are to load.
struct LocalServices::Keys {
  KeyCert ca;
  KeyCert hostTls;
  KeyCert listTls;
  KeyCert updatesTls;
  platform::Bytes authoritySeed;
  platform::Bytes updateSigningSeed;
  platform::Bytes anchorSeed;
  RunnerKeys runner;
  platform::Bytes tokenSecret;
  std::string publishableKey;

  SigningKey authority() const { return signingKeyFrom(authoritySeed); }
  SigningKey anchor() const { return signingKeyFrom(anchorSeed); }

  static Keys make() {
    Keys keys;
    // The CA comes first because the three leaves below are signed with its key.
    keys.ca = makeCertificate(nullptr, true, "Vorla Local Services CA", nullptr, kCaSeconds);
    keys.hostTls = leafFrom(keys.ca);
    keys.listTls = leafFrom(keys.ca);
    keys.updatesTls = leafFrom(keys.ca);
    keys.updateSigningSeed = platform::randomBytes(32);
    keys.authoritySeed = platform::randomBytes(32);
    keys.anchorSeed = platform::randomBytes(32);
    keys.runner = RunnerKeys::generate();
    keys.tokenSecret = platform::randomBytes(32);
    // 16 random bytes make 32 hex digits, so the key has 38 characters with its prefix.
    keys.publishableKey = "local-" + platform::toHex(platform::randomBytes(16));
    return keys;
  }

  // Contains private keys and seeds. The names must match those in fromJson(): for most of them a
  // renamed entry makes existing files count as damaged, while a renamed update entry would
  // quietly be replaced by a new key.
  Json toJson() const {
    Json json = Json::object();
    json["ca"] = pair(ca);
    json["runner_host_tls"] = pair(hostTls);
    json["release_list_tls"] = pair(listTls);
    json["updates_tls"] = pair(updatesTls);
    json["update_signing_seed"] = platform::toHex(updateSigningSeed);
    json["evidence_authority_seed"] = platform::toHex(authoritySeed);
    json["list_anchor_seed"] = platform::toHex(anchorSeed);
    json["runner"] = Json{{"host_id", runner.hostId},
                          {"routing_seed", platform::toHex(runner.routingSeed)},
                          {"frame_seed", platform::toHex(runner.frameSeed)},
                          {"signing_seed", platform::toHex(runner.signingSeed)}};
    json["backend_token_secret"] = platform::toHex(tokenSecret);
    json["publishable_key"] = publishableKey;
    return json;
  }

  // Throws on the first entry that is missing or malformed, apart from the two update entries,
  // which have fallbacks. The CA is read first since the fallback leaf is signed with it.
  static Keys fromJson(const Json& json) {
    Keys keys;
    keys.ca = pairFrom(json.at("ca"));
    keys.hostTls = pairFrom(json.at("runner_host_tls"));
    keys.listTls = pairFrom(json.at("release_list_tls"));
    // Keys saved before the update feed existed get its key and certificate now.
    keys.updatesTls = json.contains("updates_tls") ? pairFrom(json.at("updates_tls")) : leafFrom(keys.ca);
    // A seed made here exists in memory alone until loadOrMakeKeys saves it.
    keys.updateSigningSeed =
        json.contains("update_signing_seed") ? seedFrom(json.at("update_signing_seed")) : platform::randomBytes(32);
    keys.authoritySeed = seedFrom(json.at("evidence_authority_seed"));
    keys.anchorSeed = seedFrom(json.at("list_anchor_seed"));
    const Json& runner = json.at("runner");
    keys.runner = RunnerKeys{runner.at("host_id").get<std::string>(), seedFrom(runner.at("routing_seed")),
                             seedFrom(runner.at("frame_seed")), seedFrom(runner.at("signing_seed"))};
    keys.tokenSecret = seedFrom(json.at("backend_token_secret"));
    keys.publishableKey = json.at("publishable_key").get<std::string>();
    if (keys.publishableKey.empty()) throw std::runtime_error("an empty publishable key");
    return keys;
  }
};

// These names tie several places together: the keys of options_.ports, the "ports" file, ports()
// and the calls of listenAs. A service left out here could not be given a port, and its saved port
// would be ignored on load.
const std::vector<std::string>& LocalServices::serviceNames() {
  static const std::vector<std::string> names{"backend",   "realtime",  "runner", "release_list",
                                              "downloads", "analytics", "updates"};
  return names;
}

const std::string& LocalServices::runnerDigest() { return kRunnerDigest; }

const std::string& LocalServices::routerDigest() {
  static const std::string digest = digestOf('c');
  return digest;
}

// A given port wins over a remembered one, even when it is 0: asking for 0 sets aside a remembered
// 20500. The result 0 stands for no fixed port.
int LocalServices::portOf(const std::string& name) const {
  if (auto given = options_.ports.find(name); given != options_.ports.end()) return given->second;
  auto remembered = remembered_.find(name);
  return remembered == remembered_.end() ? 0 : remembered->second;
}

void LocalServices::loadRememberedPorts() {
  if (!directory_) return;
  const auto saved = directory_->read("ports");
  if (!saved) return;
  try {
    // Goes through the known names rather than the file's entries, so an unknown entry does no
    // harm and a missing one leaves that service without a remembered port.
    for (const std::string& name : serviceNames()) {
      if (!saved->contains(name)) continue;
      const int port = saved->at(name).get<int>();
      // 0 is refused here though options accept it, because the file records ports that were in
      // use. A saved 70000 ends the start with a StateFileError that names the service.
      if (port < 1 || port > 65535) throw std::runtime_error("port " + std::to_string(port) + " of " + name);
      remembered_[name] = port;
    }
  } catch (const std::exception& e) {
    throw StateFileError(directory_->file("ports").string() + " is damaged: " + e.what());
  }
}

template <class Make>
auto LocalServices::listenAs(const std::string& name, Make make) -> decltype(make(0)) {
  // Calls `make` with a port until it returns a listening service. `make` may run several times,
  // so it must not use up what it captures, and it must report a port it cannot have as
  // std::runtime_error; other exceptions leave at once.
  const int port = portOf(name);
  // A given or remembered port is this state directory's to keep.
  if (directory_ && port != 0) claimKeptPort(port, directory_->path(), options_.portClaims);
  // A given port has no fallback: if `make` throws, the start fails. A given 0 also ends here.
  if (options_.ports.count(name) != 0) return make(port);
  if (port == 0) {
    // A first start with kept state picks a port it will find free again: one no other state
    // directory keeps, nor any program listens on.
    const auto keepable = directory_ ? keepablePorts() : std::nullopt;
    if (keepable) {
      std::mt19937 random{std::random_device{}()};
      std::uniform_int_distribution<int> pick(keepable->first, keepable->second);
      // The tries are bounded; after 64 the service takes whatever port the system gives. Each
      // candidate is claimed before it is tried, so two first starts at once do not settle on the
      // same one.
      for (int attempt = 0; attempt < 64; ++attempt) {
        const int candidate = pick(random);
        // A claim whose port then proves to be in use stays behind. It lapses once this
        // directory's ports are saved without it, as stillKept finds.
        if (!claimKeptPort(candidate, directory_->path(), options_.portClaims)) continue;
        try {
          return make(candidate);
        } catch (const std::runtime_error&) {
          // taken: another
        }
      }
    }
    // Reached without a state directory, without a keepable range, or after the tries ran out.
    return make(0);
  }
  try {
    return make(port);
  } catch (const std::runtime_error&) {
    if (options_.report)
      options_.report(name + " cannot listen on 127.0.0.1:" + std::to_string(port) +
                      " again (the port is in use); it listens on a free port");
    // The constructor later saves the port in use, so this one takes the place of the remembered
    // port at the next start.
    return make(0);
  }
}

// Asks the running services and not the options, so ports chosen by the system or by a fallback
// are the ones saved. All seven services must exist before this is called.
Json LocalServices::ports() const {
  Json ports = Json::object();
  ports["backend"] = backend_->server().port();
  ports["realtime"] = realtime_->port();
  ports["runner"] = host_->port();
  ports["release_list"] = listOrigin_->server().port();
  ports["downloads"] = downloads_->server().port();
  ports["analytics"] = analytics_->server().port();
  ports["updates"] = updates_->server().port();
  return ports;
}

LocalServices::LocalServices(LocalServicesOptions options) : options_(std::move(options)) {
  // Checked before anything is created: a misspelt name or a bad port leaves no files and no
  // listening service behind.
  for (const auto& [name, port] : options_.ports) {
    if (std::find(serviceNames().begin(), serviceNames().end(), name) == serviceNames().end())
      throw std::invalid_argument("no service is called \"" + name + "\"");
    if (port < 0 || port > 65535) throw std::invalid_argument("port " + std::to_string(port) + " of " + name + " is out of range");
  }
  if (options_.stateDirectory) {
    directory_ = std::make_unique<StateDirectory>(*options_.stateDirectory);
    keeper_ = std::make_unique<StateKeeper>(*directory_, options_.report);
  }
  // Must come before the first listenAs, which looks up remembered ports through portOf.
  loadRememberedPorts();
  // Must come before the services, which take their certificates, seeds and secrets from keys_.
  loadOrMakeKeys();
  publishableKey_ = keys_->publishableKey;

  backend_ = listenAs("backend", [&](int port) {
    return std::make_unique<LocalBackend>(LocalBackendOptions{publishableKey_, LoopbackServer::Transport::Plain, port,
                                                              keys_->tokenSecret, kIdleSeconds});
  });
  appFunctions_ = std::make_unique<LocalAppFunctions>(*backend_);
  accountFunctions_ = std::make_unique<LocalAccountFunctions>(*backend_);
  connectors_ = std::make_unique<ConnectorsStandIn>(*backend_);
  connectors_->setCatalogue(ConnectorsStandIn::sampleCatalogue());  // a saved state replaces it
  lists_ = std::make_unique<ListStandIn>(*backend_, std::make_shared<encryption::LibsodiumCryptoBox>());
  familySetup_ = std::make_unique<FamilySetupStandIn>(*backend_);
  devices_ = std::make_unique<DevicesStandIn>(*backend_, *lists_);
  // As the family's host: every new family gets the runner's offer, then the state is saved.
  familySetup_->onChange([this] {
    offerToNewFamilies();
    changed();
  });

  LocalRealtime::Options realtime;
  realtime.publishableKey = publishableKey_;
  // Realtime accepts the tokens the backend accepts, by asking it each time, so the two cannot
  // disagree about a session.
  realtime.acceptsToken = [backend = backend_.get()](const std::string& token) {
    return backend->acceptsAccessToken(token);
  };
  realtime.keepFrames = false;
  realtime_ = listenAs("realtime", [&](int port) {
    // A copy for each call, because listenAs may call this again with another port; moving the
    // shared options would leave the second try without its key and token check.
    LocalRealtime::Options options = realtime;
    // The cast loses nothing: given and remembered ports were both checked to be at most 65535.
    options.port = static_cast<std::uint16_t>(port);
    return std::make_unique<LocalRealtime>(std::move(options));
  });
  spaces_ = std::make_unique<SpaceRecordStandIn>(*backend_, realtime_.get());
  auto bootstrapCrypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  bootstrapCrypto->initialize();
  familySetup_->serveBootstrap(*lists_, *spaces_, std::move(bootstrapCrypto));
  // The members' names are the preferred names the account functions keep.
  familyMembers_ = std::make_unique<FamilyMembersStandIn>(*backend_, *lists_, spaces_.get(), accountFunctions_.get());
  familyMembers_->onChange([this] { changed(); });
  invitations_ = std::make_unique<InvitationsStandIn>(*backend_, *lists_, std::make_shared<encryption::LibsodiumCryptoBox>());
  invitations_->onChange([this] { changed(); });
  InvitationsStandIn::Connections joining;
  joining.spaces = spaces_.get();
  joining.realtime = realtime_.get();
  joining.profileName = [accounts = accountFunctions_.get()](const std::string& accountId) -> std::optional<std::string> {
    // The stored name is JSON and may be something other than a string, such as null for an
    // account without one; that becomes nullopt.
    const nlohmann::ordered_json name = accounts->storedName(accountId);
    return name.is_string() ? std::optional(name.get<std::string>()) : std::nullopt;
  };
  // The invitee reaches the family's enrolled runner, as "runner_status" names it.
  joining.host = [setup = familySetup_.get()](const std::string& familyId) { return setup->enrolledRunner(familyId); };
  invitations_->connect(std::move(joining));

  host_ = listenAs("runner", [&](int port) {
    return std::make_unique<RunnerTestHost>(
        keys_->authority().secretKey,
        LoopbackOptions{
            .certificate = keys_->hostTls, .keepAlive = true, .threads = 48, .port = port, .idleSeconds = kIdleSeconds});
  });
  // Built with the saved keys, so devices enrolled before a restart meet the same runner identity.
  runner_ = std::make_unique<LocalRunner>(*host_, keys_->runner);
  runner_->setTokenCheck([backend = backend_.get()](const std::string& token) { return backend->accountOf(token); });
  // Its replies name the question they answer, so that the replies of one chat read apart.
  ScriptedReply replies;
  replies.quotesQuestion = true;
  runner_->scriptReply(replies);
  // As a host reads them from the backend, the runner checks devices, enrollments and family
  // membership against the accounts' and families' signed lists.
  readListsOf(*runner_, *lists_);
  // A device in PIN recovery speaks with the key its pending device request registered.
  runner_->setPendingDevices([setup = familySetup_.get()](const std::string& accountId, const std::string& deviceKeyId) {
    return setup->pendingDeviceKey(accountId, deviceKeyId);
  });
  // The backend's runner status follows what the runner activates (which saves the state).
  runner_->onActivation([setup = familySetup_.get()](const RunnerEnrollment& enrolled) { setup->activated(enrolled.id); });
  // The runner proposes its personal grant when a device asks for its personal recipient.
  runner_->onPersonalRecipient([setup = familySetup_.get()](const PersonalRecipientRequest& request) {
    setup->hostProposes(request.accountId, request.enrollmentId, request.recipient.personalSpaceId,
                        request.recipient.recipientKeyId, platform::toHex(request.recipient.publicKey));
  });

  // As a host learns from the backend, the runner finds an account's personal space where its
  // device registered it.
  runner_->setPersonalSpaceLookup([spaces = spaces_.get()](const std::string& accountId) -> std::optional<std::string> {
    const auto reader = spaces->readerOf(accountId);
    // An empty id counts as no registered space, so the runner never gets an empty string to look
    // up.
    if (!reader || reader->personalSpaceId.empty()) return std::nullopt;
    return reader->personalSpaceId;
  });
  // As the family's host, the runner e-mails invitation links through the invitations' mailbox.
  runner_->setInviteEmail([invitations = invitations_.get()](const std::string& accountId, const std::string& invitationId,
                                                              const std::string& secretHex, const std::string& email) {
    return invitations->inviteEmail(accountId, invitationId, secretHex, email);
  });
  // The runner keeps the records of personal conversations, with the keys the grant gave it.
  runner_->keepPersonalRecords(*spaces_, [setup = familySetup_.get()](const std::string& accountId,
                                                                      const std::string& enrollmentId) {
    // Without an approved grant the runner gets nullopt instead of a grant with no keys.
    auto grant = setup->approvedGrant(accountId, enrollmentId);
    return grant ? std::optional(LocalRunner::PersonalGrant{grant->revision, grant->history}) : std::nullopt;
  });

  // The backend relays pushes with the personal space keys the runner holds through the grants.
  pushRelay_ = std::make_unique<PushRelay>(
      *spaces_, [runner = runner_.get()](const std::string& accountId, const std::string& spaceId, std::int64_t epoch) {
        return runner->personalSpaceKey(accountId, spaceId, epoch);
      });

  listOrigin_ = listenAs("release_list", [&](int port) {
    return std::make_unique<ListOrigin>(keys_->ca, keys_->listTls, port, kIdleSeconds);
  });
  downloads_ = listenAs("downloads", [&](int port) { return std::make_unique<DownloadOrigin>(port, kIdleSeconds); });
  analytics_ =
      listenAs("analytics", [&](int port) { return std::make_unique<CaptureServer>(port, 1000, kIdleSeconds); });
  updates_ = listenAs("updates", [&](int port) {
    return std::make_unique<UpdatesStandIn>(keys_->updatesTls, keys_->updateSigningSeed, port, kIdleSeconds);
  });

  // A program left running keeps no request log.
  for (LoopbackServer* server : {&backend_->server(), &host_->server(), &listOrigin_->server(), &downloads_->server(),
                                 &updates_->server()})
    server->keepLog(false);

  // The names are those the state is saved under, so a renamed one no longer finds what earlier
  // runs kept. These calls follow the wiring and the sample catalogue, so that starting defaults
  // do not overwrite saved state.
  if (keeper_) {
    keeper_->keep("backend", *backend_);
    keeper_->keep("legal", *appFunctions_);
    keeper_->keep("accounts", *accountFunctions_);
    keeper_->keep("connectors", *connectors_);
    keeper_->keep("lists", *lists_);
    keeper_->keep("family_setup", *familySetup_);
    keeper_->keep("family_members", *familyMembers_);
    keeper_->keep("invitations", *invitations_);
    keeper_->keep("spaces", *spaces_);
    keeper_->keep("runner", *runner_);
    keeper_->keep("updates", *updates_);
  }
  publishReleaseList();
  // Needed at the start as well, since saved leaves may have lapsed while the program was not
  // running.
  renewCertificates();

  // Done after all services listen, so both files hold the ports really in use.
  if (keeper_) {
    // The next start listens on the same ports.
    directory_->write("ports", ports());
    // Read by clients as it is: no state envelope.
    platform::writeFileAtomically(*servicesFile(), servicesDocument().dump(2) + "\n", 0600);
    keeper_->start();
    // Requests to these two servers can change kept state, so each one served marks the state as
    // changed. The hooks come after the first start of the keeper.
    for (LoopbackServer* server : {&backend_->server(), &host_->server()})
      server->onServed([keeper = keeper_.get()] { keeper->changed(); });
  }
}

// Drops the result of stop(); a caller that wants it calls stop() first, which makes this a no-op.
LocalServices::~LocalServices() { stop(); }

// Keys come from the state directory if it has them and are made and saved otherwise. A damaged
// file ends the start: making new keys in its place would change the CA, the list anchor and the
// runner's identity under clients that hold the old ones.
void LocalServices::loadOrMakeKeys() {
  if (directory_) {
    if (auto saved = directory_->read("keys")) {
      try {
        keys_ = std::make_unique<Keys>(Keys::fromJson(*saved));
      } catch (const std::exception& e) {
        throw StateFileError(directory_->file("keys").string() + " is damaged: " + e.what());
      }
      // Saves the seed that fromJson just made. Otherwise the next start would make another, and
      // the update feed's public key would change each time.
      if (!saved->contains("update_signing_seed")) saveKeys();
      return;
    }
  }
  keys_ = std::make_unique<Keys>(Keys::make());
  saveKeys();
}

void LocalServices::saveKeys() {
  if (directory_) directory_->write("keys", keys_->toJson());
}

void LocalServices::publishReleaseList() {
  // The list's version only rises: each start publishes the next one.
  std::uint64_t version = 1;
  // With a saved version 4 this start writes and serves 5. Without a state directory the version
  // is 1 at each start.
  if (directory_) {
    if (auto saved = directory_->read("release-list")) {
      try {
        version = saved->at("version").get<std::uint64_t>() + 1;
      } catch (const std::exception& e) {
        throw StateFileError(directory_->file("release-list").string() + " is damaged: " + e.what());
      }
    }
    // Saved before the list is served, so a start that breaks off in between skips a number and
    // does not use one twice.
    directory_->write("release-list", Json{{"version", version}});
  }
  runnerclient::Document document;
  document.version = version;
  document.issuedAt = nowRfc3339();
  // Mobile minimums only: a minimum without "macos" admits every desktop build.
  document.approved.push_back({"v1.2.3", runnerDigest(), runnerclient::AppMinimum{{2, 1, 0}, 7, {}}});
  document.router = {kRouterRepo, {routerDigest()}, {}};
  // Signed last, because the signature must cover the finished document.
  listOrigin_->serve(runnerclient::Scheme::v2().sign(document, keys_->anchor().secretKey));
  listVersion_ = version;
}

// Replaces leaves that have less than two days left; a leaf with 1.5 days, 129600 seconds, is
// below the limit of 172800, and a lapsed one is negative and so below it too. The servers go on
// running, and the CA stays as it is.
void LocalServices::renewCertificates() {
  bool renewed = false;
  if (host_->server().certificate().secondsLeft() < kRenewBefore) {
    // keys_ and the server change together, so that the saved leaf is the one being served.
    keys_->hostTls = leafFrom(keys_->ca);
    host_->server().rotateCertificate(keys_->hostTls);
    renewed = true;
  }
  if (listOrigin_->server().certificate().secondsLeft() < kRenewBefore) {
    keys_->listTls = leafFrom(keys_->ca);
    listOrigin_->server().rotateCertificate(keys_->listTls);
    renewed = true;
  }
  if (updates_->server().certificate().secondsLeft() < kRenewBefore) {
    keys_->updatesTls = leafFrom(keys_->ca);
    updates_->server().rotateCertificate(keys_->updatesTls);
    renewed = true;
  }
  if (renewed) saveKeys();
}

// The state is marked as changed only when the runner reports that it ended a turn.
void LocalServices::finishAbandonedTurns() {
  if (runner_->finishAbandonedTurns(kAbandonedTurnMs)) changed();
}

// `push` is taken by value, so filling in the latest conversation does not touch the caller's
// copy. An unknown address, or an empty objectId for an account without a personal conversation,
// throws std::invalid_argument before anything is sent.
std::vector<PushDelivery> LocalServices::relayPush(const std::string& email, ScriptedPush push) {
  const auto accountId = backend_->userId(email);
  if (!accountId) throw std::invalid_argument("no account has the address " + email);
  if (push.objectId.empty()) {
    const auto latest = runner_->latestPersonalConversation(*accountId);
    if (!latest) throw std::invalid_argument("the account has no personal conversation");
    push.objectId = *latest;
  }
  return pushRelay_->send(*accountId, push);
}

void LocalServices::keep(const std::string& name, SavedState& state) {
  if (keeper_) keeper_->keep(name, state);
}

void LocalServices::offerToNewFamilies() {
  // The constructor registers the callback that leads here before it creates the runner.
  if (!runner_) return;
  // Checking for an offer and making it must be one step, or two callbacks at once could both
  // offer to the same family.
  std::lock_guard lock(offerMutex_);
  // Only families that exist: a refused creation made none.
  for (const std::string& familyId : familySetup_->createdFamilyIds()) {
    // An identity document at number 1 means the family already has its offer; this 1 must match
    // the one passed to offer() below.
    if (runner_->identityDocument(familyId, 1)) continue;
    runner_->offer({platform::randomUuidV4(), 1, familyId});
  }
}

void LocalServices::changed() {
  if (keeper_) keeper_->changed();
}

// The update feed is not listed here; servicesDocument() gives its full address as "update_feed".
Json LocalServices::origins() const {
  Json origins = Json::object();
  origins["backend"] = backend_->url();
  origins["realtime"] = realtime_->origin();
  origins["runner"] = host_->origin();
  origins["release_list"] = listOrigin_->origin();
  origins["downloads"] = downloads_->url("");
  origins["analytics"] = analytics_->host();
  return origins;
}

std::string LocalServices::listAnchor() const { return keys_->anchor().publicBase64(); }
std::string LocalServices::evidenceAuthority() const { return keys_->authority().publicBase64(); }

// What a client needs to reach these services and check their signatures. Of the key pairs it
// carries public halves alone: the CA adds its certificate, the signing keys their public keys.
Json LocalServices::servicesDocument() const {
  Json document = Json::object();
  document["format"] = kServicesFormat;
  document["origins"] = origins();
  document["publishable_key"] = publishableKey_;
  document["list_anchor"] = listAnchor();
  document["evidence_authority_key"] = evidenceAuthority();
  document["list_ca_pem"] = keys_->ca.certPem();
  document["runner_host_id"] = keys_->runner.hostId;
  // The runner's frame key, which a device seals its requests for (the host document carries
  // the routing key).
  document["runner_public_key"] = platform::toHex(runner_->runnerPublicKey());
  // The host of the connectors' authorization pages (a reserved test domain: nothing leaves the
  // machine).
  document["connect_host"] = connectors_->options().connectHost;
  // The signed update feed (https under list_ca_pem's CA) and the key its signature checks with.
  document["update_feed"] = updates_->feedUrl();
  document["update_public_key"] = updates_->publicKeyBase64();
  return document;
}

// Empty without a state directory. The constructor dereferences the result without a check because
// it does so only where keeper_, and hence directory_, exists.
std::optional<std::filesystem::path> LocalServices::servicesFile() const {
  if (!directory_) return std::nullopt;
  return directory_->path() / "services.json";
}

bool LocalServices::stop() {
  // Later calls do nothing and return true; the keeper's result comes from the first call alone.
  if (stopped_) return true;
  stopped_ = true;
  // In parallel: each may wait a moment for its idle connections.
  std::vector<std::thread> stopping;
  for (LoopbackServer* server : {&backend_->server(), &host_->server(), &listOrigin_->server(), &downloads_->server(),
                                 &analytics_->server(), &updates_->server()})
    stopping.emplace_back([server] { server->stop(); });
  realtime_->stop();
  // The servers must have stopped before the keeper does, so that no request still running changes
  // state after the keeper's last work.
  for (auto& thread : stopping) thread.join();
  return keeper_ ? keeper_->stop() : true;
}

}  // namespace vorla::localservices
