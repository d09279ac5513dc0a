/*
 * Stores the names of linked agents as encrypted records and publishes only those that the agent
 * list confirms. On a write, a salted commitment is computed, the codec turns the fields into JSON
 * and the record writer stores it; the caller gets the commitment back. A refresh runs the other
 * way: records are listed, decoded and matched by recomputing the commitment from the stored label
 * and salt. The salt therefore has to travel inside the record, and both directions must feed the
 * same account id, link id, label and salt into the computation.
 */
#include "shared/family/agents/agent_names.hpp"

#include <algorithm>
#include <limits>

#include "platform/async/flow.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/family/family_checks.hpp"
#include "shared/model/uuid.hpp"
#include "shared/space/derived_ids.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::family {

namespace {

constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";
constexpr std::string_view kRulesBroken = "agent name outside its rules";

// Length is counted in UTF-16 units, not bytes, so 253 two-byte letters still pass although they
// take 506 bytes. A host that fails is dropped by encode and decode alike; the rest of the record
// stays valid.
bool hostKept(const std::string& host) {
  const std::size_t length = platform::utf16Length(host);
  return length >= 1 && length <= AgentNameCodec::MAX_HOST_CHARS;
}

// Covers a body that does not parse and a text member that is absent or of another type. Values
// that are present but break a rule go to checkFailed instead.
[[noreturn]] void nullValue() { throw platform::IllegalStateError("Required value was null."); }

// A member that must be a JSON string.
const std::string& textMember(const platform::Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) nullValue();
  // The reference points into the parsed object, so it is good only while that object lives;
  // decode keeps its body until the record is built.
  return it->get_ref<const std::string&>();
}

}  // namespace

// Only the canonical spelling passes; another spelling of the same id is refused, not normalised.
// This matters because refreshLinks compares link ids as plain strings.
bool AgentNameCodec::linkIdValid(const std::string& linkId) {
  if (linkId == kNilUuid) return false;
  try {
    return model::canonicalUuid(linkId) == linkId;
  } catch (const std::exception&) {
    return false;
  }
}

// The limit is in bytes of UTF-8: 64 ASCII letters fit, but only 16 emoji of four bytes each.
bool AgentNameCodec::labelValid(const std::string& label) {
  return platform::isValidUtf8(label) && !label.empty() && label.size() <= MAX_LABEL_BYTES;
}

// Exactly 64 lower-case hex digits, which is the 32 random bytes writeName draws. Upper-case
// digits are refused.
bool AgentNameCodec::saltValid(const std::string& salt) {
  return salt.size() == SALT_HEX && std::all_of(salt.begin(), salt.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

platform::Bytes AgentNameCodec::encode(const std::string& linkId, const std::string& label, const std::string& salt,
                                       const std::optional<std::string>& returnHost) {
  if (!linkIdValid(linkId) || !labelValid(label) || !saltValid(salt)) {
    throw platform::IllegalArgumentError(std::string(kRulesBroken));
  }
  platform::OrderedJson body = platform::OrderedJson::object();
  body["version"] = 1;
  body["link_id"] = linkId;
  body["label"] = label;
  body["salt"] = salt;
  if (returnHost && hostKept(*returnHost)) body["return_host"] = *returnHost;
  const std::string text = platform::toJsonText(body);
  return platform::Bytes(text.begin(), text.end());
}

AgentNameRecord AgentNameCodec::decode(const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext) {
  // Name records are stored without a parent, as write below does, so one that has a parent is
  // refused even if its kind is right.
  if (metadata.kind != encryption::wireValue(encryption::SpaceRecordKind::AGENT_NAME) || metadata.parentId) {
    checkFailed();
  }
  // The last argument turns parse exceptions off: malformed or empty input comes back as a
  // discarded value, which the next line catches.
  const platform::Json body = platform::Json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) nullValue();

  // A number, never a text, that is a 32-bit integer of at least 1.
  auto version = body.find("version");
  if (version == body.end() || !version->is_number_integer()) checkFailed();
  // Large unsigned values are clamped before the cast so they cannot wrap to a negative number:
  // 2^63 becomes 4294967295, which the upper bound then refuses. Version 2 is accepted and read by
  // the same rules as 1, while 1.0 has already failed as a non-integer.
  const std::int64_t number = version->is_number_unsigned()
                                  ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                        version->get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()))
                                  : version->get<std::int64_t>();
  if (number < 1 || number > std::numeric_limits<std::int32_t>::max()) checkFailed();

  const std::string& linkId = textMember(body, "link_id");
  if (!linkIdValid(linkId)) checkFailed();
  const std::string& label = textMember(body, "label");
  if (!labelValid(label)) checkFailed();
  const std::string& salt = textMember(body, "salt");
  if (!saltValid(salt)) checkFailed();

  std::optional<std::string> returnHost;
  auto host = body.find("return_host");
  if (host != body.end() && host->is_string() && hostKept(host->get_ref<const std::string&>())) {
    returnHost = host->get<std::string>();
  }
  // Space, object id and revision come from the metadata, not the JSON. writeName later hands this
  // revision back as the expected one when it overwrites the record.
  return AgentNameRecord{metadata.spaceId, metadata.objectId, metadata.revision, linkId, label, salt, returnHost};
}

