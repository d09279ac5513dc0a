#pragma once
// Own writes: a conversation root or labels record this device wrote itself, handed to the
// space watcher and the conversation list so that its echo is not taken for a change made
// elsewhere; and the revisions those holders know.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/core/ordered_map.hpp"

namespace vorla::space {

// A write of a conversation root record. `before` is absent when the record did not exist;
// `after` is absent when the write deleted it.
struct OwnRootWrite {
  std::string spaceId;
  std::string conversationId;
  std::optional<std::int64_t> before;
  std::optional<std::int64_t> after;

  bool operator==(const OwnRootWrite&) const = default;
};
BOOST_DESCRIBE_STRUCT(OwnRootWrite, (), (spaceId, conversationId, before, after))

// A write of a conversation's labels record (an own write never deletes one).
struct OwnLabelsWrite {
  std::string spaceId;
  std::string conversationId;
  std::optional<std::int64_t> before;
  std::int64_t after = 0;

  bool operator==(const OwnLabelsWrite&) const = default;
};
BOOST_DESCRIBE_STRUCT(OwnLabelsWrite, (), (spaceId, conversationId, before, after))

// The closed family; equality includes the member type. Prints its member.
struct OwnWrite {
  std::variant<OwnRootWrite, OwnLabelsWrite> value;

  const std::string& spaceId() const;
  const std::string& conversationId() const;
  std::optional<std::int64_t> before() const;
  std::optional<std::int64_t> after() const;

  bool operator==(const OwnWrite&) const = default;
  std::string toText() const;
};

struct ConversationRevisions {
  std::int64_t root = 0;
  std::optional<std::int64_t> labels;

  bool operator==(const ConversationRevisions&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationRevisions, (), (root, labels))

// Conversation id to its known revisions; absent revisions for a shown conversation whose root
// revision the device does not know.
using KnownRevisions = platform::OrderedMap<std::string, std::optional<ConversationRevisions>>;

// What the watcher follows for one account: space id to the conversations shown from it.
struct WatchedSpace {
  std::string accountId;
  platform::OrderedMap<std::string, KnownRevisions> shown;

  bool operator==(const WatchedSpace&) const = default;
};
BOOST_DESCRIBE_STRUCT(WatchedSpace, (), (accountId, shown))

// `known` (the revisions of one space) advanced by `write` when it applies:
// - a root write with `before` applies to a conversation whose revisions are known with that
//   root; with `before` absent only to a conversation absent from `known` (present without
//   revisions does not count). It sets the root to `after` and keeps the labels (none for an
//   absent conversation); with `after` absent it removes the conversation.
// - a labels write applies to a conversation whose revisions are known with labels equal to
//   `before` (both absent are equal) and sets the labels to `after`, keeping the root.
// A write that does not apply changes nothing. The space id is the caller's to match.
KnownRevisions applyOwnWrite(KnownRevisions known, const OwnWrite& write);

}  // namespace vorla::space

template <>
struct std::hash<vorla::space::OwnRootWrite> {
  std::size_t operator()(const vorla::space::OwnRootWrite& write) const noexcept;
};
template <>
struct std::hash<vorla::space::OwnLabelsWrite> {
  std::size_t operator()(const vorla::space::OwnLabelsWrite& write) const noexcept;
};
template <>
struct std::hash<vorla::space::OwnWrite> {
  std::size_t operator()(const vorla::space::OwnWrite& write) const noexcept;
};
