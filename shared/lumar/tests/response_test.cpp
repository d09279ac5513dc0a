/*
 * Checks Response, a status with an optional value and an optional error text, from its factories
 * through toResult() to the two mapping methods. The status decides the outcome: cached and
 * network count as success even without a value. The mapping tests count callback calls, because
 * skipping a callback is part of the behaviour. They also show where mapData and mapDataOrNull
 * part: when no value comes out, the first turns into an error and the second stays a success.
 */
#include "shared/lumar/service/network/response.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumar::response_test {
namespace {

using R = Response<int>;
using S = ResponseStatus;

std::string failureMessage(const platform::Result<int>& result) {
  EXPECT_TRUE(result.isFailure());
  return platform::messageOf(result.exceptionOrNull()).value_or("<none>");
}

TEST(Response, FactoriesAndStatusQueries) {
  EXPECT_EQ(R::loading(), (R{S::LOADING, std::nullopt, std::nullopt}));
  EXPECT_EQ(R::cached(1), (R{S::CACHED, 1, std::nullopt}));
  EXPECT_EQ(R::network(2), (R{S::NETWORK, 2, std::nullopt}));
  EXPECT_EQ(R::ofError("down"), (R{S::ERROR, std::nullopt, "down"}));
  // The flag picks the source: true gives cached, false gives network. The two differ even with
  // equal data.
  EXPECT_EQ(R::success(3, true), R::cached(3));
  EXPECT_EQ(R::success(3, false), R::network(3));
  EXPECT_NE(R::cached(3), R::network(3));

  struct Case {
    R response;
    bool success, error, loading;
  };
  // cached(std::nullopt) is still a success, since these queries look at the status and not at the
  // value.
  for (const auto& c : {Case{R::loading(), false, false, true}, Case{R::cached(std::nullopt), true, false, false},
                        Case{R::network(1), true, false, false}, Case{R::ofError("x"), false, true, false}}) {
    EXPECT_EQ(c.response.isSuccess(), c.success) << platform::toText(c.response);
    EXPECT_EQ(c.response.isError(), c.error);
    EXPECT_EQ(c.response.isLoading(), c.loading);
  }
}

TEST(Response, TextForm) {
  EXPECT_EQ(platform::toText(R::network(5)), "Response(status=NETWORK, data=5, error=null)");
  EXPECT_EQ(platform::toText(Response<std::string>::ofError("x")), "Response(status=ERROR, data=null, error=x)");
}

TEST(Response, ToResult) {
  EXPECT_EQ(R::network(7).toResult().getOrThrow(), 7);
  // Zero is a value like any other; only an absent one fails.
  EXPECT_EQ(R::cached(0).toResult().getOrThrow(), 0);
  EXPECT_EQ(failureMessage(R::network(std::nullopt).toResult()), "No data available");
  EXPECT_EQ(failureMessage(R::loading().toResult()), "No data available");
  EXPECT_EQ(failureMessage(R::ofError("offline").toResult()), "offline");
  EXPECT_EQ(failureMessage(R{S::ERROR, std::nullopt, std::nullopt}.toResult()), "Unknown error");
  // An error status wins over a value someone put beside it.
  EXPECT_EQ(failureMessage(R{S::ERROR, 4, std::nullopt}.toResult()), "Unknown error");
}

TEST(Response, MapData) {
  int transforms = 0;
  int nulls = 0;
  // Starts at -1, which no case below passes in, so a callback that was not called cannot look
  // like one that saw -3 or nothing.
  std::optional<int> seenByOnNull = -1;
  // Gives nothing for negative numbers, which makes a present value with an empty outcome
  // possible: 4 becomes "8", -3 becomes nothing.
  auto twice = [&](const int& v) -> std::optional<std::string> {
    ++transforms;
    if (v < 0) return std::nullopt;
    return std::to_string(v * 2);
  };
  auto onNull = [&](const std::optional<int>& v) {
    ++nulls;
    seenByOnNull = v;
    return std::string("missing");
  };

  // The source survives the mapping: cached stays cached, network stays network.
  EXPECT_EQ(R::cached(4).mapData(twice, onNull), Response<std::string>::cached("8"));
  EXPECT_EQ(R::network(4).mapData(twice, onNull), Response<std::string>::network("8"));
  EXPECT_EQ(transforms, 2);
  EXPECT_EQ(nulls, 0);

  // The transform gives nothing: onNull sees the original value.
  EXPECT_EQ(R::cached(-3).mapData(twice, onNull), Response<std::string>::ofError("missing"));
  EXPECT_EQ(seenByOnNull, -3);
  EXPECT_EQ(transforms, 3);

  // No value: the transform is skipped and onNull sees none.
  EXPECT_EQ(R::network(std::nullopt).mapData(twice, onNull), Response<std::string>::ofError("missing"));
  EXPECT_EQ(seenByOnNull, std::nullopt);
  EXPECT_EQ(transforms, 3);
  EXPECT_EQ(nulls, 2);

  // Loading and error keep their status and text and call nothing.
  EXPECT_EQ((R{S::LOADING, 1, "still"}.mapData(twice, onNull)),
            (Response<std::string>{S::LOADING, std::nullopt, "still"}));
  EXPECT_EQ(R::ofError("e").mapData(twice, onNull), Response<std::string>::ofError("e"));
  EXPECT_EQ(transforms, 3);
  EXPECT_EQ(nulls, 2);
}

TEST(Response, MapDataOrNull) {
  int transforms = 0;
  auto positive = [&](const int& v) -> std::optional<double> {
    ++transforms;
    if (v <= 0) return std::nullopt;
    return v / 2.0;
  };
  EXPECT_EQ(R::network(3).mapDataOrNull(positive), Response<double>::network(1.5));
  // 0 is not positive, so the transform gives nothing. The response stays a network success
  // without data, and the failure shows only when toResult() is asked for the value.
  auto empty = R::network(0).mapDataOrNull(positive);
  EXPECT_EQ(empty, Response<double>::network(std::nullopt));
  EXPECT_TRUE(empty.isSuccess());
  EXPECT_EQ(platform::messageOf(empty.toResult().exceptionOrNull()), "No data available");
  EXPECT_EQ(R::cached(std::nullopt).mapDataOrNull(positive), Response<double>::cached(std::nullopt));
  // Two calls, for 3 and 0; the cached response without a value did not reach the transform.
  EXPECT_EQ(transforms, 2);

  EXPECT_EQ((R{S::LOADING, std::nullopt, "kept"}.mapDataOrNull(positive)),
            (Response<double>{S::LOADING, std::nullopt, "kept"}));
  EXPECT_EQ(R::ofError("e").mapDataOrNull(positive), Response<double>::ofError("e"));
  EXPECT_EQ(transforms, 2);
}

TEST(Response, FailureInsideTransformReachesTheCaller) {
  auto throwing = [](const int&) -> std::optional<int> { throw std::runtime_error("bad"); };
  EXPECT_THROW(R::network(1).mapDataOrNull(throwing), std::runtime_error);
  // onNull covers a missing value, not a throwing transform: the exception leaves mapData and is
  // not turned into an error response.
  EXPECT_THROW(R::network(1).mapData(throwing, [](const auto&) { return std::string(); }), std::runtime_error);
}

}  // namespace
}  // namespace lumar::response_test
