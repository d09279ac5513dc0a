/*
 * Checks how toQml turns C++ values into what QML reads, using sample types that each steer it
 * into a particular branch. Some results are also passed through a QJSEngine, since the QVariant
 * alone does not show what a script would see.
 */
#include "platform/qt/to_qml.hpp"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>

#include <boost/describe.hpp>

#include <limits>
#include <optional>
#include <variant>

namespace sample {

// Has an id() but no description, so toQml takes the id text. The ids differ from the enumerator
// names so that a test can tell which was used.
enum class Tone { warm, cool };
std::string_view id(Tone tone) { return tone == Tone::warm ? "WARM_TONE" : "COOL_TONE"; }

// Described but without an id(), so toQml falls back to the enumerator's name.
enum class Mood { CALM, BUSY };
BOOST_DESCRIBE_ENUM(Mood, CALM, BUSY)

struct Author {
  std::string name;
  std::optional<std::string> email;
  bool operator==(const Author&) const = default;
};
BOOST_DESCRIBE_STRUCT(Author, (), (name, email))

struct Note {
  std::string title;
  std::int64_t size = 0;
  std::uint64_t revision = 0;
  double score = 0;
  Tone tone = Tone::warm;
  Mood mood = Mood::CALM;
  std::vector<Author> authors;
  std::optional<Author> reviewer;
};
// toQml reads the fields through this list, so a field left out here would be missing from the
// map.
BOOST_DESCRIBE_STRUCT(Note, (), (title, size, revision, score, tone, mood, authors, reviewer))

struct Loading {};
BOOST_DESCRIBE_STRUCT(Loading, (), ())
struct Ready {
  int count = 0;
};
BOOST_DESCRIBE_STRUCT(Ready, (), (count))
using ScreenState = std::variant<Loading, Ready>;

// The IsSecret alias alone marks the type; its value plays no part.
struct Credentials {
  using IsSecret = void;
  std::string password;
};

}  // namespace sample

namespace platform::to_qml_test {
namespace {

// Asks only whether overload resolution accepts the call. toQml has a declared return type, so its
// body is not instantiated here and the static assertions inside it do not count.
template <class T>
concept Convertible = requires(const T& v) { toQml(v); };

TEST(ToQml, DescribedRecordsBecomeMapsOfTheirFields) {
  sample::Note note{"Groceries", 12, 3, 0.5, sample::Tone::cool, sample::Mood::BUSY,
                    {{"Ada", "ada@example.org"}, {"Bo", std::nullopt}}, std::nullopt};
  QVariantMap map = toQml(note).toMap();
  EXPECT_EQ(map.value("title").toString(), "Groceries");
  EXPECT_EQ(map.value("size").toLongLong(), 12);
  EXPECT_EQ(map.value("score").toDouble(), 0.5);
  EXPECT_EQ(map.value("tone").toString(), "COOL_TONE");  // the id, not the name
  EXPECT_EQ(map.value("mood").toString(), "BUSY");       // the described name
  QVariantList authors = map.value("authors").toList();
  ASSERT_EQ(authors.size(), 2);
  EXPECT_EQ(authors[0].toMap().value("email").toString(), "ada@example.org");
  // An absent value keeps its key and holds a null pointer. A missing key would give an invalid
  // QVariant, whose type differs, so this check tells the two apart.
  EXPECT_EQ(authors[1].toMap().value("email").metaType(), QMetaType::fromType<std::nullptr_t>());
  EXPECT_EQ(map.value("reviewer").metaType(), QMetaType::fromType<std::nullptr_t>());
}

TEST(ToQml, ClosedFamiliesNameTheirMember) {
  QVariantMap loading = toQml(sample::ScreenState{sample::Loading{}}).toMap();
  // The extra parentheses keep the macro from splitting the braced list at its comma. Comparing
  // whole maps shows that an empty member adds nothing but its kind.
  EXPECT_EQ(loading, (QVariantMap{{"kind", "Loading"}}));
  QVariantMap ready = toQml(sample::ScreenState{sample::Ready{4}}).toMap();
  EXPECT_EQ(ready.value("kind").toString(), "Ready");
  EXPECT_EQ(ready.value("count").toInt(), 4);
}

TEST(ToQml, IntegersBeyondExactQmlNumbersGoAsText) {
  // 2^53 − 1 = 9007199254740991 is the last value sent as a number; one more in size, on either
  // side of zero, goes as text.
  constexpr std::int64_t largestExact = (std::int64_t{1} << 53) - 1;
  struct Case {
    QVariant converted;
    QString expected;
    bool asText;
  };
  const Case cases[] = {
      {toQml(largestExact), "9007199254740991", false},
      {toQml(-largestExact), "-9007199254740991", false},
      {toQml(largestExact + 1), "9007199254740992", true},
      {toQml(-largestExact - 1), "-9007199254740992", true},
      {toQml(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808", true},
      {toQml(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615", true},
      {toQml(std::uint64_t{42}), "42", false},
      {toQml(std::uint32_t{4000000000u}), "4000000000", false},
      {toQml(std::int32_t{-5}), "-5", false},
  };
  QJSEngine engine;
  for (const auto& c : cases) {
    // The type is checked as well because toString() reads the same for a number and its decimal
    // text.
    EXPECT_EQ(c.converted.typeId() == QMetaType::QString, c.asText) << c.expected.toStdString();
    EXPECT_EQ(c.converted.toString(), c.expected);
    // What a QML binding would read.
    EXPECT_EQ(engine.toScriptValue(c.converted).toString(), c.expected);
  }
}

TEST(ToQml, AbsentValuesAreNullInQml) {
  QJSEngine engine;
  EXPECT_TRUE(engine.toScriptValue(toQml(std::optional<int>())).isNull());
  EXPECT_TRUE(engine.toScriptValue(toQml(std::shared_ptr<sample::Author>())).isNull());
  EXPECT_EQ(toQml(std::optional<std::string>("é")).toString(), QString::fromUtf8("é"));
}

TEST(ToQml, SecretsDoNotConvert) {
  // The requires clause on toQml removes the overload, so this is false instead of a hard error.
  static_assert(!Convertible<sample::Credentials>);
  static_assert(Convertible<sample::Note>);
}

}  // namespace
}  // namespace platform::to_qml_test
