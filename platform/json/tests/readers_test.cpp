/*
 * Checks the JSON readers by parsing small literal documents and comparing either the value read
 * or the kind, key, path and message of the JsonError thrown. The fallback readers treat null like
 * a missing key, yet throw when a value has the wrong type. One table of number texts is read at
 * several integer widths, and a stricter integer reader is held to how the number was written.
 * kindOf turns a throwing call into a value that EXPECT_EQ can compare. Each test parses its own
 * input, so the tests can run in any order.
 */
#include "platform/json/readers.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/json/strict_parse.hpp"

namespace {

using platform::Json;
using platform::JsonError;
using platform::JsonErrorKind;

// Unknown has no id in colorFromId, so a test that gets it back knows the fallback was used.
enum class Color { Red, Green, Unknown };

// Returns nothing for an id it does not know and leaves the choice of fallback to the reader that
// calls it.
std::optional<Color> colorFromId(std::string_view id) {
  if (id == "red") return Color::Red;
  if (id == "green") return Color::Green;
  return std::nullopt;
}

// Runs fn and returns the kind of the JsonError it throws. Another exception type is not caught
// here and fails the test that made the call.
JsonErrorKind kindOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const JsonError& e) {
    return e.kind();
  }
  // ADD_FAILURE records the failure and carries on; FAIL would not compile here, because it
  // returns without a value.
  ADD_FAILURE() << "no JsonError thrown";
  return JsonErrorKind::Syntax;
}

TEST(LenientReaders, SkipUnknownKeysAndDefaultAbsentOrNull) {
  // Unknown keys (including duplicates a lenient reader does not care about) are ignored.
  Json object = Json::parse(R"({"name":"n","count":3,"surprise":{"deep":[1]},"nothing":null,"flag":true})");
  EXPECT_EQ(platform::readField<std::string>(object, "name"), "n");
  EXPECT_EQ(platform::readField<int>(object, "count"), 3);
  // The fallback 7 stands in both for an absent key and, on the next line, for a key that is
  // present with null.
  EXPECT_EQ(platform::readFieldOr<int>(object, "missing", 7), 7);
  EXPECT_EQ(platform::readFieldOr<int>(object, "nothing", 7), 7);
  EXPECT_EQ(platform::readFieldOr<bool>(object, "flag", false), true);
  EXPECT_EQ(platform::readOptionalField<std::string>(object, "nothing"), std::nullopt);
  EXPECT_EQ(platform::readOptionalField<std::string>(object, "missing"), std::nullopt);
  // The document holds the integer 3, and a double reader accepts it as 3.0.
  EXPECT_EQ(platform::readOptionalField<double>(object, "count"), 3.0);
  // Null is an error for a plain int but a proper value for Json itself, so the null comes back
  // unchanged; the optional<int> below turns it into nullopt.
  EXPECT_EQ(platform::readField<Json>(object, "nothing"), nullptr);
  EXPECT_EQ(platform::readField<std::optional<int>>(object, "nothing"), std::nullopt);
}

TEST(LenientReaders, ErrorsNameTheKey) {
  Json object = Json::parse(R"({"name":1,"nothing":null,"list":["a",2]})");
  try {
    platform::readField<std::string>(object, "name");
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.kind(), JsonErrorKind::WrongType);
    EXPECT_EQ(e.key(), "name");
    // The whole message is compared, so a change to its wording has to be made here too.
    EXPECT_STREQ(e.what(), "Key \"name\": expected a string, found number");
  }
  try {
    platform::readField<std::vector<std::string>>(object, "list");
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.kind(), JsonErrorKind::WrongType);
    // The element at index 0 is a string and the one at index 1 is the number 2, so the path names
    // the element that failed and not just the list.
    EXPECT_EQ(e.path(), "/list/1");
  }
  try {
    platform::readField<int>(object, "absent");
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.kind(), JsonErrorKind::MissingKey);
    EXPECT_EQ(e.key(), "absent");
    EXPECT_STREQ(e.what(), "Missing key \"absent\"");
  }
  // A key that is present with null is WrongType, while the absent key above is MissingKey.
  EXPECT_EQ(kindOf([&] { platform::readField<int>(object, "nothing"); }), JsonErrorKind::WrongType);
  // The fallback covers absence and null only: "name" holds 1, which is not a bool, so the read
  // throws instead of returning false.
  EXPECT_EQ(kindOf([&] { platform::readFieldOr<bool>(object, "name", false); }), JsonErrorKind::WrongType);
  // Reading a field from something that is not an object is WrongType, not MissingKey.
  EXPECT_EQ(kindOf([] { platform::readField<int>(Json::array(), "x"); }), JsonErrorKind::WrongType);
}

