#pragma once
// The texts of the card that asks about a family reply held back for review: its title and
// text by whether the reply can be shared and whether this member decides, the disclosure
// sentence of what personal data the reply used (names joined by the locale's list format), and
// the review as the card and the draft view take it.

#include <QVariantMap>

#include <string>

#include "shared/chat/chat_records.hpp"

namespace vorla::app::chat {

std::string sharedReplyReviewTitle(bool canAccept, bool canApprove);
// `locale` is an ICU locale name ("en_US"); empty: the default locale.
std::string sharedReplyReviewText(bool canAccept, bool canApprove, const vorla::chat::PersonalUse& personal,
                                  const std::string& locale = {});
std::string sharedReplyDisclosure(const vorla::chat::PersonalUse& personal, const std::string& locale = {});

// {canApprove, canAccept, title, text, turnId, blocks (the reply views' block maps)}.
QVariantMap sharedReplyReviewValue(const vorla::chat::SharedReplyReview& review);

}  // namespace vorla::app::chat
