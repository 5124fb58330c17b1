// The twelve display texts of an ExifSummary, shared by the Exif shooting-data dialog and the
// main window's information pane.
#pragma once

#include <cstddef>
#include <string>

#include "codecs/jpeg/exif.h"

constexpr int kExifFieldCount = 12;
constexpr int kExifFieldChars = 64;  // terminator included

// Turns the summary's ANSI texts (maker, model, date-time) into UTF-16; the platform's code page
// on Windows.
using AnsiTextConverter = std::u16string (*)(const char* bytes, size_t count);

// Fills the texts (cleared by the caller), each cut to 63 characters.
void format_exif_fields(const ExifSummary& summary, AnsiTextConverter convert,
                        char16_t (*texts)[kExifFieldChars]);

// The text copied to the clipboard: "label:value" and a line feed for each of the twelve rows.
std::u16string exif_clipboard_text(const char16_t (*texts)[kExifFieldChars]);
