/*
 * Stores the pending link as JSON in secure storage, stamped with the clock's time, and reads it
 * back under an age limit. hold writes the entry, held checks its age before it looks at the link,
 * and drop deletes it.
 */
#include "shared/family/invitations/invitation_inbox.hpp"

#include "platform/json/strict_parse.hpp"
#include "shared/family/invitations/invitation_json.hpp"

namespace vorla::family {

InvitationInbox::InvitationInbox(std::shared_ptr<lumar::ISecureStorage> storage, std::function<std::int64_t()> nowMs)
    : storage_(std::move(storage)), nowMs_(std::move(nowMs)) {}

void InvitationInbox::hold(const InvitationLink& link) {
  platform::SecretJson value = platform::SecretJson::object();
  std::string formatted = InvitationLinks::format(link);
  value["link"] = platform::SecretString(formatted.begin(), formatted.end());
  platform::wipe(formatted);
  value["saved_at_ms"] = nowMs_();
  const platform::SecretString text = platform::toJsonText(value);
  std::string out(text.begin(), text.end());
  // This plain copy of the text carries the link secret, so it is zeroed both when the store call
  // throws and when it succeeds.
  try {
    storage_->storeString(KEY, out);
  } catch (...) {
    platform::wipe(out);
    throw;
  }
  platform::wipe(out);
}

std::optional<InvitationLink> InvitationInbox::held() {
  std::optional<std::string> text = storage_->retrieveString(KEY);
  if (!text) return std::nullopt;
  struct Wipe {
    std::string& text;
    ~Wipe() { platform::wipe(text); }
  } wipeText{*text};
  const platform::SecretJson value = platform::parseStrictSecret(*text);
  platform::json_detail::requireObject(value);
  const std::int64_t savedAt =
      invitation_json::longOf(platform::readField<platform::SecretJson>(value, "saved_at_ms"));
  // Unsigned subtraction wraps, where a signed overflow would be undefined. A stamp ahead of the
  // clock gives a negative age and counts as valid: now 1,000 and saved 5,000 give -4,000. An age
  // of exactly VALID_MS also passes.
  const auto age = static_cast<std::int64_t>(static_cast<std::uint64_t>(nowMs_()) - static_cast<std::uint64_t>(savedAt));
  if (age > VALID_MS) {
    storage_->deleteItem(KEY);
    return std::nullopt;
  }
  const platform::SecretJson* link = platform::json_detail::findMember(value, "link");
  if (link == nullptr || link->is_null()) return std::nullopt;
  if (link->is_string()) return InvitationLinks::parse(link->get_ref<const platform::SecretString&>());
  // A number or boolean is never a link; a nested value is a damaged entry.
  std::string content = invitation_json::primitiveText(*link);
  return InvitationLinks::parse(content);
}

void InvitationInbox::drop() { storage_->deleteItem(KEY); }

}  // namespace vorla::family
