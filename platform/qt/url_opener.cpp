/*
 * Hands a link to the desktop only after a strict parse finds it absolute.
 */
#include "platform/qt/url_opener.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {
QUrl parseStrict(std::string_view text) {
  return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
}
}  // namespace

bool isOpenableUrl(std::string_view text) {
  if (text.empty()) return false;
  const QUrl url = parseStrict(text);
  // A relative text such as page.html can be valid to QUrl, so validity alone does not suffice.
  return url.isValid() && !url.isRelative() && !url.scheme().isEmpty();
}

bool DesktopUrlOpener::open(std::string_view url) {
  if (!isOpenableUrl(url)) return false;
  return QDesktopServices::openUrl(parseStrict(url));
}

}  // namespace platform
