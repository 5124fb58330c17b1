// What a change of the text tool costs under Wine on a 4000 x 3000 24-bit canvas, for a line of
// 25 characters at about 72 points in "MS UI Gothic": a drag step (the last drawing restored
// from the source and the stored coverage composed again with its shadow), as a change of
// position, colour, opacity, spacing or shadow offset makes it, beside a rebuild (the font made,
// each character's coverage fetched twice from GetGlyphOutlineW, then the same step), as a
// change of text, face, size, weight, italic or the shadow switch makes it. Each rebuild takes
// another size, so the platform has no glyph of it cached.
//   text_winbench [FOLDER] [REPEATS]   (the folder is unused)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernels/lookup_tables.h"
#include "tools/core/text_render.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kPoints = 72;
const wchar_t kText[] = L"Pexaron \u30c6\u30ad\u30b9\u30c8\u633f\u5165 ABCDEFGHIJ";

struct Glyphs {
    std::vector<std::vector<uint8_t>> coverage;
    std::vector<GlyphBitmap> records;
    int32_t ascent = 0;
};

// The rebuild: a font of the tool's making, then per character the size query and the fill.
bool fetch(HDC dc, int32_t points, Glyphs* out) {
    LOGFONTW lf = {};
    lf.lfHeight = text_font_height(GetDeviceCaps(dc, LOGPIXELSY), points);
    lf.lfWeight = 400;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpynW(lf.lfFaceName, L"MS UI Gothic", LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return false;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    out->ascent = tm.tmAscent;
    out->coverage.clear();
    out->records.clear();
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    bool ok = true;
    for (const wchar_t* c = kText; *c && ok; ++c) {
        GLYPHMETRICS m = {};
        const DWORD size = GetGlyphOutlineW(dc, *c, GGO_GRAY8_BITMAP, &m, 0, nullptr, &identity);
        if (size == GDI_ERROR) {
            ok = false;
            break;
        }
        std::vector<uint8_t> bytes(
            std::max<uint64_t>(std::max<uint64_t>(size, glyph_coverage_bytes(m.gmBlackBoxX, m.gmBlackBoxY)),
                               4),
            0);
        if (size > 0 &&
            GetGlyphOutlineW(dc, *c, GGO_GRAY8_BITMAP, &m, size, bytes.data(), &identity) == GDI_ERROR)
            ok = false;
        out->coverage.push_back(std::move(bytes));
        out->records.push_back({nullptr, m.gmBlackBoxX, m.gmBlackBoxY, m.gmptGlyphOrigin.x,
                                m.gmptGlyphOrigin.y, m.gmCellIncX, m.gmCellIncY});
    }
    for (size_t i = 0; i < out->records.size(); ++i) out->records[i].coverage = out->coverage[i].data();
    SelectObject(dc, old);
    DeleteObject(font);
    return ok;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
    if (repeats < 1) return 1;
    HDC dc = CreateCompatibleDC(nullptr);
    Glyphs glyphs;
    if (!dc || !fetch(dc, kPoints, &glyphs)) {
        std::printf("text_winbench: the glyphs could not be fetched\n");
        return 1;
    }
    const int32_t stride = (kWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> source(size_t(stride) * kHeight), canvas;
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + i / 4093);
    canvas = source;
    std::vector<uint8_t> blend(kBlendTableSize);
    build_blend_table(blend.data());
    uint8_t coverage_table[65];
    build_text_coverage_table(coverage_table);
    uint8_t percent[kPercentTableSize];
    build_percent_table(percent);
    const TextTables tables{blend.data(), coverage_table, percent};
    const TextCanvas view{canvas.data(), source.data(), kWidth, kHeight, stride};
    TextStyle style;
    style.opacity = 70;
    style.ascent = glyphs.ascent;

    std::printf("%d x %d canvas, %zu characters at %d points, %d repeats\n", kWidth, kHeight,
                glyphs.records.size(), kPoints, repeats);
    TextDrawing last =
        compose_text(view, glyphs.records.data(), glyphs.records.size(), style, 100, 100, tables);
    const int steps = repeats * 10;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= steps; ++i) {
        restore_text_area(view, last);
        last = compose_text(view, glyphs.records.data(), glyphs.records.size(), style, 100 + i % 64,
                            100 + i % 40, tables);
    }
    const double step = seconds_since(t0) / steps;

    t0 = std::chrono::steady_clock::now();
    for (int r = 1; r <= repeats; ++r) {
        if (!fetch(dc, kPoints + r, &glyphs)) return 1;
        restore_text_area(view, last);
        last = compose_text(view, glyphs.records.data(), glyphs.records.size(), style, 100, 100, tables);
    }
    const double rebuild = seconds_since(t0) / repeats;
    std::printf("drag step (compose only):  %8.3f ms\n", step * 1000);
    std::printf("rebuild (fetch + compose): %8.3f ms; %.2f x a drag step\n", rebuild * 1000, rebuild / step);
    DeleteDC(dc);
    return 0;
}
