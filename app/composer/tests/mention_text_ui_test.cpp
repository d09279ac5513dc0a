/*
 * Checks how a draft with tool mentions is shown and read back. composerAttributedText writes a
 * draft into a QTextDocument, putting a logo in place of a mention's "@" when an image is at hand,
 * and plainText and the mention signatures read it back. ComposerDocumentMirror follows the same
 * document through its change reports and has to agree with a full read after each edit. Logos
 * come from MentionLogos, which loads and caches renderings, and MentionLogoTask collects them for
 * the QML MentionText. Positions stay equal between draft and document because a logo takes
 * exactly the one character of its marker.
 */
#include "app/composer/composer_mention_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/composer/mention_logos.hpp"
#include "app/composer/tests/text_input_fixtures.hpp"
#include "app/resources/app_assets.hpp"

namespace vorla::app::mention_text_ui_test {
namespace {

using namespace vorla::app::testing;
using platform::ColorScheme;

// The range is half open and includes the marker: in "hi @Mail x" the mention is 3 to 8, with "@"
// at 3 and the space at 8 outside it.
model::DraftToolMention mention(model::ToolCapability capability, int start, int end) {
  return {.capability = std::move(capability), .start = start, .end = end};
}

QTextCharFormat formatAt(QTextDocument& document, int position) {
  QTextCursor cursor(&document);
  cursor.setPosition(position + 1);  // a cursor's format is the one of the character before it
  return cursor.charFormat();
}

QColor accent(ColorScheme scheme) { return AppAssets::shared().color("accent").in(scheme); }

// A composed draft and the mirror its document's change reports keep.
struct MirroredDraft {
  MirroredDraft(const QString& draft, const std::vector<model::DraftToolMention>& mentions, const MentionImages& images) {
    // Qt sends contentsChange only for a document that has a layout, and this call creates it.
    // Without it the mirror would never hear of an edit.
    document.documentLayout();
    composerAttributedText(document, draft, mentions, images, ColorScheme::Light, 1.0);
    // The content was written before the signal is connected, so the mirror has to read it whole
    // once. From then on it gets only the changed ranges.
    mirror.reset(document);
    QObject::connect(&document, &QTextDocument::contentsChange,
                     [this](int position, int removed, int added) { mirror.apply(document, position, removed, added); });
  }
  QTextDocument document;
  ComposerDocumentMirror mirror;
};

TEST(ComposerMentionText, LogoStandsForTheMarkerAndReadsBackAsTheDraft) {
  const QString draft = QStringLiteral("hi @Mail x\nnext");
  const QImage logo = solidLogo(Qt::red);
  QTextDocument document;
  composerAttributedText(document, draft, {mention(mailCapability(), 3, 8)}, {{"connector:mail", logo}}, ColorScheme::Light, 1.0);

  // The logo replaces the "@" one for one, so every later draft position still holds in the
  // document.
  EXPECT_EQ(document.toRawText().at(3), QChar::ObjectReplacementCharacter);
  const QTextCharFormat marker = formatAt(document, 3);
  EXPECT_TRUE(marker.isImageFormat());
  EXPECT_EQ(marker.property(kMentionProperty).toString(), "connector:mail");
  // The extra 4 points are the gap between the logo and the name, kept inside the image so that no
  // additional character is needed.
  EXPECT_EQ(marker.toImageFormat().width(), 18 + 4);
  EXPECT_EQ(marker.toImageFormat().height(), 18);
  for (int position = 4; position < 8; ++position) {
    EXPECT_EQ(formatAt(document, position).fontWeight(), QFont::Bold) << position;
    EXPECT_EQ(formatAt(document, position).foreground().color(), accent(ColorScheme::Light)) << position;
  }
  EXPECT_NE(formatAt(document, 9).fontWeight(), QFont::Bold);
  // Reading back has to undo two replacements: the object character becomes "@" again, and Qt's
  // paragraph separator becomes the line break.
  EXPECT_EQ(plainText(document), draft);
  EXPECT_THAT(mentionSignatures(document),
              ::testing::ElementsAre(QStringLiteral("3:connector:mail:%1").arg(logo.cacheKey())));
  // Signatures can be had from a document or worked out from the draft, its mentions and the
  // images. Both must agree, so that a document can be compared with a wanted state without
  // building a second one.
  EXPECT_EQ(mentionSignatures(document), mentionSignatures(draft, {mention(mailCapability(), 3, 8)}, {{"connector:mail", logo}}));
}

TEST(ComposerMentionText, WithoutALogoTheMarkerStaysBoldAccentText) {
  const QString draft = QStringLiteral("hi @Mail x");
  QTextDocument document;
  composerAttributedText(document, draft, {mention(mailCapability(), 3, 8)}, {}, ColorScheme::Dark, 1.0);
  EXPECT_EQ(document.toRawText(), draft);
  for (int position = 3; position < 8; ++position) {
    EXPECT_EQ(formatAt(document, position).fontWeight(), QFont::Bold) << position;
    EXPECT_EQ(formatAt(document, position).foreground().color(), accent(ColorScheme::Dark)) << position;
  }
  // A signature stands for a shown logo, not for a mention, so bold accent text alone leaves the
  // list empty.
  EXPECT_TRUE(mentionSignatures(document).isEmpty());
  EXPECT_EQ(plainText(document), draft);
}

TEST(ComposerMentionText, RangesThatDoNotFitStayUndecorated) {
  const QString draft = QStringLiteral("hi @Mail x");
  struct Case {
    const char* name;
    int start;
    int end;
  };
  // The draft has 10 characters, so an end of 11 is outside it. The range 3 to 4 holds the "@"
  // without a name, and 4 to 8 starts at the "M". A logo is supplied in each case, so its absence
  // cannot be the reason for the plain text.
  for (const Case& c : {Case{"length one", 3, 4}, Case{"negative start", -1, 4}, Case{"past the end", 6, 11},
                        Case{"not at the marker", 4, 8}, Case{"empty", 3, 3}}) {
    QTextDocument document;
    composerAttributedText(document, draft, {mention(mailCapability(), c.start, c.end)},
                           {{"connector:mail", solidLogo(Qt::red)}}, ColorScheme::Light, 1.0);
    EXPECT_EQ(document.toRawText(), draft) << c.name;
    for (int position = 0; position < draft.size(); ++position) {
      EXPECT_NE(formatAt(document, position).fontWeight(), QFont::Bold) << c.name << " at " << position;
    }
    EXPECT_EQ(plainText(document), draft) << c.name;
  }
}

TEST(ComposerMentionText, AnotherImageObjectOfTheSameLogoDoesNotMatch) {
  const QString draft = QStringLiteral("@Mail and @Mail");
  const std::vector mentions{mention(mailCapability(), 0, 5), mention(mailCapability(), 10, 15)};
  const QImage first = solidLogo(Qt::red);
  const QImage second = solidLogo(Qt::red);  // the same pixels, another object
  QTextDocument a, b, c;
  composerAttributedText(a, draft, mentions, {{"connector:mail", first}}, ColorScheme::Light, 1.0);
  composerAttributedText(b, draft, mentions, {{"connector:mail", first}}, ColorScheme::Light, 1.0);
  composerAttributedText(c, draft, mentions, {{"connector:mail", second}}, ColorScheme::Light, 1.0);
  // Signatures carry the image's cacheKey, which copies of one QImage share and separately made
  // images do not. Equal pixels are therefore not enough for a match, while the plain text of both
  // documents stays the same.
  EXPECT_TRUE(composerTextMatches(a, b));
  EXPECT_FALSE(composerTextMatches(a, c));
  EXPECT_EQ(plainText(a), plainText(c));
  EXPECT_EQ(mentionSignatures(a).size(), 2);

  QTextDocument undecorated;
  composerAttributedText(undecorated, draft, mentions, {}, ColorScheme::Light, 1.0);
  EXPECT_FALSE(composerTextMatches(a, undecorated));  // the logo arriving rebuilds the content
}

// The mirror a text view keeps against reading its document whole after every edit: typing,
// erasing a logo, typing beside one (a run of two stands for no "@"), line breaks, long pastes,
// replaced selections, format changes, undo and redo, a rebuilt content, a logo put in by hand.
TEST(ComposerMentionText, TheMirrorReadsAsTheWholeDocumentAfterEveryEdit) {
  const QImage logo = solidLogo(Qt::red);
  const QString draft = QStringLiteral("ask @Mail now\nand @Mail, @Weather too");
  const std::vector mentions{mention(mailCapability(), 4, 9), mention(mailCapability(), 18, 23),
                             mention(weatherCapability(), 25, 33)};
  const MentionImages images{{"connector:mail", logo}, {"weather", solidLogo(Qt::blue)}};
  MirroredDraft mirrored(draft, mentions, images);
  QTextDocument& document = mirrored.document;
  ComposerDocumentMirror& mirror = mirrored.mirror;
  const auto texts = [](const std::vector<MentionSignature>& signatures) {
    std::vector<std::string> out;
    for (const auto& signature : signatures) out.push_back(signature.text().toStdString());
    return out;
  };
  // A text view holds the text the mirror handed out (and lets it go at the next edit or keeps
  // it longer): it must keep its value whatever the mirror writes next.
  const MentionLogoPlan plan(mentions, images);
  QString handedOut;
  std::string handedOutValue;
  int checks = 0;
  // Each check reads the document whole and compares it with what the mirror built up from change
  // reports. The two forms of hasSignatures, with and without the text passed in, must also give
  // one answer.
  const auto check = [&](const std::string& step) {
    EXPECT_EQ(mirror.text().toStdString(), plainText(document).toStdString()) << step;
    EXPECT_EQ(texts(mirror.signatures()), texts(mentionSignatureList(document))) << step;
    EXPECT_TRUE(mirror.fits(document)) << step;
    EXPECT_EQ(mirror.hasSignatures(plan), mirror.hasSignatures(plan, mirror.text())) << step;
    EXPECT_EQ(handedOut.toStdString(), handedOutValue) << step;
    // Checks 1 to 3 take a fresh copy, check 4 keeps the one from check 3 over a further edit, 5
    // to 7 take fresh ones again and 8 lets go. The mirror thus meets its next edit both while its
    // string data is shared with a holder and while it is not.
    if (++checks % 4 != 0) {
      handedOut = mirror.text();
      handedOutValue = handedOut.toStdString();
    } else if (checks % 8 == 0) {
      handedOut = QString();
      handedOutValue.clear();
    }
  };
  check("built");
  ASSERT_EQ(mirror.text(), draft);

  QTextCursor cursor(&document);
  // All steps share one cursor. The first setPosition drops any earlier selection; with
  // anchorMoves the start stays as the anchor and the selection reaches that many characters on.
  const auto at = [&](int position, int anchorMoves = 0) {
    cursor.setPosition(position);
    if (anchorMoves != 0) cursor.setPosition(position + anchorMoves, QTextCursor::KeepAnchor);
    return &cursor;
  };
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  QTextImageFormat handLogo = mentionLogoFormat(document, logo, 1.0);
  // The property names the capability the image stands for; it has to be set here because the logo
  // does not come from composerAttributedText.
  handLogo.setProperty(kMentionProperty, QStringLiteral("connector:mail"));
  struct Step {
    const char* name;
    std::function<void()> edit;
  };
  // The steps build on each other, so their positions count on the edits before them. The first
  // logo is at 4: text typed at 5 lands right behind it, and deleting backwards from 6 removes
  // that text again. Adding, removing or moving a step shifts what the later ones hit.
  const std::vector<Step> steps{
      {"type at the end", [&] { at(document.characterCount() - 1)->insertText(QStringLiteral("!")); }},
      {"type right after a logo", [&] { at(5)->insertText(QStringLiteral("x")); }},
      {"erase what was typed there", [&] { at(6)->deletePreviousChar(); }},
      {"erase a logo", [&] { at(18)->deleteChar(); }},
      {"break a line before a logo", [&] { at(4)->insertText(QStringLiteral("\n")); }},
      {"join the lines again", [&] { at(5)->deletePreviousChar(); }},
      {"paste a long text", [&] { at(10)->insertText(QString(400, QLatin1Char('p'))); }},
      {"replace a selection over a logo", [&] { at(2, 4)->insertText(QStringLiteral("ABC")); }},
      {"put a logo in by hand", [&] { at(1)->insertText(QString(QChar::ObjectReplacementCharacter), handLogo); }},
      {"a second logo beside it", [&] { at(2)->insertText(QString(QChar::ObjectReplacementCharacter), handLogo); }},
      {"embolden a range", [&] { at(0, 12)->mergeCharFormat(bold); }},
      {"undo", [&] { document.undo(); }},
      {"undo again", [&] { document.undo(); }},
      {"redo", [&] { document.redo(); }},
      {"rebuild the content", [&] { composerAttributedText(document, draft, mentions, images, ColorScheme::Dark, 1.0); }},
      {"clear", [&] { document.clear(); }},
      {"build again", [&] { composerAttributedText(document, draft, mentions, images, ColorScheme::Light, 1.0); }},
  };
  for (const Step& step : steps) {
    step.edit();
    check(step.name);
  }

  // And a long run of random small edits anywhere.
  std::mt19937 random(176);
  for (int i = 0; i < 400; ++i) {
    // characterCount includes the document's closing paragraph separator, so one less is the last
    // position a cursor can take.
    const int length = document.characterCount() - 1;
    const int position = std::uniform_int_distribution<int>(0, length)(random);
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
      case 0: at(position)->insertText(QStringLiteral("a")); break;
      case 1: if (position > 0) at(position)->deletePreviousChar(); break;
      case 2: at(position)->insertText(QString(QChar::ObjectReplacementCharacter), handLogo); break;
      case 3: at(position)->insertText(QStringLiteral("\n")); break;
      // The selection is cut off at the end of the text: at length - 1 it covers one character,
      // and at length none.
      default: at(position, std::min(3, length - position))->mergeCharFormat(bold); break;
    }
    check("random edit " + std::to_string(i));
    // Once mirror and document differ, later checks would mostly repeat that failure, so the run
    // ends at the first one.
    if (HasFailure()) break;
  }
}

// The answer to whether a document shows a plan's logos is kept only while the document changes
// past every mention of the plan: typing at the end of a long draft compares no mention again,
// and an edit among the mentions, a new plan or a run put in at the end is seen.
TEST(ComposerMentionText, TheMirrorKeepsItsAnswerOnlyForEditsPastTheMentions) {
  const QImage logo = solidLogo(Qt::red);
  const QString draft = QStringLiteral("ask @Mail now and @Mail too");
  const std::vector mentions{mention(mailCapability(), 4, 9), mention(mailCapability(), 18, 23)};
  const MentionImages images{{"connector:mail", logo}};
  MirroredDraft mirrored(draft, mentions, images);
  QTextDocument& document = mirrored.document;
  ComposerDocumentMirror& mirror = mirrored.mirror;
  const MentionLogoPlan plan(mentions, images);
  // A copy has to count as the same plan, while the next one differs only in its image object and
  // must not be answered from what was kept for the first.
  const MentionLogoPlan samePlan = plan;
  const MentionLogoPlan otherLogo(mentions, {{"connector:mail", solidLogo(Qt::red)}});
  QTextCursor cursor(&document);
  const auto end = [&] { return document.characterCount() - 1; };
  QTextImageFormat handLogo = mentionLogoFormat(document, logo, 1.0);
  handLogo.setProperty(kMentionProperty, QStringLiteral("connector:mail"));
  struct Step {
    const char* name;
    std::function<void()> edit;
    const MentionLogoPlan* plan;
    bool matches;
  };
  // The logos belong at 4 and 18. Typing at 20 changes the name behind the last logo but moves
  // neither, so the answer stays true; typing at 0 moves them to 5 and 19 and makes it false. A
  // third logo at the end also makes it false, although both planned ones are in place, and it
  // stays so until that logo is erased.
  const std::vector<Step> steps{
      {"built", [] {}, &plan, true},
      {"type at the end", [&] { cursor.setPosition(end()); cursor.insertText(QStringLiteral("!")); }, &plan, true},
      {"erase it again", [&] { cursor.setPosition(end()); cursor.deletePreviousChar(); }, &plan, true},
      {"a copy of the plan", [] {}, &samePlan, true},
      {"another logo object", [] {}, &otherLogo, false},
      {"the plan again", [] {}, &plan, true},
      {"type inside the last mention", [&] { cursor.setPosition(20); cursor.insertText(QStringLiteral("x")); }, &plan, true},
      {"type before a mention", [&] { cursor.setPosition(0); cursor.insertText(QStringLiteral("x")); }, &plan, false},
      {"erase it again", [&] { cursor.setPosition(1); cursor.deletePreviousChar(); }, &plan, true},
      {"a logo put in at the end",
       [&] { cursor.setPosition(end()); cursor.insertText(QString(QChar::ObjectReplacementCharacter), handLogo); }, &plan, false},
      {"type after it", [&] { cursor.setPosition(end()); cursor.insertText(QStringLiteral("y")); }, &plan, false},
      {"both erased", [&] { cursor.setPosition(end()); cursor.deletePreviousChar(); cursor.deletePreviousChar(); }, &plan, true},
      {"the last logo typed over with a plain \"@\"",
       [&] {
         // The selection is just the logo's one character. The empty format keeps the typed "@"
         // from taking over the format next to it, so the text still reads the same and only the
         // missing logo can turn the answer to false.
         cursor.setPosition(18);
         cursor.setPosition(19, QTextCursor::KeepAnchor);
         cursor.insertText(QStringLiteral("@"), QTextCharFormat());
       },
       &plan, false},
      {"type at the end once more", [&] { cursor.setPosition(end()); cursor.insertText(QStringLiteral("!")); }, &plan, false},
  };
  for (const Step& step : steps) {
    step.edit();
    // Both forms are asked after each edit, and a kept false has to hold as well as a kept true,
    // as the last step shows.
    EXPECT_EQ(mirror.hasSignatures(*step.plan, mirror.text()), step.matches) << step.name;
    EXPECT_EQ(mirror.hasSignatures(*step.plan), step.matches) << step.name;
  }
}

TEST(ComposerMentionText, FontsAndKeysFollowTheTextScale) {
  EXPECT_EQ(QFontInfo(composerFont(1.0)).family(), "Figtree");
  EXPECT_DOUBLE_EQ(composerFont(1.3).pointSizeF() / composerFont(1.0).pointSizeF(), 1.3);
  EXPECT_GT(composerLineHeight(1.3), composerLineHeight(1.0));
  EXPECT_LT(mentionLogoBaselineOffset(1.0), 0);  // a logo as tall as the font sits lower than the capitals' base

  // The key is the appearance, the scale and the resulting size, 18 * 1.3 = 23.4. Whole numbers
  // keep one decimal, so 18 is written "18.0".
  EXPECT_EQ(composerAppearanceKey(ColorScheme::Light, 1.0), "light:1.0:18.0");
  EXPECT_EQ(composerAppearanceKey(ColorScheme::Dark, 1.3), "dark:1.3:23.4");
  EXPECT_EQ(decimalText(18), "18.0");
}

// --- logos ---

TEST(MentionLogos, ALogoIsLoadedOnceAndAnsweredFromTheCache) {
  ScopedMentionLogos scoped;
  scoped.loader().answer("https://logos.vorla.app/mail.png", solidLogo(Qt::red, 40));
  QObject context;
  std::vector<std::optional<QImage>> answers;
  for (int i = 0; i < 2; ++i) {
    scoped.logos().image(mailCapability(), false, 1.0, &context, [&](std::optional<QImage> image) { answers.push_back(image); });
    // Waiting inside the loop lets the first request finish, so the second one meets a stored
    // image and not a load still under way.
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return answers.size() == static_cast<std::size_t>(i + 1); }));
  }
  ASSERT_TRUE(answers[0] && answers[1]);
  // Equal cache keys show that the same image was handed out, not merely a second rendering with
  // equal pixels.
  EXPECT_EQ(answers[0]->cacheKey(), answers[1]->cacheKey());
  EXPECT_EQ(scoped.loader().calls("https://logos.vorla.app/mail.png"), 1);

  // Fitted into 18 points with 4 trailing points, at scale 3.
  EXPECT_EQ(answers[0]->size(), QSize(66, 54));
  EXPECT_EQ(answers[0]->devicePixelRatio(), 3);
  EXPECT_EQ(answers[0]->pixelColor(27, 27), QColor(Qt::red));
  EXPECT_EQ(answers[0]->pixelColor(62, 27).alpha(), 0);

  // Another appearance or text size is another rendering.
  scoped.logos().image(mailCapability(), true, 1.3, &context, [&](std::optional<QImage> image) { answers.push_back(image); });
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return answers.size() == 3; }));
  ASSERT_TRUE(answers[2]);
  EXPECT_NE(answers[2]->cacheKey(), answers[0]->cacheKey());
  // The cache holds finished renderings, so the same address is loaded again for a new appearance
  // and size.
  EXPECT_EQ(scoped.loader().calls("https://logos.vorla.app/mail.png"), 2);
}

