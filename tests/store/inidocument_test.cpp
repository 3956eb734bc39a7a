#include "store/inidocument.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/atomicfile.h"
#include "store/filetext.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using Keys = std::vector<std::string>;

TEST(IniDocument, SerializesSectionsAndKeysInOrderWithCrLf) {
  IniDocument doc;
  doc.Set("Jobs", "2", "");
  doc.Set("2", "URL", "http://a/");
  doc.Set("2", "split", "3");
  doc.Set("Jobs", "1", "");
  doc.Set("2", "SPLIT", "4");  // replaced in place, the key keeps its first spelling
  doc.Set("1", "Port0", "80");
  doc.Set("2", "note", "");
  EXPECT_EQ(doc.Serialize(),
            "[Jobs]\r\n2=\r\n1=\r\n\r\n"
            "[2]\r\nURL=http://a/\r\nsplit=4\r\nnote=\r\n\r\n"
            "[1]\r\nPort0=80\r\n\r\n");
  EXPECT_EQ(IniDocument{}.Serialize(), "");
}

TEST(IniDocument, NamesCompareWithoutCase) {
  IniDocument doc;
  doc.Set("BaseOption", "Port0", "21");
  ASSERT_NE(doc.Find("baseoption", "port0"), std::nullopt);
  EXPECT_EQ(*doc.Find("BASEOPTION", "PORT0"), "21");
  EXPECT_TRUE(doc.HasSection("baseOPTION"));
  doc.Set("BASEOPTION", "port0", "990");
  EXPECT_EQ(doc.SectionNames(), Keys{"BaseOption"});
  EXPECT_EQ(doc.Keys("baseoption"), Keys{"Port0"});
  EXPECT_EQ(*doc.Find("BaseOption", "Port0"), "990");
  EXPECT_EQ(doc.Find("BaseOption", "Port1"), std::nullopt);
  EXPECT_EQ(doc.Find("Other", "Port0"), std::nullopt);
}

TEST(IniDocument, ReadingRules) {
  const std::string text =
      "orphan=before any section\r\n"
      "; a comment\r\n"
      "  [ First ]  \r\n"
      "  key one  =  value with = sign  \r\n"
      "\t;indented comment=1\r\n"
      "\r\n"
      "empty=\n"  // bare LF line end
      "novalue\r\n"
      "=nokey\r\n"
      "[Second]\r\n"
      "a=1\r\n"
      "[first]\r\n"  // the same section again, in other case: merged
      "late=2\r\n"
      "KEY ONE=replaced\r\n"  // a repeated key keeps its place; the later value wins
      "[Third]";              // no line end after the last line
  IniDocument doc = IniDocument::Parse(text);
  EXPECT_EQ(doc.SectionNames(), (Keys{"First", "Second", "Third"}));
  EXPECT_EQ(doc.Keys("First"), (Keys{"key one", "empty", "novalue", "", "late"}));
  EXPECT_EQ(*doc.Find("First", "Key One"), "replaced");
  EXPECT_EQ(*doc.Find("First", "empty"), "");
  EXPECT_EQ(*doc.Find("First", "novalue"), "");
  EXPECT_EQ(*doc.Find("First", ""), "nokey");
  EXPECT_EQ(doc.Find("First", "orphan"), std::nullopt);
  EXPECT_EQ(doc.Find("First", ";indented comment"), std::nullopt);
  EXPECT_EQ(*doc.Find("Second", "a"), "1");
  EXPECT_TRUE(doc.HasSection("third"));
  EXPECT_EQ(doc.Keys("Third"), Keys{});
}

TEST(IniDocument, ValueSplitsAtTheFirstEqualsSign) {
  IniDocument doc = IniDocument::Parse("[s]\nk==a=b;c\n");
  EXPECT_EQ(*doc.Find("s", "k"), "=a=b;c");
}

TEST(IniDocument, SerializedFormParsesBackTheSame) {
  IniDocument doc;
  doc.Set("S1", "a", "1");
  doc.Set("S2", "b", "x=y");
  doc.Set("S1", "c", "");
  IniDocument back = IniDocument::Parse(doc.Serialize());
  EXPECT_EQ(back.Serialize(), doc.Serialize());
}

