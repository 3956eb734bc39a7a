#include "store/jobaddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/cipher.h"

namespace halvoreen {
namespace {

// When an address gives no user or password, its parts hold these two values, and so does every
// refused case in the table. Here they are held as std::string so they compare directly with the
// fields of AddressParts.
const std::string kAnon(kAnonymousUser);
const std::string kPass(kPlaceholderPassword);

std::string Link(std::string_view plain) { return "qvd://" + EncipherValue(plain, kLinkKey); }

// One row of the grammar table. It holds the typed address and a port remembered from an earlier
// parse (empty for none), plus the scheme, problem and parts the parse must give, which still
// apply for a refused address.
struct Case {
  const char* name;
  std::string address;
  std::string rememberedPort;
  AddressScheme scheme;
  AddressProblem problem;
  AddressParts parts;  // server, port, user, password, path, fileName
};

// Makes gtest print only the case name in failure messages, instead of the raw bytes of the whole
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AddressGrammar : public ::testing::TestWithParam<Case> {};

// Each part is compared on its own line so that a failure names the part. A plain address is never
// a link, and r.address must echo the input unchanged, whether it was accepted or refused.
TEST_P(AddressGrammar, SplitsIntoParts) {
  const Case& c = GetParam();
  AddressParseContext ctx;
  ctx.port = c.rememberedPort;
  ParsedAddress r = ParseJobAddress(c.address, ctx);
  EXPECT_EQ(r.problem, c.problem) << AddressProblemText(r.problem);
  EXPECT_EQ(r.scheme, c.scheme);
  EXPECT_EQ(r.parts.server, c.parts.server);
  EXPECT_EQ(r.parts.port, c.parts.port);
  EXPECT_EQ(r.parts.user, c.parts.user);
  EXPECT_EQ(r.parts.password, c.parts.password);
  EXPECT_EQ(r.parts.path, c.parts.path);
  EXPECT_EQ(r.parts.fileName, c.parts.fileName);
  EXPECT_FALSE(r.isLink);
  EXPECT_EQ(r.address, c.address);
}

using S = AddressScheme;
using P = AddressProblem;
// A folder of 600 characters, used by LongAddressNotCut to show that a long address keeps its
// whole path and its port.
const std::string kLongFolder = "/" + std::string(600, 'x') + "/";

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressGrammar,
    ::testing::Values(
        Case{"HttpWithoutUser",
             "http://h/pub/file.zip",
             "",
             S::kHttp,
             P::kNone,
             {"h", "80", kAnon, kPass, "/pub/", "file.zip"}},
        Case{"FtpUserPasswordWithColonAndPort",
             "ftp://user:pa:ss@h:2121/dir/a.bin",
             "",
             S::kFtp,
             P::kNone,
             {"h", "2121", "user", "pa:ss", "/dir/", "a.bin"}},
        Case{"FtpWithoutUser",
             "ftp://h/dir/a.bin",
             "",
             S::kFtp,
             P::kNone,
             {"h", "21", kAnon, kPass, "/dir/", "a.bin"}},
        // Bracketed IPv6 literals: the port's ":" follows the "]".
        Case{"Ipv6LiteralWithPort",
             "http://[::1]:18091/f.bin",
             "",
             S::kHttp,
             P::kNone,
             {"::1", "18091", kAnon, kPass, "/", "f.bin"}},
        Case{"Ipv6LiteralWithoutPort",
             "http://[::1]/f.bin",
             "",
             S::kHttp,
             P::kNone,
             {"::1", "80", kAnon, kPass, "/", "f.bin"}},
        Case{"FtpIpv6LiteralWithUser",
             "ftp://u:p@[fe80::1:2]:2121/d/a.bin",
             "",
             S::kFtp,
             P::kNone,
             {"fe80::1:2", "2121", "u", "p", "/d/", "a.bin"}},
        Case{"FtpInCapitals",
             "FTP://h/dir/a.bin",
             "",
             S::kFtp,
             P::kNone,
             {"h", "21", kAnon, kPass, "/dir/", "a.bin"}},
        Case{"FileAtServerRoot",
             "http://h/f.zip",
             "",
             S::kHttp,
             P::kNone,
             {"h", "80", kAnon, kPass, "/", "f.zip"}},
        Case{"UserPasswordWithAt",
             "ftp://me:p@ss@h:2121/d/f",
             "",
             S::kFtp,
             P::kNone,
             {"h", "2121", "me", "p@ss", "/d/", "f"}},
        Case{"UserNameWithAt",
             "ftp://me@mail.example:secret@h/d/f",
             "",
             S::kFtp,
             P::kNone,
             {"h", "21", "me@mail.example", "secret", "/d/", "f"}},
        Case{"UserWithoutPassword",
             "ftp://user@h/d/f",
             "",
             S::kFtp,
             P::kNone,
             {"h", "21", "user", kPass, "/d/", "f"}},
        Case{"UserWithoutPasswordAndPort",
             "ftp://user@h:2121/d/f",
             "",
             S::kFtp,
             P::kNone,
             {"h", "2121", "user", kPass, "/d/", "f"}},
        Case{"EmptyUserAndPassword",
             "http://:@h/d/f",
             "",
             S::kHttp,
             P::kNone,
             {"h", "80", kAnon, kPass, "/d/", "f"}},
        Case{"SixCharacterPort",
             "http://h:123456/d/f",
             "",
             S::kHttp,
             P::kNone,
             {"h", "123456", kAnon, kPass, "/d/", "f"}},
        Case{"SevenCharacterPortStaysInServer",
             "http://h:1234567/d/f",
             "",
             S::kHttp,
             P::kNone,
             {"h:1234567", "80", kAnon, kPass, "/d/", "f"}},
        Case{"RememberedPortWins",
             "http://h/pub/f.zip",
             "8080",
             S::kHttp,
             P::kNone,
             {"h", "8080", kAnon, kPass, "/pub/", "f.zip"}},
        Case{"MirrorInheritsFtpPort",
             "http://m/pub/f.zip",
             "21",
             S::kHttp,
             P::kNone,
             {"m", "21", kAnon, kPass, "/pub/", "f.zip"}},
        Case{"OwnPortBeatsRememberedPort",
             "http://h:81/pub/f.zip",
             "8080",
             S::kHttp,
             P::kNone,
             {"h", "81", kAnon, kPass, "/pub/", "f.zip"}},
        Case{"ColonInPathIsNoPort",
             "http://h/a:b/c.zip",
             "",
             S::kHttp,
             P::kNone,
             {"h", "80", kAnon, kPass, "/a:b/", "c.zip"}},
        Case{"ColonEndingFolderIsNoPort",
             "ftp://u:p@h/d:/f.zip",
             "",
             S::kFtp,
             P::kNone,
             {"h", "21", "u", "p", "/d:/", "f.zip"}},
        Case{"Https",
             "https://h/pub/f.zip",
             "",
             S::kHttps,
             P::kNone,
             {"h", "443", kAnon, kPass, "/pub/", "f.zip"}},
        Case{"HttpsWithUserAndPort",
             "https://u:p@h:8443/a/b",
             "",
             S::kHttps,
             P::kNone,
             {"h", "8443", "u", "p", "/a/", "b"}},
        Case{"PercentEncodingKept",
             "http://h/my%20dir/a%2Fb%20c.zip",
             "",
             S::kHttp,
             P::kNone,
             {"h", "80", kAnon, kPass, "/my%20dir/", "a%2Fb%20c.zip"}},
        Case{"QueryStaysInFileName",
             "http://h/get.php?id=1&x=%41",
             "",
             S::kHttp,
             P::kNone,
             {"h", "80", kAnon, kPass, "/", "get.php?id=1&x=%41"}},
        Case{"LongAddressNotCut",
             "http://h:8000" +
                 kLongFolder +
                 "f.zip",
             "",
             S::kHttp,
             P::kNone,
             {"h", "8000", kAnon, kPass, kLongFolder, "f.zip"}},
        // Refused addresses still leave what could be read.
        Case{"HttpInCapitals",
             "HTTP://h/pub/f.zip",
             "",
             S::kNone,
             P::kBadTargetUrl,
             {"h", "", kAnon, kPass, "/pub/", "f.zip"}},
        Case{"HttpsInMixedCase",
             "Https://h/pub/f.zip",
             "",
             S::kNone,
             P::kBadTargetUrl,
             {"h", "", kAnon, kPass, "/pub/", "f.zip"}},
        Case{"NoSlashAfterHost",
             "http://h",
             "",
             S::kHttp,
             P::kBadTargetUrl,
             {"", "80", kAnon, kPass, "", ""}},
        Case{"NoSlashAfterUserAndHost",
             "ftp://u:p@h:21",
             "",
             S::kFtp,
             P::kBadTargetUrl,
             {"", "21", kAnon, kPass, "", ""}},
        Case{"TrailingSlashNoFile",
             "http://h/dir/",
             "",
             S::kHttp,
             P::kBadTargetUrl,
             {"h", "80", kAnon, kPass, "/dir/", ""}},
        Case{"EmptyHost",
             "http:///a/b",
             "",
             S::kHttp,
             P::kBadTargetUrl,
             {"", "80", kAnon, kPass, "/a/", "b"}},
        Case{"Empty", "", "", S::kNone, P::kBadTargetUrl, {"", "", kAnon, kPass, "", ""}},
        Case{"SingleH", "h", "7", S::kNone, P::kBadTargetUrl, {"", "7", kAnon, kPass, "", ""}},
        Case{"Garbage",
             "not an address",
             "",
             S::kNone,
             P::kBadTargetUrl,
             {"", "", kAnon, kPass, "", ""}},
        Case{"FtpOneSlash",
             "ftp:/h/a",
             "",
             S::kNone,
             P::kBadTargetUrl,
             {"", "", kAnon, kPass, "", ""}},
        Case{"OtherScheme",
             "gopher://h/a/b",
             "",
             S::kNone,
             P::kBadTargetUrl,
             {"h", "", kAnon, kPass, "/a/", "b"}},
        Case{"LeadingBlank",
             " http://h/a/b",
             "",
             S::kNone,
             P::kBadTargetUrl,
             {"h", "", kAnon, kPass, "/a/", "b"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The port read by one parse is handed back as the context's port. That fills in the port when the
// same address is typed again without one, as the address field does between edits.
TEST(AddressGrammarSteps, PortTypedThenRemovedIsRemembered) {
  ParsedAddress first = ParseJobAddress("http://h:8080/pub/f.zip");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.parts.port, "8080");
  AddressParseContext remembered;
  remembered.port = first.parts.port;
  ParsedAddress second = ParseJobAddress("http://h/pub/f.zip", remembered);
  EXPECT_TRUE(second.ok());
  EXPECT_EQ(second.parts.port, "8080");
}

TEST(AddressGrammarSteps, TidyTypedAddress) {
  EXPECT_EQ(TidyTypedAddress("  http://h/dir/ \t", true), "http://h/dir");
  EXPECT_EQ(TidyTypedAddress("http://h/dir//", true), "http://h/dir/");
  EXPECT_EQ(TidyTypedAddress(" http://h/dir/ ", false), "http://h/dir/");
  EXPECT_EQ(TidyTypedAddress("  ", true), "");
  EXPECT_EQ(TidyTypedAddress("/", true), "");

  // The add dialog's tidy makes a folder address name the folder as its file.
  ParsedAddress r = ParseJobAddress(TidyTypedAddress("http://h/dir/", true));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.parts.path, "/");
  EXPECT_EQ(r.parts.fileName, "dir");
}

// isDuplicate sees the address exactly as given. A match gives kDuplicateUrl while the parts are
// still filled. The check is the callback's own, and this one compares exactly, so "B.zip" is not
// a duplicate.
TEST(AddressGrammarSteps, DuplicateTestSeesAddressAsGiven) {
  std::vector<std::string> seen;
  AddressParseContext ctx;
  ctx.isDuplicate = [&seen](std::string_view a) {
    seen.emplace_back(a);
    return a == "http://h/a/b.zip";
  };
  ParsedAddress dup = ParseJobAddress("http://h/a/b.zip", ctx);
  EXPECT_EQ(dup.problem, AddressProblem::kDuplicateUrl);
  EXPECT_EQ(dup.parts.server, "h");  // the parts are still filled

  EXPECT_TRUE(ParseJobAddress("http://h/a/B.zip", ctx).ok());

  // A later problem replaces the duplicate, as a dialog's status shows the last problem found.
  ctx.isDuplicate = [](std::string_view) { return true; };
  // The missing slash after the host is found after the duplicate check, so its kBadTargetUrl
  // replaces the duplicate answer even though the callback says yes.
  EXPECT_EQ(ParseJobAddress("http://h", ctx).problem, AddressProblem::kBadTargetUrl);

  std::string link = Link("http://h/a/b.zip");
  seen.clear();
  ctx.isDuplicate = [&seen](std::string_view a) {
    seen.emplace_back(a);
    return false;
  };
  ParseJobAddress(link, ctx);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], link);
}

// With keepFilledCredentials set, a non-empty ctx.user or ctx.password replaces the one in the
// address, field by field. An empty field falls back to the address. When neither gives a value,
// the anonymous defaults are used.
TEST(AddressGrammarSteps, EditModeKeepsFilledCredentials) {
  AddressParseContext ctx;
  ctx.keepFilledCredentials = true;
  ctx.user = "stored";
  ctx.password = "secret";
  ParsedAddress r = ParseJobAddress("ftp://other:pw@h/d/f", ctx);
  EXPECT_EQ(r.parts.user, "stored");
  EXPECT_EQ(r.parts.password, "secret");

  ctx.user.clear();
  r = ParseJobAddress("ftp://other:pw@h/d/f", ctx);
  EXPECT_EQ(r.parts.user, "other");
  // The password stays "secret" because only the user was cleared, which shows the two fields are
  // decided apart.
  EXPECT_EQ(r.parts.password, "secret");

  ctx.password.clear();
  r = ParseJobAddress("ftp://h/d/f", ctx);
  EXPECT_EQ(r.parts.user, kAnon);
  EXPECT_EQ(r.parts.password, kPass);

  // Without edit mode the fields given are not consulted.
  ctx.keepFilledCredentials = false;
  ctx.user = "stored";
  ctx.password = "secret";
  r = ParseJobAddress("ftp://other:pw@h/d/f", ctx);
  EXPECT_EQ(r.parts.user, "other");
  EXPECT_EQ(r.parts.password, "pw");
}

// A link's content may end in the marker, even with blanks around it. The parser strips the
// marker, sets linkHadMarker, and neither the address nor the file name keeps it. The loop checks
// only prefixes, while the exact case after it shows the marker leaves nothing behind.
TEST(AddressGrammarLinks, LinkIsParsedAsItsAddress) {
  struct LinkCase {
    std::string plain;
    bool marker;
  };
  for (const LinkCase& lc :
       {LinkCase{"http://h/pub/f.zip", false}, LinkCase{"http://h/pub/f.zipQuorvand", true},
        LinkCase{"  http://h/pub/f.zip Quorvand ", true}}) {
    SCOPED_TRACE(lc.plain);
    std::string link = Link(lc.plain);
    ParsedAddress r = ParseJobAddress(link);
    EXPECT_TRUE(r.ok()) << AddressProblemText(r.problem);
    EXPECT_TRUE(r.isLink);
    EXPECT_EQ(r.linkHadMarker, lc.marker);
    EXPECT_EQ(r.scheme, AddressScheme::kHttp);
    EXPECT_EQ(r.address.rfind("http://h/pub/f.zip", 0), 0u);
    EXPECT_EQ(r.parts.server, "h");
    EXPECT_EQ(r.parts.port, "80");
    EXPECT_EQ(r.parts.path, "/pub/");
    EXPECT_EQ(r.parts.user, kAnon);
    EXPECT_EQ(r.parts.fileName.rfind("f.zip", 0), 0u);
    EXPECT_EQ(r.parts.fileName.find("Quorvand"), std::string::npos);
  }
  ParsedAddress exact = ParseJobAddress(Link("http://h/pub/f.zipQuorvand"));
  EXPECT_EQ(exact.address, "http://h/pub/f.zip");
  EXPECT_EQ(exact.parts.fileName, "f.zip");
}

TEST(AddressGrammarLinks, LinkSchemeInAnyCaseAndFtpContent) {
  std::string link = Link("ftp://u:p@h:2121/d/a.bin");
  link.replace(0, 6, "QVD://");
  ParsedAddress r = ParseJobAddress(link);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.isLink);
  EXPECT_EQ(r.scheme, AddressScheme::kFtp);
  EXPECT_EQ(r.parts.port, "2121");
  EXPECT_EQ(r.parts.user, "u");
  EXPECT_EQ(r.parts.password, "p");
  EXPECT_EQ(r.parts.fileName, "a.bin");
}

