#pragma once
// Agent display names. The agent list only holds a 32-byte commitment to each agent's name;
// the name itself is an encrypted AGENT_NAME record in the owner's family space (personal
// space without a family), one per link and space. The repository writes a name when an
// agent is linked and keeps the names and return hosts of the linked agents whose record
// matches the commitment on the list.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/bytes/bytes.hpp"
#include "platform/core/ordered_map.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/model/agent_link.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {
class SpaceRecordReader;
class SpaceRecordWriter;
}  // namespace vorla::space

namespace vorla::family {

struct AgentNameRecord {
  std::string spaceId;
  std::string objectId;
  std::int64_t revision = 0;
  std::string linkId;
  std::string label;
  std::string salt;
  std::optional<std::string> returnHost;

  bool operator==(const AgentNameRecord&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentNameRecord, (), (spaceId, objectId, revision, linkId, label, salt, returnHost))

struct AgentNameSpaces {
  std::string accountId;
  std::string personalSpaceId;
  std::optional<std::string> familySpaceId;

  bool operator==(const AgentNameSpaces&) const = default;
  // Where names are written: the family space when there is one.
  const std::string& writeSpaceId() const { return familySpaceId ? *familySpaceId : personalSpaceId; }
};
BOOST_DESCRIBE_STRUCT(AgentNameSpaces, (), (accountId, personalSpaceId, familySpaceId))

// The JSON body of a name record: {"version":1,"link_id":…,"label":…,"salt":…[,"return_host":…]}.
class AgentNameCodec {
 public:
  static constexpr std::size_t MAX_HOST_CHARS = 253;
  static constexpr std::size_t MAX_LABEL_BYTES = 64;
  static constexpr std::size_t SALT_HEX = 64;

  // IllegalArgumentError "agent name outside its rules" for a link id, label or salt that
  // breaks its rule; a return host outside 1 to 253 characters is left out silently.
  static platform::Bytes encode(const std::string& linkId, const std::string& label, const std::string& salt,
                                const std::optional<std::string>& returnHost);
  // IllegalStateError "Check failed." or "Required value was null." for a record that is no
  // well-formed name record.
  static AgentNameRecord decode(const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext);

  static bool linkIdValid(const std::string& linkId);
  static bool labelValid(const std::string& label);
  static bool saltValid(const std::string& salt);
};

class IAgentNameRecords {
 public:
  virtual ~IAgentNameRecords() = default;
  // Blocking. Every readable name record of the space.
  virtual std::vector<AgentNameRecord> list(const std::string& accountId, const std::string& spaceId) = 0;
  // Blocking. Stores the plaintext (wiped on every way out) over expectedRevision, or as a new
  // record without one.
  virtual void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
                     std::optional<std::int64_t> expectedRevision, platform::Bytes& plaintext) = 0;
};

class SpaceAgentNameRecords final : public IAgentNameRecords {
 public:
  static constexpr int MAX_PAGES = 4;
  static constexpr std::size_t READ_CHUNK = 100;

  SpaceAgentNameRecords(std::shared_ptr<space::SpaceRecordReader> reader, std::shared_ptr<space::SpaceRecordWriter> writer)
      : reader_(std::move(reader)), writer_(std::move(writer)) {}

  std::vector<AgentNameRecord> list(const std::string& accountId, const std::string& spaceId) override;
  void write(const std::string& accountId, const std::string& spaceId, const std::string& objectId,
             std::optional<std::int64_t> expectedRevision, platform::Bytes& plaintext) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::shared_ptr<space::SpaceRecordWriter> writer_;
};

using AgentNameMap = platform::OrderedMap<std::string, std::string>;

class IAgentNamesRepo {
 public:
  virtual ~IAgentNamesRepo() = default;
  // Link id → label, for the linked agents whose name record matches the list.
  virtual platform::StateStream<AgentNameMap> names() const = 0;
  // Link id → return host, for those of them that have one.
  virtual platform::StateStream<AgentNameMap> returnHosts() const = 0;
  // Blocking. Recomputes both maps for the links.
  virtual void refreshLinks(const model::AgentLinks& links) = 0;
  // Blocking. Writes (or keeps) the link's name record and returns the 32-byte commitment the
  // agent list carries for it.
  virtual platform::Bytes writeName(const std::string& accountId, const std::string& linkId, const std::string& label,
                                    const std::optional<std::string>& returnHost) = 0;
};

class AgentNamesRepo final : public IAgentNamesRepo {
 public:
  // Blocking; the signed-in account and its spaces, or none.
  using Spaces = std::function<std::optional<AgentNameSpaces>()>;

  AgentNamesRepo(std::shared_ptr<IAgentNameRecords> records, std::shared_ptr<encryption::ICryptoBox> crypto,
                 Spaces spaces);

  platform::StateStream<AgentNameMap> names() const override { return names_.asStateStream(); }
  platform::StateStream<AgentNameMap> returnHosts() const override { return returnHosts_.asStateStream(); }
  void refreshLinks(const model::AgentLinks& links) override;
  platform::Bytes writeName(const std::string& accountId, const std::string& linkId, const std::string& label,
                            const std::optional<std::string>& returnHost) override;

  // Starts one task in the scope that refreshes the maps for every published set of links;
  // a failed refresh is skipped.
  std::shared_ptr<platform::Job> follow(const platform::StateStream<std::optional<model::AgentLinks>>& links,
                                        const platform::Scope& scope);
  // Empties both maps.
  void forget();

  // The name commitment, or none when it cannot be computed. The decoded salt is wiped.
  std::optional<platform::Bytes> commitment(const std::string& accountId, const std::string& linkId,
                                            const std::string& label, const std::string& salt);

 private:
  std::vector<AgentNameRecord> readSpace(const AgentNameSpaces& spaces, const std::string& spaceId);

  std::shared_ptr<IAgentNameRecords> records_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  Spaces spaces_;
  encryption::RecipientListKeys keys_;
  platform::MutableStateStream<AgentNameMap> names_{AgentNameMap{}};
  platform::MutableStateStream<AgentNameMap> returnHosts_{AgentNameMap{}};
  platform::Mutex mutex_;
};

}  // namespace vorla::family
