// Texts between the 8-bit code page of the files' text fields and UTF-16.
#pragma once

#include <cstddef>
#include <string>

// At most `capacity` bytes, up to the first zero, in the system's ANSI code page.
std::u16string ansi_to_utf16(const char* bytes, size_t capacity);
// The whole text in the system's ANSI code page.
std::string utf16_to_ansi(const char16_t* text, size_t count);
