// The runner's saved state: its registry (devices, enrollments, acceptance keys, offers, personal
// recipients, anchored heads), the PIN guards, the conversations with their turns, and the
// receipts of commands. States saved by earlier builds read too.
#include <sodium.h>

#include "platform/bytes/hex.hpp"
#include "testing/runner/runner_core.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;

// Builds the whole state under one lock, so that its sections belong to the same moment. Tokens,
// scripted faults, the log and the callbacks are left out, as are the host's own keys, which the
// constructor takes from RunnerKeys. loadState() reads the sections back by these key names, so a
// renamed key has to change in both.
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
  // Maps from an id to a single key become objects, while enrollments and offers become arrays
  // whose entries carry their id.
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
      // encodeReplyEvents() gives JSON text. Parsing it stores the events as nested JSON rather
      // than as a quoted string; loadState() dumps them to text again before decoding.
      script["events"] = runner::parseWireJson(runner::encodeReplyEvents(turn.script.events));
      // An absent optional is written as null and not left out, because loadState() reads these
      // keys with at(), which throws when a key is missing.
      script["failure"] = turn.script.failure ? Json(*turn.script.failure) : Json();
      script["device_request"] = turn.script.deviceRequest ? runner::encodeWire(*turn.script.deviceRequest) : Json();
      script["await_review"] = turn.script.awaitReview;
      // Timing and context already hold JSON and go in unchanged. A held null would read back as
      // absent.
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
    // Unlike the null fields above, a conversation without this value gets no key at all, and
    // loadState() tests for it with contains().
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
  // namesEnrollment() accepts a family's runner entry only if it names this id. If it were lost
  // over a restart, the constructor's new random id would no longer match entries made for the old
  // one.
  state["installation_id"] = core_->installationId;
  Json offers = Json::array();
  for (const auto& [id, offer] : core_->offers)
    offers.push_back(Json{{"id", id}, {"generation", offer.generation}, {"family_id", offer.familyId}});
  state["offers"] = offers;
  Json personals = Json::object();
  for (const auto& [accountId, personal] : core_->personals) {
    // The private seed is written in hex, so the saved state is itself secret. The public key is
    // left out, since loadState() derives it from the seed.
    personals[accountId] = Json{
        {"space_id", personal.spaceId}, {"recipient_key_id", personal.recipientKeyId}, {"seed", hexOf(personal.seed)}};
  }
  state["personals"] = personals;
  Json anchored = Json::object();
  // Each account's heads keep their order. An account with no heads writes an empty list but has
  // no entry after loading, because loadState() creates the entry with its first head.
  for (const auto& [accountId, heads] : core_->anchored) {
    Json list = Json::array();
    for (const auto& head : heads) list.push_back(runner::encodeWire(head));
    anchored[accountId] = list;
  }
  state["anchored"] = anchored;
  state["guards"] = guards;
  return state;
}

