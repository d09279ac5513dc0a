#include "platform/qt/localized.hpp"

#include <QCoreApplication>

namespace platform {

QString localized(const char* key, const QString& defaultText) {
  // translate() hands back the source text when no translator knows it; the source text here
  // is the key, which users must never see.
  const QString keyText = QString::fromUtf8(key);
  const QString translated = QCoreApplication::translate(kStringTableContext, key);
  if (translated.isEmpty() || translated == keyText) return defaultText;
  return translated;
}

}  // namespace platform
