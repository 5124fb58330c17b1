// The programs keep their texts and paths as UTF-16 in char16_t, the type the portable code
// knows; Win32 takes the same 16-bit code units as wchar_t. This is where the two meet.
#pragma once

#include <string>

inline const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

inline const wchar_t* wide(const std::u16string& text) {
    return wide(text.c_str());
}
