/*
 * Checks the helpers that build numbered or lettered address lists. DigitSequence counts from one
 * number to another, padding each with zeros to at least the given width. LetterSequence yields
 * each character code between two characters as UTF-8 text. SequenceAddresses joins a prefix, each
 * such text and a suffix.
 */
#include "control/batchsequence.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

using Texts = std::vector<std::string>;

TEST(BatchSequence, DigitModePadsToTheDigitsCountAndNeverCuts) {
  struct Case {
    int from, to, digits;
    Texts expected;
  };
  // From above to gives an empty list, and a width of 0 means no padding. At width 2, from 98 to
  // 101 gives "100" and "101" with their three digits.
  const Case cases[] = {
      {8, 11, 3, {"008", "009", "010", "011"}},
      {5, 5, 0, {"5"}},
      {100, 99, 3, {}},
      {98, 101, 2, {"98", "99", "100", "101"}},  // longer than the count: left whole
      {7, 7, 1, {"7"}},
      {0, 2, 9, {"000000000", "000000001", "000000002"}},
      {9999, 9999, 4, {"9999"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DigitSequence(c.from, c.to, c.digits), c.expected)
        << c.from << ".." << c.to << " / " << c.digits;
  // From 0 to 9999 inclusive: 10000 texts.
  EXPECT_EQ(DigitSequence(0, 9999, 4).size(), 10000u);
}

TEST(BatchSequence, LetterModeRunsByCharacterCode) {
  EXPECT_EQ(LetterSequence(U'x', U'z'), (Texts{"x", "y", "z"}));
  EXPECT_EQ(LetterSequence(U'z', U'x'), Texts{});
  // "A" to "z" passes the six characters between "Z" and "a".
  const Texts az = LetterSequence(U'A', U'z');
  // "A" (65) to "z" (122) is 58 codes: index 25 is "Z" (90), indexes 26 to 31 are 91 to 96, and
  // index 32 is "a" (97).
  ASSERT_EQ(az.size(), 58u);
  EXPECT_EQ(az[25], "Z");
  EXPECT_EQ((Texts{az.begin() + 26, az.begin() + 32}), (Texts{"[", "\\", "]", "^", "_", "`"}));
  EXPECT_EQ(az[32], "a");
  // Codes above 127 are characters, written as UTF-8.
  EXPECT_EQ(LetterSequence(0xE9, 0xEB), (Texts{"\xC3\xA9", "\xC3\xAA", "\xC3\xAB"}));
  EXPECT_EQ(LetterSequence(0x44F, 0x44F), Texts{"\xD1\x8F"});
}

TEST(BatchSequence, AddressesKeepTheTypedPartsAsTheyAre) {
  EXPECT_EQ(SequenceAddresses("http://h/img", DigitSequence(8, 11, 3), ".jpg"),
            (Texts{"http://h/img008.jpg", "http://h/img009.jpg", "http://h/img010.jpg",
                   "http://h/img011.jpg"}));
  // Spaces in the prefix and suffix are not trimmed, and an empty list gives no addresses.
  EXPECT_EQ(SequenceAddresses(" http://h/", {"a"}, ".txt "), Texts{" http://h/a.txt "});
  EXPECT_EQ(SequenceAddresses("http://h/", {}, ".txt"), Texts{});
}

}  // namespace
}  // namespace halvoreen
