/*
 * Checks two small helpers against Qt's process-wide hooks. For localized, a translator with one
 * entry is installed, so one key is found and another falls back to its default text. For
 * DesktopUrlOpener, URL handlers send https and mailto to a Catcher, so no browser or mail program
 * starts. Both tests take their hooks out again, since later tests share the process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTranslator>
#include <QUrl>

#include "platform/qt/localized.hpp"
#include "platform/qt/url_opener.hpp"

namespace platform::localized_and_links_test {
namespace {

// A string table with one entry.
class OneEntryTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QByteArray(context) == kStringTableContext && QByteArray(source) == "pin.entry.forgot") {
      return QStringLiteral("PIN vergessen?");
    }
    // A null string tells Qt that this translator has no entry for the key.
    return {};
  }
  bool isEmpty() const override { return false; }
};

TEST(Localized, GivesTheTranslationOrTheDefaultNeverTheKey) {
  EXPECT_EQ(localized("appUpdate.headline", "Update required"), "Update required");
  OneEntryTranslator translator;
  QCoreApplication::installTranslator(&translator);
  EXPECT_EQ(localized("pin.entry.forgot", "Forgot PIN?"), "PIN vergessen?");
  EXPECT_EQ(localized("appUpdate.headline", "Update required"), "Update required");
  QCoreApplication::removeTranslator(&translator);
}

// Catches what the desktop would be asked to open.
class Catcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST(DesktopUrlOpener, OpensAbsoluteUrlsAndRefusesOtherText) {
  Catcher catcher;
  // Qt calls the handler by its name through the meta-object, so open has to be a slot of a
  // Q_OBJECT.
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QDesktopServices::setUrlHandler("mailto", &catcher, "open");
  DesktopUrlOpener opener;
  // These lack a scheme, are empty or have a space in the host.
  for (const char* refused : {"not a url", "", "example.org/path", "/etc/passwd", "https://exa mple.org"}) {
    EXPECT_FALSE(opener.open(refused)) << refused;
  }
  EXPECT_TRUE(opener.open("https://vorla.app/link?code=AB12"));
  EXPECT_TRUE(opener.open("mailto:someone@example.org"));
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("mailto");
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_EQ(catcher.opened[0].toString(), "https://vorla.app/link?code=AB12");
}

}  // namespace
}  // namespace platform::localized_and_links_test

#include "localized_and_links_test.moc"