// A linkAccount replaces the credentials carried in a link. When the link had the marker,
// "&quorvand" is appended to the user. An ordinary address is not touched by the account.
TEST(AddressGrammarLinks, LinkAccountReplacesCredentials) {
  AddressParseContext ctx;
  ctx.linkAccount = LinkAccount{"acct", "key"};
  ParsedAddress plain = ParseJobAddress(Link("ftp://u:p@h/d/f"), ctx);
  EXPECT_EQ(plain.parts.user, "acct");
  EXPECT_EQ(plain.parts.password, "key");
  ParsedAddress marked = ParseJobAddress(Link("ftp://u:p@h/d/fQuorvand"), ctx);
  EXPECT_EQ(marked.parts.user, "acct&quorvand");
  EXPECT_EQ(marked.parts.password, "key");
  // An ordinary address keeps its own credentials.
  ParsedAddress ordinary = ParseJobAddress("ftp://u:p@h/d/f", ctx);
  EXPECT_EQ(ordinary.parts.user, "u");
  EXPECT_EQ(ordinary.parts.password, "p");
}

TEST(AddressGrammarLinks, BadLinksAreRefused) {
  for (const std::string& link :
       {std::string("qvd://"), std::string("qvd://ZZZZ"), std::string("qvd://4F"), Link("Quorvand"),
        Link("   "), Link("HTTP://h/a/b"), Link("mailto:x@y")}) {
    SCOPED_TRACE(link);
    ParsedAddress r = ParseJobAddress(link);
    EXPECT_TRUE(r.isLink);
    EXPECT_EQ(r.problem, AddressProblem::kBadTargetUrl);
  }
  // The redirect handler takes no links, however good their content.
  AddressParseContext redirect;
  // With acceptLinks false, even a link to a good address is refused and no part is filled, so the
  // server stays empty.
  redirect.acceptLinks = false;
  ParsedAddress r = ParseJobAddress(Link("http://h/a/b"), redirect);
  EXPECT_EQ(r.problem, AddressProblem::kBadTargetUrl);
  EXPECT_EQ(r.parts.server, "");
}

