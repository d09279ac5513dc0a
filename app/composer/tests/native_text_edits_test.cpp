#include "app/composer/native_text_edits.hpp"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <deque>

namespace vorla::app {
namespace {

// The record after typing "a", "ab", "abc" with none of the echoes back yet.
NativeTextEdits typedAbc() {
  NativeTextEdits edits;
  edits.recordEdit("", "a");
  edits.recordEdit("a", "ab");
  edits.recordEdit("ab", "abc");
  return edits;
}

std::deque<NativeTextEdits::Fingerprint> prints(std::initializer_list<const char*> texts) {
  std::deque<NativeTextEdits::Fingerprint> out;
  for (const char* text : texts) out.push_back(NativeTextEdits::fingerprintOf(text));
  return out;
}

TEST(NativeTextEdits, TellsEchoesOfOlderTypingFromTheOwnersText) {
  const NativeTextEdits start = typedAbc();
  ASSERT_EQ(start.pending, QString("abc"));
  ASSERT_EQ(start.superseded, prints({"", "a", "ab"}));

  struct Case {
    const char* text;
    bool accepted;
    std::deque<NativeTextEdits::Fingerprint> kept;  // what the record still refuses
  };
  for (const Case& c : {Case{"", false, prints({"", "a", "ab"})}, Case{"a", false, prints({"a", "ab"})},
                        Case{"ab", false, prints({"ab"})}, Case{"abc", true, {}}, Case{"x", true, {}}}) {
    NativeTextEdits edits = start;
    EXPECT_EQ(edits.accepts(c.text), c.accepted) << c.text;
    EXPECT_EQ(edits.superseded, c.kept) << c.text;
    EXPECT_EQ(edits.pending.has_value(), !c.accepted) << c.text;
  }
}

// A long draft typed far ahead of its echoes: the record keeps no copy of the draft, and holds
// only what the owner has still to echo, however many keys were typed.
TEST(NativeTextEdits, TypingFarAheadOfTheEchoesKeepsASmallRecord) {
  constexpr int kLag = 500;
  NativeTextEdits edits;
  QString bound;
  QStringList echoes;
  QString typed;
  std::size_t largest = 0;
  for (int i = 0; i < 20'000; ++i) {
    typed += QChar(u'a' + i % 26);
    edits.recordEdit(bound, typed);
    bound = typed;
    echoes << typed;
    if (echoes.size() > kLag) {
      bound = echoes.takeFirst();
      EXPECT_FALSE(edits.accepts(bound));
    }
    largest = std::max(largest, edits.superseded.size());
  }
  EXPECT_LE(largest, static_cast<std::size_t>(2 * kLag + 2));
  while (echoes.size() > 1) EXPECT_FALSE(edits.accepts(echoes.takeFirst()));
  EXPECT_TRUE(edits.accepts(echoes.takeFirst()));
  EXPECT_TRUE(edits.superseded.empty());
}

TEST(NativeTextEdits, ResetLetsTheOwnerClearTheField) {
  NativeTextEdits edits = typedAbc();
  edits.appliedAppearance = "light:1.0:18.0";
  EXPECT_FALSE(edits.accepts(""));  // a sent draft cleared while an echo is missing
  edits.reset();
  EXPECT_TRUE(edits.accepts(""));
  EXPECT_EQ(edits.appliedAppearance, QString("light:1.0:18.0"));
}

// Keystrokes whose echoes arrive late, several keystrokes behind: the field's content (what an
// accepted text would replace it with) never goes back to an older text.
TEST(NativeTextEdits, LateEchoesNeverBringBackAnOlderText) {
  for (int lag : {1, 2, 3, 5}) {
    NativeTextEdits edits;
    QString bound;  // the binding's text: the last edit, or the last echo the owner wrote
    QString shown;  // the field's content
    QStringList echoes;
    const QString typed = "hello world";
    auto arrive = [&] {
      bound = echoes.takeFirst();
      if (edits.accepts(bound)) shown = bound;
    };
    for (int i = 0; i < typed.size(); ++i) {
      const QString next = typed.left(i + 1);
      edits.recordEdit(bound, next);
      bound = next;
      shown = next;
      echoes << next;
      if (echoes.size() > lag) arrive();
      EXPECT_EQ(shown, next) << "lag " << lag;
    }
    while (!echoes.isEmpty()) arrive();
    EXPECT_EQ(shown, typed) << "lag " << lag;
  }
}

}  // namespace
}  // namespace vorla::app
