#pragma once
// What a kit text input declares to the system: its echo mode and input-method hints, from the
// kind of credential it holds and whether it is secure. Qt offers no autofill, so a credential
// kind becomes the input-method hints that come nearest to it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumar::ui {

enum class LumarTextInputContentType { username, password, newPassword, emailAddress };

// What the username and e-mail kinds add to a field: autocorrection off. `isEmail` tells which
// kind asked for it and changes nothing else.
struct CredentialInputTraits {
  bool isEmail = false;

  Qt::InputMethodHints hints() const { return Qt::ImhNoPredictiveText; }
};

struct LumarTextInputTraits {
  bool passwordEcho = false;
  Qt::InputMethodHints hints = Qt::ImhNone;
};

// The hints a content type stands for, and the credential traits it adds (username, e-mail).
Qt::InputMethodHints contentTypeHints(std::optional<LumarTextInputContentType> contentType);
std::optional<CredentialInputTraits> credentialTraits(std::optional<LumarTextInputContentType> contentType);

// The whole table: the content type's hints and credential traits; a secure field masks its
// entry and adds hidden, sensitive and no-prediction hints whatever the kind.
LumarTextInputTraits textInputTraits(std::optional<LumarTextInputContentType> contentType, bool isSecure);

// Whether a key typed into a field of `contentType` is taken before the field would show it: a
// space or another blank typed (without Ctrl, Alt or the Super key) into an e-mail address, which
// holds none (its callers drop them; a reader heard the blank typed, then deleted at the next key).
// Tab, Return and Enter go on.
bool typedKeyIsDropped(std::optional<LumarTextInputContentType> contentType, const QString& text,
                       Qt::KeyboardModifiers modifiers);

// The content types for QML: LumarTextInputContentType.Username and so on; None is absent.
namespace qml_content_type {
Q_NAMESPACE
QML_NAMED_ELEMENT(LumarTextInputContentType)
enum Value {
  None = -1,
  Username = static_cast<int>(LumarTextInputContentType::username),
  Password = static_cast<int>(LumarTextInputContentType::password),
  NewPassword = static_cast<int>(LumarTextInputContentType::newPassword),
  EmailAddress = static_cast<int>(LumarTextInputContentType::emailAddress),
};
Q_ENUM_NS(Value)
}  // namespace qml_content_type

// The table for QML (the singleton LumarInputTraits): a content type as given by
// LumarTextInputContentType (anything else counts as absent).
class LumarInputTraits : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // TextInput.Normal or TextInput.Password.
  Q_INVOKABLE int echoMode(bool isSecure) const;
  Q_INVOKABLE int inputMethodHints(int contentType, bool isSecure) const;
  Q_INVOKABLE bool dropsKey(int contentType, const QString& text, int modifiers) const;
};

}  // namespace lumar::ui