std::vector<AgentNameRecord> SpaceAgentNameRecords::list(const std::string& accountId, const std::string& spaceId) {
  std::vector<std::string> ids;
  std::optional<std::string> after;
  int pages = 0;
  do {
    // Tested before each fetch, so four full pages are fine and the error comes only when the
    // fourth still points to a further one.
    if (pages == MAX_PAGES) throw platform::IllegalStateError("Too many agent names");
    const space::SpaceRecordDirectory page =
        reader_->listIds(accountId, spaceId, encryption::SpaceRecordKind::AGENT_NAME, after);
    ++pages;
    for (const auto& record : page.records) ids.push_back(record.objectId);
    after = page.nextAfter;
  } while (after);

  std::vector<AgentNameRecord> records;
  // With 250 ids this reads 0 to 99, 100 to 199 and 200 to 249; with no ids nothing is read.
  for (std::size_t start = 0; start < ids.size(); start += READ_CHUNK) {
    const std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                         ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + READ_CHUNK)));
    auto read = reader_->readByIds(accountId, spaceId, encryption::SpaceRecordKind::AGENT_NAME, chunk, std::nullopt,
                                   [](const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext) {
                                     return AgentNameCodec::decode(metadata, plaintext);
                                   });
    for (auto& record : read) records.push_back(std::move(record));
  }
  return records;
}

void SpaceAgentNameRecords::write(const std::string& accountId, const std::string& spaceId,
                                  const std::string& objectId, std::optional<std::int64_t> expectedRevision,
                                  platform::Bytes& plaintext) {
  writer_->put(accountId,
               space::SpaceRecordAddress{spaceId, objectId, encryption::SpaceRecordKind::AGENT_NAME, std::nullopt},
               expectedRevision.value_or(0), plaintext);
}

// keys_ is built from the member crypto_, because the parameter has been moved from by then. This
// relies on crypto_ being declared before keys_.
AgentNamesRepo::AgentNamesRepo(std::shared_ptr<IAgentNameRecords> records,
                               std::shared_ptr<encryption::ICryptoBox> crypto, Spaces spaces)
    : records_(std::move(records)), crypto_(std::move(crypto)), spaces_(std::move(spaces)), keys_(crypto_) {}

std::optional<platform::Bytes> AgentNamesRepo::commitment(const std::string& accountId, const std::string& linkId,
                                                          const std::string& label, const std::string& salt) {
  std::optional<platform::Bytes> saltBytes = platform::tryFromHex(salt);
  if (!saltBytes) return std::nullopt;
  std::optional<platform::Bytes> result;
  try {
    result = keys_
                 .agentLabelCommitment(*saltBytes, encryption::ListBytes(model::uuidToBytes(accountId)),
                                       encryption::ListBytes(model::uuidToBytes(linkId)), label)
                 .toByteArray();
  } catch (const std::exception&) {
    // Cancellation has to escape here, or a cancelled task would look like a commitment that could
    // not be computed.
    platform::rethrowIfCancelled();
    result.reset();
  }
  crypto_->wipe(*saltBytes);
  return result;
}

