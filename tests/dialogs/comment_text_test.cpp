// Comment texts cut to the writers' limit where a character ends.
#include "dialogs/core/comment_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands for a multibyte code page: ASCII in one byte, everything else in two (a surrogate
// pair in four), as the Japanese code page counts.
std::string two_byte_encoder(const char16_t* text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < 0x80) {
            out += char(text[i]);
        } else {
            out += char(0x80 | (text[i] >> 8));
            out += char(text[i] & 0xFF);
        }
    }
    return out;
}

TEST(CommentText, KeepsATextThatFits) {
    EXPECT_EQ(encode_comment_text(u"", 10, two_byte_encoder), "");
    EXPECT_EQ(encode_comment_text(u"abc", 3, two_byte_encoder), "abc");
}

TEST(CommentText, CutsALongTextWhereACharacterEndsAndNeverEmptiesIt) {
    const std::u16string japanese(6000, u'あ');  // 12,000 bytes
    const std::string cut = encode_comment_text(japanese, kCommentMaxBytes, two_byte_encoder);
    EXPECT_EQ(cut.size(), 9998u);  // 4,999 whole characters; the 5,000th would be 10,000 bytes
    EXPECT_EQ(cut, two_byte_encoder(japanese.data(), 4999));

    std::u16string mixed = u"a" + std::u16string(5000, u'漢');  // 1 + 10,000 bytes
    EXPECT_EQ(encode_comment_text(mixed, kCommentMaxBytes, two_byte_encoder).size(), 9999u);
}

TEST(CommentText, NeverSplitsASurrogatePair) {
    const std::u16string pair = u"\xD842\xDFB7";  // one character in two units
    EXPECT_EQ(cut_at_character(u"ab" + pair, 3), u"ab");
    EXPECT_EQ(cut_at_character(u"ab" + pair, 4), u"ab" + pair);
    EXPECT_EQ(cut_at_character(u"abc", 10), u"abc");
}

}  // namespace
