/*
 * Turns a content type and a secure flag into the echo mode and input-method hints of a text
 * field, and decides which typed keys it refuses. Calls from QML arrive with plain integers; these
 * become an optional content type first, then pass through the free functions, and hints go back
 * as an integer. No state is kept, so calls may come in any order.
 */
#include "lumar-ui/lumar_text_input.hpp"

#include <algorithm>

namespace lumar::ui {
namespace {

// QQuickTextInput's echo modes, which its header keeps private.
constexpr int kNormalEcho = 0;
constexpr int kPasswordEcho = 2;

// None (-1) and unknown numbers give an empty optional, which adds no hints and drops no keys.
std::optional<LumarTextInputContentType> fromQml(int contentType) {
  switch (contentType) {
    case qml_content_type::Username: return LumarTextInputContentType::username;
    case qml_content_type::Password: return LumarTextInputContentType::password;
    case qml_content_type::NewPassword: return LumarTextInputContentType::newPassword;
    case qml_content_type::EmailAddress: return LumarTextInputContentType::emailAddress;
    default: return std::nullopt;
  }
}

}  // namespace

Qt::InputMethodHints contentTypeHints(std::optional<LumarTextInputContentType> contentType) {
  if (!contentType) return Qt::ImhNone;
  switch (*contentType) {
    case LumarTextInputContentType::username: return Qt::ImhNone;
    case LumarTextInputContentType::password:
    case LumarTextInputContentType::newPassword: return Qt::ImhSensitiveData;
    case LumarTextInputContentType::emailAddress: return Qt::ImhEmailCharactersOnly;
  }
  return Qt::ImhNone;
}

std::optional<CredentialInputTraits> credentialTraits(std::optional<LumarTextInputContentType> contentType) {
  if (contentType == LumarTextInputContentType::username) return CredentialInputTraits{.isEmail = false};
  if (contentType == LumarTextInputContentType::emailAddress) return CredentialInputTraits{.isEmail = true};
  return std::nullopt;
}

// The flags are only ever added. An e-mail address that is not secure gets ImhEmailCharactersOnly
// and ImhNoPredictiveText; a password with `isSecure` false gets ImhSensitiveData alone and keeps
// normal echo.
LumarTextInputTraits textInputTraits(std::optional<LumarTextInputContentType> contentType, bool isSecure) {
  LumarTextInputTraits traits{.passwordEcho = isSecure, .hints = contentTypeHints(contentType)};
  if (auto credential = credentialTraits(contentType)) traits.hints |= credential->hints();
  if (isSecure) traits.hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  return traits;
}

bool typedKeyIsDropped(std::optional<LumarTextInputContentType> contentType, const QString& text,
                       Qt::KeyboardModifiers modifiers) {
  if (contentType != LumarTextInputContentType::emailAddress) return false;
  // The empty check matters: all_of is true for an empty range, so keys without text, such as the
  // arrows, would otherwise be dropped.
  if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  // A blank the field would insert: Tab, Return and Enter come as control characters, and go on.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() && c.isPrint(); });
}

int LumarInputTraits::echoMode(bool isSecure) const { return isSecure ? kPasswordEcho : kNormalEcho; }

int LumarInputTraits::inputMethodHints(int contentType, bool isSecure) const {
  return static_cast<int>(textInputTraits(fromQml(contentType), isSecure).hints.toInt());
}

bool LumarInputTraits::dropsKey(int contentType, const QString& text, int modifiers) const {
  return typedKeyIsDropped(fromQml(contentType), text, Qt::KeyboardModifiers(modifiers));
}

}  // namespace lumar::ui