TEST(MentionLogos, AFailedLoadGivesNothingAndIsTriedAgain) {
  ScopedMentionLogos scoped;
  QObject context;
  int answered = 0;
  // Starting with a value, even a null image, makes the later has_value check prove that the
  // callback delivered an empty answer.
  std::optional<QImage> last = QImage();
  for (int i = 1; i <= 2; ++i) {
    scoped.logos().image(mailCapability(), false, 1.0, &context, [&](std::optional<QImage> image) {
      last = image;
      ++answered;
    });
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return answered == i; }));
    EXPECT_FALSE(last.has_value());
  }
  // Two calls show that a failure is not remembered; a kept one would leave the mention without
  // its logo for good.
  EXPECT_EQ(scoped.loader().calls("https://logos.vorla.app/mail.png"), 2);
}

TEST(MentionLogos, WithoutAnAddressTheIconIsTintedInAccent) {
  ScopedMentionLogos scoped;
  QObject context;
  std::optional<QImage> icon;
  scoped.logos().image(weatherCapability(), false, 1.0, &context, [&](std::optional<QImage> image) { icon = image; });
  // There is no wait here: an icon needs no load, so the callback has run before image returns.
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->size(), QSize(66, 54));
  const QColor tint = accent(ColorScheme::Light);
  bool tinted = false;
  for (int y = 0; y < icon->height() && !tinted; ++y) {
    // Only the 54 pixels of the icon are searched, not the gap behind it. Edge pixels are partly
    // transparent, so one fully opaque pixel in the exact accent colour is enough.
    for (int x = 0; x < 54 && !tinted; ++x) {
      const QColor pixel = icon->pixelColor(x, y);
      tinted = pixel.alpha() == 255 && pixel.red() == tint.red() && pixel.green() == tint.green() && pixel.blue() == tint.blue();
    }
  }
  EXPECT_TRUE(tinted);
  // A key is the icon name or the logo address, followed by the appearance and the scaled size, so
  // neither a new scheme nor a new scale can hit an old rendering.
  EXPECT_EQ(MentionLogos::cacheKey(weatherCapability(), false, 1.0), "cloud_sunlight18.0");
  EXPECT_EQ(MentionLogos::cacheKey(mailCapability(), true, 1.3), "https://logos.vorla.app/mail.pngdark23.4");
}