TEST(LenientReaders, EnumerationsByName) {
  Json object = Json::parse(R"({"a":"red","b":"purple","c":null,"d":3})");
  EXPECT_EQ(platform::readEnumFieldOr(object, "a", colorFromId, Color::Unknown), Color::Red);
  // "purple" is a string that colorFromId does not know, so the fallback is returned without an
  // error.
  EXPECT_EQ(platform::readEnumFieldOr(object, "b", colorFromId, Color::Unknown), Color::Unknown);
  EXPECT_EQ(platform::readEnumFieldOr(object, "c", colorFromId, Color::Unknown), Color::Unknown);
  // The fallback here is Green, unlike the lines above, which shows that the caller's value is
  // used and not a fixed one.
  EXPECT_EQ(platform::readEnumFieldOr(object, "missing", colorFromId, Color::Green), Color::Green);
  // With no fallback to give, an unknown name reads as nullopt, just as if there were no value.
  EXPECT_EQ(platform::readOptionalEnumField<Color>(object, "b", colorFromId), std::nullopt);
  EXPECT_EQ(platform::readOptionalEnumField<Color>(object, "a", colorFromId), Color::Red);
  EXPECT_EQ(platform::readEnumValueOr(Json("green"), colorFromId, Color::Unknown), Color::Green);
  EXPECT_EQ(platform::readEnumValueOr(Json(nullptr), colorFromId, Color::Unknown), Color::Unknown);
  // An unknown name is tolerated but a number is not a name at all, so "d":3 throws even though a
  // fallback was given.
  EXPECT_EQ(kindOf([&] { platform::readEnumFieldOr(object, "d", colorFromId, Color::Unknown); }),
            JsonErrorKind::WrongType);
}

