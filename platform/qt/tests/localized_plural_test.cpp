/*
 * Checks the path from a count to a finished text: the locale gives the plural category, a
 * translation for that category is looked up, the caller's form stands in if there is none, and
 * the number is filled in. DefaultLocale sets the locale for one test and puts the old one back.
 */
#include "platform/qt/localized_plural.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "platform/qt/localized.hpp"

namespace platform::localized_plural_test {
namespace {

const PluralForms kDaysLeft{.one = QStringLiteral("%lld day left"), .other = QStringLiteral("%lld days left")};

// Restores the default locale after a test that changes it.
class DefaultLocale {
 public:
  // Before this body runs, saved_ is already constructed as a copy of the default locale in force,
  // so the destructor restores that one.
  explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~DefaultLocale() { QLocale::setDefault(saved_); }
  DefaultLocale(const DefaultLocale&) = delete;
  DefaultLocale& operator=(const DefaultLocale&) = delete;

 private:
  QLocale saved_;
};

TEST(LocalizedPlural, ChoosesTheCallersEnglishFormByTheLocalesRules) {
  DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    long long count;
    const char* expected;
  };
  // In English only 1 is "one"; 0 and 12 take the other form. The number is written by the
  // locale's rules, so 1000 gets a grouping comma.
  for (const Case& c : {Case{1, "1 day left"}, Case{2, "2 days left"}, Case{12, "12 days left"}, Case{0, "0 days left"},
                        Case{1000, "1,000 days left"}}) {
    EXPECT_EQ(localizedPlural("^[%lld day](inflect: true) left", c.count, kDaysLeft), c.expected) << c.count;
  }
  // Only "other" given: every count takes it.
  EXPECT_EQ(localizedPlural("items", 1, PluralForms{.other = "%lld items"}), "1 items");
}

TEST(LocalizedPlural, CategoriesFollowEachLocalesRulesAndQtsCLocaleReadsAsEnglish) {
  struct Case {
    long long count;
    const char* locale;
    const char* category;
  };
  // Polish tells 2 ("few") from 5 ("many"), while Japanese has one category even for 1.
  for (const Case& c : {Case{1, "en_US", "one"}, Case{5, "en_US", "other"}, Case{2, "pl_PL", "few"},
                        Case{5, "pl_PL", "many"}, Case{1, "ja_JP", "other"}, Case{1, "C", "one"}}) {
    EXPECT_EQ(pluralCategory(c.count, c.locale), c.category) << c.count << " " << c.locale;
  }
}

// A string table with a translation of the "few" form only.
class FewFormTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    // The source looked up is the key, a bar and the category, here for count 3 in Polish. The
    // translation keeps its %lld, which is filled afterwards.
    if (QByteArray(context) == kStringTableContext && QByteArray(source) == "days.left|few") return QStringLiteral("zostały %lld dni");
    return {};
  }
  bool isEmpty() const override { return false; }
};

TEST(LocalizedPlural, ATranslatedFormWinsAndAMissingOneFallsBackToTheCallersForm) {
  DefaultLocale polish(QLocale(QLocale::Polish, QLocale::Poland));
  FewFormTranslator translator;
  QCoreApplication::installTranslator(&translator);
  EXPECT_EQ(localizedPlural("days.left", 3, kDaysLeft), "zostały 3 dni");
  // "many" has neither a translation nor an English form: "other".
  EXPECT_EQ(localizedPlural("days.left", 5, kDaysLeft), "5 days left");
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace platform::localized_plural_test
