/*
 * Feeds a table of argument lists to parse_options and checks that each gives either the expected
 * thread count with no error, or an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "sim/step_engine.h"

namespace torvan {
namespace {

TEST(ThreadsOption, TakesACountFromOneToTheEnginesBound) {
  struct Case {
    std::vector<std::string> arguments;
    int threads;  // -1: refused
  };
  // With no option the count is 0, yet an explicit 0 is refused; max_thread_count and one more
  // test both sides of the upper bound.
  for (const Case& c : {Case{{}, 0}, Case{{"--threads", "1"}, 1}, Case{{"--threads", "8"}, 8},
                        Case{{"--headless", "--threads", std::to_string(max_thread_count)}, max_thread_count},
                        Case{{"--threads", "0"}, -1}, Case{{"--threads", std::to_string(max_thread_count + 1)}, -1},
                        Case{{"--threads", "3x"}, -1}, Case{{"--threads"}, -1}, Case{{"--threads", "-2"}, -1}}) {
    const ParsedOptions parsed = parse_options(c.arguments);
    // The first case has no arguments, and back() on an empty vector is undefined.
    const std::string line = c.arguments.empty() ? "(none)" : c.arguments.back();
    if (c.threads < 0) {
      EXPECT_NE(parsed.error, "") << line;
    } else {
      EXPECT_EQ(parsed.error, "") << line;
      EXPECT_EQ(parsed.options.threads, c.threads) << line;
    }
  }
}

}  // namespace
}  // namespace torvan