TEST(IntegerReaders, RejectFractionsAndOutOfRange) {
  // Each row is JSON text rather than a C++ number, so the parser decides how the number is
  // stored, as it does for real input. An empty optional means that width must read the value. For
  // example 256 fits int32 and int64 but is one past the uint8 limit of 255, while 1.0 and 1e2 are
  // whole and read at all three widths. A fraction is WrongType whatever the width; 1e300 is whole
  // but too large, so it is OutOfRange.
  struct Case {
    std::string text;
    std::optional<JsonErrorKind> int32Error;  // absent: reads fine
    std::optional<JsonErrorKind> uint8Error;
    std::optional<JsonErrorKind> int64Error;
  } cases[] = {
      {"0", {}, {}, {}},
      {"255", {}, {}, {}},
      {"256", {}, JsonErrorKind::OutOfRange, {}},
      {"-1", {}, JsonErrorKind::OutOfRange, {}},
      {"1.5", JsonErrorKind::WrongType, JsonErrorKind::WrongType, JsonErrorKind::WrongType},
      {"-0.25", JsonErrorKind::WrongType, JsonErrorKind::WrongType, JsonErrorKind::WrongType},
      {"1.0", {}, {}, {}},
      {"1e2", {}, {}, {}},
      {"1099511627776", JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange, {}},  // 2^40
      {"2147483647", {}, JsonErrorKind::OutOfRange, {}},
      {"2147483648", JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange, {}},
      {"-2147483648", {}, JsonErrorKind::OutOfRange, {}},
      {"-2147483649", JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange, {}},
      {"9223372036854775807", JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange, {}},
      {"9223372036854775808", JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange},
      {"1e300", JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange, JsonErrorKind::OutOfRange},
      {"\"12\"", JsonErrorKind::WrongType, JsonErrorKind::WrongType, JsonErrorKind::WrongType},
      {"true", JsonErrorKind::WrongType, JsonErrorKind::WrongType, JsonErrorKind::WrongType},
  };
  for (const auto& c : cases) {
    Json value = Json::parse(c.text);
    // Takes the read as a callable so that one body serves the three widths; the row's text and
    // the type name are added to the message because the loop hides which case failed.
    auto check = [&](auto read, const std::optional<JsonErrorKind>& expected, const char* type) {
      if (expected) {
        EXPECT_EQ(kindOf(read), *expected) << c.text << " as " << type;
      } else {
        // Shows only that the read succeeds; the values at the limits are compared after the loop.
        EXPECT_NO_THROW(read()) << c.text << " as " << type;
      }
    };
    check([&] { platform::readValue<std::int32_t>(value); }, c.int32Error, "int32");
    check([&] { platform::readValue<std::uint8_t>(value); }, c.uint8Error, "uint8");
    check([&] { platform::readValue<std::int64_t>(value); }, c.int64Error, "int64");
  }
  // The two ends of the 64-bit ranges are compared exactly, since a detour through double would
  // round them: a double has 53 bits of precision.
  EXPECT_EQ(platform::readValue<std::int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(platform::readValue<std::uint64_t>(Json::parse("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(platform::readValue<int>(Json::parse("1e2")), 100);
  EXPECT_EQ(platform::readValue<std::int32_t>(Json::parse("-2147483648")), INT32_MIN);
  // 1.5 has an exact float form, so comparing with equality is sound.
  EXPECT_EQ(platform::readValue<float>(Json::parse("1.5")), 1.5f);
  EXPECT_EQ(platform::readValue<double>(Json::parse("7")), 7.0);
  // 1e300 fits a double but lies far beyond the largest float, about 3.4e38, and must not turn
  // into infinity.
  EXPECT_EQ(kindOf([] { platform::readValue<float>(Json::parse("1e300")); }), JsonErrorKind::OutOfRange);
}

TEST(PrimitiveContent, ScalarsAsText) {
  // An absent content stands for JSON null, which keeps it apart from the empty string in the
  // second row. The row 12.0 keeps its fraction, so a float does not come out looking like an
  // integer.
  struct Case {
    std::string json;
    std::optional<std::string> content;
  } cases[] = {
      {R"("text")", "text"}, {R"("")", ""},      {"12", "12"},      {"-3", "-3"},
      {"1.5", "1.5"},        {"12.0", "12.0"},   {"true", "true"},  {"false", "false"},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    Json value = Json::parse(c.json);
    EXPECT_EQ(platform::primitiveContentOrNull(value), c.content) << c.json;
    // Null is the one scalar on which the two functions differ: primitiveContentOrNull gives
    // nullopt and primitiveContent gives the text null.
    EXPECT_EQ(platform::primitiveContent(value), c.content.value_or("null")) << c.json;
  }
  // Objects and arrays have no scalar text, so they throw instead of being written out as JSON.
  EXPECT_EQ(kindOf([] { platform::primitiveContent(Json::object()); }), JsonErrorKind::WrongType);
  EXPECT_EQ(kindOf([] { platform::primitiveContent(Json::array()); }), JsonErrorKind::WrongType);
}

TEST(LenientReaders, StringOrNullTakesOnlyStrings) {
  platform::OrderedJson object = platform::parseStrict(R"({"s":"x","n":1,"b":true,"z":null,"o":{},"a":[]})");
  EXPECT_EQ(platform::stringOrNull(object, "s"), "x");
  // Five values of other types and one missing key all give nullopt; unlike readFieldOr, this
  // reader does not throw on a wrong type.
  for (std::string_view key : {"n", "b", "z", "o", "a", "missing"}) {
    EXPECT_EQ(platform::stringOrNull(object, key), std::nullopt) << key;
  }
  // Even a value that is not an object gives nullopt, where readField throws WrongType.
  EXPECT_EQ(platform::stringOrNull(Json::array(), "s"), std::nullopt);
}

TEST(LenientReaders, WorkOnOrderedJson) {
  platform::OrderedJson object = platform::parseStrict(R"({"n":5,"s":["a","b"]})");
  EXPECT_EQ(platform::readField<std::uint16_t>(object, "n"), 5);
  EXPECT_EQ(platform::readField<std::vector<std::string>>(object, "s"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace

namespace {

TEST(ReadIntegerOnlyTest, RefusesEveryNumberNotWrittenAsAnInteger) {
  using platform::readIntegerOnly;
  EXPECT_EQ(readIntegerOnly<std::int64_t>(Json::parse("5")), 5);
  EXPECT_EQ(readIntegerOnly<std::int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(readIntegerOnly<std::int32_t>(Json::parse("2147483647")), 2147483647);
  struct Case {
    const char* json;
    JsonErrorKind kind;
  };
  // 5.0 and 1e2 are whole numbers but are written as floats, so they are refused as WrongType.
  // 9223372036854775808 is written as an integer and is one past INT64_MAX, so it is OutOfRange
  // instead.
  const Case cases[] = {
      {"5.0", JsonErrorKind::WrongType},   {"1e2", JsonErrorKind::WrongType},
      {"5.5", JsonErrorKind::WrongType},   {"\"5\"", JsonErrorKind::WrongType},
      {"true", JsonErrorKind::WrongType},  {"null", JsonErrorKind::WrongType},
      {"9223372036854775808", JsonErrorKind::OutOfRange},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindOf([&] { readIntegerOnly<std::int64_t>(Json::parse(c.json)); }), c.kind) << c.json;
  }
  // The range is that of the requested type: 2147483648 is one past the int32 limit, and -1 is
  // below zero for uint8.
  EXPECT_EQ(kindOf([] { readIntegerOnly<std::int32_t>(Json::parse("2147483648")); }), JsonErrorKind::OutOfRange);
  EXPECT_EQ(kindOf([] { readIntegerOnly<std::uint8_t>(Json::parse("-1")); }), JsonErrorKind::OutOfRange);
  try {
    // A value parsed on its own belongs to no key, so the caller passes the name that the error
    // should carry in its key and path.
    readIntegerOnly<std::int64_t>(Json::parse("5.0"), "revision");
    ADD_FAILURE() << "no failure";
  } catch (const JsonError& e) {
    EXPECT_EQ(e.key(), "revision");
    EXPECT_EQ(e.path(), "/revision");
  }
  // The lenient reader still takes a whole float.
  EXPECT_EQ(platform::readValue<std::int64_t>(Json::parse("5.0")), 5);
}

}  // namespace
