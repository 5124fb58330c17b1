// The dialogs' own texts: captions, labels, messages and file names (the error box's texts are
// the program's shared table).
#pragma once

// ---- Options, keys, cache information, display information, wallpaper, version

// ---- Comments, PNG text, Exif, rename, batch rename

// ---- Batch conversion

// ---- Printing
// The face of the printed and previewed captions.
constexpr char16_t kPrintFontFace[] = u"MS UI Gothic";
