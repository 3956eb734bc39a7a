/*
 * Tests the number readers. ParseInteger accepts decimal digits with one optional sign and
 * surrounding blanks, within the int64 range, and gives nullopt for anything else. IntegerOr and
 * IntOr return a given fallback instead of failing. IntOr also falls back on values outside int.
 */
#include "store/numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace halvoreen {
namespace {

TEST(Numbers, ParseIntegerAcceptsOnlyWholeDecimalNumbers) {
  // The range cases accept INT64_MIN, whose size is one more than INT64_MAX, and refuse INT64_MAX
  // plus one instead of wrapping it.
  struct {
    const char* text;
    std::optional<int64_t> expected;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"  12 ", 12},
      {"+5", 5},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"--5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << "'" << c.text << "'";
}

TEST(Numbers, LenientReadsFallBack) {
  EXPECT_EQ(IntegerOr("734003200", 0), 734003200);
  EXPECT_EQ(IntegerOr("nosize", -1), -1);
  EXPECT_EQ(IntOr("42", 0), 42);
  EXPECT_EQ(IntOr("x", 60), 60);
  // 3000000000 is above INT32_MAX (2147483647), so IntOr gives the fallback. INT32_MIN is accepted
  // as it fits exactly.
  EXPECT_EQ(IntOr("3000000000", 60), 60);  // out of int range
  EXPECT_EQ(IntOr("-2147483648", 0), INT32_MIN);
}

}  // namespace
}  // namespace halvoreen
