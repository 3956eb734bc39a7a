/*
 * Two parsers for text handed over from outside are checked here: ParseAddUrlCommandLine reads an
 * "addurl" argument list, and ParseHandOffText tells a single address (text starting with URLADD)
 * from an address list. Both split at vertical tabs and fill the pending fields of a HandOffTexts.
 * The single forms fill PendingUrl, PendingNote and PendingReferer, and the list form fills the
 * parallel PendingBatchUrls and PendingBatchComments plus PendingBatchReferer. A referring page
 * that contains a line break is dropped in every form.
 */
#include "control/handoff.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

TEST(AddUrlCommandLine, SplitsAtTheVerticalTabs) {
  struct Case {
    std::string arg, url, note, referer;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"http://h/f\vnice file\vhttp://h/page", "http://h/f", "nice file", "http://h/page"},
           {"http://h/f", "", "", "http://h/f"},  // no separator: all of it is the referring page
           {"x\vy", "x", "", "y"},                // one separator
           {"a\vb\vc\vd", "a", "b", "c\vd"},
           {"", "", "", ""},
           // a clicked link, as the desktop entry hands it over
           {"qvd://0A1B2C", "qvd://0A1B2C", "", ""},
           {"QVD://0A1B2C", "QVD://0A1B2C", "", ""},
           {"qvd://0A\vnote", "qvd://0A", "", "note"}}) {
    HandOffTexts t;
    // The braces build the argument list: the command word first, then the one text.
    ASSERT_TRUE(ParseAddUrlCommandLine({"addurl", c.arg}, t)) << c.arg;
    EXPECT_EQ(t.PendingUrl, c.url) << c.arg;
    EXPECT_EQ(t.PendingNote, c.note) << c.arg;
    EXPECT_EQ(t.PendingReferer, c.referer) << c.arg;
  }
}

// Each call fails on a missing second argument, on a command word spelled in another case, or on
// an empty list. It fails before touching the output, so PendingUrl still reads "kept" afterwards.
TEST(AddUrlCommandLine, NeedsTheExactWordAndASecondArgument) {
  HandOffTexts t;
  t.PendingUrl = "kept";
  EXPECT_FALSE(ParseAddUrlCommandLine({"addurl"}, t));
  EXPECT_FALSE(ParseAddUrlCommandLine({"AddUrl", "x\vy"}, t));
  EXPECT_FALSE(ParseAddUrlCommandLine({}, t));
  EXPECT_EQ(t.PendingUrl, "kept");
}

// After URLADD, the first separator ends the url and the last one starts the referer. Everything
// between them is the note, so "a\vb\vc\vd" gives note "b\vc", unlike the command line, which
// gives "b".
TEST(HandOffText, SingleAddressSplitsAtTheFirstAndTheLastSeparator) {
  struct Case {
    std::string text, url, note, referer;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"URLADDhttp://h/f\vnice file\vhttp://h/page", "http://h/f", "nice file",
            "http://h/page"},
           {"URLADDhttp://h/f\vhttp://h/page", "http://h/f", "", "http://h/page"},  // one separator
           {"URLADDhttp://h/f", "", "", "http://h/f"},  // none: all of it is the referring page
           {"URLADDa\vb\vc\vd", "a", "b\vc", "d"},      // the comment runs to the last one
           {"URLADD", "", "", ""}}) {
    HandOffTexts t;
    EXPECT_EQ(ParseHandOffText(c.text, t), HandOffForm::kSingleAddress) << c.text;
    EXPECT_EQ(t.PendingUrl, c.url) << c.text;
    EXPECT_EQ(t.PendingNote, c.note) << c.text;
    EXPECT_EQ(t.PendingReferer, c.referer) << c.text;
    // The single-address form leaves the batch list empty.
    EXPECT_TRUE(t.PendingBatchUrls.empty());
  }
}

