/*
 * Answers the runner's commands and warm-ups and holds the key setup and helpers they share. Both
 * hand the body to open(), which yields either an opened session (account, device, enrollment,
 * command) or a Refusal that is logged and sent as plain text. A command then runs through
 * dispatch() under the mutex and its reply returns as an encrypted frame; a warm-up gets an empty
 * 204. Registry, conversations and log share that one mutex, while the list, token and pending-key
 * callbacks are copied under it and called after its release.
 */
#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "platform/bytes/random.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/model/uuid.hpp"
#include "testing/runner/runner_core.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
namespace reply = runner::reply;
using Opened = LocalRunner::Core::Opened;

namespace {

constexpr const char* kSealedType = "application/octet-stream";

}  // namespace

// Derives the routing, frame and signing keys from the given seeds, so the same RunnerKeys give
// the same public keys on each start. The installation id is random instead, and outlives the
// process only through saveState() and loadState().
LocalRunner::Core::Core(const RunnerKeys& keys)
    : crypto(std::make_shared<encryption::LibsodiumCryptoBox>()), installationId(platform::randomUuidV4()) {
  crypto->initialize();
  hostId = keys.hostId;
  routing = crypto->seedKeypair(keys.routingSeed);
  frameSeed = keys.frameSeed;
  framePublicKey = crypto->seedKeypair(frameSeed).publicKey;
  const auto signing = crypto->signSeedKeypair(keys.signingSeed);
  signingPublicKey = signing.publicKey;
  signingSecretKey = signing.secretKey;
  nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

LocalRunner::Core::~Core() {
  crypto->wipe(signingSecretKey);
  for (auto& [accountId, personal] : personals) crypto->wipe(personal.seed);
}

// Gives out public halves only. Devices need the routing key to make the box that open() opens
// with routing.secretKey.
std::string LocalRunner::Core::hostDocument() const {
  std::lock_guard lock(mutex);
  Json doc = Json::object();
  doc["host_id"] = hostId;
  doc["signing_public_key"] = hexOf(signingPublicKey);
  doc["routing_public_key"] = hexOf(routing.publicKey);
  return doc.dump();
}

// Takes the mutex itself, so code already holding it appends to log directly, as commands() and
// warm() do.
void LocalRunner::Core::record(RunnerLogEntry entry) {
  std::lock_guard lock(mutex);
  log.push_back(std::move(entry));
}

// Clamps the clock to at least 1: a nowMs that returns 0 or -5 gives 1.
std::int64_t LocalRunner::Core::now() const {
  const std::int64_t value = nowMs();
  return std::max<std::int64_t>(value, 1);
}

// Makes the account's recipient on first use; an empty seed marks an entry that operator[] has
// just created. Later calls change only the space id, because namesEnrollment() compares the key
// and recipient id with the account's list. It takes no lock, while other methods read personals
// under the mutex, so the caller must hold it.
LocalRunner::Core::Personal& LocalRunner::Core::personalOf(const std::string& accountId, const std::string& spaceId) {
  auto& personal = personals[accountId];
  if (personal.seed.empty()) {
    personal.seed = crypto->randomBytes(32);
    personal.publicKey = crypto->seedKeypair(personal.seed).publicKey;
    personal.recipientKeyId = platform::randomUuidV4();
  }
  personal.spaceId = spaceId;
  return personal;
}

// Takes one use of the fault of `operation`, if any is armed.
std::optional<RunnerFault> LocalRunner::Core::takeFault(std::optional<Fault>& slot) {
  if (!slot) return std::nullopt;
  RunnerFault fault = slot->fault;
  // A negative times sets no limit. With times = 2, used goes from 0 to 1 to 2 over two calls, and
  // the third call gets nothing.
  if (fault.times >= 0 && slot->used >= fault.times) return std::nullopt;
  ++slot->used;
  return fault;
}
std::optional<RunnerFault> LocalRunner::Core::takeFault(const std::string& operation) {
  auto it = faults.find(operation);
  if (it == faults.end()) return std::nullopt;
  std::optional<Fault> slot = it->second;
  auto taken = takeFault(slot);
  // The use was counted on a copy of the slot; without this write a limited fault would never run
  // out.
  it->second = *slot;
  return taken;
}

// Opens the session box and the frame behind it. `warm` frames carry "{}" and no token.
// `pending`: a device in PIN recovery, not yet on the device list, speaks with the key it
// names in the box head, which must be the key the account's pending device registered with
// the backend for its recovery (nothing is registered here).
std::variant<LocalRunner::Core::Opened, Refusal> LocalRunner::Core::open(const std::string& body, bool warm,
                                                                         RunnerLogEntry& entry, bool pending) {
  // Box layout: bytes 0-3 are the marker, 4-5 a big-endian length, 6-69 the head binding (request
  // id 16, device key id 16, device public key 32), 70-93 the nonce, then the sealed part up to 6
  // + length, and the frame after it.
  const Bytes box(body.begin(), body.end());
  if (box.size() < 6 || box[0] != 'Q' || box[1] != 'S' || box[2] != 'B' || box[3] != 1)
    return Refusal{400, "not a session box"};
  // The length counts binding, nonce and sealed bytes. For 0x00 0xC8 it is 200: the sealed part is
  // bytes 94-205, 112 bytes that open to 96, and the frame begins at 206.
  const std::size_t length = (static_cast<std::size_t>(box[4]) << 8) | box[5];
  // The smallest length is 64 + 24 + 16 = 104. This check keeps the slices below inside the box.
  if (length < 64 + 24 + crypto_box_MACBYTES ||
      box.size() < 6 + length + encryption::RunnerTransportCipher::OVERHEAD_BYTES)
    return Refusal{400, "session box too short"};
  const Bytes headBinding(box.begin() + 6, box.begin() + 70);
  const Bytes nonce(box.begin() + 70, box.begin() + 94);
  const Bytes sealed(box.begin() + 94, box.begin() + 6 + static_cast<std::ptrdiff_t>(length));
  const Bytes frame(box.begin() + 6 + static_cast<std::ptrdiff_t>(length), box.end());
  const std::string requestId = model::uuidFromBytes(platform::ByteView(headBinding.data(), 16));
  const std::string deviceKeyId = model::uuidFromBytes(platform::ByteView(headBinding.data() + 16, 16));
  // Set this early so that later refusals are logged with their ids, though so far these are only
  // what the head claims.
  entry.requestId = requestId;
  entry.deviceKeyId = deviceKeyId;

  Bytes devicePublicKey;
  Bytes routingSecret;
  std::optional<RunnerEnrollment> enrollment;
  bool pendingDevice = false;
  // The enrollment is one the account's lists must name (checked once the token names it).
  bool listedEnrollment = false;
  bool enrolledByFamily = false;
  std::function<std::optional<LocalRunner::ListedDevice>(const std::string&)> devicesListed;
  std::function<std::optional<LocalRunner::ListedFamily>(const std::string&)> familiesListed;
  bool knownDevice = false;
  {
    std::lock_guard lock(mutex);
    devicesListed = listedDevices;
    familiesListed = listedFamilies;
    auto device = devices.find(deviceKeyId);
    if (device != devices.end()) {
      devicePublicKey = device->second;
      knownDevice = true;
    } else if (pending) {
      // Checked against the account's registration once the token names the account.
      devicePublicKey.assign(headBinding.begin() + 32, headBinding.end());
      pendingDevice = true;
    }
    // A working copy of the secret; the refusals from here until the box is opened wipe it before
    // returning.
    routingSecret = routing.secretKey;
    // The frame names its enrollment at bytes 5-20. An id that is not found is not refused yet;
    // that waits until the box has been opened and compared with the frame.
    const std::string enrollmentId = model::uuidFromBytes(platform::ByteView(frame.data() + 5, 16));
    auto found = enrollments.find(enrollmentId);
    if (found != enrollments.end()) {
      enrollment = found->second;
    } else if (listedFamilies) {
      std::int64_t generation = 0;
      // Bytes 21-28 hold the generation, most significant first: six zero bytes, then 0x01 0x02,
      // give 258. Zero or a negative result leaves the enrollment unset.
      for (int i = 21; i < 29; ++i) generation = (generation << 8) | frame[static_cast<std::size_t>(i)];
      if (generation >= 1) {
        enrollment = RunnerEnrollment{enrollmentId, generation, ""};
        listedEnrollment = true;
      }
    }
  }
  // A device the registry does not know speaks with the key its account's signed list gives it.
  std::string listedAccount;
  Bytes listedSigningKey;
  if (!knownDevice && !pendingDevice) {
    const std::optional<LocalRunner::ListedDevice> listed = devicesListed ? devicesListed(deviceKeyId) : std::nullopt;
    if (!listed) {
      crypto->wipe(routingSecret);
      return Refusal{400, "unknown device"};
    }
    devicePublicKey = listed->publicKey;
    listedAccount = listed->accountId;
    listedSigningKey = listed->signingPublicKey;
  }
  // Must precede the comparison: std::equal reads as many bytes from the head as the key holds,
  // and only 64 - 32 = 32 are there.
  if (devicePublicKey.size() != headBinding.size() - 32) {
    crypto->wipe(routingSecret);
    return Refusal{400, "device key differs from the registered one"};
  }
  if (!std::equal(devicePublicKey.begin(), devicePublicKey.end(), headBinding.begin() + 32)) {
    crypto->wipe(routingSecret);
    return Refusal{400, "device key differs from the registered one"};
  }

  Bytes plain;
  try {
    plain = crypto->boxOpen(sealed, nonce, devicePublicKey, routingSecret);
  } catch (const std::exception&) {
    crypto->wipe(routingSecret);
    return Refusal{400, "session box does not open"};
  }
  crypto->wipe(routingSecret);
  // Four marker bytes and the 64-byte binding make 68; the token JSON follows. The head travels
  // outside the encryption, and this inner copy ties its request id to the sealed content.
  if (plain.size() < 68 || plain[0] != 'Q' || plain[1] != 'S' || plain[2] != 'B' || plain[3] != 1 ||
      !std::equal(headBinding.begin(), headBinding.end(), plain.begin() + 4)) {
    crypto->wipe(plain);
    return Refusal{400, "session binding differs from the box head"};
  }
  // A parse failure leaves this empty, so plain is still wiped before the refusal. access_token
  // must be the only member; an object with a second one is refused too.
  std::optional<std::string> boxToken;
  try {
    const Json tokenObject =
        runner::parseWireJson(std::string_view(reinterpret_cast<const char*>(plain.data()) + 68, plain.size() - 68));
    if (tokenObject.is_object() && tokenObject.size() == 1 && tokenObject.contains("access_token") &&
        tokenObject["access_token"].is_string())
      boxToken = tokenObject["access_token"].get<std::string>();
  } catch (const std::exception&) {
  }
  crypto->wipe(plain);
  if (!boxToken) return Refusal{400, "session box holds no token"};

  // The binding of the frame behind the box must name the same request, device and key.
  if (frame[0] != 'Q' || frame[1] != 'R' || frame[2] != 'C' || frame[3] != 1 || frame[4] != 1 ||
      !std::equal(headBinding.begin(), headBinding.begin() + 16, frame.begin() + 45) ||
      !std::equal(headBinding.begin() + 16, headBinding.begin() + 32, frame.begin() + 29) ||
      !std::equal(headBinding.begin() + 32, headBinding.end(), frame.begin() + 69))
    return Refusal{400, "box and frame disagree"};
  if (!enrollment) return Refusal{400, "unknown enrollment"};

  Bytes opened;
  try {
    // A registered enrollment brings its stored generation here, not the one the frame claims; the
    // frame's own is used only for a listed enrollment.
    const encryption::RunnerFrameContext context(encryption::RunnerFrameDirection::REQUEST, enrollment->id,
                                                 enrollment->generation, deviceKeyId, requestId, 0, devicePublicKey);
    opened = encryption::RunnerTransportCipher(crypto).decrypt(context, frameSeed, devicePublicKey, frame);
  } catch (const std::exception&) {
    return Refusal{400, "frame does not open"};
  }
  const std::string text(opened.begin(), opened.end());
  crypto->wipe(opened);

  Opened result{requestId, deviceKeyId, devicePublicKey, *enrollment, {}, Json(), listedSigningKey};
  if (warm) {
    if (text != "{}") return Refusal{400, "warm frame is not {}"};
    entry.command = "{}";
  } else {
    Json request;
    try {
      request = runner::parseWireJson(text);
    } catch (const std::exception&) {
      return Refusal{400, "frame is not JSON"};
    }
    if (!request.is_object() || !request.contains("access_token") || !request["access_token"].is_string())
      return Refusal{400, "frame holds no token"};
    const std::string frameToken = request["access_token"].get<std::string>();
    // Lengths are compared first because sodium_memcmp reads the same number of bytes from both
    // sides; it compares in constant time.
    const bool same = frameToken.size() == boxToken->size() &&
                      sodium_memcmp(frameToken.data(), boxToken->data(), frameToken.size()) == 0;
    // Done before the dump, so the logged command shows REDACTED whether or not the tokens agree.
    request["access_token"] = "REDACTED";
    entry.command = request.dump();
    if (!same) return Refusal{400, "tokens of box and frame differ"};
    result.command = request.contains("command") ? request["command"] : Json();
  }
  std::function<std::optional<std::string>(const std::string&)> check;
  LocalRunner::DeviceKeys keys;
  {
    std::lock_guard lock(mutex);
    // The runner's own token map comes first; tokenCheck is asked only when the map gives no
    // account. An unknown token is refused with 401, the other refusals here with 400.
    auto account = tokens.find(*boxToken);
    if (account != tokens.end()) result.accountId = account->second;
    check = tokenCheck;
    keys = pendingDevices;
  }
  if (result.accountId.empty()) {
    std::optional<std::string> account = check ? check(*boxToken) : std::nullopt;
    if (!account) return Refusal{401, "unknown token"};
    result.accountId = *account;
  }
  // A listed device speaks only for the account whose list names it.
  if (!listedAccount.empty() && listedAccount != result.accountId) return Refusal{400, "unknown device"};
  if (familiesListed) {
    const std::optional<LocalRunner::ListedFamily> family = familiesListed(result.accountId);
    // This enrollment rests on the frame's own claim so far, so the account's list must confirm
    // it. An account without a family is refused as well.
    if (listedEnrollment) {
      const Naming naming = family && !family->familyId.empty()
                                ? namesEnrollment(*family, result.accountId, result.enrollment)
                                : Naming::None;
      if (naming == Naming::None) return Refusal{400, "unknown enrollment"};
      result.enrollment.familyId = family->familyId;
      enrolledByFamily = naming == Naming::FamilyRunner;
    }
    // The family counts only if the account's current list and the enrollment agree. With an
    // enrollment in F1 and a list that now says F2, result.familyId is not set.
    if (family && !family->familyId.empty() && family->familyId == result.enrollment.familyId)
      result.familyId = family->familyId;
  } else {
    result.familyId = result.enrollment.familyId;
  }
  if (pendingDevice) {
    // Runs this late because the registered key is looked up by account, which only the token
    // gives. Without a lookup function no pending device gets through.
    const std::optional<Bytes> key = keys ? keys(result.accountId, deviceKeyId) : std::nullopt;
    if (!key) return Refusal{400, "unknown device"};
    if (key->size() != devicePublicKey.size() ||
        sodium_memcmp(key->data(), devicePublicKey.data(), devicePublicKey.size()) != 0) {
      return Refusal{400, "device key differs from the registered one"};
    }
  }
  // The family's runner entry enrolls it; a personal runner entry alone does not.
  if (enrolledByFamily) {
    std::lock_guard lock(mutex);
    // Comes after the checks, so a refused request enrolls nothing. Later requests find the id in
    // enrollments and no longer need the list to name it; emplace keeps an entry that another
    // request added meanwhile.
    enrollments.emplace(result.enrollment.id, result.enrollment);
  }
  return result;
}

// Whether the account's lists name the enrollment as this runner's: the family's runner entry
// at the frame's generation with this installation and these keys, or the account's personal
// runner entry with the recipient made for the account. Takes the mutex.
LocalRunner::Core::Naming LocalRunner::Core::namesEnrollment(const LocalRunner::ListedFamily& family,
                                                             const std::string& accountId,
                                                             const RunnerEnrollment& enrollment) {
  std::lock_guard lock(mutex);
  const encryption::ListBytes id = uuidBytes(enrollment.id);
  // The family entry is tried first and wins if both would match. open() asks only about
  // generations of 1 or more, so the cast to unsigned keeps the value.
  if (const auto& entry = family.familyRunner;
      entry && entry->enrollmentId == id && entry->generation == static_cast<std::uint64_t>(enrollment.generation) &&
      entry->installationId == uuidBytes(installationId) && entry->x25519 == encryption::ListBytes(framePublicKey) &&
      entry->ed25519 == encryption::ListBytes(signingPublicKey))
    return Naming::FamilyRunner;
  const auto personal = personals.find(accountId);
  const auto& entry = family.personalRunner;
  if (entry && personal != personals.end() && entry->enrollmentId == id &&
      entry->recipientKeyId == uuidBytes(personal->second.recipientKeyId) &&
      entry->x25519 == encryption::ListBytes(personal->second.publicKey))
    return Naming::PersonalRunner;
  return Naming::None;
}

// Encrypts one response for the device that sent the request, under the same enrollment and
// generation. Request id and sequence are the caller's choice and part of the frame context;
// commands() sends its single reply as 0.
Bytes LocalRunner::Core::seal(const Opened& opened, std::int64_t sequence, const std::string& requestId,
                              const std::string& body) {
  const encryption::RunnerFrameContext context(encryption::RunnerFrameDirection::RESPONSE, opened.enrollment.id,
                                               opened.enrollment.generation, opened.deviceKeyId, requestId, sequence,
                                               opened.devicePublicKey);
  return encryption::RunnerTransportCipher(crypto).encrypt(context, frameSeed, opened.devicePublicKey,
                                                           Bytes(body.begin(), body.end()));
}

std::string LocalRunner::Core::replyText(const runner::RunnerReply& reply) {
  return runner::compactJson(runner::encodeRunnerReply(reply));
}

// Works in two steps: collect the other authors with a busy turn under the mutex, then ask the
// lists without it. If B has a busy turn and C has none, only B is looked up, and B has departed
// if no list is found or it names another family. An unknown or non-family conversation gives an
// empty set.
std::set<std::string> LocalRunner::Core::departedAuthors(const Opened& opened, const std::string& conversationId) {
  std::set<std::string> authors;
  std::function<std::optional<LocalRunner::ListedFamily>(const std::string&)> familiesListed;
  std::string familyId;
  {
    std::lock_guard lock(mutex);
    familiesListed = listedFamilies;
    const auto found = conversations.find(conversationId);
    if (!familiesListed || found == conversations.end() || !found->second.isFamily()) return {};
    familyId = found->second.familyId();
    for (const Turn& turn : found->second.turns) {
      if (runner::isBusy(turn.status) && turn.authorId != opened.accountId) authors.insert(turn.authorId);
    }
  }
  std::set<std::string> departed;
  for (const std::string& author : authors) {
    const std::optional<LocalRunner::ListedFamily> family = familiesListed(author);
    if (!family || family->familyId != familyId) departed.insert(author);
  }
  return departed;
}

Reply LocalRunner::Core::commands(const LoggedRequest& request) {
  RunnerLogEntry entry{"/commands"};
  auto opened = open(request.body, false, entry);
  if (auto* refusal = std::get_if<Refusal>(&opened)) {
    entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
    record(entry);
    return Reply{refusal->status, refusal->reason, "text/plain"};
  }
  Opened ok = std::get<Opened>(std::move(opened));
  entry.operation = operationOf(ok.command);
  // Has to run before the lock below, since departedAuthors() takes the mutex itself.
  ok.departed = departedAuthors(ok, conversationIdOf(ok.command));
  runner::RunnerReply answer = reply::Error{"invalid_request"};
  std::function<void(const PersonalRecipientRequest&)> propose;
  std::optional<PersonalRecipientRequest> asked;
  {
    std::lock_guard lock(mutex);
    // An HTTP fault ends the request in plain text without running the command. A fault with an
    // error code also skips the command but is sealed like a normal reply; one with neither spends
    // a use and lets the command run.
    if (auto fault = takeFault(entry.operation); fault && fault->httpStatus != 0) {
      entry.outcome = std::to_string(fault->httpStatus) + " scripted";
      log.push_back(entry);
      return Reply{fault->httpStatus, "scripted", "text/plain"};
    } else if (fault && fault->errorCode) {
      answer = reply::Error{*fault->errorCode};
    } else {
      // What a command changed is put back when its records could not be written.
      const std::string named = conversationIdOf(ok.command);
      // Runs before the snapshot, so undoing the command does not undo what this call changed.
      endDepartedTurns(ok, named);
      std::optional<Conversation> before;
      // No value means the conversation does not exist yet; undo then erases what the command
      // created instead of restoring a copy.
      if (auto found = conversations.find(named); found != conversations.end()) before = found->second;
      try {
        answer = dispatch(ok, entry.operation, ok.command);
      } catch (const CommandError& error) {
        if (error.undo && before) conversations.insert_or_assign(named, *before);
        if (error.undo && !before) conversations.erase(named);
        answer = reply::Error{error.code};
      } catch (const std::exception&) {
        answer = reply::Error{"invalid_request"};
      }
    }
    entry.outcome = "200 " + std::string(runner::kindOf(answer));
    // Errors also travel sealed under HTTP 200, so the log line adds their code.
    if (const auto* error = std::get_if<reply::Error>(&answer)) entry.outcome += " " + error->code;
    log.push_back(entry);
    if (entry.operation == "personal_recipient_proof") {
      ++personalRequests[ok.accountId];
      const auto* proof = std::get_if<reply::PersonalRecipientProof>(&answer);
      if (proof != nullptr && proposesPersonal && proposing) {
        const LocalRunner::Core::Personal& personal = personals.at(ok.accountId);
        propose = proposing;
        asked =
            PersonalRecipientRequest{ok.accountId, ok.enrollment.id,
                                     RunnerPersonalKey{personal.spaceId, personal.recipientKeyId, personal.publicKey}};
      }
    }
  }
  // The mutex is released by now, so woken waiters can take it. The proposal callback runs outside
  // it too, before the reply is returned.
  changes.notify_all();
  if (asked) propose(*asked);
  const Bytes sealed = seal(ok, 0, ok.requestId, replyText(answer));
  return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
}

// Goes through the same box, token, device and enrollment checks as a command, so it can enroll
// the runner from the family's list, but it dispatches nothing.
Reply LocalRunner::Core::warm(const LoggedRequest& request) {
  RunnerLogEntry entry{"/warm", "warm"};
  auto opened = open(request.body, true, entry);
  if (auto* refusal = std::get_if<Refusal>(&opened)) {
    entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
    record(entry);
    return Reply{refusal->status, refusal->reason, "text/plain"};
  }
  std::lock_guard lock(mutex);
  // Only an HTTP fault changes the answer; a fault with just an error code spends a use and still
  // gives 204.
  if (auto fault = takeFault("warm"); fault && fault->httpStatus != 0) {
    entry.outcome = std::to_string(fault->httpStatus) + " scripted";
    log.push_back(entry);
    return Reply{fault->httpStatus, "scripted", "text/plain"};
  }
  entry.outcome = "204";
  log.push_back(entry);
  return Reply{204, "", ""};
}

}  // namespace vorla::localservices
