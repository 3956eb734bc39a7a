#include "control/handoff.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

TEST(AddUrlCommandLine, SplitsAtTheVerticalTabs) {
  struct Case { std::string arg, url, note, referer; };
  for (const Case& c : std::initializer_list<Case>{
           {"http://h/f\vnice file\vhttp://h/page", "http://h/f", "nice file", "http://h/page"},
           {"http://h/f", "", "", "http://h/f"},       // no separator: all of it is the referring page
           {"x\vy", "x", "", "y"},                     // one separator
           {"a\vb\vc\vd", "a", "b", "c\vd"},
           {"", "", "", ""}}) {
    HandOffTexts t;
    ASSERT_TRUE(ParseAddUrlCommandLine({"addurl", c.arg}, t)) << c.arg;
    EXPECT_EQ(t.PendingUrl, c.url) << c.arg;
    EXPECT_EQ(t.PendingNote, c.note) << c.arg;
    EXPECT_EQ(t.PendingReferer, c.referer) << c.arg;
  }
}

TEST(AddUrlCommandLine, NeedsTheExactWordAndASecondArgument) {
  HandOffTexts t;
  t.PendingUrl = "kept";
  EXPECT_FALSE(ParseAddUrlCommandLine({"addurl"}, t));
  EXPECT_FALSE(ParseAddUrlCommandLine({"AddUrl", "x\vy"}, t));
  EXPECT_FALSE(ParseAddUrlCommandLine({}, t));
  EXPECT_EQ(t.PendingUrl, "kept");
}

}  // namespace
}  // namespace halvoreen
