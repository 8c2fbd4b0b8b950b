// The password's owner and the rules of its line, on every platform.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/Account.h"
#include "platform/Password.h"

namespace quorvel {
namespace {

Secret SecretOf(std::string_view text) {
    Secret s;
    s.Append(text);
    return s;
}

// The bytes of input, then its end (or a read failure).
Result<Secret> ReadLine(const std::string& input, bool failsAtEnd = false) {
    std::size_t at = 0;
    return ReadSecretLine([&]() -> int {
        if (at < input.size()) return static_cast<unsigned char>(input[at++]);
        return failsAtEnd ? kInputFailed : kInputEnd;
    });
}

TEST(Password, TheFirstLineWithoutItsEnd) {
    using namespace std::string_literals;
    const struct {
        std::string input;
        std::string password;
    } cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\nsecond\r\n", "s3cret"},
        {"s3cret\rsecond", "s3cret"},
        {"s3cret", "s3cret"},  // no line end: all of it
        {"\n", ""},            // an empty line: an empty password
        {" pass word\t\n", " pass word\t"},  // blanks are the password's own
        {"Gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC\xF0\x9F\x98\x80\n", "Gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"nul\0inside\n"s, "nul\0inside"s},
        {std::string(kMaxPasswordBytes, 'x') + "\n", std::string(kMaxPasswordBytes, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Result<Secret> read = ReadLine(c.input);
        ASSERT_TRUE(read.ok()) << read.error().description;
        EXPECT_EQ(read.value().View(), c.password);
    }
}

TEST(Password, WhatCannotBeAPasswordIsRefusedWithoutShowingIt) {
    const struct {
        std::string input;
        bool failsAtEnd;
        std::string why;
    } cases[] = {
        {"", false, "no password was given"},
        {"s3cr", true, "the password could not be read"},
        {std::string(kMaxPasswordBytes + 1, 'x'), false, "the password is too long"},
        {"s3cr\xC3(t\n", false, "the password is not valid UTF-8"},
        {"\xED\xA0\x80\n", false, "the password is not valid UTF-8"},  // a surrogate
        {"\xC0\xAF\n", false, "the password is not valid UTF-8"},      // overlong
        {"tail\xE2\x82\n", false, "the password is not valid UTF-8"},  // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Result<Secret> read = ReadLine(c.input, c.failsAtEnd);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().description, c.why);
    }
}

TEST(Password, ASecretIsOneOwnersAndEmptyOnceMovedOrCleared) {
    Secret s;
    // Past its first buffer and on: every byte kept through each growth.
    std::string typed;
    for (int k = 0; k < 100; ++k) {
        typed += static_cast<char>('a' + k % 26);
        s.Append(typed.substr(typed.size() - 1));
    }
    EXPECT_EQ(s.View(), typed);

    Secret moved = std::move(s);
    EXPECT_EQ(moved.View(), typed);
    EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from Secret holds nothing
    Secret assigned = SecretOf("old");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.View(), typed);
    assigned.Clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(assigned.View(), "");
    static_assert(!std::is_copy_constructible_v<Secret> && !std::is_copy_assignable_v<Secret>);
}

}  // namespace
}  // namespace quorvel
