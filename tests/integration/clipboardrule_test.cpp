// Which copied texts the clipboard monitor offers.
#include "integration/clipboardrule.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

struct RuleCase {
  const char* text;
  bool offered;
};

TEST(ClipboardRule, OffersTextsThatBeginWithAnAddress) {
  const RuleCase cases[] = {
      {"http://example.org/file.zip", true},
      {"HTTP://EXAMPLE.ORG/FILE.ZIP", true},
      {"FTP://ftp.example.org/pub/a.iso", true},
      {"ftp://host/x", true},
      {"https://example.org/secure.bin", true},
      {"HttpS://example.org/", true},
      // Several lines: the first characters decide, the whole text goes to the dialog.
      {"http://a.example/1.bin\nhttp://a.example/2.bin\nsome words", true},
      {" http://example.org/lead-blank", false},
      {"\thttp://example.org/lead-tab", false},
      {"see http://example.org/", false},
      {"http:/example.org", false},
      {"http:", false},
      {"ftps://example.org/", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@example.org", false},
      {"qvd://ABCDEF", false},
      {"", false},
  };
  for (const RuleCase& c : cases)
    EXPECT_EQ(IsClipboardAddress(c.text), c.offered) << '"' << c.text << '"';
}

}  // namespace
}  // namespace halvoreen