TEST(MentionLogos, NothingIsHandedToAContextThatIsGone) {
  ScopedMentionLogos scoped;
  scoped.loader().answer("https://logos.vorla.app/mail.png", solidLogo(Qt::red));
  bool answered = false;
  {
    // The context dies at the end of this block, before the main loop has had a turn to deliver
    // the answer. The flag lives outside it, so a late callback would still be noticed.
    QObject context;
    scoped.logos().image(mailCapability(), false, 1.0, &context, [&](std::optional<QImage>) { answered = true; });
  }
  // First the load has to finish, then the main loop has to run what was queued. Without both
  // waits the flag would be false merely because nothing had happened yet.
  scoped.logos().awaitIdle();
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(answered);
}

// --- MentionText ---

TEST(MentionTextSegments, SortsSkipsOverlapsAndShowsTheCurrentNameBesideALogo) {
  using Kind = MentionTextSegment::Kind;
  const QString text = QStringLiteral("ask @Wx and @Mal then @Mail");
  auto renamed = mailCapability();
  renamed.name = "Mail";
  // The list is out of order on purpose. After sorting, 4 to 7 is taken, 5 to 9 begins inside it
  // and is skipped, and 12 to 16 follows. The text has 27 characters, so 22 to 40 does not fit and
  // its "@Mail" stays in the plain run after the last mention.
  const std::vector mentions{mention(renamed, 12, 16),              // "@Mal": logo + current name
                             mention(weatherCapability(), 4, 7),    // "@Wx": no logo, own characters
                             mention(weatherCapability(), 5, 9),    // overlaps the one before
                             mention(mailCapability(), 22, 40),     // past the end
                             mention(mailCapability(), 20, 20)};    // empty
  // With a logo the segment shows the capability's current name without "@", so "@Mal" becomes the
  // logo and "Mail". Without one the text's own characters stay, marker included.
  const auto segments = mentionTextSegments(text, mentions, {{"connector:mail", solidLogo(Qt::red)}});
  const std::vector<MentionTextSegment> expected{
      {Kind::Plain, "ask ", {}},
      {Kind::Mention, "@Wx", "weather"},
      {Kind::Plain, " and ", {}},
      {Kind::Logo, {}, "connector:mail"},
      {Kind::Mention, "Mail", "connector:mail"},
      {Kind::Plain, " then @Mail", {}},
  };
  EXPECT_EQ(segments, expected);
  EXPECT_EQ(mentionTextSegments(QStringLiteral("plain"), {}, {}),
            (std::vector<MentionTextSegment>{{Kind::Plain, "plain", {}}}));
}

