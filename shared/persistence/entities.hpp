/*
 * Defines the row structs passed between SQL statements and mappers, with the functions that bind,
 * read and print them. Boost.Describe lists each struct's members and rowText walks that list, so
 * a field left out of the list still compiles but is missing from the printed text. Binding and
 * reading follow the declaration order, so a new field has to be added to the struct, its describe
 * list, its bind overload and its reader together.
 */
#pragma once
// Rows of the local tables, field for field.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/persistence/sqlite/sqlite.hpp"

namespace vorla::persistence {

// Byte strings in rows print as their byte values in signed decimal ("[-1, 0, 65]").
std::string signedBytesText(const Bytes& bytes);

// The record text form with byte-string fields printed as signed bytes.
template <class T>
std::string rowText(const T& row) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_any_access>;
  std::string out = platform::typeName<T>() + "(";
  bool first = true;
  boost::mp11::mp_for_each<Members>([&](auto member) {
    if (!first) out += ", ";
    first = false;
    out += member.name;
    out += '=';
    const auto& field = row.*member.pointer;
    using F = std::decay_t<decltype(field)>;
    // The branch is picked at compile time from the field's type. A payload holding the bytes FF
    // 41 prints as "payload=[-1, 65]".
    if constexpr (std::is_same_v<F, Bytes>) {
      out += signedBytesText(field);
    } else if constexpr (std::is_same_v<F, std::optional<Bytes>>) {
      // An absent value prints as null and an empty one as [], so the two can be told apart.
      out += field ? signedBytesText(*field) : "null";
    } else {
      out += platform::toText(field);
    }
  });
  return out + ")";
}

struct ConversationEntity {
  std::string id;
  std::string vaultId;
  // A byte string rather than text, so it is bound and read as a blob.
  Bytes title;
  std::int64_t lastActivityAt = 0;
  // This and pendingDeleteAt are optional, so an absent time differs from a stored 0.
  std::optional<std::int64_t> pinnedAt;
  std::optional<std::int64_t> pendingDeleteAt;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  bool operator==(const ConversationEntity&) const = default;
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(ConversationEntity, (),
                      (id, vaultId, title, lastActivityAt, pinnedAt, pendingDeleteAt, createdAt, updatedAt))

struct MessageEntity {
  std::string id;
  std::string conversationId;
  // The mappers leave this unset in the messages they build.
  std::optional<std::string> previousMessageId;
  std::string role;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  bool operator==(const MessageEntity&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageEntity, (), (id, conversationId, previousMessageId, role, createdAt, updatedAt))

struct EventEntity {
  std::string id;
  std::string messageId;
  // The mappers number a message's events from 0 without gaps.
  std::int32_t position = 0;
  // The mappers fill this with the text of a JSON object holding "type" and "payload"; toEventRow
  // expects that form back.
  Bytes payload;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  bool operator==(const EventEntity&) const = default;
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(EventEntity, (), (id, messageId, position, payload, createdAt, updatedAt))

struct MemoryEntity {
  std::string id;
  std::string vaultId;
  Bytes summary;
  std::optional<Bytes> detail;
  std::optional<std::string> sourceMessageId;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  bool operator==(const MemoryEntity&) const = default;
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(MemoryEntity, (), (id, vaultId, summary, detail, sourceMessageId, createdAt, updatedAt))

struct SpaceCacheEntity {
  std::string id;
  Bytes payload;
  bool operator==(const SpaceCacheEntity&) const = default;
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(SpaceCacheEntity, (), (id, payload))

// Binds an entity's fields from parameter 1 in field order; returns the next free index.
int bindEntity(Statement& statement, const ConversationEntity& row);
int bindEntity(Statement& statement, const MessageEntity& row);
int bindEntity(Statement& statement, const EventEntity& row);
int bindEntity(Statement& statement, const MemoryEntity& row);
int bindEntity(Statement& statement, const SpaceCacheEntity& row);

// Reads whole rows of a "SELECT *" (or "table.*") result; columns are located by name once.
std::vector<ConversationEntity> readConversations(Statement& statement);
// Pass a statement that is bound but not yet stepped: the loop steps before it reads, so a row
// already stepped to would be left out.
std::vector<MessageEntity> readMessages(Statement& statement);
std::vector<EventEntity> readEvents(Statement& statement);
std::vector<MemoryEntity> readMemories(Statement& statement);
std::vector<SpaceCacheEntity> readSpaceCache(Statement& statement);

}  // namespace vorla::persistence
