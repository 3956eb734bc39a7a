/*
 * Builds and reads back the two browser hand-off texts. SingleAddressText gives "URLADD" plus
 * address, note and referring page joined by \v. AddressListText gives the referring page, then
 * each address and its comment, with every field followed by \v. ParseHandOffText fills a
 * HandOffTexts and reports which form it found. Reading back what was written must give the same
 * fields, with separators inside a field turned into blanks.
 */
#include "integration/channel/handofftext.h"

#include <gtest/gtest.h>

#include "control/handoff.h"

namespace halvoreen {
namespace {

TEST(BrowserTexts, SingleAddressReadsBackAsWritten) {
  HandOffTexts t;
  const std::string text = SingleAddressText("http://h/a b.zip", "A file", "http://h/page.html");
  // The blank inside the address is kept as written, not encoded, and the single form has no
  // trailing separator.
  EXPECT_EQ(text, "URLADDhttp://h/a b.zip\vA file\vhttp://h/page.html");
  ASSERT_EQ(ParseHandOffText(text, t), HandOffForm::kSingleAddress);
  EXPECT_EQ(t.PendingUrl, "http://h/a b.zip");
  EXPECT_EQ(t.PendingNote, "A file");
  EXPECT_EQ(t.PendingReferer, "http://h/page.html");
}

TEST(BrowserTexts, SeparatorsAndZeroBytesInsideATextBecomeBlanks) {
  HandOffTexts t;
  const std::string text =
      SingleAddressText("http://h/f", std::string("line\vbreak") + '\0' + "end", "http://h/p\v");
  ASSERT_EQ(ParseHandOffText(text, t), HandOffForm::kSingleAddress);
  EXPECT_EQ(t.PendingNote, "line break end");
  EXPECT_EQ(t.PendingReferer, "http://h/p ");

  const std::string list =
      AddressListText("http://h/p", {{"http://h/1", "a\vb"}, {"http://h/2", "c"}});
  ASSERT_EQ(ParseHandOffText(list, t), HandOffForm::kAddressList);
  EXPECT_EQ(t.PendingBatchUrls, (std::vector<std::string>{"http://h/1", "http://h/2"}));
  EXPECT_EQ(t.PendingBatchComments, (std::vector<std::string>{"a b", "c"}));
}

TEST(BrowserTexts, AddressListKeepsEveryLinkAfterAnEmptyOne) {
  HandOffTexts t;
  const std::string list = AddressListText(
      "http://h/p",
      {{"http://h/1", "one"}, {"", "no address"}, {"mailto:a@b", "mail"}, {"ftp://h/3", ""}});
  // The entry with an empty address is left out when writing, and an empty comment still gets its
  // own \v, which gives the closing "\v\v".
  EXPECT_EQ(list, "http://h/p\vhttp://h/1\vone\vmailto:a@b\vmail\vftp://h/3\v\v");
  ASSERT_EQ(ParseHandOffText(list, t), HandOffForm::kAddressList);
  EXPECT_EQ(t.PendingBatchReferer, "http://h/p");
  // The mailto entry is dropped on reading, together with its comment, so comments[i] still
  // belongs to urls[i].
  EXPECT_EQ(t.PendingBatchUrls, (std::vector<std::string>{"http://h/1", "ftp://h/3"}));
  EXPECT_EQ(t.PendingBatchComments, (std::vector<std::string>{"one", ""}));
  // A list never reads as a single address, whatever its referring page.
  EXPECT_EQ(ParseHandOffText(AddressListText("URLADDx", {{"http://h/1", "one"}}), t),
            HandOffForm::kAddressList);
  // With no referring page and no entries, only the referring page's own separator remains.
  EXPECT_EQ(AddressListText("", {}), "\v");
}

}  // namespace
}  // namespace halvoreen