TEST(MentionLogoTask, TwoMentionsOfOneCapabilityLoadItsLogoOnce) {
  ScopedMentionLogos scoped;
  scoped.loader().answer("https://logos.vorla.app/mail.png", solidLogo(Qt::red));
  MentionLogoTask task;
  task.setTextScale(1.0);
  task.setMentions(mentionsToQml({mention(mailCapability(), 0, 5), mention(weatherCapability(), 6, 14),
                                  mention(mailCapability(), 15, 20)}));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return task.imageMap().size() == 2; }));
  // The images may be complete while a second load of the same logo is still on its way; the extra
  // turns let it show up before the calls are counted.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(scoped.loader().calls("https://logos.vorla.app/mail.png"), 1);
  // The identity joins each mention's id and logo address in text order, then the appearance and
  // scale. The weather mention has no address and adds only its id, and the repeated mail mention
  // is listed twice although it is loaded once.
  EXPECT_EQ(mentionLogoIdentity(mentionsFromQml(task.mentions()), false, 1.0),
            "connector:mailhttps://logos.vorla.app/mail.pngweatherconnector:mailhttps://logos.vorla.app/mail.pnglight1.0");

  // A new appearance restarts the task; loaded images stay meanwhile.
  const qint64 lightKey = task.imageMap().at("connector:mail").cacheKey();
  task.setColorScheme(static_cast<int>(ColorScheme::Dark));
  // Right after the switch the old light image must still be there, so a shown text does not lose
  // its logo and change its width until the dark one arrives.
  EXPECT_EQ(task.imageMap().at("connector:mail").cacheKey(), lightKey);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return task.imageMap().at("connector:mail").cacheKey() != lightKey; }));
}

