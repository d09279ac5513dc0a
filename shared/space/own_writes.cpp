/*
 * Moves a space's known revisions forward past a write this device made, and gives the write types
 * their accessors and hashes. applyOwnWrite changes the map only when the revision the write
 * started from matches the known one, so a repeated or out-of-date write leaves it as it was. The
 * hash specialisations for the two kinds of write share hashFields, which folds in the same four
 * fields that equality compares.
 */
#include "shared/space/own_writes.hpp"

#include "platform/core/values.hpp"

namespace vorla::space {

namespace {

std::size_t combineWriteHash(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <class T>
std::size_t hashOf(const T& value) {
  return std::hash<T>{}(value);
}

std::size_t hashFields(const std::string& spaceId, const std::string& conversationId,
                       std::optional<std::int64_t> before, std::optional<std::int64_t> after) {
  std::size_t seed = hashOf(spaceId);
  seed = combineWriteHash(seed, hashOf(conversationId));
  seed = combineWriteHash(seed, hashOf(before));
  return combineWriteHash(seed, hashOf(after));
}

}  // namespace

const std::string& OwnWrite::spaceId() const {
  // The spelled-out reference return type matters: a plain auto return would copy the string, and
  // the accessor would hand back a dangling reference. The reference is valid only while this
  // write lives unchanged.
  return std::visit([](const auto& write) -> const std::string& { return write.spaceId; }, value);
}

const std::string& OwnWrite::conversationId() const {
  return std::visit([](const auto& write) -> const std::string& { return write.conversationId; }, value);
}

std::optional<std::int64_t> OwnWrite::before() const {
  return std::visit([](const auto& write) { return write.before; }, value);
}

std::optional<std::int64_t> OwnWrite::after() const {
  // A visitor must return one type for both alternatives, so the labels write's plain integer is
  // wrapped to match the root write's optional.
  return std::visit([](const auto& write) { return std::optional<std::int64_t>(write.after); }, value);
}

std::string OwnWrite::toText() const { return platform::toText(value); }

KnownRevisions applyOwnWrite(KnownRevisions known, const OwnWrite& write) {
  // Three cases follow: a null pointer is an unlisted conversation, an empty optional is one
  // listed without revisions, and a full one can be compared.
  const std::optional<ConversationRevisions>* entry = known.find(write.conversationId());
  if (const auto* root = std::get_if<OwnRootWrite>(&write.value)) {
    if (root->before) {
      // With root 4 known, a write from 4 to 5 moves on to 5; with root 6 known, the same write
      // changes nothing.
      if (entry == nullptr || !entry->has_value() || (*entry)->root != *root->before) return known;
      if (!root->after) {
        known.erase(root->conversationId);
      } else {
        known.put(root->conversationId, ConversationRevisions{*root->after, (*entry)->labels});
      }
    } else {
      if (entry != nullptr) return known;
      if (root->after) known.put(root->conversationId, ConversationRevisions{*root->after, std::nullopt});
    }
    return known;
  }
  const auto& labels = std::get<OwnLabelsWrite>(write.value);
  if (entry == nullptr || !entry->has_value() || (*entry)->labels != labels.before) return known;
  known.put(labels.conversationId, ConversationRevisions{(*entry)->root, labels.after});
  return known;
}

}  // namespace vorla::space

std::size_t std::hash<vorla::space::OwnRootWrite>::operator()(const vorla::space::OwnRootWrite& write) const noexcept {
  return vorla::space::hashFields(write.spaceId, write.conversationId, write.before, write.after);
}

std::size_t std::hash<vorla::space::OwnLabelsWrite>::operator()(
    const vorla::space::OwnLabelsWrite& write) const noexcept {
  return vorla::space::hashFields(write.spaceId, write.conversationId, write.before, write.after);
}

std::size_t std::hash<vorla::space::OwnWrite>::operator()(const vorla::space::OwnWrite& write) const noexcept {
  // The variant can be hashed only because both alternatives have a std::hash, so a new
  // alternative needs one too.
  return std::hash<std::variant<vorla::space::OwnRootWrite, vorla::space::OwnLabelsWrite>>{}(write.value);
}
