/*
 * Converts text between the system ANSI code page and UTF-16. Each direction makes two Windows
 * calls: the first measures the result and the second fills a string of exactly that size.
 */
#include "dialogs/comment_text.h"

#include <windows.h>

#include "common/win/wide_text.h"

std::u16string ansi_to_utf16(const char* bytes, size_t capacity) {
    size_t n = 0;
    while (n < capacity && bytes[n] != 0) ++n;
    if (n == 0) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes, int(n), nullptr, 0);
    // A failed measurement gives an empty string rather than an error.
    if (length <= 0) return {};
    std::u16string out(size_t(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, int(n), reinterpret_cast<wchar_t*>(&out[0]), length);
    return out;
}

std::string utf16_to_ansi(const char16_t* text, size_t count) {
    if (count == 0) return {};
    const wchar_t* units = wide(text);
    const int length = WideCharToMultiByte(CP_ACP, 0, units, int(count), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, units, int(count), &out[0], length, nullptr, nullptr);
    return out;
}
