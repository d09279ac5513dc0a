/*
 * Exercises the error helpers on messages, causes, failure kinds and type names. A cause can be
 * given to an error's constructor or attached by std::throw_with_nested, and the helpers must see
 * through both forms.
 */
#include "platform/core/errors.hpp"

#include <gtest/gtest.h>

namespace {
// The inherited constructors allow a message alone or a message with a cause, and the distinct
// type gives the name checks something to find.
struct Custom : platform::Error {
  using Error::Error;
};
}  // namespace

TEST(Errors, MessageMayBeAbsent) {
  platform::Error withNone;
  EXPECT_FALSE(platform::messageOf(withNone).has_value());
  EXPECT_EQ(platform::messageOf(std::runtime_error("x")), "x");
  EXPECT_EQ(platform::IllegalArgumentError().what(), std::string("Failed requirement."));
  EXPECT_EQ(platform::IllegalStateError().what(), std::string("Check failed."));
}

TEST(Errors, CauseChainWalksInfoAndNested) {
  auto inner = std::make_exception_ptr(std::runtime_error("inner"));
  auto outer = std::make_exception_ptr(Custom("outer", inner));
  std::vector<std::string> seen;
  // The callback dereferences the message unchecked, so every error in this chain needs one. The
  // outermost comes first.
  platform::forEachInChain(outer, [&](const std::exception_ptr& e) { seen.push_back(*platform::messageOf(e)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));

  std::exception_ptr nested;
  try {
    try {
      throw std::runtime_error("low");
    } catch (...) {
      // This must run inside the handler: throw_with_nested captures the exception being handled,
      // which makes "low" the cause of "high".
      std::throw_with_nested(std::logic_error("high"));
    }
  } catch (...) {
    nested = std::current_exception();
  }
  EXPECT_EQ(platform::messageOf(platform::causeOf(nested)), "low");
}

TEST(Errors, OrdinaryFailureAndTypeNames) {
  EXPECT_FALSE(platform::isOrdinaryFailure(std::make_exception_ptr(platform::CancellationError("stop"))));
  EXPECT_FALSE(platform::isOrdinaryFailure(std::make_exception_ptr(std::bad_alloc())));
  // An int can be thrown too, though it is no std::exception.
  EXPECT_FALSE(platform::isOrdinaryFailure(std::make_exception_ptr(42)));
  EXPECT_TRUE(platform::isOrdinaryFailure(std::make_exception_ptr(platform::IoError("down"))));
  EXPECT_EQ(platform::shortTypeName(std::make_exception_ptr(Custom("x"))), "Custom");
  EXPECT_EQ(platform::shortTypeName(std::make_exception_ptr(platform::TimeoutError())), "TimeoutError");
  try {
    try {
      throw std::runtime_error("low");
    } catch (...) {
      // What is thrown here is a library type derived from both Custom and std::nested_exception,
      // so its plain dynamic type name would not be "Custom".
      std::throw_with_nested(Custom("high"));
    }
  } catch (...) {
    EXPECT_EQ(platform::shortTypeName(std::current_exception()), "Custom") << "the type thrown, not the wrapper";
  }
  EXPECT_THROW(
      {
        try {
          throw platform::CancellationError("c");
        } catch (const std::exception&) {
          // Takes no argument: it works on the exception being handled, so it has to be called
          // within a catch block.
          platform::rethrowIfCancelled();
        }
      },
      platform::CancellationError);
}
