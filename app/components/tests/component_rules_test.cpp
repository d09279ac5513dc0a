// The rules behind the shared small views: note phrases, the avatars' initial and colour, the
// agents' logos and brand tint, the word split and the trailing-value geometry, row options.

#include <gtest/gtest.h>

#include <QLocale>

#include <optional>
#include <string>
#include <vector>

#include "app/components/agent_logos.hpp"
#include "app/components/avatar_rules.hpp"
#include "app/components/note_phrases.hpp"
#include "app/components/row_option.hpp"
#include "app/components/trailing_value_layout.hpp"
#include "app/designkit/design_colors.hpp"

namespace vorla::app::component_rules_test {
namespace {

// Makes US English the default locale for one test and sets the C locale afterwards: the phrases
// depend on the current locale, and the default is shared by the whole process.
class EnglishLocale : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

using NotePhrases = EnglishLocale;

TEST_F(NotePhrases, CountdownsAgreeWithTheNumberAndDropTheSign) {
  struct Case {
    long long days;
    const char* expected;
  };
  // 1 and -1 take the singular, 2, 12 and -3 the plural; a negative count shows its magnitude with
  // "ago" in place of the sign.
  for (const Case& c : {Case{0, "Today"}, Case{1, "1 day left"}, Case{2, "2 days left"}, Case{12, "12 days left"},
                        Case{-1, "1 day ago"}, Case{-3, "3 days ago"}}) {
    EXPECT_EQ(noteCountdownText(c.days), c.expected) << c.days;
  }
}

TEST_F(NotePhrases, JoinedPhrasesFillOncePutTheLeadFirstAndPassAbsentPartsThrough) {
  struct Case {
    QString actual;
    const char* expected;
  };
  // Arguments that themselves hold "%@" or "%lld" show that filling happens in one pass: "50%@"
  // must come out as written. A null QString is still a present label and leads with ", ", unlike
  // std::nullopt.
  const std::vector<Case> cases = {
      {labelledCountdownText(2, QStringLiteral("Dentist")), "Dentist, 2 days left"},
      {labelledCountdownText(2, QString()), ", 2 days left"},
      {labelledCountdownText(-3, std::nullopt), "3 days ago"},
      {labelledCountdownText(2, QStringLiteral("50%@")), "50%@, 2 days left"},
      {joinedWithMiddleDot(QStringLiteral("Tomorrow"), QStringLiteral("Lunch")), "Lunch \u00B7 Tomorrow"},
      {joinedWithMiddleDot(QStringLiteral("Tomorrow %@"), std::nullopt), "Tomorrow %@"},
      {joinedWithMiddleDot(QStringLiteral("%lld"), QStringLiteral("%@")), "%@ \u00B7 %lld"},
      {joinedPhrase(QStringLiteral("Hi"), QStringLiteral("Ann"), QStringLiteral(", said ")), "Hi, said Ann"},
      {joinedPhrase(QStringLiteral("Caf\u00E9 %@"), std::nullopt, QStringLiteral(", ")), "Caf\u00E9 %@"},
      {joinedPhrase(QStringLiteral("Park"), QStringLiteral("1 Main St %lld"), QStringLiteral(", ")), "Park, 1 Main St %lld"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(MemberAvatarRules, TheInitialIsTheFirstCharacterAfterTrimmingSpacesUpperCasedInFull) {
  struct Case {
    std::optional<QString> name;
    const char* expected;
  };
  // A missing, empty or blank name gives "?"; the blanks include a tab, an ideographic space and a
  // no-break space. Upper casing may lengthen the text, as the sharp s becomes "SS", and
  // "istanbul" gives a plain I, not the dotted Turkish one.
  const std::vector<Case> cases = {
      {std::nullopt, "?"},
      {QString(), "?"},
      {QStringLiteral("   "), "?"},
      {QStringLiteral(" \t"), "?"},
      {QStringLiteral("\u3000\u00A0"), "?"},
      {QStringLiteral(" anna"), "A"},
      {QStringLiteral("\u00DF"), "SS"},
      {QStringLiteral("istanbul"), "I"},
      // A line break is not trimmed: it is the first character.
      {QStringLiteral("\nanna"), "\n"},
      // A family emoji (joined by zero-width joiners) and a letter with a combining mark stay whole.
      {QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 Family"),
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {QString::fromUtf8("e\xCC\x81mile"), "E\xCC\x81"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memberInitial(c.name), QString::fromUtf8(c.expected)) << (c.name ? c.name->toStdString() : "none");
  }
}

TEST(MemberAvatarRules, TheColourFollowsThePaletteModuloSixAndIsGrayWithoutAnIndex) {
  const auto palette = DesignColors::avatarPalette();
  EXPECT_EQ(memberColor(0), palette[0]);
  EXPECT_EQ(memberColor(6), memberColor(0));
  EXPECT_EQ(memberColor(13), palette[1]);
  // Negative indexes wrap from the end: -1 lands on 5, whereas C++'s own -1 % 6 is -1.
  EXPECT_EQ(memberColor(-1), palette[5]);
  EXPECT_EQ(memberColor(std::nullopt), DesignColors::asset("secondaryTextColor"));
}

TEST(AgentLogoRules, BrandTintsAndLogoKindsGoByTheExactIconName) {
  // Its two colours differ from each other and from the brand colour below, so a returned fallback
  // can't pass for a tint.
  const NamedColor fallback{QColor(1, 2, 3), QColor(4, 5, 6)};
  EXPECT_EQ(agentBrandTint("agent_logo_claude", fallback), (NamedColor{QColor(0xD9, 0x77, 0x57), QColor(0xD9, 0x77, 0x57)}));
  EXPECT_EQ(agentBrandTint("agent_logo_chatgpt", fallback), DesignColors::asset("primaryTextColor"));
  // The match is exact and case-sensitive, so "Agent_Logo_Claude" gets the fallback, and so does
  // the empty name.
  for (const char* other : {"agent_logo_gemini", "agent_logo_grok", "ic_bot", "Agent_Logo_Claude", ""}) {
    EXPECT_EQ(agentBrandTint(other, fallback), fallback) << other;
  }
  EXPECT_EQ(agentLogoKind("ic_bot"), AgentLogoKind::Generic);
  EXPECT_EQ(agentLogoKind("agent_logo_grok"), AgentLogoKind::Grok);
  // An unfamiliar name, here some_other_logo, counts as a picture and not as the generic kind.
  for (const char* picture : {"agent_logo_claude", "agent_logo_gemini", "some_other_logo"}) {
    EXPECT_EQ(agentLogoKind(picture), AgentLogoKind::Picture) << picture;
  }
}

TEST(WordSplit, CutsAtEveryWhiteSpaceCharacterAndDropsEmptyPieces) {
  struct Case {
    QString text;
    QStringList words;
  };
  // No-break space, tab, line break, em space and the line separator U+2028 all cut, and runs of
  // them give no empty words. The emoji is a surrogate pair in UTF-16 and has to stay whole inside
  // its word.
  const std::vector<Case> cases = {
      {QStringLiteral("  Hello\u00A0 wonderful\tworld "), {"Hello", "wonderful", "world"}},
      {QStringLiteral(""), {}},
      {QStringLiteral(" \n\u2003 "), {}},
      {QStringLiteral("one"), {"one"}},
      {QString::fromUtf8("a\xE2\x80\xA8" "b\xF0\x9F\x98\x80" "c"), {"a", QString::fromUtf8("b\xF0\x9F\x98\x80" "c")}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitWords(c.text), c.words) << c.text.toStdString();
}

// Texts that wrap: the ideal is one line of `ideal` × 20; a proposal narrower than the ideal
// wraps into lines of 20 of that width.
TrailingValueMeasures wrappingTexts(double ideal, double widestWord, QSizeF value) {
  // The texts' size depends on the proposed width: with an ideal of 300, a width of 132 gives
  // ceil(300 / 132) = 3 lines, so 132 by 60. No width, or one of at least 300, gives a single
  // line. The value keeps its size whatever is proposed.
  return TrailingValueMeasures{
      .textsSize =
          [ideal](std::optional<double> width) {
            if (!width || *width >= ideal) return QSizeF(ideal, 20);
            const double lines = std::ceil(ideal / *width);
            return QSizeF(*width, 20 * lines);
          },
      .valueSize = [value](std::optional<double>) { return value; },
      .widestWord = widestWord,
  };
}

TEST(TrailingValueGeometry, TheValueMovesBelowOnlyWhenAWordWouldNotFitBesideIt) {
  // A widest word of 120, the gap of 8 and a value 60 wide put the turning point at 188.
  const auto measures = wrappingTexts(300, 120, QSizeF(60, 24));
  struct Case {
    std::optional<double> width;
    TrailingValueArrangement expected;
  };
  const std::vector<Case> cases = {
      // 200 - 8 - 60 = 132 leaves room for the widest word: one line, texts wrapped at 132.
      {200, {false, QSizeF(200, 60), QRectF(0, 0, 132, 60), QRectF(140, 18, 60, 24)}},
      // 170 - 8 - 60 = 102 < 120: stacked, the value at the left 4 under the texts.
      {170, {true, QSizeF(170, 40 + 4 + 24), QRectF(0, 0, 170, 40), QRectF(0, 44, 60, 24)}},
      // No width: the ideal texts, 8, the value.
      {std::nullopt, {false, QSizeF(300 + 8 + 60, 24), QRectF(0, 2, 300, 20), QRectF(308, 0, 60, 24)}},
      // Exactly room for the widest word: still one line.
      {188, {false, QSizeF(188, 60), QRectF(0, 0, 120, 60), QRectF(128, 18, 60, 24)}},
  };
  for (const Case& c : cases) {
    // An absent width shows as -1 in a failure message.
    EXPECT_EQ(arrangeTrailingValue(c.width, std::nullopt, 8, 4, measures), c.expected) << c.width.value_or(-1);
  }
  // Placed in taller bounds, a line is centred vertically.
  const auto placed = arrangeTrailingValue(200, 100, 8, 4, measures);
  // The line is 60 high, so bounds of 100 leave 40 spare and move everything down by 20: the texts
  // from 0 to 20, the value from 18 to 38.
  EXPECT_EQ(placed.texts, QRectF(0, 20, 132, 60));
  EXPECT_EQ(placed.value, QRectF(140, 38, 60, 24));
}

TEST(RowOptions, EveryOptionMadeGetsANewIdentifier) {
  RowOption first;
  RowOption second;
  // A UUID as text without braces: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.id().size(), 36);
  EXPECT_NE(first.id(), second.id());
  int runs = 0;
  QObject::connect(&first, &RowOption::action, [&runs] { ++runs; });
  first.trigger();
  // Read right after trigger(), so the handler must have run by the time that call returns.
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace vorla::app::component_rules_test
