#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Text.h"
#include "platform/TextFile.h"

namespace quorvel {
namespace {

struct Cp1252Case {
    std::string utf8;
    std::string cp1252;
};

// The saved report's bytes: Latin-1 letters and the 0x80-0x9F block map to
// one byte each, everything else to '?'.
TEST(Text, Utf8ToCp1252MapsTheCodePageAndReplacesTheRest) {
    const Cp1252Case cases[] = {
        {"plain ASCII\t1", "plain ASCII\t1"},
        {"M\xC3\xBCller", "M\xFCller"},                       // u diaeresis
        {"\xE2\x82\xAC" "5", "\x80" "5"},                     // euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},           // curly quotes
        {"\xC5\x92\xC5\xBD", "\x8C\x8E"},                     // OE, Z caron
        {"\xE2\x88\x92", "?"},                                // minus sign: not in the code page
        {"\xF0\x9F\x98\x80", "?"},                            // beyond U+FFFF: one character, one '?'
        {"\xC3", "?"},                                        // truncated sequence
        {"\xC0\xAF", "?"},                                    // overlong '/': never a slash
        {"\xED\xA0\x80", "?"},                                // an encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    }
}

TEST(Text, Cp1252RoundTripsEveryByteTheCodePageDefines) {
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Cp1252ToUtf8(byte);
        // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined in the code page.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        EXPECT_EQ(Utf8ToCp1252(utf8), byte) << b;
    }
}

TEST(Text, Utf16RoundTripKeepsSurrogatePairsAndReplacesLoneOnes) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800, u'y'}), "x\xEF\xBF\xBDy");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

TEST(Text, TrimSpacesRemovesSpacesOnlyAndUpperCaseLatinLeavesOtherScripts) {
    EXPECT_EQ(TrimSpaces("  files01  "), "files01");
    EXPECT_EQ(TrimSpaces("\tfiles01 "), "\tfiles01");
    EXPECT_EQ(TrimSpaces("    "), "");
    EXPECT_EQ(TrimSpaces(""), "");
    EXPECT_EQ(TrimBlanks(" \t42 \t"), "42");
    EXPECT_EQ(TrimBlanks("\t \t"), "");
    EXPECT_EQ(UpperCaseLatin("admin-01 \xC3\xA9t\xC3\xA9"), "ADMIN-01 \xC3\x89T\xC3\x89");
    EXPECT_EQ(UpperCaseLatin("\xC3\xB7\xC3\xBF"), "\xC3\xB7\xC5\xB8");  // division sign stays; y diaeresis
    EXPECT_EQ(UpperCaseLatin("\xD0\xB4"), "\xD0\xB4");                  // Cyrillic: unchanged
}

// Workers of one sweep make temporary files in one folder within the same
// tick: a seed that repeats must still give a new name, and every name is
// short and of the form the stop path and the users look for.
TEST(TemporaryNames, RepeatedSeedStillGivesNewShortNames) {
    std::set<std::string> names;
    for (int call = 0; call < 100; ++call) {
        const std::string name = DefaultTemporaryName(0x123456789abcdefULL, 0);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second);
        ASSERT_EQ(name.size(), 19u);
        EXPECT_TRUE(name.starts_with("~qv89abcdef") && name.ends_with(".tmp"));
        EXPECT_TRUE(IsUsableTemporaryName(name));
    }
    EXPECT_FALSE(IsUsableTemporaryName(""));
    EXPECT_FALSE(IsUsableTemporaryName(std::string("~qv\0.tmp", 8)));
}

}  // namespace
}  // namespace quorvel