// A list is the referring page followed by url and comment pairs. Only http, https and ftp
// addresses are kept, matched without regard to case. An empty field where an address should be
// ends the list. An address with no separator after it is dropped, while a final comment with no
// separator after it is kept as "".
TEST(HandOffText, AddressListKeepsWebAndFtpAddressesWithTheirComments) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string what, text, referer;
    Pairs entries;
  };
  const std::string page = "http://site/page.html";
  for (const Case& c : std::initializer_list<Case>{
           {"two entries",
            page + "\vhttp://a/1.zip\vone\vftp://b/2.iso\vtwo\v",
            page,
            {{"http://a/1.zip", "one"}, {"ftp://b/2.iso", "two"}}},
           {"mailto skipped, the rest kept",
            page + "\vhttp://a/1.zip\vone\vmailto:x\vthree\vftp://b/2.iso\vtwo\v",
            page,
            {{"http://a/1.zip", "one"}, {"ftp://b/2.iso", "two"}}},
           {"schemes ignore case, https taken, others not",
            page + "\vHTTPS://a/1\vx\vHttp://a/2\vy\vjavascript:go()\vz\vfile:///etc/passwd\vw\v",
            page,
            {{"HTTPS://a/1", "x"}, {"Http://a/2", "y"}}},
           {"last comment without its separator",
            page + "\vhttp://a/1\vone\vhttp://a/2\vtwo",
            page,
            {{"http://a/1", "one"}, {"http://a/2", ""}}},
           {"last address without its separator",
            page + "\vhttp://a/1\vone\vhttp://a/2",
            page,
            {{"http://a/1", "one"}}},
           {"two separators end the list",
            page + "\vhttp://a/1\vone\v\vhttp://a/2\vtwo\v",
            page,
            {{"http://a/1", "one"}}},
           {"empty comments",
            page + "\vhttp://a/1\v\vhttp://a/2\v\v",
            page,
            {{"http://a/1", ""}, {"http://a/2", ""}}},
           {"one separator only", page + "\v", page, {}},
           {"no separator at all", "http://a/1", "", {}},
           {"empty message: an empty list", "", "", {}}}) {
    HandOffTexts t;
    // Stale entries show that parsing replaces the lists rather than appending to them.
    t.PendingBatchUrls = {"stale"};
    t.PendingBatchComments = {"stale"};
    EXPECT_EQ(ParseHandOffText(c.text, t), HandOffForm::kAddressList) << c.what;
    EXPECT_EQ(t.PendingBatchReferer, c.referer) << c.what;
    Pairs got;
    // The two lists must stay the same length, since entry i of one pairs with entry i of the
    // other.
    ASSERT_EQ(t.PendingBatchUrls.size(), t.PendingBatchComments.size()) << c.what;
    for (size_t i = 0; i < t.PendingBatchUrls.size(); ++i)
      got.emplace_back(t.PendingBatchUrls[i], t.PendingBatchComments[i]);
    EXPECT_EQ(got, c.entries) << c.what;
    EXPECT_FALSE(t.BatchListMode);
  }
}

// The referring page becomes every job's Referer header: one with a line break is taken as
// none, whichever way it arrives.
TEST(HandOffText, AReferringPageWithALineBreakIsDropped) {
  // A page carrying CR LF and a second header line: used as a Referer, it would add a header line.
  const std::string page = "http://page/\r\nX-Injected: yes";
  HandOffTexts t;
  ASSERT_EQ(ParseHandOffText("URLADDhttp://h/a.bin\vnote\v" + page, t),
            HandOffForm::kSingleAddress);
  EXPECT_EQ(t.PendingUrl, "http://h/a.bin");
  EXPECT_EQ(t.PendingReferer, "");
  // The same t is reused. A bare LF in the list form's page also empties PendingBatchReferer,
  // while the address after it is still kept.
  ASSERT_EQ(ParseHandOffText("http://page/\nX-Injected: yes\vhttp://h/a.bin\vnote\v", t),
            HandOffForm::kAddressList);
  EXPECT_EQ(t.PendingBatchReferer, "");
  EXPECT_EQ(t.PendingBatchUrls, std::vector<std::string>{"http://h/a.bin"});
  ASSERT_TRUE(ParseAddUrlCommandLine({"addurl", "http://h/a.bin\vnote\v" + page}, t));
  EXPECT_EQ(t.PendingReferer, "");
  // A page without a line break is kept, so only the break causes the drop.
  ASSERT_TRUE(ParseAddUrlCommandLine({"addurl", "http://h/a.bin\vnote\vhttp://page/"}, t));
  EXPECT_EQ(t.PendingReferer, "http://page/");
}

// Lower-case "urladd" and the short "URLAD" both parse as a list, and the text before the first
// separator becomes the batch referer.
TEST(HandOffText, OnlyTheExactUpperCaseWordMakesASingleAddress) {
  HandOffTexts t;
  EXPECT_EQ(ParseHandOffText("urladdhttp://a/1\vx\vy", t), HandOffForm::kAddressList);
  EXPECT_EQ(t.PendingBatchReferer, "urladdhttp://a/1");
  EXPECT_EQ(ParseHandOffText("URLAD", t), HandOffForm::kAddressList);
}

}  // namespace
}  // namespace halvoreen