TEST(MentionText, ShowsLogoAndNameOnceTheLogoArrives) {
  ScopedMentionLogos scoped;
  scoped.loader().answer("https://logos.vorla.app/mail.png", solidLogo(Qt::red));
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Composer
Rectangle {
  width: 300; height: 60; color: "white"
  property var mentions: []
  MentionText { objectName: "text"; width: 280; text: "ask @Mail now"; mentions: parent.mentions }
})")) << view.errors().toStdString();
  // The mentions are set after loading, so the text first appears plain and then has to take up
  // both the new binding value and the logo when it comes.
  view.root()->setProperty("mentions", mentionsToQml({mention(mailCapability(), 4, 9)}));
  auto* content = platform::uitest::findItem(view.root(), "mentionTextContent");
  ASSERT_NE(content, nullptr);
  auto* document = content->property("textDocument").value<QQuickTextDocument*>()->textDocument();
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    return document->toRawText() == QStringLiteral("ask %1Mail now").arg(QChar(QChar::ObjectReplacementCharacter));
  })) << document->toRawText().toStdString();
  // Only the document behind the text is rewritten; the text property keeps the draft as it was
  // given.
  EXPECT_EQ(platform::uitest::findItem(view.root(), "text")->property("text").toString(), "ask @Mail now");
}

