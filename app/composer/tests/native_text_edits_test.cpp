#include "app/composer/native_text_edits.hpp"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <deque>
#include <random>

namespace vorla::app::native_text_edits_test {
namespace {

// A field the user types into: each edit reported as the document reports it (the changed
// characters, widened by a neighbour on each side as the text view reports them), then recorded
// against the owner's text as the binding holds it.
struct Field {
  NativeTextEdits edits;
  QString shown;  // the document's text
  QString bound;  // the binding's text: the last edit, or the last echo the owner wrote

  void edit(qsizetype position, qsizetype removed, const QString& added) {
    const qsizetype from = std::max<qsizetype>(0, position - 1);
    const qsizetype to = std::min(shown.size(), position + removed + 1);
    const QString before = shown.mid(from, to - from);
    shown.replace(position, removed, added);
    edits.documentChanged(from, before, to - from - removed + added.size());
    edits.recordEdit(bound, shown);
    bound = shown;
  }
  void type(const QString& text) { edit(shown.size(), 0, text); }
  // The owner writes `text`; the field takes it when the record lets it through.
  bool arrive(const QString& text) {
    bound = text;
    if (!edits.accepts(text)) return false;
    shown = text;
    return true;
  }
};

// What the record must answer, kept the plain way: every earlier value as a whole copy.
struct CopiedRecord {
  std::optional<QString> pending;
  std::deque<QString> superseded;

