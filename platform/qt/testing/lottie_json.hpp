#pragma once
// A small vector animation for tests: one opaque rectangle filling a `width` × `height`
// composition of `frames` frames at `frameRate`, with the given markers (name, start, duration).

#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::uitest {

struct TestMarker {
  std::string name;
  double start = 0;
  double duration = 0;
};

inline std::string lottieJson(const std::vector<TestMarker>& markers, int frames = 120, double frameRate = 30,
                              int width = 200, int height = 100) {
  // rlottie reads a shape's "ty" before its other keys: the keys keep the order written here.
  using json = nlohmann::ordered_json;
  const auto still = [](json value) { return json{{"a", 0}, {"k", std::move(value)}}; };
  json rectangle = {{"ty", "rc"}, {"d", 1}, {"s", still({width, height})}, {"p", still({0, 0})}, {"r", still(0)}};
  json fill = {{"ty", "fl"}, {"c", still({0.2, 0.4, 0.8, 1})}, {"o", still(100)}, {"r", 1}};
  json transform = {{"ty", "tr"}, {"p", still({0, 0})}, {"a", still({0, 0})}, {"s", still({100, 100})},
                    {"r", still(0)}, {"o", still(100)}};
  json layer = {{"ddd", 0}, {"ind", 1}, {"ty", 4}, {"nm", "box"}, {"sr", 1},
                {"ks", {{"o", still(100)}, {"r", still(0)}, {"p", still({width / 2.0, height / 2.0, 0})},
                        {"a", still({0, 0, 0})}, {"s", still({100, 100, 100})}}},
                {"ao", 0}, {"shapes", json::array({json{{"ty", "gr"}, {"it", json::array({rectangle, fill, transform})}}})},
                {"ip", 0}, {"op", frames}, {"st", 0}, {"bm", 0}};
  json markerList = json::array();
  for (const TestMarker& marker : markers) markerList.push_back({{"tm", marker.start}, {"cm", marker.name}, {"dr", marker.duration}});
  json animation = {{"v", "5.7.4"}, {"fr", frameRate}, {"ip", 0}, {"op", frames}, {"w", width}, {"h", height},
                    {"nm", "test"}, {"ddd", 0}, {"assets", json::array()}, {"layers", json::array({layer})},
                    {"markers", markerList}};
  return animation.dump();
}

}  // namespace platform::uitest
