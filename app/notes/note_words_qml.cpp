#include "app/notes/note_words_qml.hpp"

#include "app/designkit/app_theme.hpp"
#include "app/notes/note_body_speech.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

QString NoteWords::quoteSpokenText(const QString& text, const QVariant& from) const {
  std::optional<std::string> source;
  if (from.isValid() && !from.isNull()) source = from.toString().toStdString();
  return QString::fromStdString(NoteBodySpeech::shared().quote(text.toStdString(), source));
}

QString NoteWords::quoteAttribution(const QString& from) const {
  return platform::fillPlaceholders(platform::localized("\u2014 %@", QStringLiteral("\u2014 %@")), {from});
}

QFont NoteWords::italicFont(const QString& faceName, double points) const {
  QFont font = figtreeFont(faceName.toStdString(), points);
  font.setItalic(true);
  return font;
}

}  // namespace vorla::app
