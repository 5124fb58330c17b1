// The comment text between the edit field (UTF-16) and the file (the platform's 8-bit code
// page): a long text is cut where a character ends, so that what is written is always a
// readable prefix of what was typed, never an empty or broken text.
#pragma once

#include <cstddef>
#include <string>

// What the comment dialogs keep: 10,000 units of text with the terminator.
constexpr size_t kCommentMaxChars = 10000;
constexpr size_t kCommentMaxBytes = 9999;  // the writers' buffers hold a terminator after them

// Encodes `count` UTF-16 units; the platform's code page on Windows.
using CommentEncoder = std::string (*)(const char16_t* text, size_t count);

// The whole text when its encoding fits `limit_bytes`, else the encoding of its longest prefix
// that fits and ends between two characters (a surrogate pair is never split).
std::string encode_comment_text(std::u16string_view text, size_t limit_bytes, CommentEncoder encode);

// The first `limit` units of the text, one fewer when the last would be the first half of a
// surrogate pair.
std::u16string_view cut_at_character(std::u16string_view text, size_t limit);
