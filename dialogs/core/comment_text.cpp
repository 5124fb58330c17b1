/*
 * Encodes a UTF-16 comment within a byte limit by binary-searching the longest prefix whose
 * encoding fits, then stepping the cut back off a trailing high surrogate.
 */
#include "dialogs/core/comment_text.h"

namespace {

bool high_surrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

std::u16string_view cut_at_character(std::u16string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    if (limit > 0 && high_surrogate(text[limit - 1])) --limit;
    return text.substr(0, limit);
}

std::string encode_comment_text(std::u16string_view text, size_t limit_bytes, CommentEncoder encode) {
    std::string whole = encode(text.data(), text.size());
    if (whole.size() <= limit_bytes) return whole;
    // The encoded size grows with the prefix: search the longest prefix that fits.
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        // Rounding the midpoint up makes low = middle always advance. With low 3 and high 4,
        // middle is 4 rather than 3, which would loop forever.
        const size_t middle = low + (high - low + 1) / 2;
        if (encode(text.data(), middle).size() <= limit_bytes)
            low = middle;
        else
            high = middle - 1;
    }
    const std::u16string_view prefix = cut_at_character(text, low);
    return encode(prefix.data(), prefix.size());
}
