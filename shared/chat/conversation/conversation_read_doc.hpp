#pragma once
// The read markers of one account: up to which revision the user has seen each conversation,
// and the instant before which unmarked conversations count as seen. One document per account,
// stored as the sealed record of kind CONVERSATION_READ_STATE whose object id is the personal
// space id, so every device of the account shares it.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"
#include "platform/core/ordered_map.hpp"

namespace vorla::space {
class SpaceRecordReader;
class SpaceRecordWriter;
}  // namespace vorla::space

namespace vorla::chat {

using ReadMarks = platform::OrderedMap<std::string, std::int64_t>;

struct ConversationReadDoc {
  static constexpr std::int32_t VERSION = 1;
  static constexpr std::size_t MAX_MARKS = 4096;
  // The most marks a stored document may hold to be read (another device may have written more
  // than this one keeps; a damaged or hostile one is refused before it costs more).
  static constexpr std::size_t MAX_DECODED_MARKS = 4 * MAX_MARKS;

  std::int32_t version = VERSION;
  std::int64_t baselineAtMs = 0;
  ReadMarks seen;  // insertion-ordered; equality ignores the order

  bool operator==(const ConversationReadDoc&) const = default;
  // "ConversationReadDoc(" + number of marks + ")": never a conversation id.
  std::string toText() const;

  // Strictly newer than the mark, or, without a mark, strictly later than the baseline.
  bool isUnseen(const std::string& conversationId, std::int64_t revision, std::int64_t lastActivityAtMs) const;
  // A copy with the marks merged in, never lowering one; a new id with the smallest 64-bit
  // value is skipped. Over MAX_MARKS the highest revisions are kept (a stable descending sort,
  // so of equal revisions the later ones go first) and the result is in that order.
  ConversationReadDoc mergedMarks(const ReadMarks& marks) const;
};

// The record's plaintext: {"version":..,"baseline_at_ms":..,"seen":{..}}, compact, all three
// keys always. Reading ignores unknown keys; "baseline_at_ms" is required, a missing "version"
// is 1, a missing "seen" empty, a null anywhere fails.
struct ConversationReadCodec {
  static platform::Bytes encode(const ConversationReadDoc& doc);
  // Absent for a document of a version other than 1. Every failure is a platform::JsonError:
  // Syntax or TrailingData for a text that is no JSON, DuplicateKey for a key named twice in an
  // object, OutOfRange for a number beyond a double or a field's integer type, WrongType,
  // MissingKey. Time and memory grow in proportion to the text's length.
  static std::optional<ConversationReadDoc> decode(const platform::Bytes& plaintext);
};

struct ConversationReadRecord {
  std::int64_t revision = 0;
  std::optional<ConversationReadDoc> doc;  // absent: stored by a build of another version

  bool operator==(const ConversationReadRecord&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationReadRecord, (), (revision, doc))

class IConversationReadRecords {
 public:
  virtual ~IConversationReadRecords() = default;
  // Blocks. The account's read-state record in the space, or absent.
  virtual std::optional<ConversationReadRecord> read(const std::string& accountId, const std::string& spaceId) = 0;
  // Blocks. Stores doc on condition that the record is still at expectedRevision (0: none yet);
  // a record moved on meanwhile fails the call.
  virtual void write(const std::string& accountId, const std::string& spaceId, std::int64_t expectedRevision,
                     const ConversationReadDoc& doc) = 0;
};

// Over the space record reader and writer. A read answers only when exactly one record comes
// back: a record the reader skips as unreadable counts as none.
class SpaceConversationReadRecords final : public IConversationReadRecords {
 public:
  SpaceConversationReadRecords(std::shared_ptr<space::SpaceRecordReader> reader,
                               std::shared_ptr<space::SpaceRecordWriter> writer);

  std::optional<ConversationReadRecord> read(const std::string& accountId, const std::string& spaceId) override;
  void write(const std::string& accountId, const std::string& spaceId, std::int64_t expectedRevision,
             const ConversationReadDoc& doc) override;

 private:
  std::shared_ptr<space::SpaceRecordReader> reader_;
  std::shared_ptr<space::SpaceRecordWriter> writer_;
};

}  // namespace vorla::chat
