#include "testing/runner/local_runner.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <variant>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/runner_frame.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/accept_proof.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/runner/enrollment_label.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/runner/runner_reply.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/space_records.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/note/home_codec.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/space/derived_ids.hpp"
#include "testing/runner/weekday_wake.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {

using platform::Bytes;
using runner::Json;
using runner::RunnerTurnStatus;
namespace reply = runner::reply;

namespace {

constexpr std::size_t kPageConversations = 64;
constexpr std::size_t kPageMessages = 64;
constexpr std::size_t kSnapshotTurns = 65;
constexpr std::size_t kPreviewBytes = 640;
constexpr const char* kStreamType = "application/vnd.vorla.runner-stream";
constexpr const char* kSealedType = "application/octet-stream";

// A request the runner refuses before anything is sealed.
struct Refusal {
  int status;
  std::string reason;
};

// A command the runner answers with a sealed "error". `undo`: the conversation's records could
// not be written, so what the command changed is put back.
struct CommandError {
  std::string code;
  bool undo = false;
};

bool isCanonicalId(const std::string& text) {
  try {
    return model::canonicalUuid(text) == text && text != "00000000-0000-0000-0000-000000000000";
  } catch (const std::exception&) {
    return false;
  }
}

const Json& member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw CommandError{"invalid_request"};
  return *it;
}

std::string idOf(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string() || !isCanonicalId(value.get<std::string>())) throw CommandError{"invalid_request"};
  return value.get<std::string>();
}

std::int64_t integerOf(const Json& object, const char* key, std::int64_t lowest = 0) {
  const Json& value = member(object, key);
  if (!value.is_number_integer()) throw CommandError{"invalid_request"};
  const std::int64_t number = value.get<std::int64_t>();
  if (number < lowest) throw CommandError{"invalid_request"};
  return number;
}

std::string textOf(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw CommandError{"invalid_request"};
  return value.get<std::string>();
}

void requireVersion(const Json& object) {
  if (integerOf(object, "version") != 2) throw CommandError{"invalid_request"};
}

std::string hexOf(const Bytes& bytes) { return platform::toHex(bytes); }

std::string sha256Hex(const std::string& text) {
  Bytes digest(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hexOf(digest);
}

// At most `limit` bytes of UTF-8, never ending inside a character.
std::string cutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string statusWord(RunnerTurnStatus status) { return std::string(runner::wire(status)); }

constexpr std::size_t kTitleUnits = 80;

// The UTF-16 units of one UTF-8 character by its first byte.
std::size_t unitsOfCharacter(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

// `text` cut at a character to at most `limit` UTF-16 units, without trailing blanks.
std::string cutToUnits(const std::string& text, std::size_t limit) {
  std::size_t end = 0;
  std::size_t taken = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::size_t units = unitsOfCharacter(static_cast<unsigned char>(text[end]));
    if (taken + units > limit) break;
    taken += units;
    end = next;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// A title as the service makes one from a message: its opening words (at most six), on one line,
// at most 80 UTF-16 units, no control character; none for a message without words.
std::optional<std::string> titleFrom(const std::string& text) {
  constexpr std::size_t kWords = 6;
  constexpr std::size_t kUnits = kTitleUnits;
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080..U+009F: 0xC2 0x80..0x9F in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte <= 0x20 || byte == 0x7F || c1) {
      if (c1) ++i;
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    words.back() += text[i];
  }
  if (words.back().empty()) words.pop_back();
  std::string title;
  std::size_t units = 0;
  for (std::size_t w = 0; w < words.size() && w < kWords; ++w) {
    std::size_t wordUnits = 0;
    for (const char c : words[w]) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) wordUnits += unitsOfCharacter(byte);
    }
    const std::size_t needed = units + (title.empty() ? 0 : 1) + wordUnits;
    if (needed > kUnits) {
      // A first word longer than a title is cut at a character.
      if (title.empty()) title = cutToUnits(words[w], kUnits);
      break;
    }
    if (!title.empty()) title += ' ';
    title += words[w];
    units = needed;
  }
  if (title.empty()) return std::nullopt;
  return title;
}

encryption::ListBytes uuidBytes(const std::string& id) { return encryption::ListBytes(model::uuidToBytes(id)); }