TEST(IniDocument, EraseKeepsTheOrderOfTheRest) {
  IniDocument doc;
  for (const char* s : {"A", "B", "C"}) {
    doc.Set(s, "k1", "1");
    doc.Set(s, "k2", "2");
    doc.Set(s, "k3", "3");
  }
  EXPECT_TRUE(doc.EraseSection("b"));
  EXPECT_FALSE(doc.EraseSection("B"));
  EXPECT_EQ(doc.SectionNames(), (Keys{"A", "C"}));
  EXPECT_TRUE(doc.EraseKey("c", "K2"));
  EXPECT_FALSE(doc.EraseKey("C", "k2"));
  EXPECT_FALSE(doc.EraseKey("B", "k1"));
  EXPECT_EQ(doc.Keys("C"), (Keys{"k1", "k3"}));
  // Lookups still find what is left after the indexes were rebuilt.
  EXPECT_EQ(*doc.Find("C", "k3"), "3");
  EXPECT_EQ(*doc.Find("A", "k2"), "2");
  doc.Set("C", "k2", "new");
  doc.Set("B", "k9", "9");
  EXPECT_EQ(doc.Keys("C"), (Keys{"k1", "k3", "k2"}));
  EXPECT_EQ(doc.SectionNames(), (Keys{"A", "C", "B"}));
}

TEST(IniDocumentText, TrimBlanksAndEqualsNoCase) {
  EXPECT_EQ(TrimBlanks(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_TRUE(EqualsNoCase("&FILE", "&File"));
  EXPECT_FALSE(EqualsNoCase("File", "Files"));
  EXPECT_FALSE(EqualsNoCase("a[", "A{"));  // only letters fold
  EXPECT_EQ(NoCaseHash{}("URL1"), NoCaseHash{}("url1"));
}

}  // namespace
}  // namespace halvoreen

