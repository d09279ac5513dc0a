/*
 * Implements the derived values of chat rows and attachments: their text forms, the conversion of
 * a composer attachment into the one shown with a sent message, the recovery kind of a reply and
 * the title state of a chat.
 */
#include "shared/model/chat_message.hpp"

#include <fmt/format.h>

#include "platform/core/values.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

std::string MessageAttachment::toText() const {
  std::string thumbnail = "null";
  if (thumbnailBytes) {
    thumbnail = "[";
    bool first = true;
    for (std::uint8_t byte : *thumbnailBytes) {
      if (!first) thumbnail += ", ";
      first = false;
      // The cast makes bytes above 127 print as negative numbers: 200 becomes -56. A present but
      // empty thumbnail prints "[]", an absent one "null".
      thumbnail += fmt::format("{}", static_cast<std::int8_t>(byte));
    }
    thumbnail += "]";
  }
  return fmt::format("MessageAttachment(kind={}, fileName={}, id={}, thumbnailBytes={})", platform::toText(kind),
                     platform::toText(fileName), platform::toText(id), thumbnail);
}

namespace pending_attachment {

std::string Image::toText() const {
  return fmt::format("Image(id={}, widthPx={}, heightPx={})", id, widthPx, heightPx);
}

std::string Document::toText() const { return fmt::format("Document(id={}, fileName={})", id, fileName); }

}  // namespace pending_attachment

const std::string& id(const PendingAttachment& attachment) {
  // The explicit return type matters: without it the lambda would return a copy and the caller
  // would get a dangling reference. The result lives only as long as the attachment.
  return std::visit([](const auto& member) -> const std::string& { return member.id; }, attachment);
}

MessageAttachment toMessageAttachment(const PendingAttachment& attachment) {
  if (const auto* image = std::get_if<pending_attachment::Image>(&attachment)) {
    return MessageAttachment{MessageAttachment::Kind::IMAGE, std::nullopt, image->id, image->thumbnailBytes};
  }
  // std::get throws if the variant holds neither kind, so a third alternative would need its own
  // branch above.
  const auto& document = std::get<pending_attachment::Document>(attachment);
  return MessageAttachment{MessageAttachment::Kind::DOCUMENT, document.fileName, document.id, std::nullopt};
}

std::optional<ReplyRecoveryKind> ChatMessage::replyRecoveryKind() const {
  // Metadata wins even when replyFinishReason is also set and differs.
  std::optional<GenerationFinishReason> reason =
      generationMetadata ? std::optional(generationMetadata->finishReason) : replyFinishReason;
  if (!reason) return std::nullopt;
  return recoveryKindFor(*reason);
}

bool ChatListItem::isUntitled() const { return platform::isBlank(name); }

bool ChatListItem::isTitlePending(bool isRetitling) const {
  // A chat named "Trip" is not pending even while isRetitling is true; a blank name also needs one
  // of the three signs.
  return isUntitled() && (isRetitling || activity == ThreadActivity::REPLYING || titleFollows);
}

}  // namespace vorla::model
