/*
 * Checks the batch preview's pure rules, with no windows involved. batch_preview_layout picks a
 * zoom percent, a display size and a window rectangle from the picture size, the frame size, the
 * work area, the dialog rectangle and a smallest window width. batch_preview_title formats the
 * zoom and size text. batch_preview_picture_rect fits a picture into a control. batch_preview_step
 * moves among the records that the output format and the selection setting allow.
 */
#include "dialogs/core/batch_preview_rules.h"

#include <gtest/gtest.h>

namespace {

// Added to the display size to give the window size, as the checks on window width and height
// show.
constexpr int32_t kFrameWidth = 6;
constexpr int32_t kFrameHeight = 25;

TEST(BatchPreviewRules, ALargeResultIsScaledIntoTheWorkArea) {
    const BatchRect work = {0, 0, 1280, 1024};
    const BatchRect dialog = {500, 400, 700, 500};
    const BatchPreviewLayout layout =
        batch_preview_layout(4000, 3000, kFrameWidth, kFrameHeight, work, dialog, 112);
    // min(1274 x 10000 / 4000, 999 x 10000 / 3000) + 1 = 3185 + 1: 31 %.
    EXPECT_EQ(layout.percent, 31);
    // The display size uses the percent plus one, in hundredths: 4000 x 3186 / 10000 = 1274 and
    // 3000 x 3186 / 10000 = 955, so the 1280 x 980 window fits the work area.
    EXPECT_EQ(layout.display_width, 4000 * 3186 / 10000);
    EXPECT_EQ(layout.display_height, 3000 * 3186 / 10000);
    // The window must lie wholly inside the work area.
    EXPECT_GE(layout.window.left, work.left);
    EXPECT_GE(layout.window.top, work.top);
    EXPECT_LE(layout.window.right, work.right);
    EXPECT_LE(layout.window.bottom, work.bottom);
    EXPECT_EQ(layout.window.width(), kFrameWidth + layout.display_width);
    EXPECT_EQ(layout.window.height(), kFrameHeight + layout.display_height);
}

TEST(BatchPreviewRules, ASmallResultShowsAtItsOwnSizeCentredOnTheDialog) {
    const BatchRect work = {0, 0, 1280, 1024};
    const BatchPreviewLayout layout =
        batch_preview_layout(300, 200, kFrameWidth, kFrameHeight, work, {400, 300, 500, 400}, 112);
    EXPECT_EQ(layout.percent, 100);
    EXPECT_EQ(layout.display_width, 300);
    EXPECT_EQ(layout.display_height, 200);
    // The window is centred on the dialog's centre (450, 350), less half of 306 x 225, the picture
    // plus the frame.
    EXPECT_EQ(layout.window.left, 450 - (306 >> 1));
    EXPECT_EQ(layout.window.top, 350 - (225 >> 1));
    // Near an edge it moves in; a narrow picture is widened to the smallest window.
    const BatchPreviewLayout edge =
        batch_preview_layout(20, 900, kFrameWidth, kFrameHeight, work, {1200, 900, 1280, 1000}, 112);
    // 112 is the smallest window width, so the 20-pixel picture is shown 112 - 6 = 106 wide.
    EXPECT_EQ(edge.display_width, 112 - kFrameWidth);
    // A dialog at the bottom-right corner pushes the window back until it meets the work area's
    // right and bottom edges.
    EXPECT_EQ(edge.window.right, 1280);
    EXPECT_EQ(edge.window.bottom, 1024);
    const BatchPreviewLayout corner =
        batch_preview_layout(300, 200, kFrameWidth, kFrameHeight, {100, 50, 1280, 1024}, {0, 0, 10, 10}, 112);
    // A dialog above and left of the work area clamps the window to the work area's top-left
    // corner.
    EXPECT_EQ(corner.window.left, 100);
    EXPECT_EQ(corner.window.top, 50);
}

TEST(BatchPreviewRules, TitleShowsZoomAndKilobytes) {
    // Kilobytes are whole units rounded down, with a thousands separator: 1234 x 1024 + 1023 bytes
    // gives 1,234KB, and 1023 bytes gives 0KB.
    EXPECT_EQ(batch_preview_title(25, 1234u * 1024u + 1023u),
              u"25% / 1,234KB  (↓=進む,↑=戻る,←=先頭,→=末尾/左クリック=進む,右クリック=終了)");
    EXPECT_EQ(batch_preview_title(100, 1023),
              u"100% / 0KB  (↓=進む,↑=戻る,←=先頭,→=末尾/左クリック=進む,右クリック=終了)");
}

TEST(BatchPreviewRules, PictureFitsItsControl) {
    struct Case {
        int32_t cw, ch, iw, ih;
        BatchRect expected;
    };
    // Traced for the height-binds case: 100 x 400 scaled by 100 / 400 becomes 25 x 100, and (200 -
    // 25) / 2 = 87 places it at 87..112.
    const Case cases[] = {
        {200, 100, 50, 40, {75, 30, 125, 70}},    // fits: own size, centred
        {200, 100, 400, 100, {0, 25, 200, 75}},   // width binds: at the left edge
        {200, 100, 100, 400, {87, 0, 112, 100}},  // height binds: centred horizontally
        {200, 100, 20000, 1, {0, 49, 200, 50}},   // never thinner than one pixel
    };
    for (const Case& c : cases) {
        const BatchRect r = batch_preview_picture_rect(c.cw, c.ch, c.iw, c.ih);
        EXPECT_EQ(r.left, c.expected.left) << c.iw << "x" << c.ih;
        EXPECT_EQ(r.top, c.expected.top) << c.iw << "x" << c.ih;
        EXPECT_EQ(r.right, c.expected.right) << c.iw << "x" << c.ih;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.iw << "x" << c.ih;
    }
}

TEST(BatchPreviewRules, StepsGoOnlyToEligibleRecords) {
    // In the cases, the PNG format can land on every record, while the JPEG transform skips both
    // records whose second field is 2. The selection setting limits the steps to records whose
    // last field is true.
    const std::vector<BatchInputRecord> records = {{u"a.png", 2, false},
                                                   {u"b.jpg", 3, true},
                                                   {u"c.jpg", 3, false},
                                                   {u"d.png", 2, true},
                                                   {u"e.jpg", 3, true}};
    using S = BatchPreviewStep;
    struct Case {
        int32_t format;
        bool selected;
        int32_t current;
        S step;
        int32_t expected;
    };
    const Case cases[] = {
        {kBatchFormatPng, false, -1, S::next, 0},
        {kBatchFormatPng, false, 4, S::next, 4},
        {kBatchFormatPng, false, 2, S::previous, 1},
        {kBatchFormatPng, true, 1, S::next, 3},
        {kBatchFormatPng, true, 3, S::first, 1},
        {kBatchFormatPng, true, 1, S::last, 4},
        {kBatchFormatJpegTransform, false, 1, S::next, 2},
        {kBatchFormatJpegTransform, true, 1, S::next, 4},
        {kBatchFormatJpegTransform, true, 4, S::previous, 1},
    };
    // The failure message names the case by format, selection and starting record.
    for (const Case& c : cases)
        EXPECT_EQ(batch_preview_step(records, c.format, c.selected, c.current, c.step), c.expected)
            << c.format << "/" << c.selected << "/" << c.current;
    // One selected file: every key stays on it.
    const std::vector<BatchInputRecord> one = {
        {u"a.png", 2, false}, {u"b.png", 2, true}, {u"c.png", 2, false}};
    // With one eligible record, every step returns that record.
    for (S step : {S::next, S::previous, S::first, S::last})
        EXPECT_EQ(batch_preview_step(one, kBatchFormatPng, true, 1, step), 1);
}

}  // namespace
