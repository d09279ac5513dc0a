/*
 * Checks that both DOM parsers report overflowing numbers through the same exception type as
 * broken syntax, and that accepted text reads with nlohmann's usual results.
 */
#include "platform/json/dom_parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DomParse, EveryMalformedTextIsAParseError) {
  // As an integer literal of 400 digits this exceeds even a double, whose largest value is about
  // 1.8e308.
  const std::string huge(400, '7');
  for (const std::string& text : {std::string("1e400"), std::string(R"({"a":[1,-1e400]})"), huge,
                                  "{\"n\":-" + huge + "}", std::string("{\"a\":"), std::string("[1] 2")}) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_THROW((void)platform::parseDom(text), nlohmann::json::parse_error);
    EXPECT_THROW((void)platform::parseOrderedDom(text), nlohmann::json::parse_error);
  }
  try {
    (void)platform::parseDom(R"({"a": 1e400})");
    ADD_FAILURE() << "parsed";
  } catch (const nlohmann::json::parse_error& e) {
    // Counting from 1, the number starts at byte 7 and its last digit is byte 11.
    EXPECT_EQ(e.byte, 11u) << "the number's end, as for any syntax error";
    EXPECT_NE(std::string(e.what()).find("number overflow"), std::string::npos) << e.what();
  }
}

TEST(DomParse, ReadsAsNlohmannDoes) {
  // A key named twice keeps its first place and its last value; an ordered object keeps the order.
  EXPECT_EQ(platform::toJsonText(platform::parseOrderedDom(R"({"b":1,"a":2,"b":3})")), R"({"b":3,"a":2})");
  // The braces build an object because each inner pair starts with a string; {true, nullptr, 1.5}
  // becomes an array.
  EXPECT_EQ(platform::parseDom(R"({"b":1,"a":[true,null,1.5]})"), (platform::Json{{"b", 1}, {"a", {true, nullptr, 1.5}}}));
  EXPECT_EQ(platform::parseDom("1e-400"), platform::Json(0.0)) << "an underflow is no overflow";
}

}  // namespace
