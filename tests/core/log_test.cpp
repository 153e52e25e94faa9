/*
 * Checks three core helpers. threshold_for turns a level name into a log level, and any name that
 * is not an exact match falls back to Info. warn_on_failure writes one stderr line for a failed
 * Result and nothing for a successful one. FW_TRY and FW_TRY_ASSIGN return the first failure from
 * the enclosing function with its code and message unchanged.
 */
#include "framework/core/log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fw {
namespace {

TEST(Log, ThresholdNamesAndTheirFallback) {
  struct Case {
    const char* value;
    log::Level level;
  };
  // Matching is exact and case-sensitive, so "WARN" and "warning" fall back to Info just as the
  // empty string does.
  const Case kCases[] = {
      {"debug", log::Level::Debug},  {"info", log::Level::Info},    {"warn", log::Level::Warn},
      {"error", log::Level::Error},  {"", log::Level::Info},        {"WARN", log::Level::Info},
      {"verbose", log::Level::Info}, {"warning", log::Level::Info},
  };
  for (const Case& c : kCases) EXPECT_EQ(log::threshold_for(c.value), c.level) << c.value;
}

TEST(Log, AFailedStepBecomesOneWarningLineAndASucceededOneNothing) {
  ::testing::internal::CaptureStderr();
  log::warn_on_failure(Result<>{}, "showing the window");
  log::warn_on_failure(Result<int>{fail(ErrorCode::Io, "disk full")}, "writing prefs.json");
  const std::string written = ::testing::internal::GetCapturedStderr();
  // The line is "WARN ", then the step name, then " failed: ", then the error message and a
  // newline; the successful Result<> adds nothing.
  EXPECT_EQ(written, "WARN writing prefs.json failed: disk full\n");
}

// A helper that needs two steps and hands either failure up unchanged.
Result<int> sum_of_halves(Result<int> first, Result<> check, Result<int> second) {
  // On failure, FW_TRY_ASSIGN returns that Result from sum_of_halves before the later steps run,
  // so in the "first" case the "unused" failure in check is never looked at.
  FW_TRY_ASSIGN(a, std::move(first));
  FW_TRY(std::move(check));
  FW_TRY_ASSIGN(b, std::move(second));
  // Integer halves: with 4 and 6 this is 2 + 3 = 5.
  return a / 2 + b / 2;
}

TEST(Result, TryHandsTheFirstFailureUpWithItsCodeAndMessage) {
  auto ok = sum_of_halves(4, {}, 6);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);

  auto first = sum_of_halves(fail(ErrorCode::NotFound, "no such window"), fail("unused"), 6);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().code, ErrorCode::NotFound);
  EXPECT_EQ(first.error().message, "no such window");

  auto middle = sum_of_halves(4, fail(ErrorCode::NotAllowed, "refused"), 6);
  ASSERT_FALSE(middle);
  EXPECT_EQ(middle.error().code, ErrorCode::NotAllowed);
  EXPECT_EQ(middle.error().message, "refused");

  auto last = sum_of_halves(4, {}, fail("late"));
  ASSERT_FALSE(last);
  // fail with only a message gets ErrorCode::Failed as its code.
  EXPECT_EQ(last.error().code, ErrorCode::Failed);
  EXPECT_EQ(last.error().message, "late");
}

}  // namespace
}  // namespace fw