namespace halvoreen {
namespace {

std::string Written(const IniDocument::Snapshot& snapshot, size_t pieceSize) {
  std::string buffer, out;
  EXPECT_TRUE(snapshot.WriteTo(buffer, pieceSize, {[&](std::string_view piece) {
                                 out += piece;
                                 return true;
                               }}));
  return out;
}

TEST(IniDocument, ASnapshotKeepsTheMomentItWasTakenWhileTheDocumentChanges) {
  IniDocument doc;
  doc.Set("Jobs", "1", "");
  doc.Set("Jobs", "2", "");
  doc.Set("1", "currsize", "10");
  doc.Set("1", "URL", "http://a/");
  doc.Set("2", "currsize", "20");
  const std::string before = doc.Serialize();
  const IniDocument::Snapshot snapshot = doc.TakeSnapshot();

  doc.Set("1", "currsize", "123456789");  // grows: moves within the section's text
  doc.Set("1", "currsize0", "5");
  doc.Set("2", "currsize", "2");
  doc.EraseKey("Jobs", "2");
  doc.EraseSection("2");
  doc.Set("3", "URL", "http://c/");
  const std::string after = doc.Serialize();
  EXPECT_EQ(after,
            "[Jobs]\r\n1=\r\n\r\n[1]\r\ncurrsize=123456789\r\nURL=http://a/\r\ncurrsize0=5\r\n\r\n"
            "[3]\r\nURL=http://c/\r\n\r\n");

  // Written in pieces of any size, the snapshot is the text of its moment.
  for (size_t pieceSize : {size_t{1}, size_t{7}, size_t{40}, size_t{1} << 20})
    EXPECT_EQ(Written(snapshot, pieceSize), before) << pieceSize;
  EXPECT_EQ(Written(doc.TakeSnapshot(), 16), after);

  // A writer that fails stops the writing.
  std::string buffer;
  int calls = 0;
  EXPECT_FALSE(snapshot.WriteTo(buffer, 1, {[&](std::string_view) { return ++calls < 2; }}));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace halvoreen

namespace halvoreen {
namespace {

// A text held in memory, read lazily the way the job file is.
struct StringSource : TextSource {
  explicit StringSource(std::string t) : text(std::move(t)) {}
  std::string_view Text() const override { return text; }
  std::string text;
};

class LazyIniDocument : public test::SandboxTest {
 protected:
  // The text read lazily from memory and from a file read into memory.
  std::vector<IniDocument> Lazily(const std::string& text,
                                  const std::vector<std::string>& noted = {}) {
    test::WriteFile(sandbox_.path("f.ini"), text);
    std::vector<IniDocument> docs;
    docs.push_back(IniDocument::ParseLazily(std::make_shared<StringSource>(text), noted));
    docs.push_back(IniDocument::ParseLazily(FileText::Read(sandbox_.path("f.ini")), noted));
    return docs;
  }
  static std::vector<std::pair<std::string, std::string>> ValuesOf(const IniDocument& doc,
                                                                   std::string_view key) {
    std::vector<std::pair<std::string, std::string>> values;
    doc.ForEachValue(key,
                     [&](std::string_view s, std::string_view v) { values.emplace_back(s, v); });
    return values;
  }
};

TEST_F(LazyIniDocument, ReadsAndWritesWhatAnyTextSaysAsAWholeReadingDoes) {
  std::vector<std::string> texts = {
      "[Jobs]\r\n1=\r\n2=\r\n\r\n[1]\r\nURL=http://a/\r\nsplit=3\r\n\r\n[2]\r\nURL=x\r\n\r\n",
      // Sections in another form among written ones: comments, blanks to trim, a key twice, a
      // key without "=", lone CRs and bare LFs, a header with blanks, an empty section, a
      // section met twice, lines before any section, a last line without an end.
      "orphan=1\r\n[a]\r\nk=1\r\n\r\n[b]\r\n;c\r\nk=2\r\n\r\n[c]\r\n k = 3 \r\n\r\n"
      "[d]\r\nk=4\r\nK=5\r\n\r\n[e]\r\nnovalue\r\n\r\n[f]\rk=6\r\r\n[g]\nk=7\n\n"
      "  [ h ]  \r\nk=8\r\n\r\n[i]\r\n\r\n[a]\r\nlate=9\r\n\r\n[j]\r\nk=10\r\n\r\n"
      "[k]\r\nk=11\r\nextra=\r\n\r\nafter=the empty line\r\n[l]\r\nk=12",
      "[x]\r\nk=1\r\n",  // no empty line at the end
      // The only unread section read when it is met again, then another unread one.
      "[a]\r\nk=1\r\n\r\n[a]\r\nk=2\r\n\r\n[b]\r\nk=3\r\n\r\n", "", "no sections\r\n"};
  // A key twice in a section longer than the file reader's buffer, far apart.
  std::string big = "[big]\r\n";
  for (int i = 0; i < 20000; ++i) big += "key" + std::to_string(i) + "=v\r\n";
  texts.push_back(big + "key7=late\r\n\r\n[after]\r\nk=1\r\n\r\n");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    const IniDocument whole = IniDocument::Parse(text);
    // A noted key's values are kept as the text is scanned.
    for (IniDocument& noted : Lazily(text, {"K"}))
      EXPECT_EQ(ValuesOf(noted, "k"), ValuesOf(whole, "k"));
    for (IniDocument& lazy : Lazily(text)) {
      EXPECT_EQ(lazy.SectionNames(), whole.SectionNames());
      EXPECT_EQ(lazy.Serialize(), whole.Serialize()) << "before any lookup";
      EXPECT_EQ(ValuesOf(lazy, "k"), ValuesOf(whole, "k"));
      // Values looked up in the unread text, then in the section read.
      for (int round = 0; round < 3; ++round) {
        for (const std::string& section : whole.SectionNames()) {
          for (const IniDocument::Entry& e : whole.Entries(section))
            EXPECT_EQ(lazy.Find(section, e.key), std::optional<std::string_view>(e.value))
                << section << "/" << e.key;
          EXPECT_EQ(lazy.Find(section, "absent"), std::nullopt);
          EXPECT_EQ(lazy.Find(section, "k=1"), std::nullopt);
        }
      }
      EXPECT_EQ(lazy.Serialize(), whole.Serialize());
    }
  }
}

TEST_F(LazyIniDocument, UnreadSectionsAreWrittenAsTheyStandAndChangedOnesAnew) {
  std::string text = "[Jobs]\r\n";
  for (int i = 0; i < 40000; ++i) text += std::to_string(i) + "=\r\n";
  text += "\r\n";
  for (int i = 0; i < 40000; ++i)
    text += "[" + std::to_string(i) + "]\r\nURL=http://h/" + std::to_string(i) +
            "\r\nsize=" + std::string(200, '7') + "\r\n\r\n";
  ASSERT_GT(text.size(), size_t{8} << 20);  // read in two halves
  for (IniDocument& lazy : Lazily(text)) {
    EXPECT_EQ(lazy.Serialize(), text);
    const IniDocument::Snapshot before = lazy.TakeSnapshot();
    lazy.Set("17", "size", "1");
    lazy.EraseSection("20000");
    lazy.EraseKey("Jobs", "20000");
    lazy.Set("new", "URL", "http://h/new");
    IniDocument expected = IniDocument::Parse(text);
    expected.Set("17", "size", "1");
    expected.EraseSection("20000");
    expected.EraseKey("Jobs", "20000");
    expected.Set("new", "URL", "http://h/new");
    // Written through a file in pieces, runs of unread sections straight from the text.
    std::string buffer;
    ASSERT_TRUE(WriteFileAtomically(sandbox_.path("out"), [&](const PieceWriter& write) {
      return lazy.TakeSnapshot().WriteTo(buffer, 1 << 20, write);
    }));
    EXPECT_EQ(test::ReadFile(sandbox_.path("out")), expected.Serialize());
    EXPECT_EQ(Written(before, 1 << 20), text);
  }
}

TEST_F(LazyIniDocument, ValuesSetInUnreadSectionsAreWhatAWholeReadingWouldHold) {
  const std::string text =
      "[Jobs]\r\na=\r\nb=\r\n\r\n[a]\r\nURL=http://h/a\r\nsize=10\r\nx=1\r\n\r\n"
      "[b]\r\nURL=http://h/b\r\nPhase=4\r\nsize=20\r\n\r\n";
  using Sets = std::vector<std::array<std::string, 3>>;
  const std::vector<Sets> cases = {
      {{"a", "URL", "http://h/new"}},           // a noted key, in place
      {{"b", "phase", "4"}},                    // a noted key to the value it has
      {{"a", "X", "2"}, {"a", "size", "11"}},   // keys not noted, in place
      {{"a", "n1", "1"}, {"a", "Phase", "1"}},  // absent keys (one noted) in the order set
      {{"a", "n1", "1"}, {"a", "N1", "2"}},     // one key set twice, spelled otherwise
      {{"b", "k1", "1"},
       {"b", "k2", "2"},
       {"b", "k3", "3"},
       {"b", "k4", "4"},
       {"b", "k5", "5"},
       {"b", "k6", "6"},
       {"b", "k7", "7"},
       {"b", "k8", "8"},
       {"b", "k9", "9"}},  // read at last
      {{"a", "URL", ""}, {"b", "size", "x=y"}, {"a", "x=1", "v"}, {"new", "k", "v"}},
  };
  for (const Sets& sets : cases) {
    SCOPED_TRACE(sets.front()[0] + "/" + sets.front()[1]);
    IniDocument whole = IniDocument::Parse(text);
    for (const auto& [section, key, value] : sets) whole.Set(section, key, value);
    for (IniDocument& lazy : Lazily(text, {"URL", "Phase"})) {
      const IniDocument::Snapshot before = lazy.TakeSnapshot();
      for (const auto& [section, key, value] : sets) lazy.Set(section, key, value);
      EXPECT_EQ(Written(before, 1 << 20), text);
      EXPECT_EQ(lazy.Serialize(), whole.Serialize());
      EXPECT_EQ(Written(lazy.TakeSnapshot(), 1 << 20), whole.Serialize());
      for (const char* key : {"URL", "Phase", "n1", "size", "X"})
        EXPECT_EQ(ValuesOf(lazy, key), ValuesOf(whole, key)) << key;
      // Looked up as kept, in the text, then in the sections read.
      for (int round = 0; round < 3; ++round)
        for (const std::string& section : whole.SectionNames())
          for (const IniDocument::Entry& e : whole.Entries(section))
            EXPECT_EQ(lazy.Find(section, e.key), std::optional<std::string_view>(e.value))
                << section << "/" << e.key;
      EXPECT_EQ(lazy.Serialize(), whole.Serialize());
    }
  }
}

}  // namespace
}  // namespace halvoreen