// Replaces the runner's state with a saved one, all or nothing. The sections are read into local
// maps first, and the members of core_ are assigned only after the last one has parsed, so a
// missing required field or a malformed key throws and leaves the running state as it was.
void LocalRunner::loadState(const Json& state) {
  std::map<std::string, Bytes> devices;
  std::map<std::string, RunnerEnrollment> enrollments;
  std::map<std::string, Bytes> acceptKeys;
  std::map<std::string, Conversation> conversations;
  std::map<std::string, Core::Receipted> receipts;
  std::optional<std::string> installationId;
  std::map<std::string, RunnerEnrollment> offers;
  std::map<std::string, Core::Personal> personals;
  std::map<std::string, std::vector<runner::RunnerListHead>> anchored;
  std::map<std::string, Core::Guard> guards;
  try {
    // Decodes hex and insists on the exact size: 32 bytes take 64 hex digits. A device key of
    // another size is thus caught at loading; open() would otherwise refuse that device on each
    // request, as its box head holds 32 bytes.
    auto key = [](const Json& value, std::size_t size) {
      Bytes bytes = platform::fromHex(value.get<std::string>());
      if (bytes.size() != size) throw std::runtime_error("a key of the wrong size");
      return bytes;
    };
    for (const auto& [keyId, publicKey] : state.at("devices").items()) devices[keyId] = key(publicKey, 32);
    for (const auto& entry : state.at("enrollments")) {
      RunnerEnrollment enrollment{entry.at("id").get<std::string>(), entry.at("generation").get<std::int64_t>(),
                                  entry.at("family_id").get<std::string>()};
      // If an id occurs twice, the last entry wins.
      enrollments[enrollment.id] = enrollment;
    }
    for (const auto& [keyId, publicKey] : state.at("accept_keys").items())
      acceptKeys[keyId] = key(publicKey, crypto_sign_PUBLICKEYBYTES);
    const auto& wire = runner::exactReplies();
    // Turns the null that saveState() writes for an absent text back into an unset optional.
    auto optionalText = [](const Json& value) {
      return value.is_null() ? std::optional<std::string>() : std::optional<std::string>(value.get<std::string>());
    };
    for (const auto& entry : state.at("conversations")) {
      Conversation conversation;
      conversation.id = entry.at("id").get<std::string>();
      conversation.audience = runner::decodeWire<runner::RunnerAudience>(entry.at("audience"), wire);
      conversation.revision = entry.at("revision").get<std::int64_t>();
      conversation.createdAtMs = entry.at("created_at_ms").get<std::int64_t>();
      conversation.lastActivityAtMs = entry.at("last_activity_at_ms").get<std::int64_t>();
      conversation.title = optionalText(entry.at("title"));
      for (const auto& message : entry.at("messages"))
        conversation.messages.push_back(runner::decodeWire<runner::RunnerMessage>(message, wire));
      for (const auto& saved : entry.at("turns")) {
        Turn turn;
        turn.id = saved.at("id").get<std::string>();
        turn.authorId = saved.at("author_id").get<std::string>();
        turn.status = runner::decodeWire<runner::RunnerTurnStatus>(saved.at("status"), wire);
        turn.revision = saved.at("revision").get<std::int64_t>();
        turn.attemptId = saved.at("attempt_id").get<std::string>();
        const Json& script = saved.at("script");
        turn.script.events = runner::decodeReplyEvents(script.at("events").dump());
        turn.script.failure = optionalText(script.at("failure"));
        if (!script.at("device_request").is_null())
          turn.script.deviceRequest =
              runner::decodeWire<runner::RunnerDeviceRequest>(script.at("device_request"), wire);
        turn.script.awaitReview = script.at("await_review").get<bool>();
        // The null test matters: assigning a null Json would leave the optional set, holding null,
        // instead of absent.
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
        // Filled by position, so the order here has to follow the fields of Kept.
        conversation.kept =
            Kept{kept.at("space_id").get<std::string>(),        kept.at("account_id").get<std::string>(),
                 kept.at("enrollment_id").get<std::string>(),   kept.at("family_id").get<std::string>(),
                 kept.at("created_by").get<std::string>(),      kept.at("root_record_revision").get<std::int64_t>(),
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
                                entry.at("recipient_key_id").get<std::string>(),
                                key(entry.at("seed"), 32),
                                {}};
        // Has to be filled in here, since the saved entry holds only the seed. namesEnrollment()
        // compares this key with the one in the account's list.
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
        // Failure count and wait time come back with the two 32-byte values, so saving and loading
        // does not reset a guard.
        guards[accountId] = Core::Guard{entry.at("registration_id").get<std::string>(), key(entry.at("check"), 32),
                                        key(entry.at("share"), 32), entry.at("failures").get<std::int32_t>(),
                                        entry.at("wait_until_ms").get<std::int64_t>()};
      }
    }
  } catch (const std::exception& e) {
    // Gathers parse, decode and key-size failures into one exception type and keeps the cause in
    // its text.
    throw std::runtime_error(std::string("the runner's state does not read: ") + e.what());
  }
  // Taken only for the exchange, so requests can still be served from the old state while the
  // saved one is parsed.
  std::lock_guard lock(core_->mutex);
  // The maps are replaced, not merged: a device registered after the save is gone once it is
  // loaded.
  core_->devices = std::move(devices);
  core_->enrollments = std::move(enrollments);
  core_->acceptKeys = std::move(acceptKeys);
  core_->conversations = std::move(conversations);
  core_->receipts = std::move(receipts);
  // A state without the id keeps the present one. The maps differ: a state without offers,
  // personals, anchored or guards leaves that map empty.
  if (installationId) core_->installationId = *installationId;
  core_->offers = std::move(offers);
  core_->personals = std::move(personals);
  core_->anchored = std::move(anchored);
  core_->guards = std::move(guards);
}

}  // namespace vorla::localservices