// A line break in any part refuses the address: raw in every scheme, percent-encoded in ftp://
// addresses, whose parts the FTP worker decodes before it sends them in commands. An http://
// address keeps its escapes when it is sent, so an encoded line break is only a byte of its path.
TEST(AddressGrammarLineBreaks, RefusedInEveryPartRawOrEncodedWhereDecoded) {
  using namespace std::string_literals;
  struct {
    std::string address;
    AddressProblem problem;
  } cases[] = {
      {"ftp://h/file.bin%0d%0aDELE%20victim", P::kLineBreak},
      {"ftp://h/file.bin%0AMKD%20x", P::kLineBreak},
      {"FTP://h/pub%0D%0ADELE%20victim/file.bin", P::kLineBreak},
      {"ftp://anonymous%0d%0aDELE%20victim:pw@h/file.bin", P::kLineBreak},
      {"ftp://anonymous:pw%0d%0aDELE%20victim@h/file.bin", P::kLineBreak},
      {"ftp://h%0d%0aDELE%20victim/file.bin", P::kLineBreak},
      {"ftp://h/file.bin%00.txt", P::kLineBreak},
      {"ftp://h/file.bin\r\nDELE victim", P::kLineBreak},
      {"ftp://anonymous\r\nDELE victim:pw@h/file.bin", P::kLineBreak},
      {"ftp://anonymous:pw\nDELE victim@h/file.bin", P::kLineBreak},
      {"http://h/a\r\nX-Injected: yes/file.bin", P::kLineBreak},
      {"http://h/file.bin\rX-Injected: yes", P::kLineBreak},
      {"http://h/file\0.bin"s, P::kLineBreak},
      {Link("ftp://h/file.bin%0d%0aDELE%20victim"), P::kLineBreak},
      {Link("http://h/file.bin\r\nX-Injected: yes"), P::kLineBreak},
      // Not line breaks: escapes an http:// address sends as they are, and near misses.
      {"http://h/file.bin%0d%0aX-Injected:%20yes", P::kNone},
      {"ftp://h/file%0b%1a%20%0.bin", P::kNone},
      {"ftp://h/file.bin%0", P::kNone},
      {Link("ftp://h/file.bin"), P::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const ParsedAddress r = ParseJobAddress(c.address);
    EXPECT_EQ(r.problem, c.problem) << AddressProblemText(r.problem);
    // AddressHoldsLineBreak must agree with the parser's kLineBreak on every case, links included.
    EXPECT_EQ(AddressHoldsLineBreak(c.address), c.problem == P::kLineBreak);
  }
  // Credentials that do not come from the address are tested as well.
  AddressParseContext edit;
  edit.keepFilledCredentials = true;
  edit.user = "anonymous\r\nDELE victim";
  EXPECT_EQ(ParseJobAddress("ftp://h/file.bin", edit).problem, P::kLineBreak);
  edit.user = "anonymous%0d%0aDELE%20victim";
  EXPECT_EQ(ParseJobAddress("ftp://h/file.bin", edit).problem, P::kLineBreak);
  EXPECT_EQ(ParseJobAddress("http://h/file.bin", edit).problem, P::kNone);
  AddressParseContext link;
  // A raw line feed in the link account's password refuses the link, even though the address it
  // deciphers to is clean.
  link.linkAccount = LinkAccount{"acct", "key\nDELE victim"};
  EXPECT_EQ(ParseJobAddress(Link("http://h/file.bin"), link).problem, P::kLineBreak);
  // Of the parts the first holding one is named.
  AddressParts parts{"h", "21", "u", "p%0a", "/d/", "f\r"};
  // The parts are searched in order and the first offending one is named. For ftp the encoded
  // "%0a" in the password counts, so "password" is named ahead of the raw CR in the file name. For
  // http encodings do not count, so "file name" is named.
  EXPECT_EQ(PartHoldingLineBreak(parts, S::kFtp), "password");
  EXPECT_EQ(PartHoldingLineBreak(parts, S::kHttp), "file name");
}

// ConnectionAddressEntries gives seven pairs, each key ending in the connection index. The
// redirect form puts "Re" before the keys and changes their spelling, as in "ReUrl" rather than
// "ReURL". AddressPartEntries gives the six part keys without the URL.
TEST(AddressKeys, NamesOfConnectionAndRedirectKeys) {
  AddressParts parts{"srv", "2121", "usr", "pwd", "/d/", "f.bin"};
  std::vector<JobEntry> plain = ConnectionAddressEntries(3, "ftp://srv:2121/d/f.bin", parts);
  std::vector<JobEntry> wantPlain{{"URL3", "ftp://srv:2121/d/f.bin"},
                                  {"Server3", "srv"},
                                  {"Port3", "2121"},
                                  {"username3", "usr"},
                                  {"password3", "pwd"},
                                  {"serverpath3", "/d/"},
                                  {"serverfilename3", "f.bin"}};
  EXPECT_EQ(plain, wantPlain);

  std::vector<JobEntry> re = ConnectionAddressEntries(0, "http://x/y/z", parts, true);
  std::vector<JobEntry> wantRe{{"ReUrl0", "http://x/y/z"},    {"ReServer0", "srv"},
                               {"RePort0", "2121"},           {"Reusername0", "usr"},
                               {"Repassword0", "pwd"},        {"Reserverpath0", "/d/"},
                               {"Reserverfilename0", "f.bin"}};
  EXPECT_EQ(re, wantRe);

  std::vector<JobEntry> six = AddressPartEntries(9, parts);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six.front().key, "Server9");
  EXPECT_EQ(six.back().key, "serverfilename9");
  EXPECT_EQ(AddressKeyName(AddressKey::kPort, 7), "Port7");
  EXPECT_EQ(AddressKeyName(AddressKey::kUrl, 7), "URL7");
}

TEST(AddressProblems, Texts) {
  // Only kNone has an empty text, and each of the other problems has its own text.
  EXPECT_EQ(AddressProblemText(AddressProblem::kNone), "");
  EXPECT_EQ(AddressProblemText(AddressProblem::kDuplicateUrl), "Duplicate URL");
  EXPECT_EQ(AddressProblemText(AddressProblem::kBadTargetUrl), "Bad target URL");
  EXPECT_EQ(AddressProblemText(AddressProblem::kLineBreak), "Line break in the address");
}

}  // namespace
}  // namespace halvoreen
