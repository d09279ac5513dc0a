/*
 * Checks that the map iterates in insertion order through replacement and erasure, while equality
 * looks only at keys and values.
 */
#include "platform/core/ordered_map.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Map = platform::OrderedMap<std::string, std::optional<int>>;

// Joins the keys in iteration order without a separator, so one comparison checks the order;
// single-letter keys keep the result unambiguous.
std::string keys(const Map& map) {
  std::string out;
  for (const auto& [key, value] : map) out += key;
  return out;
}

TEST(OrderedMap, KeepsInsertionOrderAndReplacesInPlace) {
  Map map{{"c", 1}, {"a", std::nullopt}, {"b", 2}};
  EXPECT_EQ(keys(map), "cab");
  // Replacing keeps the key's place, so "a" stays second, while the new key "d" goes last.
  map.put("a", 5);
  map.put("d", 4);
  EXPECT_EQ(keys(map), "cabd");
  EXPECT_EQ(map.at("a"), 5);
  EXPECT_TRUE(map.erase("c"));
  EXPECT_FALSE(map.erase("c"));
  EXPECT_EQ(keys(map), "abd");
  // Positions after the erased entry still resolve.
  EXPECT_EQ(map.at("d"), 4);
  EXPECT_EQ(map.find("c"), nullptr);
  EXPECT_THROW(map.at("c"), platform::NoSuchElementError);
}

TEST(OrderedMap, EqualityIgnoresOrderButNotValues) {
  Map left{{"a", 1}, {"b", std::nullopt}};
  EXPECT_EQ(left, (Map{{"b", std::nullopt}, {"a", 1}}));
  EXPECT_NE(left, (Map{{"a", 1}, {"b", 2}}));
  EXPECT_NE(left, (Map{{"a", 1}}));
  EXPECT_EQ(platform::toText(left), "{a=1, b=null}");
  EXPECT_EQ(platform::toText(Map{}), "{}");
}

}  // namespace