  bool accepts(const QString& text) {
    if (pending && *pending != text) {
      const auto found = std::find(superseded.begin(), superseded.end(), text);
      if (found != superseded.end()) {
        superseded.erase(superseded.begin(), found);
        return false;
      }
    }
    pending.reset();
    superseded.clear();
    return true;
  }
  void recordEdit(const QString& current, const QString& edited) {
    for (const QString* text : {&current, pending ? static_cast<const QString*>(&*pending) : nullptr}) {
      if (text != nullptr && (superseded.empty() || superseded.back() != *text)) superseded.push_back(*text);
    }
    pending = edited;
  }
};

TEST(NativeTextEdits, TellsEchoesOfOlderTypingFromTheOwnersText) {
  struct Case {
    const char* text;
    bool accepted;
    QStringList stillRefused;  // the earlier echoes the record refuses after this one
  };
  for (const Case& c : {Case{"", false, {"", "a", "ab"}}, Case{"a", false, {"a", "ab"}}, Case{"ab", false, {"ab"}},
                        Case{"abc", true, {}}, Case{"x", true, {}}, Case{"ac", true, {}}}) {
    for (const QString& later : {QString(), QString("a"), QString("ab")}) {
      Field field;
      for (const char* key : {"a", "b", "c"}) field.type(key);
      ASSERT_EQ(field.edits.pending, QString("abc"));
      EXPECT_EQ(field.arrive(c.text), c.accepted) << c.text;
      EXPECT_EQ(field.edits.pending.has_value(), !c.accepted) << c.text;
      EXPECT_EQ(!field.arrive(later), c.stillRefused.contains(later)) << c.text << " then " << later.toStdString();
    }
  }
}

// Edits anywhere in the draft, echoes that arrive late or skip values, and texts of the owner's
// own (some of them as long as an echo still expected and one character off): the record answers
// as one keeping every earlier value whole.
TEST(NativeTextEdits, AnswersAsARecordOfWholeCopies) {
  std::mt19937 random(20261220);
  const auto below = [&](qsizetype bound) {
    return bound <= 0 ? qsizetype(0) : static_cast<qsizetype>(random() % static_cast<std::uint32_t>(bound));
  };
  int refused = 0;
  int ownRefused = 0;
  for (int round = 0; round < 200; ++round) {
    Field field;
    CopiedRecord copies;
    QStringList echoes;  // what the owner has still to write back, oldest first
    for (int step = 0; step < 60; ++step) {
      const auto pick = random() % 10;
      if (pick < 6) {
        const qsizetype position = below(field.shown.size() + 1);
        const qsizetype removed = pick == 0 ? below(std::min<qsizetype>(4, field.shown.size() - position) + 1) : 0;
        const QString added = pick == 1 ? QString() : QString(QChar(u'a' + static_cast<char16_t>(random() % 3)));
        const QString before = field.bound;
        field.edit(position, removed, added);
        copies.recordEdit(before, field.shown);
        echoes << field.shown;
      } else if (pick < 9 && !echoes.isEmpty()) {
        // The next echo, or one a few values later (the owner took several edits at once).
        echoes.erase(echoes.begin(), echoes.begin() + below(std::min<qsizetype>(3, echoes.size())));
        const QString echo = echoes.takeFirst();
        const bool expected = copies.accepts(echo);
        ASSERT_EQ(field.arrive(echo), expected) << "round " << round << " step " << step;
        refused += expected ? 0 : 1;
        if (expected) echoes.clear();
      } else {
        QString own = echoes.isEmpty() ? field.shown : echoes[below(echoes.size())];
        if (!own.isEmpty() && random() % 2 == 0) {
          own[below(own.size())] = QLatin1Char('z');
        } else {
          own += QLatin1Char('q');
        }
        const bool expected = copies.accepts(own);
        ASSERT_EQ(field.arrive(own), expected) << "round " << round << " step " << step;
        ownRefused += expected ? 0 : 1;
        if (expected) echoes.clear();
      }
    }
  }
  // Both answers came up often, and texts of the owner's were refused only as copies would.
  EXPECT_GT(refused, 1000);
}

// A long draft typed far ahead of its echoes: the record keeps no copy of the draft, and holds
// only what the owner has still to echo, however many keys were typed.
TEST(NativeTextEdits, TypingFarAheadOfTheEchoesKeepsASmallRecord) {
  constexpr int kLag = 500;
  Field field;
  QStringList echoes;
  std::size_t largest = 0;
  std::size_t mostChanges = 0;
  for (int i = 0; i < 20'000; ++i) {
    field.type(QChar(u'a' + i % 26));
    echoes << field.shown;
    if (echoes.size() > kLag) {
      EXPECT_FALSE(field.arrive(echoes.takeFirst()));
    }
    largest = std::max(largest, field.edits.superseded.size());
    mostChanges = std::max(mostChanges, field.edits.changeCount());
  }
  EXPECT_LE(largest, static_cast<std::size_t>(2 * kLag + 2));
  EXPECT_LE(mostChanges, static_cast<std::size_t>(2 * kLag + 2));
  for (const auto& value : field.edits.superseded) EXPECT_TRUE(value.text.isEmpty());
  while (echoes.size() > 1) EXPECT_FALSE(field.arrive(echoes.takeFirst()));
  EXPECT_TRUE(field.arrive(echoes.takeFirst()));
  EXPECT_TRUE(field.edits.superseded.empty());
  EXPECT_EQ(field.edits.changeCount(), 0u);
}

TEST(NativeTextEdits, ResetLetsTheOwnerClearTheField) {
  Field field;
  for (const char* key : {"a", "b", "c"}) field.type(key);
  field.edits.appliedAppearance = "light:1.0:18.0";
  EXPECT_FALSE(field.edits.accepts(""));  // a sent draft cleared while an echo is missing
  field.edits.reset();
  EXPECT_TRUE(field.edits.accepts(""));
  EXPECT_EQ(field.edits.appliedAppearance, QString("light:1.0:18.0"));
}

// Keystrokes whose echoes arrive late, several keystrokes behind: the field's content (what an
// accepted text would replace it with) never goes back to an older text.
TEST(NativeTextEdits, LateEchoesNeverBringBackAnOlderText) {
  for (int lag : {1, 2, 3, 5}) {
    Field field;
    QStringList echoes;
    const QString typed = "hello world";
    for (const QChar key : typed) {
      field.type(key);
      const QString now = field.shown;
      echoes << now;
      if (echoes.size() > lag) field.arrive(echoes.takeFirst());
      EXPECT_EQ(field.shown, now) << "lag " << lag;
    }
    while (!echoes.isEmpty()) field.arrive(echoes.takeFirst());
    EXPECT_EQ(field.shown, typed) << "lag " << lag;
  }
}

}  // namespace
}  // namespace vorla::app::native_text_edits_test
