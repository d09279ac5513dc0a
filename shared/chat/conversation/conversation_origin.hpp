#pragma once
// Who opened a conversation of the personal space: the origin records (kind
// CONVERSATION_ORIGIN, parent the conversation) that a linked agent leaves beside the
// conversations it starts. The application only reads them.

#include <boost/describe.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {
class SpaceRecordReader;
}

namespace vorla::chat {

namespace conversation_origin {
// A linked agent opened the conversation; linkId is its canonical link id.
struct Agent {
  std::string linkId;
  bool operator==(const Agent&) const = default;
};
BOOST_DESCRIBE_STRUCT(Agent, (), (linkId))

// An origin of any other kind.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unknown, (), ())
}  // namespace conversation_origin

using ConversationOrigin = std::variant<conversation_origin::Agent, conversation_origin::Unknown>;

// Checks and decodes the decrypted body of one origin record. Every refusal is an
// IllegalStateError: "Check failed.", "Required value was null." or "origin without a kind".
struct ConversationOriginCodec {
  static ConversationOrigin decode(const space::SpaceRecordMetadata& metadata, const platform::Bytes& plaintext);
};

class IConversationOriginRecords {
 public:
  virtual ~IConversationOriginRecords() = default;
  // Blocks. The origins of the conversation, in listing order.
  virtual std::vector<ConversationOrigin> origins(const std::string& accountId, const std::string& personalSpaceId,
                                                  const std::string& conversationId) = 0;
};

// Reads at most the first four origin records of the first listing page. A record refused by
// the parent check or the codec is reported to onUnusable and left out; any other failure
// (listing, backend, decryption, cancellation) ends the call.
class SpaceConversationOriginRecords final : public IConversationOriginRecords {
 public:
  static constexpr std::size_t MAX_RECORDS = 4;

  SpaceConversationOriginRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                                 std::function<void(std::exception_ptr)> onUnusable);

  std::vector<ConversationOrigin> origins(const std::string& accountId, const std::string& personalSpaceId,
                                          const std::string& conversationId) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::function<void(std::exception_ptr)> onUnusable_;
};

}  // namespace vorla::chat
