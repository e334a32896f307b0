/*
 * Checks the text decoding of command output with table-driven cases. DecodeFileBytes is tested on
 * UTF-8 with and without a mark, marked UTF-16 in both byte orders, ANSI bytes, a truncated
 * sequence, ASCII and empty input. DecodeUtf16 is tested with and without a mark and with an odd
 * byte. IsUtf8 is tested on valid and invalid bytes.
 */
#include "pkg/platform/output_text.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

// A stand-in for the ANSI code page: cp1252's e-acute, marked so that the
// test sees which bytes were handed to it.
std::string FakeAnsi(std::string_view bytes) {
    // Only byte 0xE9 is translated, to its two-byte UTF-8 form; every other byte passes through
    // unchanged. Inputs expected to take the ANSI path should therefore hold no other non-ASCII
    // byte.
    std::string out = "ansi:";
    for (char c : bytes) out += c == '\xe9' ? std::string("\xc3\xa9") : std::string(1, c);
    return out;
}

TEST(DecodeFileBytes, EachKindOfFileTextComesOutAsItsCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    // The UTF-16 cases give explicit lengths because their literals contain NUL bytes that would
    // otherwise end the string.
    const Case cases[] = {
        {"UTF-8 with Cyrillic and CJK",
         "# \xd0\x9a\xd0\xbe\xd0\xbc \xe6\x97\xa5\xe6\x9c\xac \xe2\x98\x83\r\n",
         "# \xd0\x9a\xd0\xbe\xd0\xbc \xe6\x97\xa5\xe6\x9c\xac \xe2\x98\x83\r\n"},
        {"UTF-8 with a byte-order mark", "\xef\xbb\xbf<?xml?><site name=\"Caf\xc3\xa9\"/>",
         "<?xml?><site name=\"Caf\xc3\xa9\"/>"},
        {"a mark alone", "\xef\xbb\xbf", ""},
        {"UTF-16 little-endian with its mark",
         std::string("\xff\xfe"
                     "c\0a\0f\0\xe9\0",
                     10),
         "caf\xc3\xa9"},
        {"UTF-16 big-endian with its mark", std::string("\xfe\xff\0c\x04\x10", 6), "c\xd0\x90"},
        {"ANSI bytes", "caf\xe9\r\n", "ansi:caf\xc3\xa9\r\n"},
        {"a truncated UTF-8 sequence is not UTF-8", "ok \xd0", "ansi:ok \xd0"},
        {"ASCII", "127.0.0.1 localhost", "127.0.0.1 localhost"},
        {"nothing", "", ""},
    };
    // The case name goes into the failure message so that a failing row can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(DecodeFileBytes(c.bytes, FakeAnsi), c.want) << c.name;
}

// The expected text has no "ansi:" prefix: after a UTF-8 mark, invalid bytes never reach the ANSI
// decoder.
TEST(DecodeFileBytes, BytesAfterAUtf8MarkThatAreNotUtf8StayVisible) {
    EXPECT_EQ(DecodeFileBytes("\xef\xbb\xbf"
                              "a\xe9",
                              FakeAnsi),
              "a\xef\xbf\xbd");
}

TEST(DecodeUtf16, ListingsOfNamesKeepEveryCharacter) {
    // No mark is present, so little-endian order is assumed.
    EXPECT_EQ(DecodeUtf16(std::string("\x38\x04\x3c\x04\x4f\x04.\0c\0\r\0\n\0", 14)),
              "\xd0\xb8\xd0\xbc\xd1\x8f.c\r\n");
    // A little-endian mark is dropped from the output.
    EXPECT_EQ(DecodeUtf16(std::string("\xff\xfe"
                                      "a\0",
                                      4)),
              "a");
    EXPECT_EQ(DecodeUtf16(std::string("\x3d\xd8\x00\xde", 4)), "\xf0\x9f\x98\x80");
    // An odd trailing byte yields U+FFFD after the text of the complete pairs.
    EXPECT_EQ(DecodeUtf16(std::string("a\0b", 3)), "a\xef\xbf\xbd");
    EXPECT_EQ(DecodeUtf16(""), "");
}

TEST(IsUtf8, TellsUtf8FromOtherBytes) {
    // Empty input counts as UTF-8.
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_TRUE(IsUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_FALSE(IsUtf8("caf\xe9"));
    EXPECT_FALSE(IsUtf8("\xed\xa0\x80"));  // a surrogate written as UTF-8
}

}  // namespace
}  // namespace quillet::platform