platform::Bytes AgentNamesRepo::writeName(const std::string& accountId, const std::string& linkId,
                                          const std::string& label, const std::optional<std::string>& returnHost) {
  const std::optional<AgentNameSpaces> spaces = spaces_();
  // The account may have changed since the caller started, so a name is written only for the
  // account that is current now.
  if (!spaces || spaces->accountId != accountId) {
    throw platform::IllegalStateError("No account to name the link for");
  }
  const std::string spaceId = spaces->writeSpaceId();
  // The id is derived from the link and the space, so naming the same link again finds its earlier
  // record instead of adding a second one.
  const std::string objectId = space::derivedObjectId(*crypto_, encryption::labels::kAgentName, linkId, spaceId, 0);
  std::optional<AgentNameRecord> existing;
  for (auto& record : records_->list(accountId, spaceId)) {
    if (record.objectId == objectId) {
      existing = std::move(record);
      break;
    }
  }
  std::string salt;
  // Keeping the salt for an unchanged label keeps the commitment unchanged too, so the value
  // already on the agent list still matches. A new label gets a fresh salt and thus a new
  // commitment.
  if (existing && existing->linkId == linkId && existing->label == label) {
    salt = existing->salt;
  } else {
    platform::Bytes fresh = crypto_->randomBytes(32);
    salt = platform::toHex(fresh);
    crypto_->wipe(fresh);
  }
  // Computed before anything is written, so a failure here leaves the stored record as it was.
  std::optional<platform::Bytes> committed = commitment(accountId, linkId, label, salt);
  if (!committed) throw platform::IllegalStateError(std::string(kRulesBroken));
  // The commitment does not cover the return host, so a changed host alone rewrites the record yet
  // returns the same commitment.
  const bool unchanged = existing && existing->linkId == linkId && existing->label == label &&
                         existing->salt == salt && existing->returnHost == returnHost;
  if (!unchanged) {
    platform::Bytes body = AgentNameCodec::encode(linkId, label, salt, returnHost);
    records_->write(accountId, spaceId, objectId,
                    existing ? std::optional<std::int64_t>(existing->revision) : std::nullopt, body);
  }
  return *committed;
}

// A space that cannot be read counts as empty, so the records of the other space can still supply
// names.
std::vector<AgentNameRecord> AgentNamesRepo::readSpace(const AgentNameSpaces& spaces, const std::string& spaceId) {
  try {
    return records_->list(spaces.accountId, spaceId);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    return {};
  }
}

void AgentNamesRepo::refreshLinks(const model::AgentLinks& links) {
  mutex_.withLock([&] {
    const std::optional<AgentNameSpaces> spaces = spaces_();
    // Publishing empty maps keeps the names of one account from staying visible under another.
    if (!spaces || spaces->accountId != links.accountId) {
      names_.set(AgentNameMap{});
      returnHosts_.set(AgentNameMap{});
      return;
    }
    std::vector<std::string> spaceIds;
    if (spaces->familySpaceId) spaceIds.push_back(*spaces->familySpaceId);
    // The family space goes first and its records are tried first below, so its match wins. A
    // personal space with the same id is not read twice.
    if (std::find(spaceIds.begin(), spaceIds.end(), spaces->personalSpaceId) == spaceIds.end()) {
      spaceIds.push_back(spaces->personalSpaceId);
    }
    std::vector<AgentNameRecord> records;
    for (const auto& spaceId : spaceIds) {
      for (auto& record : readSpace(*spaces, spaceId)) records.push_back(std::move(record));
    }

    // Filled aside and published at the end, so an exception on the way leaves the earlier maps in
    // place.
    AgentNameMap names;
    AgentNameMap hosts;
    for (const auto& account : links.accounts) {
      for (const auto& agent : account.links) {
        if (agent.agentCommitment.size() != 64) continue;
        const std::optional<platform::Bytes> listed = platform::tryFromHex(agent.agentCommitment);
        if (!listed) continue;
        if (std::all_of(listed->begin(), listed->end(), [](std::uint8_t b) { return b == 0; })) continue;
        for (const auto& record : records) {
          if (record.linkId != agent.linkId) continue;
          const auto computed = commitment(agent.accountId, agent.linkId, record.label, record.salt);
          // A record that does not match is passed over, not final: an outdated label in the
          // family space still lets a matching record from the personal space be used.
          if (!computed || *computed != *listed) continue;
          names.put(record.linkId, record.label);
          if (record.returnHost) hosts.put(record.linkId, *record.returnHost);
          break;
        }
      }
    }
    names_.set(std::move(names));
    returnHosts_.set(std::move(hosts));
  });
}

std::shared_ptr<platform::Job> AgentNamesRepo::follow(
    const platform::StateStream<std::optional<model::AgentLinks>>& links, const platform::Scope& scope) {
  return scope.launch([this, links] {
    platform::collect(links.asFlow(), [this](const std::optional<model::AgentLinks>& value) {
      // No links means no change; the maps keep their content until a refresh or forget replaces
      // it.
      if (!value) return;
      try {
        refreshLinks(*value);
      } catch (const std::exception&) {
        // Other failures end here, so collecting goes on with the next set of links; cancellation
        // ends the task.
        platform::rethrowIfCancelled();
      }
    });
  });
}

// Stored records are untouched, so a later refresh can bring the names back.
void AgentNamesRepo::forget() {
  names_.set(AgentNameMap{});
  returnHosts_.set(AgentNameMap{});
}

}  // namespace vorla::family
