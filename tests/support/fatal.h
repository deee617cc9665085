/*
 * Turns a raised FatalError into a value a test can inspect: the helper runs the call and hands
 * back a copy of the error, and the macro checks its number.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "base/fatal_error.h"

namespace torvan::testing {

// The error a call raised, or nothing when it returned normally.
template <typename F>
std::optional<FatalError> fatal_error_of(F&& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace torvan::testing

// ASSERT_TRUE returns from the enclosing function, so use this only where that returns void.
#define EXPECT_FATAL(call, expected_number)                                                  \
  do {                                                                                       \
    const auto raised_ = ::torvan::testing::fatal_error_of([&] { call; });                   \
    ASSERT_TRUE(raised_.has_value()) << #call " raised nothing";                             \
    EXPECT_EQ(raised_->number, expected_number) << ::torvan::fatal_message(raised_->number); \
  } while (0)