// A list places a row by the height it has when it is made: the text is there, wrapped, as soon
// as the text is made, and a later change still comes through.
TEST(MentionText, HasItsWrappedHeightAsSoonAsItIsMade) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Composer
Item {
  width: 300; height: 60
  Component { id: made; MentionText { width: 200; text: "please look through the messages from last week ".repeat(20) } }
  function make() { const text = made.createObject(this); return [text.implicitHeight, text] }
})")) << view.errors().toStdString();
  QVariant answer;
  // The height is read inside make, in the same call that creates the text, so no turn of the
  // event loop can lay it out in between.
  ASSERT_TRUE(QMetaObject::invokeMethod(view.root(), "make", Q_RETURN_ARG(QVariant, answer)));
  const QVariantList made = answer.toList();
  const double heightWhenMade = made.at(0).toDouble();
  auto* text = made.at(1).value<QQuickItem*>();
  ASSERT_NE(text, nullptr);
  const double line = QFontMetricsF(text->findChild<QQuickItem*>("mentionTextContent")->property("font").value<QFont>()).lineSpacing();
  // The sentence with its trailing space has 48 characters, 960 after 20 repeats, far more than
  // ten lines at a width of 200. An unwrapped text would be a single line high.
  EXPECT_GT(heightWhenMade, 10 * line);
  platform::uitest::nextMainTurns();
  // The height must not change in later turns either, or rows already placed by it would shift.
  EXPECT_EQ(text->implicitHeight(), heightWhenMade);
  text->setProperty("text", "short");
  // A later change may be applied in a following turn, hence the wait. The bound of two lines
  // leaves room for the font's own spacing around the one line.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return text->implicitHeight() < 2 * line; })) << text->implicitHeight();
}

}  // namespace
}  // namespace vorla::app::mention_text_ui_test
