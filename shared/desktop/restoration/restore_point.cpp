/*
 * Turns the state of the home screen into a restore point, the point into JSON text and back, and
 * keeps that text in the settings store. Capture decides what is worth keeping, encode leaves out
 * default values, and decode fills them in again, so both must use the same keys. A point that is
 * none travels as a missing key: write removes it and read then returns none. Once the store is
 * frozen, write returns before touching the settings, while read still works.
 */
#include "shared/desktop/restoration/restore_point.hpp"

#include <cmath>
#include <utility>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::desktop {

using flowcoordinator::ChatFlowStep;
using flowcoordinator::NotesFlowStep;

std::optional<MacHomeRestorePoint> MacHomeRestorePoint::capture(
    const flowcoordinator::NotesFlowState& notes, const flowcoordinator::ChatFlowState& chat, bool chatShown,
    const std::optional<flowcoordinator::NoteKey>& chatNote, const sharedviewmodel::ChatUiState& composer,
    const std::optional<MacReadingPlace>& reading) {
  MacHomeRestorePoint point;
  // The conversation id counts only in the CHATTING step; in other steps the home is treated as
  // having no open conversation, and the draft flag below applies.
  const std::optional<std::string> conversation =
      chat.currentStep == ChatFlowStep::CHATTING ? chat.conversationId : std::nullopt;
  point.conversationId = conversation;
  const bool noteOpen = notes.currentStep == NotesFlowStep::FOCUS && notes.note.has_value();
  if (noteOpen) {
    point.noteSpaceId = notes.note->spaceId;
    point.noteObjectId = notes.note->objectId;
  }
  // The draft flag has two sources: while the composer still holds a conversation, the chat flow's
  // flag is used, otherwise the composer's own.
  if (!conversation)
    point.familyDraft = composer.rest().conversationId ? chat.isSharedDraft : composer.rest().isSharedConversation;
  if (chatNote) {
    point.chatNoteSpaceId = chatNote->spaceId;
    point.chatNoteObjectId = chatNote->objectId;
  }
  // The reading place can still belong to a conversation opened earlier, so it is taken only when
  // the ids match.
  if (chatShown && conversation && reading && reading->conversationId == *conversation) {
    point.readingMessageId = reading->messageId;
    point.readingOffset = reading->messageId ? reading->offset : 0.0;
  }
  point.chatShown = chatShown;
  // A conversation or chat note alone does not make a point: with the chat hidden, no note open
  // and no draft, the result is none. With a note open, the hidden chat's conversation is kept
  // along with it.
  if (noteOpen || point.chatShown || point.familyDraft) return point;
  return std::nullopt;
}

// A shown chat on conversation c1 with all else at its default gives
// {"chatShown":true,"conversationId":"c1"}.
std::string MacHomeRestorePoint::encode() const {
  platform::OrderedJson object = platform::OrderedJson::object();
  auto text = [&](const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
  };
  auto flag = [&](const char* key, bool value) {
    if (value) object[key] = true;
  };
  text("noteSpaceId", noteSpaceId);
  text("noteObjectId", noteObjectId);
  flag("chatShown", chatShown);
  text("conversationId", conversationId);
  flag("familyDraft", familyDraft);
  text("chatNoteSpaceId", chatNoteSpaceId);
  text("chatNoteObjectId", chatNoteObjectId);
  text("accountId", accountId);
  text("readingMessageId", readingMessageId);
  // An infinite or NaN offset would make the whole text unreadable: it counts as 0.
  if (std::isfinite(readingOffset) && readingOffset != 0.0) object["readingOffset"] = readingOffset;
  return platform::toJsonText(object);
}

namespace {

// Thrown by the field readers and caught in decode, so one value of the wrong kind rejects the
// whole point.
struct Unreadable {};

void readText(const platform::OrderedJson& object, const char* key, std::optional<std::string>& into) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return;
  if (!found->is_string()) throw Unreadable{};
  into = found->get<std::string>();
}

// Unlike a text key, a null here is not taken as missing: it fails the boolean check and throws.
void readFlag(const platform::OrderedJson& object, const char* key, bool& into) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  if (!found->is_boolean()) throw Unreadable{};
  into = found->get<bool>();
}

}  // namespace

std::optional<MacHomeRestorePoint> MacHomeRestorePoint::decode(std::string_view text) {
  platform::OrderedJson object;
  try {
    object = platform::parseStrict(text);
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
  if (!object.is_object()) return std::nullopt;
  MacHomeRestorePoint point;
  try {
    readText(object, "noteSpaceId", point.noteSpaceId);
    readText(object, "noteObjectId", point.noteObjectId);
    readFlag(object, "chatShown", point.chatShown);
    readText(object, "conversationId", point.conversationId);
    readFlag(object, "familyDraft", point.familyDraft);
    readText(object, "chatNoteSpaceId", point.chatNoteSpaceId);
    readText(object, "chatNoteObjectId", point.chatNoteObjectId);
    readText(object, "accountId", point.accountId);
    readText(object, "readingMessageId", point.readingMessageId);
    // Any JSON number is accepted, so a whole 12 reads as 12.0.
    if (const auto offset = object.find("readingOffset"); offset != object.end()) {
      if (!offset->is_number()) throw Unreadable{};
      point.readingOffset = offset->get<double>();
    }
  } catch (const Unreadable&) {
    // The fields read so far are dropped with the local point, so the caller never gets a
    // half-filled one.
    return std::nullopt;
  }
  return point;
}

MacRestorePointStore::MacRestorePointStore(std::shared_ptr<platform::SettingsStore> settings)
    : settings_(std::move(settings)) {}

void MacRestorePointStore::write(const std::optional<MacHomeRestorePoint>& point) {
  if (isFrozen()) return;
  const std::string key(kKey);
  if (point) {
    settings_->putString(key, point->encode());
  } else {
    // Without the removal, the next start would bring back an older home that the user has since
    // left.
    settings_->remove(key);
  }
}

std::optional<MacHomeRestorePoint> MacRestorePointStore::read() const {
  const auto text = settings_->getString(std::string(kKey));
  if (!text) return std::nullopt;
  return MacHomeRestorePoint::decode(*text);
}

}  // namespace vorla::desktop
