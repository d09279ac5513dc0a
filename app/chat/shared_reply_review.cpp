/*
 * Turns a shared reply under review into the title, text and content blocks that QML shows. The
 * review's two permissions choose the wording, with acceptance checked before approval in both
 * title and text. Only a reply that can be accepted gets the disclosure, a sentence built from the
 * personal sources it used and joined by ICU's list rules for the locale. The functions keep no
 * state between calls.
 */
#include "app/chat/shared_reply_review.hpp"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "app/reply/quib_reply_qml.hpp"

namespace vorla::app::chat {
namespace {

// Ends every disclosure text. It has no leading space, so the text put before it must bring one.
constexpr const char* kStaysPrivate = "It stays private until you share it.";

// The names joined as the locale lists them ("A and B", "A, B, and C" in English); a plain
// ", " join when the formatter is unavailable.
std::string joined(const std::vector<std::string>& names, const std::string& locale) {
  // ICU functions do nothing when handed a failed status, so it has to start as U_ZERO_ERROR; the
  // same variable then carries the result through creation and formatting.
  UErrorCode status = U_ZERO_ERROR;
  // An empty locale means ICU's default one.
  const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(where, status));
  if (U_SUCCESS(status) && formatter) {
    std::vector<icu::UnicodeString> items;
    items.reserve(names.size());
    for (const auto& name : names) items.push_back(icu::UnicodeString::fromUTF8(name));
    icu::UnicodeString out;
    formatter->format(items.data(), static_cast<int32_t>(items.size()), out, status);
    if (U_SUCCESS(status)) {
      std::string text;
      return out.toUTF8String(text);
    }
  }
  // Reached when creating the formatter or formatting fails: "A", "B" and "C" become "A, B, C".
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string sharedReplyDisclosure(const vorla::chat::PersonalUse& personal, const std::string& locale) {
  std::vector<std::string> names = personal.apps;
  // "Another" makes sense only after a named app: apps {"A"} gives "A and another connected app"
  // in English, no apps gives "a connected app".
  if (personal.unnamedApp) names.emplace_back(personal.apps.empty() ? "a connected app" : "another connected app");
  if (personal.location) {
    names.emplace_back("your location");
  } else if (names.empty()) {
    // Nothing was used here, so the text returns before a list is built; past this branch names
    // holds at least one entry.
    if (personal.locationUnavailable) {
      return std::string("Vorla asked for your location for this reply but didn\u2019t get it. ") + kStaysPrivate;
    }
    return kStaysPrivate;
  }
  const std::string list = joined(names, locale);
  if (personal.locationUnavailable) {
    // With "A" used and the location missing: "Vorla used A for this reply but didn’t get your
    // location.", then the closing sentence.
    return "Vorla used " + list + " for this reply but didn\u2019t get your location. " + kStaysPrivate;
  }
  return "Vorla used " + list + " for this reply. " + kStaysPrivate;
}

std::string sharedReplyReviewTitle(bool canAccept, bool canApprove) {
  // Keep this order the same as in sharedReplyReviewText, or a title could stand over the text of
  // another case.
  if (canAccept) return "Share this reply with your family?";
  if (canApprove) return "Part of this reply can\u2019t be shown";
  return "A reply is waiting on its author";
}

std::string sharedReplyReviewText(bool canAccept, bool canApprove, const vorla::chat::PersonalUse& personal,
                                  const std::string& locale) {
  if (canAccept) return sharedReplyDisclosure(personal, locale);
  if (canApprove) {
    return "This version of Vorla can\u2019t show all of it, so it can\u2019t be shared. Update Vorla to share it, "
           "or discard it.";
  }
  return "It stays private until they share it. Discard it to keep chatting.";
}

QVariantMap sharedReplyReviewValue(const vorla::chat::SharedReplyReview& review) {
  // Each permission is read once, so the flags, title and text in the map agree.
  const bool canAccept = review.canAccept();
  const bool canApprove = review.canApprove();
  return {
      {"canApprove", canApprove},
      {"canAccept", canAccept},
      {"title", QString::fromStdString(sharedReplyReviewTitle(canAccept, canApprove))},
      {"text", QString::fromStdString(sharedReplyReviewText(canAccept, canApprove, review.personal()))},
      {"turnId", QString::fromStdString(review.turnId)},
      {"blocks", reply::blocksValue(review.contentBlocks)},
  };
}

}  // namespace vorla::app::chat
