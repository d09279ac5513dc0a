// The record codec's writing settings and its lower-case enumeration form.
#include <gtest/gtest.h>

#include <boost/describe.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/model/codec/record_json.hpp"

namespace vorla::model::codec::record_codec_settings_test {
namespace {

// The underscore matters: lower-casing keeps it, so VERY_DARK is written as very_dark.
enum class Shade { LIGHT, VERY_DARK };
// Makes the enumerator names available at compile time; an enumerator left out of this list is
// unknown to Boost.Describe.
BOOST_DESCRIBE_ENUM(Shade, LIGHT, VERY_DARK)

struct Swatch {
  std::string name;
  std::optional<std::string> note;
  Shade shade = Shade::LIGHT;
  std::optional<Shade> accent;
  std::vector<int> marks;

  bool operator==(const Swatch&) const = default;
};

// Taking std::type_identity of the record lets argument-dependent lookup find this overload,
// provided it stays in the record's namespace. The order of the fields here is the order of the
// keys in the JSON.
constexpr auto jsonSchema(std::type_identity<Swatch>) {
  return recordSchema<Swatch>("test.Swatch", requiredField("name", &Swatch::name), optionalField("note", &Swatch::note),
                              optionalField<LowerCaseEnumCodec<Shade>>("shade", &Swatch::shade),
                              optionalField<LowerCaseEnumCodec<std::optional<Shade>>>("accent", &Swatch::accent),
                              whenSetField("marks", &Swatch::marks));
}

// Three settings on one plain record. With defaults written, note, shade and accent appear, but
// marks does not, since an empty when-set field stays out regardless. Turning explicit nulls off
// drops note and accent and keeps shade, which has a value. The default settings leave just the
// required name.
TEST(RecordCodecSettingsTest, DefaultsWithoutNullsAndWhenSetFields) {
  const Swatch plain{"a"};
  EXPECT_EQ(RecordJson(JsonConfig{.encodeDefaults = true}).encodeToString(plain),
            R"({"name":"a","note":null,"shade":"light","accent":null})");
  EXPECT_EQ(RecordJson(JsonConfig{.encodeDefaults = true, .explicitNulls = false}).encodeToString(plain),
            R"({"name":"a","shade":"light"})");
  EXPECT_EQ(RecordJson().encodeToString(plain), R"({"name":"a"})");
  const Swatch full{"a", "n", Shade::VERY_DARK, Shade::LIGHT, {1}};
  EXPECT_EQ(RecordJson().encodeToString(full),
            R"({"name":"a","note":"n","shade":"very_dark","accent":"light","marks":[1]})");
  // The round trip relies on the defaulted comparison, so it covers all five members.
  EXPECT_EQ(RecordJson().decodeFromString<Swatch>(RecordJson().encodeToString(full)), full);
}

// Members are appended in table order without a look-up, so a table naming a key twice is
// refused rather than written as an object with the key twice.
struct Twice {
  std::string first;
  std::string second;
};

constexpr auto jsonSchema(std::type_identity<Twice>) {
  // The repeated key compiles; it is refused only when a record is written.
  return recordSchema<Twice>("test.Twice", requiredField("name", &Twice::first), requiredField("name", &Twice::second));
}

TEST(RecordCodecSettingsTest, ATableNamingAKeyTwiceIsRefused) {
  // Caught by hand because the message is checked too: it has to name both the table and the key.
  try {
    RecordJson().encodeToString(Twice{"a", "b"});
    FAIL() << "written";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "The table of 'test.Twice' names the key 'name' twice");
  }
}

TEST(RecordCodecSettingsTest, LowerCaseEnumerationsRefuseOtherSpellings) {
  const RecordJson format;
  EXPECT_EQ(format.decodeFromString<Swatch>(R"({"name":"a","accent":null})").accent, std::nullopt);
  // Each text has the required name, so the enumeration value is the one thing that can be
  // refused. The last one shows that the optional form is as strict, although it takes null.
  for (const char* text : {R"({"name":"a","shade":"LIGHT"})", R"({"name":"a","shade":"Light"})",
                           R"({"name":"a","shade":1})", R"({"name":"a","accent":"VERY_DARK"})"}) {
    EXPECT_THROW(format.decodeFromString<Swatch>(text), platform::JsonError) << text;
  }
}

}  // namespace
}  // namespace vorla::model::codec::record_codec_settings_test