std::uint32_t incarnationOf(const Json& command) {
  const std::int64_t incarnation = integerOf(command, "incarnation", 1);
  if (incarnation > std::numeric_limits<std::uint32_t>::max()) throw CommandError{"invalid_request"};
  return static_cast<std::uint32_t>(incarnation);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

std::vector<runner::ReplyEvent> ScriptedReply::standardEvents() {
  namespace e = runner::reply_event;
  return {e::ThinkingStart{}, e::ThinkingDelta{"Looking at the question."}, e::ThinkingStop{12},
          e::TextDelta{"Hello"}, e::TextDelta{" from the local runner."}, e::Result{}};
}

std::string ScriptedReply::replyText() const {
  std::string text;
  for (const auto& event : events)
    if (const auto* delta = std::get_if<runner::reply_event::TextDelta>(&event)) text += delta->text;
  return text;
}

struct LocalRunner::Core {
  struct Turn {
    std::string id;
    std::string authorId;
    RunnerTurnStatus status = RunnerTurnStatus::GENERATING;
    std::int64_t revision = 0;
    std::string attemptId;
    ScriptedReply script;
    std::int64_t userCreatedAtMs = 0;
    std::optional<std::int64_t> replyCreatedAtMs{};
    std::int32_t messageCount = 0;
    std::int64_t finishedRevision = 0;
    // The device has answered the turn's tool request.
    bool deviceAnswered = false;
    // What the turn was asked under: the enrollment's generation and the personal grant's
    // revision (1 in a conversation kept in memory only).
    std::int64_t generation = 1;
    std::int64_t grantRevision = 1;
    // When the current attempt began generating; 0 for a turn read from a saved state.
    std::int64_t generatingSinceMs = 0;
    // The previews the current attempt has generated so far: the reply is generated once,
    // whoever follows it, so a stream opened later goes on after them.
    std::size_t generated = 0;
  };
  // Where a personal conversation's records are kept: the account's personal space, whose key
  // the grant of that enrollment opens.
  struct Kept {
    std::string spaceId;
    std::string accountId;
    std::string enrollmentId;
    std::string familyId;  // the root's "family_id"
    std::string createdBy;
    std::int64_t rootRecordRevision = 0;
    // Messages written so far (they never change once written).
    std::size_t writtenMessages = 0;
  };
  struct Conversation {
    std::string id;
    runner::RunnerAudience audience;
    std::int64_t revision = 1;
    std::int64_t createdAtMs = 0;
    std::int64_t lastActivityAtMs = 0;
    std::optional<std::string> title{};
    std::vector<runner::RunnerMessage> messages{};
    std::vector<Turn> turns{};
    std::optional<Kept> kept{};
  };
  struct Receipted {
    std::string body;
    runner::RunnerReply reply;
  };
  // A request whose box and frame opened.
  struct Opened {
    std::string requestId;
    std::string deviceKeyId;
    Bytes devicePublicKey;
    RunnerEnrollment enrollment;
    std::string accountId;
    Json command;  // null for warm
    // The Ed25519 key the account's verified list gives the device (empty for a device the
    // registry knows or one in PIN recovery): its acceptances are checked against it.
    Bytes deviceSigningKey{};
    // The family whose conversations the request sees: the enrollment's, when the account is
    // one of its members; empty otherwise.
    std::string familyId{};
  };
  struct Fault {
    RunnerFault fault;
    int used = 0;
  };

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  LoopbackServer* server = nullptr;

  mutable std::mutex mutex;
  std::string hostId;
  encryption::CryptoKeyPair routing;
  Bytes frameSeed;
  Bytes framePublicKey;
  Bytes signingPublicKey;
  Bytes signingSecretKey;
  // Installations offered and not yet activated, by enrollment id.
  std::map<std::string, RunnerEnrollment> offers;
  std::function<void(const RunnerEnrollment&)> activated;
  struct Personal {
    std::string spaceId;
    std::string recipientKeyId;
    Bytes seed;
    Bytes publicKey;
  };
  std::map<std::string, Personal> personals;  // by account id
  std::function<void(const PersonalRecipientRequest&)> proposing;
  bool proposesPersonal = true;
  std::map<std::string, int> personalRequests;  // by account id
  std::map<std::string, std::vector<runner::RunnerListHead>> anchored;  // by account id
  std::map<std::string, std::string> tokens;  // token -> account id
  std::map<std::string, RunnerEnrollment> enrollments;
  std::map<std::string, Bytes> devices;
  std::function<std::int64_t()> nowMs;
  ScriptedReply script;
  FamilyScript family;
  std::map<std::string, Bytes> acceptKeys;  // device key id -> Ed25519 public key
  std::string installationId = platform::randomUuidV4();
  std::map<std::string, Fault> faults;
  std::optional<Fault> streamFault;
  std::map<std::string, Conversation> conversations;  // ascending ids
  std::map<std::string, Receipted> receipts;          // by command id
  std::vector<RunnerLogEntry> log;
  struct Answer {
    std::string text;
    bool raw = false;
  };
  std::map<std::string, std::deque<Answer>> answers;  // by path
  // The PIN guard of each account: the registration's check and share, and the failures
  // counted against it.
  struct Guard {
    std::string registrationId;
    Bytes check;
    Bytes share;
    std::int32_t failures = 0;
    std::int64_t waitUntilMs = 0;
  };
  std::map<std::string, Guard> guards;              // by account id
  std::map<std::string, int> guardErrors;           // error word -> how many commands it answers

  std::function<std::optional<std::string>(const std::string&)> tokenCheck;
  LocalRunner::DeviceKeys pendingDevices;
  std::function<std::optional<LocalRunner::ListedDevice>(const std::string&)> listedDevices;
  std::function<std::optional<LocalRunner::ListedFamily>(const std::string&)> listedFamilies;
  SpaceRecordStandIn* recordStore = nullptr;
  LocalRunner::PersonalGrants personalGrants;
  std::function<std::optional<std::string>(const std::string&)> personalSpaceLookup;
  std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)> inviteEmail;

  // The account's recipient for its personal space, made once per account.
  Personal& personalOf(const std::string& accountId, const std::string& spaceId) {
    auto& personal = personals[accountId];
    if (personal.seed.empty()) {
      personal.seed = crypto->randomBytes(32);
      personal.publicKey = crypto->seedKeypair(personal.seed).publicKey;
      personal.recipientKeyId = platform::randomUuidV4();
    }
    personal.spaceId = spaceId;
    return personal;
  }

  explicit Core(const RunnerKeys& keys) {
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

  ~Core() {
    crypto->wipe(signingSecretKey);
    for (auto& [accountId, personal] : personals) crypto->wipe(personal.seed);
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  std::string hostDocument() const {
    std::lock_guard lock(mutex);
    Json doc = Json::object();
    doc["host_id"] = hostId;
    doc["signing_public_key"] = hexOf(signingPublicKey);
    doc["routing_public_key"] = hexOf(routing.publicKey);
    return doc.dump();
  }

  void record(RunnerLogEntry entry) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
  }

  // Takes one use of the fault of `operation`, if any is armed.
  std::optional<RunnerFault> takeFault(std::optional<Fault>& slot) {
    if (!slot) return std::nullopt;
    RunnerFault fault = slot->fault;
    if (fault.times >= 0 && slot->used >= fault.times) return std::nullopt;
    ++slot->used;
    return fault;
  }
  std::optional<RunnerFault> takeFault(const std::string& operation) {
    auto it = faults.find(operation);
    if (it == faults.end()) return std::nullopt;
    std::optional<Fault> slot = it->second;
    auto taken = takeFault(slot);
    it->second = *slot;
    return taken;
  }

  // Opens the session box and the frame behind it. `warm` frames carry "{}" and no token.
  // `pending`: a device in PIN recovery, not yet on the device list, speaks with the key it
  // names in the box head, which must be the key the account's pending device registered with
  // the backend for its recovery (nothing is registered here).
  std::variant<Opened, Refusal> open(const std::string& body, bool warm, RunnerLogEntry& entry,
                                     bool pending = false) {
    const Bytes box(body.begin(), body.end());
    if (box.size() < 6 || box[0] != 'Q' || box[1] != 'S' || box[2] != 'B' || box[3] != 1)
      return Refusal{400, "not a session box"};
    const std::size_t length = (static_cast<std::size_t>(box[4]) << 8) | box[5];
    if (length < 64 + 24 + crypto_box_MACBYTES || box.size() < 6 + length + encryption::RunnerTransportCipher::OVERHEAD_BYTES)
      return Refusal{400, "session box too short"};
    const Bytes headBinding(box.begin() + 6, box.begin() + 70);
    const Bytes nonce(box.begin() + 70, box.begin() + 94);
    const Bytes sealed(box.begin() + 94, box.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    const Bytes frame(box.begin() + 6 + static_cast<std::ptrdiff_t>(length), box.end());
    const std::string requestId = model::uuidFromBytes(platform::ByteView(headBinding.data(), 16));
    const std::string deviceKeyId = model::uuidFromBytes(platform::ByteView(headBinding.data() + 16, 16));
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
      routingSecret = routing.secretKey;
      const std::string enrollmentId = model::uuidFromBytes(platform::ByteView(frame.data() + 5, 16));
      auto found = enrollments.find(enrollmentId);
      if (found != enrollments.end()) {
        enrollment = found->second;
      } else if (listedFamilies) {
        std::int64_t generation = 0;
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
      const std::optional<LocalRunner::ListedDevice> listed =
          devicesListed ? devicesListed(deviceKeyId) : std::nullopt;
      if (!listed) {
        crypto->wipe(routingSecret);
        return Refusal{400, "unknown device"};
      }
      devicePublicKey = listed->publicKey;
      listedAccount = listed->accountId;
      listedSigningKey = listed->signingPublicKey;
    }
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
    if (plain.size() < 68 || plain[0] != 'Q' || plain[1] != 'S' || plain[2] != 'B' || plain[3] != 1 ||
        !std::equal(headBinding.begin(), headBinding.end(), plain.begin() + 4)) {
      crypto->wipe(plain);
      return Refusal{400, "session binding differs from the box head"};
    }
    std::optional<std::string> boxToken;
    try {
      const Json tokenObject = runner::parseWireJson(std::string_view(reinterpret_cast<const char*>(plain.data()) + 68,
                                                                      plain.size() - 68));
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
      const bool same = frameToken.size() == boxToken->size() &&
                        sodium_memcmp(frameToken.data(), boxToken->data(), frameToken.size()) == 0;
      request["access_token"] = "REDACTED";
      entry.command = request.dump();
      if (!same) return Refusal{400, "tokens of box and frame differ"};
      result.command = request.contains("command") ? request["command"] : Json();
    }
    std::function<std::optional<std::string>(const std::string&)> check;
    LocalRunner::DeviceKeys keys;
    {
      std::lock_guard lock(mutex);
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
      if (listedEnrollment) {
        const Naming naming = family && !family->familyId.empty()
                                  ? namesEnrollment(*family, result.accountId, result.enrollment)
                                  : Naming::None;
        if (naming == Naming::None) return Refusal{400, "unknown enrollment"};
        result.enrollment.familyId = family->familyId;
        enrolledByFamily = naming == Naming::FamilyRunner;
      }
      if (family && !family->familyId.empty() && family->familyId == result.enrollment.familyId)
        result.familyId = family->familyId;
    } else {
      result.familyId = result.enrollment.familyId;
    }
    if (pendingDevice) {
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
      enrollments.emplace(result.enrollment.id, result.enrollment);
    }
    return result;
  }

  // Whether the account's lists name the enrollment as this runner's: the family's runner entry
  // at the frame's generation with this installation and these keys, or the account's personal
  // runner entry with the recipient made for the account. Takes the mutex.
  enum class Naming { None, FamilyRunner, PersonalRunner };
  Naming namesEnrollment(const LocalRunner::ListedFamily& family, const std::string& accountId,
                         const RunnerEnrollment& enrollment) {
    std::lock_guard lock(mutex);
    const encryption::ListBytes id = uuidBytes(enrollment.id);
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

  Bytes seal(const Opened& opened, std::int64_t sequence, const std::string& requestId, const std::string& body) {
    const encryption::RunnerFrameContext context(encryption::RunnerFrameDirection::RESPONSE, opened.enrollment.id,
                                                 opened.enrollment.generation, opened.deviceKeyId, requestId, sequence,
                                                 opened.devicePublicKey);
    return encryption::RunnerTransportCipher(crypto).encrypt(context, frameSeed, opened.devicePublicKey,
                                                             Bytes(body.begin(), body.end()));
  }

  static std::string replyText(const runner::RunnerReply& reply) {
    return runner::compactJson(runner::encodeRunnerReply(reply));
  }

  // ---- state (all below run under `mutex`) ----

  runner::RunnerAudience audienceOf(const Opened& opened, const std::string& scope) {
    if (scope == "personal") return {runner::RunnerAudiencePersonal{opened.accountId}};
    if (scope == "family") {
      if (opened.familyId.empty()) throw CommandError{"not_authorized"};
      return {runner::RunnerAudienceFamily{opened.familyId}};
    }
    throw CommandError{"invalid_request"};
  }

  bool visible(const Conversation& conversation, const Opened& opened) const {
    if (const auto* personal = std::get_if<runner::RunnerAudiencePersonal>(&conversation.audience.value))
      return personal->accountId == opened.accountId;
    const auto& family = std::get<runner::RunnerAudienceFamily>(conversation.audience.value);
    return !opened.familyId.empty() && family.familyId == opened.familyId;
  }

  Conversation& conversationFor(const Opened& opened, const std::string& id) {
    auto it = conversations.find(id);
    if (it == conversations.end()) it = adopt(opened, id);
    if (it == conversations.end() || !visible(it->second, opened)) throw CommandError{"not_authorized"};
    // A family conversation is written for the member whose device asks, under the family list
    // head that member anchored.
    if (auto& kept = it->second.kept;
        kept && std::holds_alternative<runner::RunnerAudienceFamily>(it->second.audience.value)) {
      kept->accountId = opened.accountId;
    }
    return it->second;
  }

  // ---- personal conversations kept as records ----

  // The space key of the epoch, opened from the grant's history; none when it has no envelope
  // for the epoch or that one does not open.
  std::optional<Bytes> epochKey(const std::string& accountId, const std::string& spaceId,
                                const LocalRunner::PersonalGrant& grant, std::int64_t epoch) const {
    auto personal = personals.find(accountId);
    if (personal == personals.end() || !grant.history.is_array()) return std::nullopt;
    for (const auto& entry : grant.history) {
      if (!entry.is_object() || entry.value("epoch", Json()) != Json(epoch)) continue;
      const Json ciphertext = entry.value("ciphertext", Json());
      if (!ciphertext.is_string()) return std::nullopt;
      std::string hex = ciphertext.get<std::string>();
      if (hex.rfind("\\x", 0) == 0) hex.erase(0, 2);
      try {
        return openEnvelope(personal->second, spaceId, epoch, hex);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A space key envelope (hex) sealed to the account's recipient; throws when it does not open.
  Bytes openEnvelope(const Personal& personal, const std::string& spaceId, std::int64_t epoch,
                     const std::string& envelopeHex) const {
    return encryption::SpaceKeyEnvelopeCodec(crypto).open(
        platform::fromHex(envelopeHex),
        encryption::SpaceKeyEnvelopeContext(spaceId, epoch, personal.recipientKeyId,
                                            encryption::SpaceKeyRecipientKind::RUNNER),
        personal.seed);
  }

  std::optional<LocalRunner::PersonalGrant> grantOf(const std::string& accountId, const std::string& enrollmentId) {
    return personalGrants ? personalGrants(accountId, enrollmentId) : std::nullopt;
  }

  // The family space key of the epoch, opened from the envelope the space keeps for the
  // enrollment's recipient (the runner's encryption key); none without one or when it does not
  // open.
  std::optional<Bytes> familyKey(const std::string& familyId, const std::string& enrollmentId, std::int64_t epoch) const {
    if (recordStore == nullptr) return std::nullopt;
    for (const auto& envelope : recordStore->envelopesFor(familyId, enrollmentId)) {
      if (envelope.epoch != epoch) continue;
      std::string hex = envelope.ciphertext;
      if (hex.rfind("\\x", 0) == 0) hex.erase(0, 2);
      try {
        return encryption::SpaceKeyEnvelopeCodec(crypto).open(
            platform::fromHex(hex),
            encryption::SpaceKeyEnvelopeContext(familyId, epoch, enrollmentId, encryption::SpaceKeyRecipientKind::RUNNER),
            frameSeed);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The key of the epoch of a space the runner reads and writes for the account through the
  // enrollment: its personal space's from the approved grant, the enrollment's family space's
  // from the runner's own envelope.
  std::optional<Bytes> spaceKey(const std::string& accountId, const std::string& enrollmentId,
                                const std::string& spaceId, std::int64_t epoch) {
    if (auto personal = personals.find(accountId); personal != personals.end() && personal->second.spaceId == spaceId) {
      const auto grant = grantOf(accountId, enrollmentId);
      return grant ? epochKey(accountId, spaceId, *grant, epoch) : std::nullopt;
    }
    const auto enrollment = enrollments.find(enrollmentId);
    if (enrollment != enrollments.end() && !enrollment->second.familyId.empty() &&
        enrollment->second.familyId == spaceId) {
      return familyKey(spaceId, enrollmentId, epoch);
    }
    return std::nullopt;
  }

  // A root a device of the account created in its personal space, or a member's device in the
  // family's space, not taken over yet, becomes the runner's conversation: of that audience,
  // with no turn and no message so far.
  std::map<std::string, Conversation>::iterator adopt(const Opened& opened, const std::string& id) {
    if (recordStore == nullptr) return conversations.end();
    std::vector<std::string> spaces;
    if (auto personal = personals.find(opened.accountId); personal != personals.end())
      spaces.push_back(personal->second.spaceId);
    if (!opened.familyId.empty()) spaces.push_back(opened.familyId);
    std::optional<space::EncryptedSpaceRecord> stored;
    std::string spaceId;
    for (const std::string& candidate : spaces) {
      stored = recordStore->stored(candidate, id);
      if (stored) {
        spaceId = candidate;
        break;
      }
    }
    if (!stored || stored->kind != encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION) ||
        stored->parentId) {
      return conversations.end();
    }
    const bool family = spaceId == opened.familyId;
    std::optional<Bytes> key = spaceKey(opened.accountId, opened.enrollment.id, spaceId, stored->epoch);
    if (!key) throw CommandError{"authority_unavailable"};
    space::PublicHistory root;
    try {
      encryption::SpaceContentCipher cipher(crypto);
      Bytes inner = cipher.decrypt(stored->metadata().context(), *key, platform::fromHex(stored->ciphertext));
      crypto->wipe(*key);
      encryption::SignedRecord signedRecord = encryption::SpaceRecordSignature(crypto).decode(inner);
      const std::string payload(signedRecord.payload.begin(), signedRecord.payload.end());
      root = runner::decodeWire<space::PublicHistory>(runner::parseWireJson(payload), runner::lenientReplies());
    } catch (const std::exception&) {
      return conversations.end();
    }
    const auto* personalAudience = std::get_if<runner::RunnerAudiencePersonal>(&root.audience.value);
    const auto* familyAudience = std::get_if<runner::RunnerAudienceFamily>(&root.audience.value);
    const bool audienceFits = family ? familyAudience && familyAudience->familyId == opened.familyId
                                     : personalAudience && personalAudience->accountId == opened.accountId;
    if (root.id != id || !audienceFits || !root.turns.empty() || !root.messageIds.empty()) {
      return conversations.end();
    }
    Conversation conversation{id, root.audience};
    conversation.revision = root.revision;
    conversation.createdAtMs = root.createdAtMs.value_or(now());
    conversation.lastActivityAtMs = std::max(conversation.createdAtMs, root.lastActivityAtMs.value_or(0));
    conversation.title = root.title;
    conversation.kept = Kept{spaceId, opened.accountId, opened.enrollment.id, root.familyId, stored->createdBy,
                             stored->revision};
    return conversations.emplace(id, std::move(conversation)).first;
  }

  // The family list head the account last anchored with this runner.
  std::optional<encryption::Head> familyHead(const std::string& accountId, const std::string& familyId) const {
    auto found = anchored.find(accountId);
    if (found == anchored.end()) return std::nullopt;
    for (const auto& head : found->second) {
      if (head.listKind != 2 || head.listId != familyId) continue;
      try {
        return encryption::Head{static_cast<std::uint32_t>(head.incarnation), static_cast<std::uint64_t>(head.seq),
                                encryption::ListBytes(platform::fromHex(head.hash))};
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // What the runner writes a space's records with: the space key of the space's current epoch
  // (`spaceKey`), and its signer as the family's runner under the family list head the account
  // last anchored.
  struct Authority {
    std::int64_t epoch = 1;
    Bytes key;
    encryption::RecordSigner signer;
  };

  // None when the grant gives no key for the current epoch or no family head is anchored.
  std::optional<Authority> authorityOver(const std::string& accountId, const std::string& enrollmentId,
                                         const std::string& spaceId) {
    const auto status = recordStore->statusOf(spaceId);
    const std::int64_t epoch = status ? status->epoch : 1;
    std::optional<Bytes> key = spaceKey(accountId, enrollmentId, spaceId, epoch);
    const auto enrollment = enrollments.find(enrollmentId);
    const std::string familyId = enrollment == enrollments.end() ? std::string() : enrollment->second.familyId;
    const auto head = familyId.empty() ? std::nullopt : familyHead(accountId, familyId);
    if (!key || !head) {
      if (key) crypto->wipe(*key);
      return std::nullopt;
    }
    return Authority{epoch, std::move(*key),
                     encryption::RecordSigner{encryption::RecordAuthor::RUNNER, uuidBytes(enrollmentId),
                                              uuidBytes(familyId), *head}};
  }

  // The record of `metadata` holding `plaintext`, signed and sealed under the authority.
  space::EncryptedSpaceRecord sealAsRunner(const space::SpaceRecordMetadata& metadata, const Json& plaintext,
                                           const Authority& authority) {
    const std::string text = runner::compactJson(plaintext);
    return sealAsRunner(metadata, Bytes(text.begin(), text.end()), authority);
  }

  // The same for a body the app's own record codec wrote.
  space::EncryptedSpaceRecord sealAsRunner(const space::SpaceRecordMetadata& metadata, const Bytes& body,
                                           const Authority& authority) {
    const encryption::SpaceRecordContext context = metadata.context();
    encryption::SpaceContentCipher cipher(crypto);
    Bytes inner = encryption::SpaceRecordSignature(crypto).wrap(cipher.header(context), authority.signer, body,
                                                                signingSecretKey);
    const Bytes sealed = cipher.encrypt(context, authority.key, inner);
    crypto->wipe(inner);
    return space::EncryptedSpaceRecord{metadata.spaceId,   metadata.objectId,  metadata.kind,
                                       metadata.parentId,  metadata.epoch,     metadata.revision,
                                       metadata.createdBy, metadata.updatedBy, platform::toHex(sealed)};
  }

  // ---- action proposals kept as records ----

  // The account's personal space while the runner keeps records and has a recipient there.
  std::optional<std::string> keptPersonalSpace(const std::string& accountId) const {
    if (recordStore == nullptr) return std::nullopt;
    const auto personal = personals.find(accountId);
    if (personal == personals.end()) return std::nullopt;
    return personal->second.spaceId;
  }

  // Stores `body` as revision expected + 1 of the proposal, as the family's runner; its revision.
  std::int64_t storeProposal(const std::string& accountId, const std::string& enrollmentId,
                             const std::string& spaceId, const std::string& proposalId, const Json& body,
                             std::int64_t expected, const std::string& createdBy) {
    std::optional<Authority> authority = authorityOver(accountId, enrollmentId, spaceId);
    if (!authority) throw CommandError{"authority_unavailable"};
    const space::SpaceRecordMetadata metadata{
        spaceId,         proposalId, encryption::wireValue(encryption::SpaceRecordKind::ACTION_PROPOSAL),
        std::nullopt,    authority->epoch, expected + 1, createdBy, accountId};
    std::optional<std::int64_t> written;
    try {
      written = recordStore->putAt(sealAsRunner(metadata, body, *authority), expected);
    } catch (...) {
      crypto->wipe(authority->key);
      throw;
    }
    crypto->wipe(authority->key);
    if (!written) throw CommandError{"state_conflict"};
    return *written;
  }

  // Decides a stored proposal as a host does: the proposal must be the account's, at the
  // expected revision; its record is written at the next revision with the new state and the
  // time of the decision.
  runner::RunnerReply decideProposal(const Opened& opened, const std::string& spaceId, const std::string& proposalId,
                                     std::int64_t expected, const std::string& state) {
    const auto stored = recordStore->stored(spaceId, proposalId);
    if (!stored || stored->kind != encryption::wireValue(encryption::SpaceRecordKind::ACTION_PROPOSAL) ||
        stored->parentId) {
      throw CommandError{"invalid_request"};
    }
    if (stored->revision != expected) throw CommandError{"state_conflict"};
    const auto grant = grantOf(opened.accountId, opened.enrollment.id);
    std::optional<Bytes> key = grant ? epochKey(opened.accountId, spaceId, *grant, stored->epoch) : std::nullopt;
    if (!key) throw CommandError{"authority_unavailable"};
    Json body;
    try {
      encryption::SpaceContentCipher cipher(crypto);
      Bytes inner = cipher.decrypt(stored->metadata().context(), *key, platform::fromHex(stored->ciphertext));
      crypto->wipe(*key);
      encryption::SignedRecord signedRecord = encryption::SpaceRecordSignature(crypto).decode(inner);
      crypto->wipe(inner);
      body = runner::parseWireJson(
          std::string_view(reinterpret_cast<const char*>(signedRecord.payload.data()), signedRecord.payload.size()));
      crypto->wipe(signedRecord.payload);
    } catch (const std::exception&) {
      crypto->wipe(*key);
      throw CommandError{"invalid_request"};
    }
    if (!body.is_object()) throw CommandError{"invalid_request"};
    body["state"] = state;
    body["decided_at"] = platform::formatInstant(platform::Instant{platform::Millis{now()}});
    const std::int64_t revision =
        storeProposal(opened.accountId, opened.enrollment.id, spaceId, proposalId, body, expected, stored->createdBy);
    return reply::ActionProposal{proposalId, revision, state, std::nullopt};
  }

  // Writes what changed of a kept conversation: each message record not stored as it stands,
  // then the root. A write that finds another revision, or no key or head to write with,
  // fails the command and undoes it.
  // `movedFrom`: the revision of the root's record in the space the conversation moved from; a
  // root not in this space yet goes on from it.
  void keep(Conversation& conversation, std::int64_t movedFrom = 0) {
    if (!conversation.kept || recordStore == nullptr) return;
    Kept& kept = *conversation.kept;
    std::optional<Authority> authority = authorityOver(kept.accountId, kept.enrollmentId, kept.spaceId);
    if (!authority) throw CommandError{"authority_unavailable", true};
    const std::int64_t epoch = authority->epoch;
    Bytes* key = &authority->key;
    const auto write = [&](space::SpaceRecordMetadata metadata, const Json& plaintext, std::int64_t from = 0) {
      const auto current = recordStore->stored(metadata.spaceId, metadata.objectId);
      const std::int64_t expected = current ? current->revision : 0;
      metadata.revision = (current ? expected : from) + 1;
      if (current) metadata.createdBy = current->createdBy;
      const auto sealed = sealAsRunner(metadata, plaintext, *authority);
      const auto written = current || from == 0 ? recordStore->putAt(sealed, expected) : recordStore->putMoved(sealed);
      if (!written) throw CommandError{"state_conflict", true};
      return *written;
    };
    try {
      space::PublicHistory root;
      root.id = conversation.id;
      root.audience = conversation.audience;
      root.familyId = kept.familyId;
      root.revision = conversation.revision;
      root.createdAtMs = conversation.createdAtMs;
      root.lastActivityAtMs = conversation.lastActivityAtMs;
      root.title = conversation.title;
      for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
        const runner::RunnerMessage& message = conversation.messages[i];
        space::HistoryMessage record;
        record.id = space::messageObjectId(*crypto, conversation.id, message.turnId, message.assistant);
        record.conversationId = conversation.id;
        record.position = static_cast<std::int32_t>(i);
        record.message = message;
        root.messageIds.push_back(record.id);
        if (i < kept.writtenMessages) continue;
        write({kept.spaceId, record.id, encryption::wireValue(encryption::SpaceRecordKind::MESSAGE_EVENT),
               conversation.id, epoch, 0, kept.accountId, kept.accountId},
              runner::encodeWire(record));
      }
      for (const Turn& turn : conversation.turns) {
        root.turns.put(turn.id, space::HistoryTurn{turn.authorId, turn.grantRevision, turn.generation,
                                                                turn.status, turn.revision});
      }
      keepDrafts(conversation);
      kept.rootRecordRevision =
          write({kept.spaceId, conversation.id, encryption::wireValue(encryption::SpaceRecordKind::CONVERSATION),
                 std::nullopt, epoch, 0, kept.createdBy, kept.accountId},
                runner::encodeWire(root), movedFrom);
      kept.writtenMessages = conversation.messages.size();
    } catch (...) {
      crypto->wipe(*key);
      throw;
    }
    crypto->wipe(*key);
  }

  // The draft of a reply that waits for its asker's review, as only the asker may read it: the
  // private record of the conversation in the asker's personal space, sealed under that space's
  // key from the asker's grant and signed as the family's runner. Written before the root that
  // names the turn; a write that finds another revision fails the command.
  void keepDrafts(const Conversation& conversation) {
    const Kept& kept = *conversation.kept;
    std::map<std::string, std::vector<const Turn*>> waiting;  // by author
    for (const Turn& turn : conversation.turns) {
      if (turn.status == RunnerTurnStatus::AWAITING_REVIEW) waiting[turn.authorId].push_back(&turn);
    }
    for (const auto& [authorId, turns] : waiting) {
      const auto personal = personals.find(authorId);
      if (personal == personals.end()) throw CommandError{"authority_unavailable", true};
      const std::string spaceId = personal->second.spaceId;
      std::optional<Authority> authority = authorityOver(authorId, kept.enrollmentId, spaceId);
      if (!authority) throw CommandError{"authority_unavailable", true};
      try {
        space::PrivateHistory history;
        history.conversationId = conversation.id;
        history.accountId = authorId;
        for (const Turn* turn : turns) {
          space::HistoryDraft draft{turn->generation, turn->grantRevision, turn->revision, turn->script.replyText(),
                                    runner::encodeReplyEvents(turn->script.events)};
          history.drafts.put(turn->id, runner::RawJson{runner::encodeWire(draft)});
        }
        const std::string objectId = space::privateRecordObjectId(*crypto, conversation.id, authorId);
        const auto current = recordStore->stored(spaceId, objectId);
        const std::int64_t expected = current ? current->revision : 0;
        const space::SpaceRecordMetadata metadata{
            spaceId,          objectId,     encryption::wireValue(encryption::SpaceRecordKind::PRIVATE_CONVERSATION),
            std::nullopt,     authority->epoch, expected + 1, authorId, authorId};
        if (!recordStore->putAt(sealAsRunner(metadata, runner::encodeWire(history), *authority), expected))
          throw CommandError{"state_conflict", true};
      } catch (...) {
        crypto->wipe(authority->key);
        throw;
      }
      crypto->wipe(authority->key);
    }
  }

  // ---- notes the runner writes ----

  // The signed payload of a stored record, opened with the space key of its epoch from the
  // grant; none when it does not open.
  std::optional<Bytes> openAsRunner(const space::EncryptedSpaceRecord& stored, const Kept& kept) {
    const auto grant = grantOf(kept.accountId, kept.enrollmentId);
    std::optional<Bytes> key = grant ? epochKey(kept.accountId, kept.spaceId, *grant, stored.epoch) : std::nullopt;
    if (!key) return std::nullopt;
    try {
      encryption::SpaceContentCipher cipher(crypto);
      Bytes inner = cipher.decrypt(stored.metadata().context(), *key, platform::fromHex(stored.ciphertext));
      crypto->wipe(*key);
      encryption::SignedRecord signedRecord = encryption::SpaceRecordSignature(crypto).decode(inner);
      crypto->wipe(inner);
      return std::move(signedRecord.payload);
    } catch (const std::exception&) {
      crypto->wipe(*key);
      return std::nullopt;
    }
  }

  // As a host does for a personal message that names a weekday ("Dentist Thursday at 3"),
  // once its reply is published: a HELD note of the message's text, waking at 18:00 local on
  // the evening before that day, sourced from the message, and the account's home placing it.
  // The note's id is derived from the turn, so a turn gets one note however often this runs.
  // A write that finds another revision fails the turn's end and undoes it.
  void noteTurn(Conversation& conversation, const Turn& turn) {
    if (!conversation.kept || recordStore == nullptr || turn.status != RunnerTurnStatus::PUBLISHED ||
        !std::holds_alternative<runner::RunnerAudiencePersonal>(conversation.audience.value)) {
      return;
    }
    const auto asked = std::find_if(conversation.messages.begin(), conversation.messages.end(),
                                    [&](const runner::RunnerMessage& m) { return m.turnId == turn.id && !m.assistant; });
    if (asked == conversation.messages.end()) return;
    const auto wake = weekdayWakeMs(asked->text, now(), platform::currentTimeZone());
    if (!wake) return;
    const Kept& kept = *conversation.kept;
    const std::string noteId = space::derivedObjectId(*crypto, "vorla-runner-note ", conversation.id, turn.id, 0);
    if (recordStore->stored(kept.spaceId, noteId)) return;
    const std::string messageId = space::messageObjectId(*crypto, conversation.id, turn.id, false);
    note::NotePayload payload;
    payload.text = cutUtf8(asked->text, note::NoteCodec::MAX_TEXT_BYTES);
    payload.wake = *wake;
    payload.wakeBasis = {note::NoteWakeBasis{note::NoteBasisKind::MESSAGE, std::nullopt, messageId}};
    payload.sources = {note::NoteSource{conversation.id, {messageId}, std::nullopt, std::nullopt, std::nullopt}};
    payload.weight = 0.5;
    payload.size = note::NoteSize::COMPACT;
    payload.state = note::NoteState::HELD;
    payload = payload.versioned();
    Bytes body;
    try {
      body = note::NoteCodec::shared().encode(payload, note::Json::object());
    } catch (const std::exception&) {
      return;  // a text the note record cannot hold: no note
    }
    std::optional<Authority> authority = authorityOver(kept.accountId, kept.enrollmentId, kept.spaceId);
    if (!authority) throw CommandError{"authority_unavailable", true};
    try {
      const space::SpaceRecordMetadata metadata{
          kept.spaceId,    noteId,           encryption::wireValue(encryption::SpaceRecordKind::NOTE),
          std::nullopt,    authority->epoch, 1, kept.accountId, kept.accountId};
      const auto written = recordStore->putAt(sealAsRunner(metadata, body, *authority), 0);
      if (!written) throw CommandError{"state_conflict", true};
      placeOnHome(kept, noteId, *written, *authority);
    } catch (...) {
      crypto->wipe(authority->key);
      throw;
    }
    crypto->wipe(authority->key);
  }

  // The account's home, kept by the runner under an id derived from the space: a "## Coming up"
  // section whose lines place the notes the runner wrote, in the order written. A stored home
  // that does not read as a version-1 document is written afresh.
  void placeOnHome(const Kept& kept, const std::string& noteId, std::int64_t noteRevision,
                   const Authority& authority) {
    const std::string homeId = space::derivedObjectId(*crypto, "vorla-runner-home ", kept.spaceId, kept.accountId, 0);
    const auto stored = recordStore->stored(kept.spaceId, homeId);
    note::HomeDoc home{note::HomeDoc::CURRENT_VERSION, "## Coming up", {}};
    if (stored) {
      if (auto payload = openAsRunner(*stored, kept)) {
        try {
          const auto read = note::HomeCodec::shared().decodePayload(*payload);
          if (read && !read->second && read->first.version == note::HomeDoc::CURRENT_VERSION) home = read->first;
        } catch (const std::exception&) {
        }
        crypto->wipe(*payload);
      }
    }
    for (const auto& basis : home.basedOn)
      if (basis.spaceId == kept.spaceId && basis.noteId == noteId) return;
    home.doc += "\n<Note id=\"" + noteId + "\"/>";
    home.basedOn.push_back(note::HomeBasis{kept.spaceId, noteId, noteRevision});
    if (!note::HomeCodec::shared().valid(home)) return;  // a home too large to hold one more line
    const std::int64_t expected = stored ? stored->revision : 0;
    const space::SpaceRecordMetadata metadata{
        kept.spaceId,   homeId,          encryption::wireValue(encryption::SpaceRecordKind::HOME),
        std::nullopt,   authority.epoch, expected + 1,
        stored ? stored->createdBy : kept.accountId, kept.accountId};
    const auto written =
        recordStore->putAt(sealAsRunner(metadata, note::HomeCodec::shared().encode(home), authority), expected);
    if (!written) throw CommandError{"state_conflict", true};
  }

  static Turn& turnOf(Conversation& conversation, const std::string& turnId) {
    for (auto& turn : conversation.turns)
      if (turn.id == turnId) return turn;
    throw CommandError{"invalid_request"};
  }

  static bool busy(const Conversation& conversation) {
    return std::any_of(conversation.turns.begin(), conversation.turns.end(),
                       [](const Turn& turn) { return runner::isBusy(turn.status); });
  }

  std::int64_t now() const {
    const std::int64_t value = nowMs();
    return std::max<std::int64_t>(value, 1);
  }

  void touch(Conversation& conversation) {
    conversation.revision += 1;
    conversation.lastActivityAtMs = std::max(conversation.lastActivityAtMs, now());
  }

  static runner::RunnerTurnSummary summaryOf(const Turn& turn) {
    return {turn.id, turn.authorId, turn.status, turn.revision};
  }
  static runner::RunnerTurnView viewOf(const Turn& turn) { return {turn.id, turn.authorId, turn.status, turn.revision}; }

  static bool waitsForDevice(const Turn& turn) { return turn.script.deviceRequest && !turn.deviceAnswered; }

  // "device_answer": the answer to the tool request a generating turn waits for; any other
  // answer, or one carrying a location while the script refuses those, is invalid.
  runner::RunnerReply deviceAnswer(const Opened& opened, const Json& command) {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    Turn& turn = turnOf(conversation, idOf(command, "turn_id"));
    const std::string requestId = idOf(command, "request_id");
    if (turn.status != RunnerTurnStatus::GENERATING || !waitsForDevice(turn) ||
        turn.script.deviceRequest->id != requestId)
      throw CommandError{"invalid_request"};
    if (command.contains("location") && turn.script.refuseLocationAnswers != 0) {
      if (turn.script.refuseLocationAnswers > 0) --turn.script.refuseLocationAnswers;
      throw CommandError{"invalid_request"};
    }
    turn.deviceAnswered = true;
    return reply::DeviceAnswered{};
  }

  // Ends the turn's generation as its script says (publishing, failing or asking the device).
  void finish(Conversation& conversation, Turn& turn) {
    if (turn.status != RunnerTurnStatus::GENERATING || waitsForDevice(turn)) return;
    touch(conversation);
    turn.revision = conversation.revision;
    if (turn.script.failure) {
      turn.status = RunnerTurnStatus::FAILED;
    } else if (turn.script.awaitReview ||
               (conversation.kept && std::holds_alternative<runner::RunnerAudienceFamily>(conversation.audience.value))) {
      // A reply in the family's records is shared only once its asker accepted it.
      turn.status = RunnerTurnStatus::AWAITING_REVIEW;
      if (!conversation.title) conversation.title = turn.script.title.value_or(firstTitle(conversation));
    } else {
      appendReply(conversation, turn, std::nullopt);
      if (!conversation.title) conversation.title = turn.script.title.value_or(firstTitle(conversation));
    }
    keep(conversation);
    noteTurn(conversation, turn);
  }

  // Publishes the turn's scripted reply as the conversation's newest message.
  void appendReply(Conversation& conversation, Turn& turn, std::optional<runner::RunnerAcceptProof> accept) {
    turn.status = RunnerTurnStatus::PUBLISHED;
    turn.replyCreatedAtMs = std::max(now(), turn.userCreatedAtMs);
    runner::RunnerMessage message;
    message.turnId = turn.id;
    message.authorId = turn.authorId;
    message.assistant = true;
    message.text = turn.script.replyText();
    message.createdAtMs = turn.replyCreatedAtMs;
    message.eventsJson = runner::encodeReplyEvents(turn.script.events);
    message.accept = std::move(accept);
    // The conversation's last activity is never earlier than its newest message.
    conversation.lastActivityAtMs = std::max(conversation.lastActivityAtMs, *turn.replyCreatedAtMs);
    conversation.messages.push_back(std::move(message));
    turn.messageCount = static_cast<std::int32_t>(conversation.messages.size());
    turn.finishedRevision = conversation.revision;
  }

  // The previews of `turn` at or before the command's cursor ("after_attempt" with
  // "after_sequence", both or neither), which a reading from that cursor does not repeat: none
  // for another attempt (a retried turn streams its new attempt from the start).
  static std::size_t previewsBefore(const Json& command, const Turn& turn) {
    if (command.contains("after_attempt") != command.contains("after_sequence")) throw CommandError{"invalid_request"};
    if (!command.contains("after_attempt")) return 0;
    const std::string attempt = idOf(command, "after_attempt");
    const std::int64_t sequence = integerOf(command, "after_sequence");
    if (attempt != turn.attemptId) return 0;
    return static_cast<std::size_t>(std::min<std::int64_t>(sequence, std::numeric_limits<std::int32_t>::max())) + 1;
  }

  // The events a generating turn's previews stream: the reply's events without the closing
  // result, which comes with the turn's end.
  static std::size_t streamedEvents(const Turn& turn) {
    const auto& events = turn.script.events;
    if (!events.empty() && std::holds_alternative<runner::reply_event::Result>(events.back())) return events.size() - 1;
    return events.size();
  }

  runner::RunnerProgressPreview previewOf(const Turn& turn, std::size_t count) const {
    const std::vector<runner::ReplyEvent> events(turn.script.events.begin(),
                                                 turn.script.events.begin() + static_cast<std::ptrdiff_t>(count));
    return {turn.attemptId, static_cast<std::int64_t>(count) - 1, runner::encodeReplyEvents(events), std::nullopt};
  }

  // The progress of a turn as it stands (after `finish`, when it has ended).
  reply::Progress progressOf(const Conversation& conversation, const Turn& turn) const {
    reply::Progress progress{conversation.id, viewOf(turn)};
    const auto& script = turn.script;
    if (turn.status == RunnerTurnStatus::GENERATING) {
      if (streamedEvents(turn) > 0) progress.preview = previewOf(turn, streamedEvents(turn));
      if (waitsForDevice(turn)) progress.deviceRequest = script.deviceRequest;
      return progress;
    }
    if (turn.status == RunnerTurnStatus::FAILED) progress.failure = script.failure;
    if (turn.status == RunnerTurnStatus::PUBLISHED) {
      // A finished turn's previews end with its result: the last preview is the whole reply,
      // closing result included, and the completion names it.
      const std::size_t events = script.events.size();
      if (events > 0) progress.preview = previewOf(turn, events);
      runner::RunnerProgressCompletion completion;
      if (events > 0) {
        completion.attemptId = turn.attemptId;
        completion.finalSequence = static_cast<std::int64_t>(events) - 1;
      }
      completion.replyTextSha256 = sha256Hex(script.replyText());
      completion.conversationRevision = turn.finishedRevision;
      completion.messageCount = turn.messageCount;
      completion.userCreatedAtMs = turn.userCreatedAtMs;
      completion.replyCreatedAtMs = turn.replyCreatedAtMs.value_or(turn.userCreatedAtMs);
      completion.title = conversation.title;
      if (conversation.kept) completion.rootRecordRevision = conversation.kept->rootRecordRevision;
      progress.completion = completion;
    }
    if (script.timing) progress.timing = runner::RawJson{*script.timing};
    if (script.context) progress.context = runner::RawJson{*script.context};
    return progress;
  }

  runner::RunnerReply list(const Opened& opened, const Json& command) {
    requireVersion(command);
    const Json& after = member(command, "after_conversation");
    std::string cursor;
    if (!after.is_null()) cursor = idOf(command, "after_conversation");
    reply::Conversations page;
    for (auto it = conversations.upper_bound(cursor); it != conversations.end(); ++it) {
      if (!visible(it->second, opened)) continue;
      if (page.page.conversations.size() == kPageConversations) {
        page.page.nextAfter = page.page.conversations.back().conversationId;
        break;
      }
      const Conversation& c = it->second;
      runner::RunnerConversationSummary summary;
      summary.conversationId = c.id;
      summary.audience = c.audience;
      summary.revision = c.revision;
      summary.preview = c.messages.empty() ? "" : cutUtf8(c.messages.back().text, kPreviewBytes);
      if (!c.turns.empty()) summary.latestTurn = summaryOf(c.turns.back());
      summary.createdAtMs = c.createdAtMs;
      summary.lastActivityAtMs = c.lastActivityAtMs;
      summary.title = c.title;
      page.page.conversations.push_back(std::move(summary));
    }
    return page;
  }

  runner::RunnerReply create(const Opened& opened, const Json& command) {
    requireVersion(command);
    const std::string id = idOf(command, "conversation_id");
    runner::RunnerAudience audience = audienceOf(opened, textOf(command, "scope"));
    if (auto it = conversations.find(id); it != conversations.end()) {
      if (!(it->second.audience == audience)) throw CommandError{"state_conflict"};
      return reply::Created{id, it->second.revision};
    }
    Conversation conversation{id, audience};
    conversation.createdAtMs = conversation.lastActivityAtMs = now();
    conversations.emplace(id, conversation);
    return reply::Created{id, conversation.revision};
  }

  // The title the service gives a conversation: made from its first message (while it has no
  // message with words, "New conversation").
  static std::string firstTitle(const Conversation& conversation) {
    for (const auto& message : conversation.messages) {
      if (message.assistant) continue;
      if (auto title = titleFrom(message.text)) return *title;
      break;
    }
    return "New conversation";
  }
  // A new title on request: made from its newest message, and when that is the title it has,
  // "More on" it; so each request gives another title than the one shown.
  static std::string regeneratedTitle(const Conversation& conversation) {
    std::optional<std::string> title;
    for (auto message = conversation.messages.rbegin(); message != conversation.messages.rend() && !title; ++message) {
      if (!message->assistant) title = titleFrom(message->text);
    }
    if (!title) title = firstTitle(conversation);
    if (title == conversation.title) title = cutToUnits("More on " + *title, kTitleUnits);
    return *title;
  }

  runner::RunnerReply retitle(const Opened& opened, const Json& command) {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    conversation.title = script.title ? *script.title : regeneratedTitle(conversation);
    // A new title is no activity: the conversation keeps its revision and its last activity, so
    // it neither moves up the list nor shows as unread; only its root is written again.
    keep(conversation);
    return reply::Title{conversation.id, *conversation.title};
  }

  runner::RunnerReply snapshot(const Opened& opened, const Json& command) {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    const std::int64_t after = integerOf(command, "after_message");
    if (after > std::numeric_limits<std::int32_t>::max()) throw CommandError{"invalid_request"};
    runner::RunnerSnapshot snapshot;
    snapshot.conversationId = conversation.id;
    snapshot.audience = conversation.audience;
    snapshot.revision = conversation.revision;
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(after), conversation.messages.size());
    const std::size_t last = std::min(first + kPageMessages, conversation.messages.size());
    snapshot.messageOffset = static_cast<std::int32_t>(after);
    snapshot.messages.assign(conversation.messages.begin() + static_cast<std::ptrdiff_t>(first),
                             conversation.messages.begin() + static_cast<std::ptrdiff_t>(last));
    snapshot.nextMessageOffset = static_cast<std::int32_t>(after + static_cast<std::int64_t>(snapshot.messages.size()));
    snapshot.hasMore = last < conversation.messages.size();
    const std::size_t turns = conversation.turns.size();
    for (std::size_t i = turns > kSnapshotTurns ? turns - kSnapshotTurns : 0; i < turns; ++i)
      snapshot.turns.push_back(summaryOf(conversation.turns[i]));
    snapshot.createdAtMs = conversation.createdAtMs;
    snapshot.lastActivityAtMs = conversation.lastActivityAtMs;
    return reply::Snapshot{snapshot};
  }

  runner::RunnerReply turnTrace(const Opened& opened, const Json& command) {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    const Turn& turn = turnOf(conversation, idOf(command, "turn_id"));
    Json trace = Json::object();
    trace["turn_id"] = turn.id;
    trace["attempt_id"] = turn.attemptId;
    trace["status"] = statusWord(turn.status);
    trace["events"] = turn.script.events.size();
    return reply::TurnTrace{runner::RawJson{trace}};
  }

  runner::RunnerReply progress(const Opened& opened, const Json& command) {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    Turn& turn = turnOf(conversation, idOf(command, "turn_id"));
    // The answer is the whole reply so far, whose sequence is never behind the cursor.
    previewsBefore(command, turn);
    // A reading after the generation has had its time: the turn ends as scripted.
    finish(conversation, turn);
    // A turn still generating (it waits for its device) has generated every preview it shows.
    if (turn.status == RunnerTurnStatus::GENERATING) turn.generated = streamedEvents(turn);
    return progressOf(conversation, turn);
  }

  // Ends every turn that has generated for `afterMs` or longer and waits for no device answer;
  // a turn whose writing fails stays as it was. True when one ended.
  bool finishAbandoned(std::int64_t afterMs) {
    bool ended = false;
    const std::int64_t due = now() - afterMs;
    for (auto& [id, conversation] : conversations) {
      for (Turn& turn : conversation.turns) {
        if (turn.status != RunnerTurnStatus::GENERATING || waitsForDevice(turn) || turn.generatingSinceMs > due)
          continue;
        const Conversation before = conversation;
        try {
          finish(conversation, turn);
          ended = true;
        } catch (const CommandError&) {
          conversation = before;
        }
        break;  // one turn generates at a time
      }
    }
    return ended;
  }

  // A command id seen before answers its first receipt again for the same body and
  // "command_conflict" for another; checked before the revision.
  std::optional<runner::RunnerReply> replayed(const std::string& commandId, const Json& command) {
    auto it = receipts.find(commandId);
    if (it == receipts.end()) return std::nullopt;
    if (it->second.body != command.dump()) throw CommandError{"command_conflict"};
    return it->second.reply;
  }

  // Written after the conversation was kept: a kept one's receipt names its root's record revision.
  runner::RunnerReply receipt(const std::string& commandId, const Json& command, const Conversation& conversation,
                              const Turn& turn) {
    std::optional<std::int64_t> rootRecordRevision;
    if (conversation.kept) rootRecordRevision = conversation.kept->rootRecordRevision;
    runner::RunnerReply answer =
        reply::Receipt{{commandId, turn.id, conversation.revision, turn.status}, rootRecordRevision};
    receipts.emplace(commandId, Receipted{command.dump(), answer});
    return answer;
  }

  // The generation and grant revision a new attempt of the turn is asked under.
  void stamp(Turn& turn, const Opened& opened, const Conversation& conversation) {
    turn.generation = opened.enrollment.generation;
    turn.grantRevision = 1;
    if (conversation.kept) {
      if (const auto grant = grantOf(conversation.kept->accountId, conversation.kept->enrollmentId))
        turn.grantRevision = grant->revision;
    }
  }

  Turn newTurn(const std::string& id, const std::string& authorId) {
    Turn turn;
    turn.id = id;
    turn.authorId = authorId;
    turn.attemptId = platform::randomUuidV4();
    turn.script = script;
    turn.userCreatedAtMs = now();
    return turn;
  }

  runner::RunnerReply submit(const Opened& opened, const Json& command) {
    const Json& request = member(command, "request");
    if (!request.is_object()) throw CommandError{"invalid_request"};
    requireVersion(request);
    const std::string conversationId = idOf(request, "conversation_id");
    const std::string commandId = idOf(request, "command_id");
    const std::int64_t expected = integerOf(request, "expected_revision");
    const std::string turnId = idOf(request, "turn_id");
    const std::string text = textOf(request, "text");
    if (request.contains("attachments") && !request["attachments"].is_array()) throw CommandError{"invalid_request"};
    if (request.contains("user_context") && !request["user_context"].is_object())
      throw CommandError{"invalid_request"};
    if (auto again = replayed(commandId, command)) return *again;
    Conversation& conversation = conversationFor(opened, conversationId);
    if (expected != conversation.revision) throw CommandError{"state_conflict"};
    if (busy(conversation)) throw CommandError{"conversation_busy"};
    for (const auto& turn : conversation.turns)
      if (turn.id == turnId) throw CommandError{"invalid_request"};
    Turn turn = newTurn(turnId, opened.accountId);
    turn.generatingSinceMs = now();
    runner::RunnerMessage message;
    message.turnId = turnId;
    message.authorId = opened.accountId;
    message.text = text;
    message.createdAtMs = turn.userCreatedAtMs;
    if (request.contains("attachments")) {
      for (const auto& attachment : request["attachments"])
        message.attachments.push_back(runner::decodeWire<runner::RunnerAttachment>(attachment, runner::lenientReplies()));
    }
    conversation.messages.push_back(std::move(message));
    touch(conversation);
    turn.revision = conversation.revision;
    stamp(turn, opened, conversation);
    conversation.turns.push_back(turn);
    keep(conversation);
    return receipt(commandId, command, conversation, conversation.turns.back());
  }

  runner::RunnerReply retry(const Opened& opened, const Json& command) {
    requireVersion(command);
    const std::string commandId = idOf(command, "command_id");
    const std::string conversationId = idOf(command, "conversation_id");
    const std::string turnId = idOf(command, "turn_id");
    const std::int64_t expected = integerOf(command, "expected_revision");
    if (auto again = replayed(commandId, command)) return *again;
    Conversation& conversation = conversationFor(opened, conversationId);
    if (expected != conversation.revision) throw CommandError{"state_conflict"};
    Turn& turn = turnOf(conversation, turnId);
    if (turn.status != RunnerTurnStatus::FAILED) throw CommandError{"state_conflict"};
    if (busy(conversation)) throw CommandError{"conversation_busy"};
    const Turn fresh = newTurn(turn.id, turn.authorId);
    turn.status = RunnerTurnStatus::GENERATING;
    turn.generatingSinceMs = now();
    turn.attemptId = fresh.attemptId;
    turn.script = fresh.script;
    turn.generated = 0;
    touch(conversation);
    turn.revision = conversation.revision;
    stamp(turn, opened, conversation);
    keep(conversation);
    return receipt(commandId, command, conversation, turn);
  }

  runner::RunnerReply transition(const Opened& opened, const Json& command) {
    const Json& request = member(command, "request");
    if (!request.is_object()) throw CommandError{"invalid_request"};
    requireVersion(request);
    const std::string conversationId = idOf(request, "conversation_id");
    const std::string commandId = idOf(request, "command_id");
    const std::int64_t expected = integerOf(request, "expected_revision");
    const std::string turnId = idOf(request, "turn_id");
    const Json& action = member(request, "action");
    if (!action.is_object()) throw CommandError{"invalid_request"};
    const std::string word = textOf(action, "operation");
    if (word != "deny" && word != "cancel" && word != "accept") throw CommandError{"invalid_request"};
    if (word == "accept") {
      textOf(action, "draft_sha256");
      member(action, "proof");
    }
    if (auto again = replayed(commandId, command)) return *again;
    Conversation& conversation = conversationFor(opened, conversationId);
    if (expected != conversation.revision) throw CommandError{"state_conflict"};
    Turn& turn = turnOf(conversation, turnId);
    if (word == "accept") {
      if (turn.status != RunnerTurnStatus::AWAITING_REVIEW) throw CommandError{"state_conflict"};
      if (textOf(action, "draft_sha256") != draftDigest(turn)) throw CommandError{"state_conflict"};
      auto proof = checkedAcceptance(opened, conversation.id, turn, member(action, "proof"), expected);
      publish(conversation, turn, std::move(proof));
      keep(conversation);
      noteTurn(conversation, turn);
      return receipt(commandId, command, conversation, turn);
    }
    if (word == "deny") {
      if (turn.status != RunnerTurnStatus::AWAITING_REVIEW) throw CommandError{"state_conflict"};
      turn.status = RunnerTurnStatus::DENIED;
    } else {
      if (!runner::isBusy(turn.status)) throw CommandError{"state_conflict"};
      turn.status = RunnerTurnStatus::CANCELLED;
    }
    touch(conversation);
    turn.revision = conversation.revision;
    keep(conversation);
    return receipt(commandId, command, conversation, turn);
  }


  // ---- review and move ----

  // The digest of the reply a turn drafted.
  std::string draftDigest(const Turn& turn) const {
    return runner::RunnerReplyContent::draftSha256(*crypto, turn.script.replyText(),
                                                   runner::encodeReplyEvents(turn.script.events));
  }

  // Refuses an acceptance that is not the requesting device's signature over this reply.
  runner::RunnerAcceptProof checkedAcceptance(const Opened& opened, const std::string& conversationId,
                                              const Turn& turn, const Json& proofJson, std::int64_t revision) {
    const runner::RunnerAcceptProof wire = runner::decodeWire<runner::RunnerAcceptProof>(proofJson, runner::exactReplies());
    const encryption::AcceptProof proof = wire.proof();
    if (wire.revision != revision || wire.deviceKeyId != opened.deviceKeyId) throw CommandError{"invalid_request"};
    // The key registered for the device, else the one its account's verified list gives it.
    const auto registered = acceptKeys.find(opened.deviceKeyId);
    const Bytes key = registered != acceptKeys.end() ? registered->second : opened.deviceSigningKey;
    if (key.empty() || turn.authorId != opened.accountId) throw CommandError{"not_authorized"};
    auto bytesOf = [](const std::string& id) { return encryption::ListBytes(model::uuidToBytes(id)); };
    const encryption::AcceptSubject subject{bytesOf(opened.enrollment.familyId), bytesOf(conversationId),
                                            bytesOf(turn.id), bytesOf(opened.accountId),
                                            encryption::ListBytes(platform::fromHex(draftDigest(turn)))};
    const Bytes message =
        encryption::SpaceRecordSignature::acceptMessage(subject, proof.deviceKeyId, proof.head, proof.revision);
    if (!crypto->signVerifyDetached(proof.signature.toByteArray(), message, key)) throw CommandError{"not_authorized"};
    return wire;
  }

  void publish(Conversation& conversation, Turn& turn, std::optional<runner::RunnerAcceptProof> accept) {
    touch(conversation);
    turn.revision = conversation.revision;
    appendReply(conversation, turn, std::move(accept));
  }

  // The author sees the draft of a reply waiting for review, with its digest.
  runner::RunnerTurnView turnView(const Opened& opened, const Turn& turn) const {
    runner::RunnerTurnView view = viewOf(turn);
    if (turn.status == RunnerTurnStatus::AWAITING_REVIEW && turn.authorId == opened.accountId) {
      view.privateDraft = turn.script.replyText();
      view.privateEventsJson = runner::encodeReplyEvents(turn.script.events);
      view.draftSha256 = draftDigest(turn);
    }
    return view;
  }

  std::vector<runner::RunnerMoveReply> movePlanOf(const Conversation& conversation) const {
    std::vector<runner::RunnerMoveReply> replies;
    for (const auto& turn : conversation.turns) {
      if (turn.status == RunnerTurnStatus::PUBLISHED) replies.push_back({turn.id, draftDigest(turn)});
    }
    return replies;
  }

  Conversation& movable(const Opened& opened, const Json& command) {
    requireVersion(command);
    Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
    if (!std::holds_alternative<runner::RunnerAudiencePersonal>(conversation.audience.value) || opened.familyId.empty())
      throw CommandError{"state_conflict"};
    return conversation;
  }

  runner::RunnerReply move(const Opened& opened, const Json& command) {
    Conversation& conversation = movable(opened, command);
    if (integerOf(command, "expected_revision") != conversation.revision) throw CommandError{"state_conflict"};
    const Json& accepts = member(command, "accepts");
    const auto plan = movePlanOf(conversation);
    if (!accepts.is_array() || accepts.size() != plan.size()) throw CommandError{"invalid_request"};
    std::vector<std::pair<std::string, runner::RunnerAcceptProof>> proofs;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (!accepts[i].is_object() || accepts[i].size() != 2 || idOf(accepts[i], "turn_id") != plan[i].turnId)
        throw CommandError{"invalid_request"};
      const Turn& turn = turnOf(conversation, plan[i].turnId);
      proofs.emplace_back(turn.id, checkedAcceptance(opened, conversation.id, turn, member(accepts[i], "proof"),
                                                     conversation.revision));
    }
    const Conversation before = conversation;
    for (auto& [turnId, proof] : proofs) {
      for (auto& message : conversation.messages)
        if (message.assistant && message.turnId == turnId) message.accept = proof;
    }
    conversation.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{opened.familyId}};
    touch(conversation);
    if (conversation.kept) {
      try {
        rehome(conversation, opened);
      } catch (...) {
        conversation = before;
        throw;
      }
    }
    return reply::Moved{conversation.id, conversation.revision};
  }

  // A kept personal conversation that moved to the family: its messages and root are written
  // into the family's space, as the family's runner for the member who moved it, and then taken
  // out of the personal space. A write that fails takes out what it wrote and fails the move.
  void rehome(Conversation& conversation, const Opened& opened) {
    const Kept personal = *conversation.kept;
    std::vector<std::string> ids{conversation.id};
    for (const auto& message : conversation.messages)
      ids.push_back(space::messageObjectId(*crypto, conversation.id, message.turnId, message.assistant));
    conversation.kept = Kept{opened.familyId, opened.accountId, opened.enrollment.id, personal.familyId,
                             personal.createdBy};
    try {
      keep(conversation, personal.rootRecordRevision);
    } catch (...) {
      for (const auto& id : ids) recordStore->remove(opened.familyId, id);
      throw;
    }
    for (const auto& id : ids) recordStore->remove(personal.spaceId, id);
  }

  // ---- family, trust and agents ----

  runner::RunnerReply familyCommand(const Opened& opened, const std::string& operation, const Json& command) {
    if (operation == "trust") {
      requireVersion(command);
      const Json& heads = member(command, "heads");
      if (!heads.is_array() || heads.empty()) throw CommandError{"invalid_request"};
      std::vector<runner::RunnerListHead> sent;
      for (const auto& head : heads) sent.push_back(runner::decodeWire<runner::RunnerListHead>(head, runner::exactReplies()));
      std::vector<runner::RunnerListHead> reported = sent;
      if (family.trustLagPasses > 0 && family.trustLagHead) {
        --family.trustLagPasses;
        for (auto& head : reported) {
          if (head.listKind == family.trustLagHead->listKind && head.listId == family.trustLagHead->listId)
            head = *family.trustLagHead;
        }
      } else if (family.trustStatus == "anchored") {
        anchored[opened.accountId] = sent;
      }
      reported.insert(reported.end(), family.trustExtraHeads.begin(), family.trustExtraHeads.end());
      return reply::Trust{family.trustStatus, family.trustHeads.value_or(reported)};
    }
    if (operation == "agent_list_head") {
      if (command.contains("version")) throw CommandError{"invalid_request"};
      runner::decodeWire<runner::RunnerAgentListHead>(member(command, "head"), runner::exactReplies());
      return reply::AgentListHead{family.agentListStatus};
    }
    if (operation == "agent_link_lookup") {
      if (command.contains("version")) throw CommandError{"invalid_request"};
      const std::string code = textOf(command, "code");
      if (family.agentLink) {
        const auto& l = *family.agentLink;
        return reply::AgentLinkRequest{l.requestId, l.clientName, l.redirectHost, l.linkId, l.credentialCommitment,
                                       l.expiresAtMs};
      }
      return reply::AgentLinkRequest{platform::randomUuidV4(), "Local agent", std::nullopt, platform::randomUuidV4(),
                                     sha256Hex(code), now() + 600'000};
    }
    if (operation == "agent_link_decline") {
      if (command.contains("version")) throw CommandError{"invalid_request"};
      idOf(command, "request_id");
      return reply::AgentLinkDeclined{};
    }
    if (operation == "action_proposal") {
      requireVersion(command);
      const std::string proposalId = idOf(command, "proposal_id");
      const std::int64_t expected = integerOf(command, "expected_revision", 1);
      const std::string decision = textOf(command, "decision");
      if (decision != "approve" && decision != "dismiss") throw CommandError{"invalid_request"};
      if (const auto spaceId = keptPersonalSpace(opened.accountId)) {
        return decideProposal(opened, *spaceId, proposalId, expected, decision == "approve" ? "approved" : "dismissed");
      }
      return reply::ActionProposal{proposalId, expected + 1, family.proposalState, family.proposalFailure};
    }
    if (operation == "agent_context") {
      if (command.contains("version")) throw CommandError{"invalid_request"};
      return reply::AgentContext{textOf(command, "time_zone")};
    }
    if (operation == "runner_proof") {
      requireVersion(command);
      const std::uint32_t incarnation = incarnationOf(command);
      const std::string genesis = textOf(command, "genesis_hash");
      if (opened.enrollment.familyId.empty()) throw CommandError{"not_authorized"};
      const encryption::RunnerEntry entry{uuidBytes(opened.enrollment.id), uuidBytes(installationId),
                                          encryption::ListBytes(framePublicKey),
                                          encryption::ListBytes(signingPublicKey),
                                          static_cast<std::uint64_t>(opened.enrollment.generation)};
      const Bytes proof = crypto->signDetached(
          encryption::runnerBinding(uuidBytes(opened.enrollment.familyId), incarnation, entry), signingSecretKey);
      return reply::Proof{opened.enrollment.familyId, incarnation, genesis, opened.enrollment.id, installationId,
                          hexOf(framePublicKey), hexOf(signingPublicKey), opened.enrollment.generation, hexOf(proof)};
    }
    if (operation == "personal_recipient_proof") {
      requireVersion(command);
      const std::uint32_t incarnation = incarnationOf(command);
      auto found = personals.find(opened.accountId);
      if (found == personals.end()) {
        const auto spaceId = personalSpaceLookup ? personalSpaceLookup(opened.accountId) : std::nullopt;
        if (!spaceId) throw CommandError{"not_authorized"};
        personalOf(opened.accountId, *spaceId);
        found = personals.find(opened.accountId);
      }
      const Personal& personal = found->second;
      const encryption::RunnerPersonal entry{uuidBytes(opened.enrollment.id), uuidBytes(personal.recipientKeyId),
                                             encryption::ListBytes(personal.publicKey)};
      const Bytes proof = crypto->signDetached(
          encryption::runnerPersonalBinding(uuidBytes(opened.accountId), incarnation, uuidBytes(personal.spaceId),
                                            entry),
          signingSecretKey);
      return reply::PersonalRecipientProof{opened.accountId,    incarnation,        personal.recipientKeyId,
                                           hexOf(personal.publicKey), opened.enrollment.id, personal.spaceId,
                                           hexOf(proof)};
    }
    if (operation == "invite_email") {
      requireVersion(command);
      const std::string invitationId = idOf(command, "invitation_id");
      const std::string secret = textOf(command, "secret");
      if (platform::tryFromHex(secret).value_or(Bytes()).size() != 32) throw CommandError{"invalid_request"};
      const std::string email = textOf(command, "recipient_email");
      if (inviteEmail) return reply::InviteEmail{inviteEmail(opened.accountId, invitationId, secret, email)};
      return reply::InviteEmail{family.inviteStatus};
    }
    if (operation == "inference") {
      requireVersion(command);
      return reply::Inference{family.router};
    }
    throw CommandError{"invalid_request"};
  }

  runner::RunnerReply dispatch(const Opened& opened, const std::string& operation, const Json& command) {
    if (operation == "list") return list(opened, command);
    if (operation == "create") return create(opened, command);
    if (operation == "prepare") {
      requireVersion(command);
      conversationFor(opened, idOf(command, "conversation_id"));
      return reply::Prepared{};
    }
    if (operation == "retitle") return retitle(opened, command);
    if (operation == "turn_trace") return turnTrace(opened, command);
    if (operation == "snapshot") return snapshot(opened, command);
    if (operation == "turn") {
      requireVersion(command);
      Conversation& conversation = conversationFor(opened, idOf(command, "conversation_id"));
      return reply::Turn{turnView(opened, turnOf(conversation, idOf(command, "turn_id")))};
    }
    if (operation == "move_plan") {
      Conversation& conversation = movable(opened, command);
      return reply::MovePlan{conversation.id, conversation.revision, movePlanOf(conversation)};
    }
    if (operation == "move") return move(opened, command);
    if (operation == "submit") return submit(opened, command);
    if (operation == "progress") return progress(opened, command);
    if (operation == "retry") return retry(opened, command);
    if (operation == "transition") return transition(opened, command);
    if (operation == "device_answer") return deviceAnswer(opened, command);
    return familyCommand(opened, operation, command);
  }

  // The conversation id the command names (in its "request" for submit and transition), or "".
  static std::string conversationIdOf(const Json& command) {
    if (!command.is_object()) return {};
    const Json* holder = &command;
    if (auto request = command.find("request"); request != command.end() && request->is_object()) holder = &*request;
    auto id = holder->find("conversation_id");
    return id != holder->end() && id->is_string() ? id->get<std::string>() : std::string();
  }

  static std::string operationOf(const Json& command) {
    if (!command.is_object()) return {};
    auto it = command.find("operation");
    return it != command.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  // ---- identity and activation ----

  // Under `mutex`: the enrolled identity for the family and generation, else the offered one.
  std::optional<std::string> identityLocked(const std::string& familyId, std::int64_t generation) const {
    const RunnerEnrollment* found = nullptr;
    for (const auto* registry : {&enrollments, &offers}) {
      for (const auto& [id, enrollment] : *registry) {
        if (!found && enrollment.familyId == familyId && enrollment.generation == generation) found = &enrollment;
      }
    }
    if (!found) return std::nullopt;
    Json doc = Json::object();
    doc["installation_id"] = installationId;
    doc["enrollment_id"] = found->id;
    doc["family_id"] = familyId;
    doc["generation"] = generation;
    doc["signing_public_key"] = hexOf(signingPublicKey);
    doc["encryption_public_key"] = hexOf(framePublicKey);
    return doc.dump();
  }

  Reply identity(const LoggedRequest& request) {
    RunnerLogEntry entry{"/identity", "identity"};
    std::optional<std::string> document;
    try {
      const Json body = runner::parseWireJson(request.body);
      const std::string familyId = body.at("family_id").get<std::string>();
      const std::int64_t generation = body.at("generation").get<std::int64_t>();
      std::lock_guard lock(mutex);
      document = identityLocked(familyId, generation);
    } catch (const std::exception&) {
      entry.outcome = "400 bad identity request";
      record(entry);
      return Reply{400, "bad identity request", "text/plain"};
    }
    entry.outcome = document ? "200 identity" : "404 no identity";
    record(entry);
    if (!document) return Reply{404, "", "application/json"};
    return Reply{200, *document, "application/json"};
  }

  // Under `mutex`: why the challenge does not enroll an offer, or empty when it does.
  std::string challengeRefusal(const std::vector<std::string>& lines, std::optional<RunnerEnrollment>& offered) const {
    if (lines.size() != 13) return "challenge_malformed";
    if (lines[0] != runner::RUNNER_ENROLLMENT_LABEL) return "challenge_label";
    auto offer = offers.find(lines[1]);
    if (offer == offers.end()) return "not_offered";
    const RunnerEnrollment& o = offer->second;
    const std::vector<std::pair<std::size_t, std::string>> expected{
        {2, o.familyId},
        {3, installationId},
        {4, hexOf(signingPublicKey)},
        {5, hexOf(framePublicKey)},
        {6, std::to_string(o.generation - 1)},
    };
    for (const auto& [line, text] : expected) {
      if (lines[line] != text) return "challenge_mismatch";
    }
    if (!isCanonicalId(lines[8]) || !isCanonicalId(lines[9])) return "challenge_mismatch";
    offered = o;
    return {};
  }

  Reply activate(const LoggedRequest& request) {
    RunnerLogEntry entry{"/activate", "activate"};
    std::optional<RunnerEnrollment> enrolled;
    std::function<void(const RunnerEnrollment&)> hook;
    std::string refusal;
    try {
      const Json body = runner::parseWireJson(request.body);
      if (!body.is_object() || body.size() != 1) throw std::runtime_error("not a challenge");
      const auto lines = linesOf(body.at("challenge").get<std::string>());
      std::lock_guard lock(mutex);
      refusal = challengeRefusal(lines, enrolled);
      if (enrolled) {
        offers.erase(enrolled->id);
        enrollments[enrolled->id] = *enrolled;
        hook = activated;
      }
    } catch (const std::exception&) {
      refusal = "invalid_request";
    }
    if (!enrolled) {
      entry.outcome = "400 " + refusal;
      record(entry);
      return Reply{400, Json{{"error", refusal}}.dump(), "application/json"};
    }
    entry.outcome = "200 activated";
    record(entry);
    if (hook) hook(*enrolled);
    return Reply{200, R"({"activated":true})", "application/json"};
  }

  // ---- paths ----

  Reply commands(const LoggedRequest& request) {
    RunnerLogEntry entry{"/commands"};
    auto opened = open(request.body, false, entry);
    if (auto* refusal = std::get_if<Refusal>(&opened)) {
      entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
      record(entry);
      return Reply{refusal->status, refusal->reason, "text/plain"};
    }
    const Opened& ok = std::get<Opened>(opened);
    entry.operation = operationOf(ok.command);
    runner::RunnerReply answer = reply::Error{"invalid_request"};
    std::function<void(const PersonalRecipientRequest&)> propose;
    std::optional<PersonalRecipientRequest> asked;
    {
      std::lock_guard lock(mutex);
      if (auto fault = takeFault(entry.operation); fault && fault->httpStatus != 0) {
        entry.outcome = std::to_string(fault->httpStatus) + " scripted";
        log.push_back(entry);
        return Reply{fault->httpStatus, "scripted", "text/plain"};
      } else if (fault && fault->errorCode) {
        answer = reply::Error{*fault->errorCode};
      } else {
        // What a command changed is put back when its records could not be written.
        const std::string named = conversationIdOf(ok.command);
        std::optional<Conversation> before;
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
      if (const auto* error = std::get_if<reply::Error>(&answer)) entry.outcome += " " + error->code;
      log.push_back(entry);
      if (entry.operation == "personal_recipient_proof") {
        ++personalRequests[ok.accountId];
        const auto* proof = std::get_if<reply::PersonalRecipientProof>(&answer);
        if (proof != nullptr && proposesPersonal && proposing) {
          const Personal& personal = personals.at(ok.accountId);
          propose = proposing;
          asked = PersonalRecipientRequest{ok.accountId, ok.enrollment.id,
                                           RunnerPersonalKey{personal.spaceId, personal.recipientKeyId,
                                                             personal.publicKey}};
        }
      }
    }
    if (asked) propose(*asked);
    const Bytes sealed = seal(ok, 0, ok.requestId, replyText(answer));
    return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
  }

  // "/guard", "/recovery" and "/join": scripted answers to opened requests.
  static constexpr std::int32_t kGuardMaxAttempts = 25;
  static constexpr std::int32_t kGuardFreeAttempts = 5;
  static constexpr std::int64_t kGuardBaseDelayMs = 60'000;

  static std::string guardError(const std::string& code) { return R"({"kind":"error","code":")" + code + R"("})"; }

  static std::string hexText(const Bytes& bytes) { return platform::toHex(bytes); }

  // One guard command (under `mutex`); the reply's JSON text. Counting: the first five wrong
  // checks cost nothing, then each waits 60 s doubling; the 25th locks the guard.
  std::string guardCommand(const std::string& path, const Opened& opened) {
    const Json& command = opened.command;
    const std::string operation = operationOf(command);
    for (auto& [word, times] : guardErrors) {
      if (times > 0) {
        --times;
        return guardError(word);
      }
    }
    const auto text = [&](const char* key) -> std::optional<std::string> {
      if (!command.is_object() || !command.contains(key) || !command[key].is_string()) return std::nullopt;
      return command[key].get<std::string>();
    };
    const auto key32 = [&](const char* key) -> std::optional<Bytes> {
      const auto value = text(key);
      if (!value || value->size() != 64) return std::nullopt;
      try {
        return platform::fromHex(*value);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
    const std::int64_t now = nowMs();
    const auto found = guards.find(opened.accountId);
    Guard* guard = found == guards.end() ? nullptr : &found->second;
    const auto remaining = [](const Guard& g) { return kGuardMaxAttempts - g.failures; };
    const auto retryAfter = [&](const Guard& g) { return std::max<std::int64_t>(0, g.waitUntilMs - now); };
    const auto counters = [&](const Guard& g) {
      return R"(,"attempts_remaining":)" + std::to_string(remaining(g)) + R"(,"retry_after_ms":)" +
             std::to_string(retryAfter(g));
    };
    if (path == "/guard" && operation == "pin_install") {
      const auto registrationId = text("registration_id");
      auto check = key32("check");
      auto share = key32("share");
      if (!registrationId || !check || !share) return guardError("invalid_request");
      std::string result = "installed";
      if (guard != nullptr && guard->registrationId == *registrationId) {
        if (sodium_memcmp(guard->check.data(), check->data(), 32) != 0 ||
            sodium_memcmp(guard->share.data(), share->data(), 32) != 0) {
          return guardError("pin_commitment_mismatch");
        }
        result = "unchanged";
      } else {
        if (guard != nullptr) result = "replaced";
        guards[opened.accountId] = Guard{*registrationId, std::move(*check), std::move(*share), 0, 0};
      }
      return R"({"kind":"pin_installed","registration_id":")" + *registrationId + R"(","result":")" + result + R"("})";
    }
    if (path == "/guard" && operation == "pin_status") {
      if (guard == nullptr) {
        return R"({"kind":"pin_status","registration_id":null,"state":"missing","attempts_remaining":25,"retry_after_ms":0})";
      }
      const std::string state = remaining(*guard) == 0 ? "locked" : retryAfter(*guard) > 0 ? "waiting" : "ready";
      return R"({"kind":"pin_status","registration_id":")" + guard->registrationId + R"(","state":")" + state + "\"" +
             counters(*guard) + "}";
    }
    if (path == "/recovery" && (operation == "pin_attempt" || operation == "pin_attempt_status")) {
      const auto registrationId = text("registration_id");
      if (!registrationId) return guardError("invalid_request");
      if (guard != nullptr && guard->registrationId != *registrationId) return guardError("pin_registration_changed");
      if (operation == "pin_attempt_status") {
        if (guard == nullptr) {
          return R"({"kind":"pin_attempt_status","state":"unavailable","attempts_remaining":0,"retry_after_ms":0})";
        }
        const std::string state = remaining(*guard) == 0 ? "locked" : retryAfter(*guard) > 0 ? "waiting" : "ready";
        return R"({"kind":"pin_attempt_status","state":")" + state + "\"" + counters(*guard) + "}";
      }
      const auto check = key32("check");
      if (!check) return guardError("invalid_request");
      if (guard == nullptr) return R"({"kind":"pin_unavailable"})";
      if (remaining(*guard) == 0) return R"({"kind":"pin_locked"})";
      if (retryAfter(*guard) > 0) return R"({"kind":"pin_wait")" + counters(*guard) + "}";
      if (sodium_memcmp(guard->check.data(), check->data(), 32) == 0) {
        guard->failures = 0;
        guard->waitUntilMs = 0;
        return R"({"kind":"pin_released","registration_id":")" + guard->registrationId + R"(","share":")" +
               hexText(guard->share) + R"("})";
      }
      ++guard->failures;
      if (remaining(*guard) == 0) return R"({"kind":"pin_locked"})";
      // Attempt k waits 60 s × 2^(k - 6) from the sixth on.
      const std::int32_t next = guard->failures + 1;
      const std::int64_t wait = next <= kGuardFreeAttempts ? 0 : kGuardBaseDelayMs << (next - kGuardFreeAttempts - 1);
      guard->waitUntilMs = now + wait;
      return R"({"kind":"pin_incorrect")" + counters(*guard) + "}";
    }
    return guardError("invalid_request");
  }

  Reply scripted(const std::string& path, const LoggedRequest& request) {
    RunnerLogEntry entry{path};
    auto opened = open(request.body, false, entry, path == "/recovery");
    if (auto* refusal = std::get_if<Refusal>(&opened)) {
      entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
      record(entry);
      return Reply{refusal->status, refusal->reason, "text/plain"};
    }
    const Opened& ok = std::get<Opened>(opened);
    entry.operation = operationOf(ok.command);
    Answer answer;
    {
      std::lock_guard lock(mutex);
      auto& queue = answers[path];
      if (queue.empty() && (path == "/guard" || path == "/recovery")) {
        const std::string text = guardCommand(path, ok);
        entry.outcome = "200 guard";
        log.push_back(entry);
        const Bytes sealed = seal(ok, 0, ok.requestId, text);
        return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
      }
      if (queue.empty() && path == "/join") {
        // This host completes no invitation itself: the invitee waits for a family device.
        entry.outcome = "200 join waiting";
        log.push_back(entry);
        const Bytes sealed = seal(ok, 0, ok.requestId, R"({"kind":"join_waiting","code":"unavailable"})");
        return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
      }
      if (queue.empty()) {
        entry.outcome = "404 nothing scripted";
        log.push_back(entry);
        return Reply{404, "nothing scripted", "text/plain"};
      }
      answer = queue.front();
      if (queue.size() > 1) queue.pop_front();
      entry.outcome = answer.raw ? "200 raw" : "200 scripted";
      log.push_back(entry);
    }
    if (answer.raw) return Reply{200, answer.text, kSealedType};
    const Bytes sealed = seal(ok, 0, ok.requestId, answer.text);
    return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
  }

  Reply warm(const LoggedRequest& request) {
    RunnerLogEntry entry{"/warm", "warm"};
    auto opened = open(request.body, true, entry);
    if (auto* refusal = std::get_if<Refusal>(&opened)) {
      entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
      record(entry);
      return Reply{refusal->status, refusal->reason, "text/plain"};
    }
    std::lock_guard lock(mutex);
    if (auto fault = takeFault("warm"); fault && fault->httpStatus != 0) {
      entry.outcome = std::to_string(fault->httpStatus) + " scripted";
      log.push_back(entry);
      return Reply{fault->httpStatus, "scripted", "text/plain"};
    }
    entry.outcome = "204";
    log.push_back(entry);
    return Reply{204, "", ""};
  }

  // One stream: its frames are made one at a time as the reader takes them.
  struct Stream {
    Opened opened;
    std::string conversationId;
    std::string turnId;
    std::optional<RunnerFault> fault;
    std::optional<std::string> error;  // one sealed error frame, then the end
    std::size_t previews = 0;           // previews sent, generated before the stream or at or before the cursor
    int stage = 0;                      // 0 previews, 1 finishing progress, 2 title, 3 end
    std::size_t shows = 0;              // the previews the frame made last shows
  };

  // The frame made last goes out: the turn's generation has got as far as it shows. One made
  // and held back is not out yet, so a stream opened meanwhile still streams it.
  void sending(const Stream& stream) {
    std::lock_guard lock(mutex);
    auto it = conversations.find(stream.conversationId);
    if (it == conversations.end()) return;
    for (auto& turn : it->second.turns) {
      if (turn.id == stream.turnId && turn.status == RunnerTurnStatus::GENERATING)
        turn.generated = std::max(turn.generated, stream.shows);
    }
  }

  // The next frame's reply text, none at the end. Takes the mutex for its own step only.
  std::optional<std::string> nextFrame(Stream& stream) {
    std::lock_guard lock(mutex);
    if (stream.error) {
      if (stream.stage > 0) return std::nullopt;
      stream.stage = 3;
      return replyText(reply::Error{*stream.error});
    }
    auto it = conversations.find(stream.conversationId);
    if (it == conversations.end()) return std::nullopt;
    Conversation& conversation = it->second;
    Turn& turn = turnOf(conversation, stream.turnId);
    if (stream.stage == 0) {
      if (turn.status == RunnerTurnStatus::GENERATING && stream.previews < streamedEvents(turn)) {
        reply::Progress progress{conversation.id, viewOf(turn)};
        progress.preview = previewOf(turn, ++stream.previews);
        stream.shows = stream.previews;
        return replyText(progress);
      }
      stream.stage = 1;
    }
    if (stream.stage == 1) {
      const Conversation before = conversation;
      try {
        finish(conversation, turn);
      } catch (const CommandError& error) {
        conversation = before;
        stream.stage = 3;
        return replyText(reply::Error{error.code});
      }
      // A turn waiting for its device ends the stream with that request.
      stream.stage = turn.status == RunnerTurnStatus::GENERATING ? 3 : 2;
      if (turn.status == RunnerTurnStatus::GENERATING) stream.shows = streamedEvents(turn);
      return replyText(progressOf(conversation, turn));
    }
    if (stream.stage == 2) {
      stream.stage = 3;
      return replyText(reply::Title{conversation.id,
                                    conversation.title.value_or(turn.script.title.value_or(firstTitle(conversation)))});
    }
    return std::nullopt;
  }

  Reply progressStream(const std::shared_ptr<Core>& self, const LoggedRequest& request) {
    RunnerLogEntry entry{"/progress-stream"};
    auto opened = open(request.body, false, entry);
    if (auto* refusal = std::get_if<Refusal>(&opened)) {
      entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
      record(entry);
      return Reply{refusal->status, refusal->reason, "text/plain"};
    }
    auto stream = std::make_shared<Stream>();
    stream->opened = std::get<Opened>(opened);
    const Json& command = stream->opened.command;
    entry.operation = operationOf(command);
    {
      std::lock_guard lock(mutex);
      stream->fault = takeFault(streamFault);
      if (stream->fault && stream->fault->httpStatus != 0) {
        entry.outcome = std::to_string(stream->fault->httpStatus) + " scripted";
        log.push_back(entry);
        return Reply{stream->fault->httpStatus, "scripted", "text/plain"};
      }
      if (stream->fault && stream->fault->errorCode) stream->error = stream->fault->errorCode;
      try {
        if (entry.operation != "progress") throw CommandError{"invalid_request"};
        requireVersion(command);
        stream->conversationId = idOf(command, "conversation_id");
        stream->turnId = idOf(command, "turn_id");
        // The stream follows the generation from where it is: what was generated before it
        // opened is not streamed again (the "progress" command reads it), nor what a cursor
        // the command carries has had.
        const Turn& turn = turnOf(conversationFor(stream->opened, stream->conversationId), stream->turnId);
        stream->previews = std::max(turn.generated, previewsBefore(command, turn));
      } catch (const CommandError& error) {
        if (!stream->error) stream->error = error.code;
      }
      entry.outcome = stream->error ? "200 stream error " + *stream->error : "200 stream";
      log.push_back(entry);
    }
    Reply reply{200, "", kStreamType};
    reply.stream = BodyStream::once([self, stream](const BodyStream::Write& write) {
      std::int64_t sequence = 0;
      while (auto text = self->nextFrame(*stream)) {
        std::int64_t sealedSequence = sequence;
        std::string requestId = stream->opened.requestId;
        const auto& fault = stream->fault;
        if (fault && sequence == fault->at) {
          if (fault->stall) self->server->hold();
          if (fault->frame == FrameFault::SkippedSequence) sealedSequence = sequence + 1;
          if (fault->frame == FrameFault::RepeatedSequence) sealedSequence = sequence - 1;
          if (fault->frame == FrameFault::OtherRequest) requestId = platform::randomUuidV4();
        }
        const Bytes sealed = self->seal(stream->opened, sealedSequence, requestId, *text);
        const std::string framed = frame(std::string(sealed.begin(), sealed.end()));
        self->sending(*stream);
        if (!write(framed.data(), framed.size())) return false;
        ++sequence;
      }
      return true;
    });
    return reply;
  }
};

RunnerKeys RunnerKeys::generate() {
  return {platform::randomUuidV4(), platform::randomBytes(32), platform::randomBytes(32), platform::randomBytes(32)};
}

LocalRunner::LocalRunner(RunnerTestHost& host) : LocalRunner(host, RunnerKeys::generate()) {}

LocalRunner::LocalRunner(RunnerTestHost& host, const RunnerKeys& keys)
    : host_(host), core_(std::make_shared<Core>(keys)) {
  core_->server = &host.server();
  auto core = core_;
  host.route("/host", [core](const LoggedRequest&) { return Reply{200, core->hostDocument(), "application/json"}; });
  host.route("/commands", [core](const LoggedRequest& request) { return core->commands(request); });
  host.route("/warm", [core](const LoggedRequest& request) { return core->warm(request); });
  host.route("/identity", [core](const LoggedRequest& request) { return core->identity(request); });
  host.route("/activate", [core](const LoggedRequest& request) { return core->activate(request); });
  for (std::string path : {"/guard", "/recovery", "/join"}) {
    host.route(path, [core, path](const LoggedRequest& request) { return core->scripted(path, request); });
  }
  host.route("/progress-stream",
             [core](const LoggedRequest& request) { return core->progressStream(core, request); });
}

LocalRunner::~LocalRunner() = default;

const std::string& LocalRunner::hostId() const { return core_->hostId; }

Bytes LocalRunner::routingPublicKey() const {
  std::lock_guard lock(core_->mutex);
  return core_->routing.publicKey;
}

Bytes LocalRunner::runnerPublicKey() const { return core_->framePublicKey; }

std::string LocalRunner::hostDocument() const { return core_->hostDocument(); }

void LocalRunner::acceptToken(const std::string& token, const std::string& accountId) {
  std::lock_guard lock(core_->mutex);
  core_->tokens[token] = accountId;
}

void LocalRunner::setTokenCheck(std::function<std::optional<std::string>(const std::string&)> check) {
  std::lock_guard lock(core_->mutex);
  core_->tokenCheck = std::move(check);
}

void LocalRunner::setPendingDevices(DeviceKeys registered) {
  std::lock_guard lock(core_->mutex);
  core_->pendingDevices = std::move(registered);
}

void LocalRunner::setListedDevices(std::function<std::optional<ListedDevice>(const std::string&)> devices) {
  std::lock_guard lock(core_->mutex);
  core_->listedDevices = std::move(devices);
}

void LocalRunner::setListedFamilies(std::function<std::optional<ListedFamily>(const std::string&)> families) {
  std::lock_guard lock(core_->mutex);
  core_->listedFamilies = std::move(families);
}

Json LocalRunner::saveState() const {
  std::lock_guard lock(core_->mutex);
  Json guards = Json::object();
  for (const auto& [accountId, guard] : core_->guards) {
    guards[accountId] = Json{{"registration_id", guard.registrationId},
                             {"check", hexOf(guard.check)},
                             {"share", hexOf(guard.share)},
                             {"failures", guard.failures},
                             {"wait_until_ms", guard.waitUntilMs}};
  }
  Json devices = Json::object();
  for (const auto& [keyId, publicKey] : core_->devices) devices[keyId] = hexOf(publicKey);
  Json enrollments = Json::array();
  for (const auto& [id, enrollment] : core_->enrollments)
    enrollments.push_back(Json{{"id", id}, {"generation", enrollment.generation}, {"family_id", enrollment.familyId}});
  Json acceptKeys = Json::object();
  for (const auto& [keyId, publicKey] : core_->acceptKeys) acceptKeys[keyId] = hexOf(publicKey);
  Json conversations = Json::array();
  for (const auto& [id, conversation] : core_->conversations) {
    Json messages = Json::array();
    for (const auto& message : conversation.messages) messages.push_back(runner::encodeWire(message));
    Json turns = Json::array();
    for (const auto& turn : conversation.turns) {
      Json script = Json::object();
      script["events"] = runner::parseWireJson(runner::encodeReplyEvents(turn.script.events));
      script["failure"] = turn.script.failure ? Json(*turn.script.failure) : Json();
      script["device_request"] =
          turn.script.deviceRequest ? runner::encodeWire(*turn.script.deviceRequest) : Json();
      script["await_review"] = turn.script.awaitReview;
      script["timing"] = turn.script.timing ? *turn.script.timing : Json();
      script["context"] = turn.script.context ? *turn.script.context : Json();
      script["title"] = turn.script.title ? Json(*turn.script.title) : Json();
      Json entry = Json::object();
      entry["id"] = turn.id;
      entry["author_id"] = turn.authorId;
      entry["status"] = runner::encodeWire(turn.status);
      entry["revision"] = turn.revision;
      entry["attempt_id"] = turn.attemptId;
      entry["script"] = script;
      entry["user_created_at_ms"] = turn.userCreatedAtMs;
      entry["reply_created_at_ms"] = turn.replyCreatedAtMs ? Json(*turn.replyCreatedAtMs) : Json();
      entry["message_count"] = turn.messageCount;
      entry["finished_revision"] = turn.finishedRevision;
      entry["generation"] = turn.generation;
      entry["grant_revision"] = turn.grantRevision;
      entry["device_answered"] = turn.deviceAnswered;
      entry["generated_previews"] = turn.generated;
      turns.push_back(std::move(entry));
    }
    Json entry = Json::object();
    entry["id"] = id;
    entry["audience"] = runner::encodeWire(conversation.audience, runner::exactReplies());
    entry["revision"] = conversation.revision;
    entry["created_at_ms"] = conversation.createdAtMs;
    entry["last_activity_at_ms"] = conversation.lastActivityAtMs;
    entry["title"] = conversation.title ? Json(*conversation.title) : Json();
    entry["messages"] = std::move(messages);
    entry["turns"] = std::move(turns);
    if (const auto& kept = conversation.kept) {
      entry["kept"] = Json{{"space_id", kept->spaceId},
                           {"account_id", kept->accountId},
                           {"enrollment_id", kept->enrollmentId},
                           {"family_id", kept->familyId},
                           {"created_by", kept->createdBy},
                           {"root_record_revision", kept->rootRecordRevision},
                           {"written_messages", kept->writtenMessages}};
    }
    conversations.push_back(std::move(entry));
  }
  Json receipts = Json::object();
  // The command as first received (a redelivery is compared with it) and the receipt it got.
  for (const auto& [commandId, receipted] : core_->receipts)
    receipts[commandId] = Json{{"command", receipted.body}, {"reply", Core::replyText(receipted.reply)}};
  Json state = Json::object();
  state["devices"] = devices;
  state["enrollments"] = enrollments;
  state["accept_keys"] = acceptKeys;
  state["conversations"] = conversations;
  state["receipts"] = receipts;
  state["installation_id"] = core_->installationId;
  Json offers = Json::array();
  for (const auto& [id, offer] : core_->offers)
    offers.push_back(Json{{"id", id}, {"generation", offer.generation}, {"family_id", offer.familyId}});
  state["offers"] = offers;
  Json personals = Json::object();
  for (const auto& [accountId, personal] : core_->personals) {
    personals[accountId] = Json{{"space_id", personal.spaceId},
                                {"recipient_key_id", personal.recipientKeyId},
                                {"seed", hexOf(personal.seed)}};
  }
  state["personals"] = personals;
  Json anchored = Json::object();
  for (const auto& [accountId, heads] : core_->anchored) {
    Json list = Json::array();
    for (const auto& head : heads) list.push_back(runner::encodeWire(head));
    anchored[accountId] = list;
  }
  state["anchored"] = anchored;
  state["guards"] = guards;
  return state;
}

void LocalRunner::loadState(const Json& state) {
  std::map<std::string, Bytes> devices;
  std::map<std::string, RunnerEnrollment> enrollments;
  std::map<std::string, Bytes> acceptKeys;
  std::map<std::string, Core::Conversation> conversations;
  std::map<std::string, Core::Receipted> receipts;
  std::optional<std::string> installationId;
  std::map<std::string, RunnerEnrollment> offers;
  std::map<std::string, Core::Personal> personals;
  std::map<std::string, std::vector<runner::RunnerListHead>> anchored;
  std::map<std::string, Core::Guard> guards;
  try {
    auto key = [](const Json& value, std::size_t size) {
      Bytes bytes = platform::fromHex(value.get<std::string>());
      if (bytes.size() != size) throw std::runtime_error("a key of the wrong size");
      return bytes;
    };
    for (const auto& [keyId, publicKey] : state.at("devices").items()) devices[keyId] = key(publicKey, 32);
    for (const auto& entry : state.at("enrollments")) {
      RunnerEnrollment enrollment{entry.at("id").get<std::string>(), entry.at("generation").get<std::int64_t>(),
                                  entry.at("family_id").get<std::string>()};
      enrollments[enrollment.id] = enrollment;
    }
    for (const auto& [keyId, publicKey] : state.at("accept_keys").items())
      acceptKeys[keyId] = key(publicKey, crypto_sign_PUBLICKEYBYTES);
    const auto& wire = runner::exactReplies();
    auto optionalText = [](const Json& value) {
      return value.is_null() ? std::optional<std::string>() : std::optional<std::string>(value.get<std::string>());
    };
    for (const auto& entry : state.at("conversations")) {
      Core::Conversation conversation;
      conversation.id = entry.at("id").get<std::string>();
      conversation.audience = runner::decodeWire<runner::RunnerAudience>(entry.at("audience"), wire);
      conversation.revision = entry.at("revision").get<std::int64_t>();
      conversation.createdAtMs = entry.at("created_at_ms").get<std::int64_t>();
      conversation.lastActivityAtMs = entry.at("last_activity_at_ms").get<std::int64_t>();
      conversation.title = optionalText(entry.at("title"));
      for (const auto& message : entry.at("messages"))
        conversation.messages.push_back(runner::decodeWire<runner::RunnerMessage>(message, wire));
      for (const auto& saved : entry.at("turns")) {
        Core::Turn turn;
        turn.id = saved.at("id").get<std::string>();
        turn.authorId = saved.at("author_id").get<std::string>();
        turn.status = runner::decodeWire<runner::RunnerTurnStatus>(saved.at("status"), wire);
        turn.revision = saved.at("revision").get<std::int64_t>();
        turn.attemptId = saved.at("attempt_id").get<std::string>();
        const Json& script = saved.at("script");
        turn.script.events = runner::decodeReplyEvents(script.at("events").dump());
        turn.script.failure = optionalText(script.at("failure"));
        if (!script.at("device_request").is_null())
          turn.script.deviceRequest = runner::decodeWire<runner::RunnerDeviceRequest>(script.at("device_request"), wire);
        turn.script.awaitReview = script.at("await_review").get<bool>();
        if (!script.at("timing").is_null()) turn.script.timing = script.at("timing");
        if (!script.at("context").is_null()) turn.script.context = script.at("context");
        turn.script.title = optionalText(script.at("title"));
        turn.userCreatedAtMs = saved.at("user_created_at_ms").get<std::int64_t>();
        if (!saved.at("reply_created_at_ms").is_null())
          turn.replyCreatedAtMs = saved.at("reply_created_at_ms").get<std::int64_t>();
        turn.messageCount = saved.at("message_count").get<std::int32_t>();
        turn.finishedRevision = saved.at("finished_revision").get<std::int64_t>();
        // States saved before the runner kept records have neither.
        turn.generation = saved.value("generation", std::int64_t{1});
        turn.grantRevision = saved.value("grant_revision", std::int64_t{1});
        turn.deviceAnswered = saved.value("device_answered", false);
        turn.generated = saved.value("generated_previews", std::size_t{0});
        conversation.turns.push_back(std::move(turn));
      }
      if (entry.contains("kept")) {
        const Json& kept = entry.at("kept");
        conversation.kept = Core::Kept{kept.at("space_id").get<std::string>(),
                                       kept.at("account_id").get<std::string>(),
                                       kept.at("enrollment_id").get<std::string>(),
                                       kept.at("family_id").get<std::string>(),
                                       kept.at("created_by").get<std::string>(),
                                       kept.at("root_record_revision").get<std::int64_t>(),
                                       kept.at("written_messages").get<std::size_t>()};
      }
      conversations[conversation.id] = std::move(conversation);
    }
    for (const auto& [commandId, saved] : state.at("receipts").items()) {
      // States saved before the receipt was kept beside its command hold the command alone: the
      // receipt cannot be told from it, so the command is answered afresh if it comes again.
      if (saved.is_string()) continue;
      receipts[commandId] = Core::Receipted{saved.at("command").get<std::string>(),
                                            runner::decodeRunnerReply(saved.at("reply").get<std::string>())};
    }
    // States saved before the runner kept its family registry have none of it.
    if (state.contains("installation_id")) installationId = state.at("installation_id").get<std::string>();
    if (state.contains("offers")) {
      for (const auto& entry : state.at("offers")) {
        RunnerEnrollment offer{entry.at("id").get<std::string>(), entry.at("generation").get<std::int64_t>(),
                               entry.at("family_id").get<std::string>()};
        offers[offer.id] = offer;
      }
    }
    if (state.contains("personals")) {
      for (const auto& [accountId, entry] : state.at("personals").items()) {
        Core::Personal personal{entry.at("space_id").get<std::string>(),
                                entry.at("recipient_key_id").get<std::string>(), key(entry.at("seed"), 32), {}};
        personal.publicKey = core_->crypto->seedKeypair(personal.seed).publicKey;
        personals[accountId] = std::move(personal);
      }
    }
    if (state.contains("anchored")) {
      for (const auto& [accountId, heads] : state.at("anchored").items()) {
        for (const auto& head : heads)
          anchored[accountId].push_back(runner::decodeWire<runner::RunnerListHead>(head, runner::exactReplies()));
      }
    }
    // States saved before the PIN guard was kept have none.
    if (state.contains("guards")) {
      for (const auto& [accountId, entry] : state.at("guards").items()) {
        guards[accountId] = Core::Guard{entry.at("registration_id").get<std::string>(), key(entry.at("check"), 32),
                                        key(entry.at("share"), 32), entry.at("failures").get<std::int32_t>(),
                                        entry.at("wait_until_ms").get<std::int64_t>()};
      }
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the runner's state does not read: ") + e.what());
  }
  std::lock_guard lock(core_->mutex);
  core_->devices = std::move(devices);
  core_->enrollments = std::move(enrollments);
  core_->acceptKeys = std::move(acceptKeys);
  core_->conversations = std::move(conversations);
  core_->receipts = std::move(receipts);
  if (installationId) core_->installationId = *installationId;
  core_->offers = std::move(offers);
  core_->personals = std::move(personals);
  core_->anchored = std::move(anchored);
  core_->guards = std::move(guards);
}

bool LocalRunner::finishAbandonedTurns(std::int64_t afterMs) {
  std::lock_guard lock(core_->mutex);
  return core_->finishAbandoned(afterMs);
}

void LocalRunner::enroll(RunnerEnrollment enrollment) {
  std::lock_guard lock(core_->mutex);
  core_->enrollments[enrollment.id] = std::move(enrollment);
}

void LocalRunner::offer(RunnerEnrollment enrollment) {
  std::lock_guard lock(core_->mutex);
  core_->offers[enrollment.id] = std::move(enrollment);
}

void LocalRunner::onActivation(std::function<void(const RunnerEnrollment&)> activated) {
  std::lock_guard lock(core_->mutex);
  core_->activated = std::move(activated);
}

std::optional<std::string> LocalRunner::identityDocument(const std::string& familyId, std::int64_t generation) const {
  std::lock_guard lock(core_->mutex);
  return core_->identityLocked(familyId, generation);
}

std::string LocalRunner::installationId() const {
  std::lock_guard lock(core_->mutex);
  return core_->installationId;
}

Bytes LocalRunner::signingPublicKey() const { return core_->signingPublicKey; }

RunnerPersonalKey LocalRunner::personalSpace(const std::string& accountId, const std::string& spaceId) {
  std::lock_guard lock(core_->mutex);
  const auto& personal = core_->personalOf(accountId, spaceId);
  return RunnerPersonalKey{personal.spaceId, personal.recipientKeyId, personal.publicKey};
}

void LocalRunner::onPersonalRecipient(std::function<void(const PersonalRecipientRequest&)> proposing) {
  std::lock_guard lock(core_->mutex);
  core_->proposing = std::move(proposing);
}

void LocalRunner::setProposesPersonal(bool proposes) {
  std::lock_guard lock(core_->mutex);
  core_->proposesPersonal = proposes;
}

int LocalRunner::personalRecipientRequests(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->personalRequests.find(accountId);
  return found == core_->personalRequests.end() ? 0 : found->second;
}

std::optional<RunnerPersonalKey> LocalRunner::personalRecipient(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->personals.find(accountId);
  if (found == core_->personals.end()) return std::nullopt;
  return RunnerPersonalKey{found->second.spaceId, found->second.recipientKeyId, found->second.publicKey};
}

Bytes LocalRunner::openSpaceKey(const std::string& accountId, const std::string& spaceId, std::int64_t epoch,
                                const std::string& envelopeHex) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->personals.find(accountId);
  if (found == core_->personals.end()) throw std::runtime_error("no personal recipient for the account");
  return core_->openEnvelope(found->second, spaceId, epoch, envelopeHex);
}

std::optional<Bytes> LocalRunner::personalSpaceKey(const std::string& accountId, const std::string& spaceId,
                                                   std::int64_t epoch) const {
  std::lock_guard lock(core_->mutex);
  if (!core_->personalGrants) return std::nullopt;
  for (const auto& [enrollmentId, enrollment] : core_->enrollments) {
    const auto grant = core_->personalGrants(accountId, enrollmentId);
    if (!grant) continue;
    if (auto key = core_->epochKey(accountId, spaceId, *grant, epoch)) return key;
  }
  return std::nullopt;
}

std::optional<std::string> LocalRunner::latestPersonalConversation(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  const Core::Conversation* latest = nullptr;
  for (const auto& [id, conversation] : core_->conversations) {
    const auto* personal = std::get_if<runner::RunnerAudiencePersonal>(&conversation.audience.value);
    if (personal == nullptr || personal->accountId != accountId) continue;
    if (latest == nullptr || conversation.lastActivityAtMs > latest->lastActivityAtMs) latest = &conversation;
  }
  if (latest == nullptr) return std::nullopt;
  return latest->id;
}

std::vector<runner::RunnerListHead> LocalRunner::anchored(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->anchored.find(accountId);
  return found == core_->anchored.end() ? std::vector<runner::RunnerListHead>{} : found->second;
}

void LocalRunner::setPersonalSpaceLookup(std::function<std::optional<std::string>(const std::string&)> lookup) {
  std::lock_guard lock(core_->mutex);
  core_->personalSpaceLookup = std::move(lookup);
}

void LocalRunner::setInviteEmail(
    std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)> answer) {
  std::lock_guard lock(core_->mutex);
  core_->inviteEmail = std::move(answer);
}

void LocalRunner::keepPersonalRecords(SpaceRecordStandIn& store, PersonalGrants grants) {
  std::lock_guard lock(core_->mutex);
  core_->recordStore = &store;
  core_->personalGrants = std::move(grants);
}

std::int64_t LocalRunner::fileProposal(const std::string& accountId, const std::string& enrollmentId,
                                       const std::string& proposalId, const nlohmann::ordered_json& body) {
  std::lock_guard lock(core_->mutex);
  const auto spaceId = core_->keptPersonalSpace(accountId);
  if (!spaceId) throw std::logic_error("the runner keeps no records for the account");
  try {
    return core_->storeProposal(accountId, enrollmentId, *spaceId, proposalId, body, 0, accountId);
  } catch (const CommandError& error) {
    throw std::runtime_error("the proposal was not filed: " + error.code);
  }
}

void LocalRunner::addDevice(RunnerDevice device) {
  std::lock_guard lock(core_->mutex);
  core_->devices[device.keyId] = std::move(device.publicKey);
}

void LocalRunner::guardError(const std::string& code, int times) {
  std::lock_guard lock(core_->mutex);
  core_->guardErrors[code] = times;
}

void LocalRunner::setClock(std::function<std::int64_t()> nowMs) {
  std::lock_guard lock(core_->mutex);
  core_->nowMs = std::move(nowMs);
}

void LocalRunner::scriptReply(ScriptedReply reply) {
  std::lock_guard lock(core_->mutex);
  core_->script = std::move(reply);
}

void LocalRunner::scriptFamily(FamilyScript script) {
  std::lock_guard lock(core_->mutex);
  core_->family = std::move(script);
}

void LocalRunner::acceptKey(const std::string& deviceKeyId, Bytes signingPublicKey) {
  std::lock_guard lock(core_->mutex);
  core_->acceptKeys[deviceKeyId] = std::move(signingPublicKey);
}

void LocalRunner::answer(const std::string& path, std::string replyJson) {
  std::lock_guard lock(core_->mutex);
  core_->answers[path] = {Core::Answer{std::move(replyJson), false}};
}

void LocalRunner::answerRaw(const std::string& path, Bytes body) {
  std::lock_guard lock(core_->mutex);
  core_->answers[path] = {Core::Answer{std::string(body.begin(), body.end()), true}};
}

void LocalRunner::fault(const std::string& operation, RunnerFault fault) {
  std::lock_guard lock(core_->mutex);
  core_->faults[operation] = Core::Fault{std::move(fault)};
}

void LocalRunner::streamFault(RunnerFault fault) {
  std::lock_guard lock(core_->mutex);
  core_->streamFault = Core::Fault{std::move(fault)};
}

void LocalRunner::clearFaults() {
  std::lock_guard lock(core_->mutex);
  core_->faults.clear();
  core_->streamFault.reset();
}

void LocalRunner::rotateKeys() {
  host_.rotateKey();
  std::lock_guard lock(core_->mutex);
  core_->crypto->wipe(core_->routing.secretKey);
  core_->routing = core_->crypto->seedKeypair(core_->crypto->randomBytes(32));
}

std::vector<RunnerLogEntry> LocalRunner::log() const {
  std::lock_guard lock(core_->mutex);
  return core_->log;
}

std::optional<std::int64_t> LocalRunner::revisionOf(const std::string& conversationId) const {
  std::lock_guard lock(core_->mutex);
  auto it = core_->conversations.find(conversationId);
  if (it == core_->conversations.end()) return std::nullopt;
  return it->second.revision;
}

}  // namespace vorla::localservices
