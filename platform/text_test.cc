/*
 * Compares escaped and encoded text with literal expectations, covering printable characters,
 * controls, invisible characters and malformed UTF-8, and each length of a final Base64 group.
 */
#include "platform/text.h"

#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Text, QuoteEscapesWhatCannotBePrinted) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain é 世 😀", R"("plain é 世 😀")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {Hex("00 07 0a 0d 1b 7f"), R"("\x00\a\n\r\x1b\x7f")"},
      {Hex("c2 85 e2 80 ae f3 b0 80 80"), R"("\u0085\u202e\U000f0000")"},
      // Overlong, a surrogate, beyond U+10FFFF, cut short.
      {Hex("c0 80 ed a0 80 f4 90 80 80 e4 b8"),
       R"("\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xe4\xb8")"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quote(text), quoted);
  // Printable leaves the quotes alone, which Quote would escape.
  EXPECT_EQ(Printable("\"a\"\nb"), R"("a"\nb)");
}

TEST(Text, Base64Pads) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  // The last three bytes split into 62, 63, 62, 62, which covers the two digits that are not
  // alphanumeric.
  EXPECT_EQ(Base64(Hex("'foo' fb ff be")), "Zm9v+/++");
}

}  // namespace
}  // namespace korvane
