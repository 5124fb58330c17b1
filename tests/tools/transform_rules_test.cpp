#include "tools/core/transform_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "shell/core/settings_store.h"

namespace {

std::string narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

TEST(TransformPresets, DialogValuesAreDigitsCappedAt9999) {
    const struct {
        const char16_t* text;
        int32_t want;
    } cases[] = {{u"", 0},        {u"0", 0},        {u"1024", 1024},
                 {u"9999", 9999}, {u"10000", 9999}, {u"99999999999999999999", 9999},
                 {u"12x4", 12},   {u"x12", 0}};
    for (const auto& c : cases) EXPECT_EQ(parse_preset_value(c.text), c.want) << narrow(c.text);
}

TEST(TransformPresets, RatioPairsNeedBothValuesSizePresetsKeepALoneOne) {
    TransformPresets p;
    store_ratio_preset(&p, 1, 1024, 768);
    store_ratio_preset(&p, 2, 640, 0);
    store_ratio_preset(&p, 3, 0, 480);
    EXPECT_EQ(narrow(ratio_preset_text(p, 1)), "1024:768");
    EXPECT_EQ(narrow(ratio_preset_text(p, 2)), "-");
    EXPECT_EQ(p.widths[2], 0);
    EXPECT_EQ(narrow(ratio_preset_text(p, 3)), "-");
    EXPECT_EQ(p.heights[3], 0);
    EXPECT_TRUE(preset_is_ratio(p, 1));
    EXPECT_FALSE(preset_is_ratio(p, 2));
    EXPECT_FALSE(preset_is_ratio(p, 0));  // the "-" item is never a ratio
    EXPECT_EQ(narrow(ratio_dialog_text(p, 1, true)), "768");
    EXPECT_EQ(narrow(ratio_dialog_text(p, 2, false)), "");

    TransformPresets s;
    store_size_preset(&s, 1, 1024, 768);
    store_size_preset(&s, 2, 240, 0);
    store_size_preset(&s, 3, 0, 120);
    store_size_preset(&s, 4, 0, 0);
    EXPECT_EQ(narrow(size_preset_text(s, 1)), "W:1024 H:768");
    EXPECT_EQ(narrow(size_preset_text(s, 2)), "W:240 ");
    EXPECT_EQ(narrow(size_preset_text(s, 3)), "H:120");
    EXPECT_EQ(narrow(size_preset_text(s, 4)), "-");
    EXPECT_EQ(narrow(size_dialog_text(s, 2, false)), "240");
    EXPECT_EQ(narrow(size_dialog_text(s, 2, true)), "");
}

// The slots as a settings file on disk gives them: defaults when absent, every stored value
// clamped, the pairs in their two slot runs.
TEST(TransformPresets, SlotsReadFromAFileAreClampedAndLaidOutInTwoRuns) {
    const std::string path = std::string(::testing::TempDir()) + "transform_slots.ini";
    std::remove(path.c_str());
    const std::u16string file(path.begin(), path.end());

    TrimmingSettings trim;
    load_settings_file(file, kTrimmingSlots, &trim);
    EXPECT_EQ(trim.presets.widths[1], 1024);
    EXPECT_EQ(trim.presets.heights[1], 768);
    EXPECT_EQ(trim.presets.widths[3], 1440);
    EXPECT_EQ(trim.presets.heights[3], 900);
    EXPECT_EQ(trim.presets.widths[8], 0);
    ResizeSettings size;
    load_settings_file(file, kResizeSlots, &size);
    EXPECT_EQ(size.presets.widths[2], 240);
    EXPECT_EQ(size.presets.heights[2], 0);
    EXPECT_EQ(size.presets.heights[3], 120);
    RotationSettings rotation;
    load_settings_file(file, kRotationSlots, &rotation);
    EXPECT_EQ(rotation.grid, 1);
    EXPECT_EQ(rotation.background, 0xFFFFFF);

    {
        SettingsWriter writer = settings_open_write(file);
        ASSERT_TRUE(writer.ok);
        settings_write_int(writer, 344, -5);     // preset 1 width
        settings_write_int(writer, 345, 70000);  // preset 1 height
        settings_write_int(writer, 386, 16);     // preset 6 width
        settings_write_int(writer, 387, 9);
        settings_write_int(writer, 354, 42);  // chosen ratio beyond 8
        settings_write_int(writer, 397, 77);  // resize preset 8 height
        settings_write_int(writer, 366, 5);
        ASSERT_TRUE(settings_close_write(writer));
    }
    load_settings_file(file, kTrimmingSlots, &trim);
    EXPECT_EQ(trim.presets.widths[1], 0);
    EXPECT_EQ(trim.presets.heights[1], 9999);
    EXPECT_FALSE(preset_is_ratio(trim.presets, 1));
    EXPECT_EQ(trim.presets.widths[6], 16);
    EXPECT_EQ(trim.presets.heights[6], 9);
    EXPECT_EQ(trim.chosen_ratio, 8);
    load_settings_file(file, kResizeSlots, &size);
    EXPECT_EQ(size.presets.heights[8], 77);
    load_settings_file(file, kRotationSlots, &rotation);
    EXPECT_EQ(rotation.line_mode, 1);
    EXPECT_EQ(preset_width_slot(344, 386, 5), 352);
    EXPECT_EQ(preset_width_slot(355, 392, 7), 394);
    std::remove(path.c_str());
}

TEST(Trimming, HitZonesAroundTheFrame) {
    // Frame 100,50 - 200,150; the margin is 7 view pixels on both sides of each edge.
    const struct {
        int32_t x, y, zone;
    } cases[] = {
        {50, 100, 0},  {93, 100, 0},  {94, 100, 1},  {106, 100, 1}, {107, 100, 9}, {150, 100, 9},
        {193, 100, 9}, {194, 100, 3}, {206, 100, 3}, {207, 100, 0}, {150, 43, 0},  {150, 44, 2},
        {150, 56, 2},  {150, 144, 4}, {150, 156, 4}, {150, 157, 0}, {100, 50, 5},  {200, 50, 6},
        {200, 150, 7}, {100, 150, 8}, {106, 56, 5},  {194, 144, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimming_hit_zone(c.x, c.y, 100, 50, 200, 150), c.zone) << c.x << "," << c.y;
    // On a frame smaller than the margins left wins over right and top over bottom.
    EXPECT_EQ(trimming_hit_zone(12, 12, 10, 10, 14, 14), 5);
    EXPECT_EQ(trimming_hit_zone(14, 12, 10, 10, 14, 12), 5);
}

TEST(Trimming, RatioSplitRoundsHalfAwayAndNeverDividesByZero) {
    const struct {
        int32_t length, w, h, want_w, want_h;
    } cases[] = {
        {70, 1024, 768, 40, 30}, {7, 4, 3, 4, 3},  {-7, 4, 3, -4, -3}, {5, 1, 1, 3, 3},
        {-5, 1, 1, -3, -3},      {0, 16, 9, 0, 0}, {10, 0, 0, 0, 0},   {10, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const SplitLength s = ratio_split_length(c.length, c.w, c.h);
        EXPECT_EQ(s.w, c.want_w) << c.length << " " << c.w << ":" << c.h;
        EXPECT_EQ(s.h, c.want_h) << c.length << " " << c.w << ":" << c.h;
    }
}

TEST(Trimming, RatioCornerDragKeepsFourToThreeAndRefusesToLeaveTheImage) {
    const TrimRect r{10, 10, 50, 40};
    int32_t cx = -1, cy = -1;
    // Bottom-right from the fixed top-left: L = 60 + 45 = 105 -> 60 x 45.
    ASSERT_TRUE(ratio_corner(7, 70, 55, r, 1024, 768, 200, 100, &cx, &cy));
    EXPECT_EQ(cx, 70);
    EXPECT_EQ(cy, 55);
    EXPECT_EQ((cx - r.x1) * 3, (cy - r.y1) * 4);
    // Top-left from the fixed bottom-right: the distances count the other way.
    ASSERT_TRUE(ratio_corner(5, 2, 4, r, 4, 3, 200, 100, &cx, &cy));
    EXPECT_EQ(cx, 50 - 48);
    EXPECT_EQ(cy, 40 - 36);
    ASSERT_TRUE(ratio_corner(6, 60, 20, r, 4, 3, 200, 100, &cx, &cy));
    EXPECT_EQ(cx, 10 + 40);
    EXPECT_EQ(cy, 40 - 30);
    cx = cy = -1;
    // Beyond the bottom of a 100-row image: nothing changes.
    EXPECT_FALSE(ratio_corner(7, 190, 95, r, 4, 3, 200, 100, &cx, &cy));
    EXPECT_EQ(cx, -1);
    EXPECT_FALSE(ratio_corner(8, -20, 60, r, 4, 3, 200, 100, &cx, &cy));
    EXPECT_FALSE(ratio_corner(1, 20, 20, r, 4, 3, 200, 100, &cx, &cy));
    EXPECT_FALSE(ratio_corner(7, 20, 20, r, 0, 3, 200, 100, &cx, &cy));
}

TEST(Trimming, SpanAboutACentreIsPushedInsideOrRefused) {
    const struct {
        int32_t centre, t, limit, low, high;
        bool fits;
    } cases[] = {
        {50, 20, 100, 40, 60, true}, {50, 21, 100, 39, 60, true}, {5, 20, 100, 0, 20, true},
        {95, 20, 100, 79, 99, true}, {50, 99, 100, 0, 99, true},  {50, 100, 100, -1, 99, false},
        {0, 0, 1, 0, 0, true},
    };
    for (const auto& c : cases) {
        const Span s = place_span(c.centre, c.t, c.limit);
        EXPECT_EQ(s.low, c.low) << c.centre << " " << c.t;
        EXPECT_EQ(s.high, c.high) << c.centre << " " << c.t;
        EXPECT_EQ(s.fits, c.fits) << c.centre << " " << c.t;
    }
}

TEST(Trimming, MovedRectangleKeepsItsSizeAndPinsToTheEdges) {
    const TrimRect r{10, 20, 29, 49};
    const struct {
        int32_t dx, dy;
        TrimRect want;
    } cases[] = {
        {5, -3, {15, 17, 34, 46}}, {-50, 0, {0, 20, 19, 49}}, {500, 0, {80, 20, 99, 49}},
        {0, -30, {10, 0, 29, 29}}, {0, 40, {10, 30, 29, 59}},
    };
    for (const auto& c : cases) {
        const TrimRect m = move_trim_rect(r, c.dx, c.dy, 100, 60);
        EXPECT_EQ(m.x1, c.want.x1) << c.dx << "," << c.dy;
        EXPECT_EQ(m.y1, c.want.y1) << c.dx << "," << c.dy;
        EXPECT_EQ(m.x2, c.want.x2) << c.dx << "," << c.dy;
        EXPECT_EQ(m.y2, c.want.y2) << c.dx << "," << c.dy;
    }
}

TEST(Resize, LimitsAndAspectRules) {
    EXPECT_EQ(resize_limit(7), 14);
    EXPECT_EQ(resize_limit(20000), 25000);
    EXPECT_EQ(resize_limit(10000), 20000);
    // 20,000 x 10,000: a height of 15,000 with the ratio kept asks for 30,000, limited to 25,000.
    EXPECT_EQ(resize_follow(15000, 10000, 20000, resize_limit(20000)), 25000);
    // 7 x 5 at 50 %: 3.5 and 2.5 round away from zero.
    EXPECT_EQ(resize_from_percent(7, 50), 4);
    EXPECT_EQ(resize_from_percent(5, 50), 3);
    EXPECT_EQ(resize_from_percent(5, 1), 1);
    EXPECT_EQ(resize_follow(4, 7, 5, 10), 3);   // round(4 x 5 / 7) = round(2.857)
    EXPECT_EQ(resize_follow(1, 100, 1, 2), 1);  // never below 1
    EXPECT_EQ(resize_percent(4, 7), 57);
    EXPECT_EQ(resize_percent(14, 7), 200);
}

// Values beyond the range clamp in floating point before they become an integer; a text whose
// tenths no integer holds ("1e300"), an infinity or a NaN leaves the stored angle as it was.
TEST(Rotation, AngleTextIsClampedInFloatingPointAndRejectsNonFinite) {
    const struct {
        const char16_t* text;
        bool ok;
        int32_t tenths;
    } cases[] = {
        {u"0.0", true, 0},         {u"-10", true, -100},    {u"200", true, 1800},
        {u"-200", true, -1800},    {u"12.34", true, 123},   {u"12.35", true, 124},
        {u"-12.35", true, -124},   {u"0.05", true, 1},      {u"-0.05", true, -1},
        {u"1e300", false, 0},      {u"-1e300", false, 0},   {u"", true, 0},
        {u"abc", true, 0},         {u"45deg", true, 450},   {u"inf", false, 0},
        {u"-inf", false, 0},       {u"nan", false, 0},      {u"180.04", true, 1800},
        {u"1e8", true, 1800},      {u"-1e8", true, -1800},  {u"1e9", false, 0},
        {u"1e999", false, 0},      {u"Infinity", false, 0}, {u"+NaN", false, 0},
        {u"0x10", true, 0},        {u" 45", true, 450},     {u"+5", true, 50},
        {u".5", true, 5},          {u"5.", true, 50},       {u"12e+", true, 120},
        {u"1e1", true, 100},       {u"-", true, 0},         {u"90.0000001", true, 900},
        {u"-179.96", true, -1800},
    };
    for (const auto& c : cases) {
        int32_t t = 777;
        EXPECT_EQ(parse_angle_text(c.text, &t), c.ok) << narrow(c.text);
        EXPECT_EQ(t, c.ok ? c.tenths : 777) << narrow(c.text);
    }
}

TEST(Rotation, StoredAnglesAndTheirText) {
    EXPECT_EQ(stored_angle(-100), 3500);
    EXPECT_EQ(stored_angle(1800), 1800);
    EXPECT_EQ(signed_angle(3500), -100);
    EXPECT_EQ(signed_angle(1800), 1800);
    EXPECT_EQ(narrow(format_angle(3500)), "-10.0");
    EXPECT_EQ(narrow(format_angle(0)), "0.0");
    EXPECT_EQ(narrow(format_angle(1800)), "180.0");
    EXPECT_EQ(narrow(format_angle(3599)), "-0.1");
    EXPECT_EQ(narrow(format_tenths(-1800)), "-180.0");
    // A reference line's correction is shown as printf shows it, and reads back to its tenths.
    const struct {
        double degrees;
        const char* text;
        int32_t tenths;
    } shown[] = {{-4.97, "-5.0", -50}, {5.03, "5.0", 50}, {-0.04, "-0.0", 0}, {89.96, "90.0", 900}};
    for (const auto& c : shown) {
        const std::u16string text = format_degrees(c.degrees);
        EXPECT_EQ(narrow(text), c.text);
        int32_t t = 777;
        ASSERT_TRUE(parse_angle_text(text, &t));
        EXPECT_EQ(t, c.tenths) << c.text;
    }
}

TEST(Rotation, ReferenceLineCorrectsTheCurrentAngle) {
    double d = 0;
    // A line sloping down to the right by 5 degrees at angle 0: -5.0 in line mode 0.
    const int32_t dx = 1000, dy = 87;  // atan(0.087) = 4.97 degrees
    ASSERT_TRUE(reference_line_angle(dx, dy, 0, 0, &d));
    EXPECT_NEAR(d, -4.97, 0.01);
    // The same line at a stored 10.0 degrees corrects from there.
    ASSERT_TRUE(reference_line_angle(dx, dy, 0, 100, &d));
    EXPECT_NEAR(d, 5.03, 0.01);
    // Drawn right to left it means the same horizontal.
    ASSERT_TRUE(reference_line_angle(-dx, -dy, 0, 0, &d));
    EXPECT_NEAR(d, -4.97, 0.01);
    // A nearly vertical line in line mode 1: (x, y) = (-dy, dx).
    ASSERT_TRUE(reference_line_angle(87, 1000, 1, 0, &d));
    EXPECT_NEAR(d, 4.97, 0.01);
    // At a stored -10.0 (3500 tenths) the difference wraps into -90..90.
    ASSERT_TRUE(reference_line_angle(dx, 0, 0, 3500, &d));
    EXPECT_NEAR(d, -10.0, 1e-9);
    // Shorter than 9 pixels in both directions: ignored.
    EXPECT_FALSE(reference_line_angle(8, -8, 0, 0, &d));
    EXPECT_TRUE(reference_line_angle(9, 0, 0, 0, &d));
}

TEST(Rotation, RotatedSizeHoldsTheWholeImage) {
    const struct {
        int32_t w, h, angle, want_w, want_h;
    } cases[] = {
        {400, 300, 900, 305, 405}, {400, 300, 1800, 405, 305}, {400, 300, 2700, 305, 405},
        {400, 300, 450, 499, 499}, {1, 1, 3599, 6, 6},
    };
    for (const auto& c : cases) {
        const RotatedSize s = rotated_size(c.w, c.h, c.angle);
        EXPECT_EQ(s.width, c.want_w) << c.angle;
        EXPECT_EQ(s.height, c.want_h) << c.angle;
    }
}

TEST(FixedRotations, OrientationTableComposesLikeTheTurnsItNames) {
    // Four quarter turns come back to 0; each mirror is its own inverse; mirrors after 180
    // degrees swap; a quarter turn after a mirror has no state.
    int32_t s = 0;
    for (int i = 1; i <= 4; ++i) {
        s = next_orientation_state(s, 1);
        EXPECT_EQ(s, i % 4);
    }
    EXPECT_EQ(next_orientation_state(next_orientation_state(0, 4), 4), 0);
    EXPECT_EQ(next_orientation_state(next_orientation_state(0, 5), 5), 0);
    EXPECT_EQ(next_orientation_state(2, 4), 5);
    EXPECT_EQ(next_orientation_state(2, 5), 4);
    EXPECT_EQ(next_orientation_state(1, 4), -1);
    EXPECT_EQ(next_orientation_state(4, 1), -1);
    EXPECT_EQ(next_orientation_state(4, 5), 2);
    EXPECT_EQ(next_orientation_state(3, 1), 0);
    EXPECT_EQ(next_orientation_state(1, 3), 0);
    EXPECT_EQ(next_orientation_state(6, 1), -1);
    EXPECT_EQ(next_orientation_state(0, 6), -1);
    // Every defined transition agrees with composing the turns on a 2x2 pattern of corners.
    auto apply = [](int type, std::array<int, 4> c) {  // corners tl, tr, br, bl
        switch (type) {
            case 1: return std::array<int, 4>{c[3], c[0], c[1], c[2]};
            case 2: return std::array<int, 4>{c[2], c[3], c[0], c[1]};
            case 3: return std::array<int, 4>{c[1], c[2], c[3], c[0]};
            case 4: return std::array<int, 4>{c[1], c[0], c[3], c[2]};
            default: return std::array<int, 4>{c[3], c[2], c[1], c[0]};
        }
    };
    const std::array<int, 4> start{0, 1, 2, 3};
    for (int state = 0; state <= 5; ++state)
        for (int type = 1; type <= 5; ++type) {
            const int next = next_orientation_state(state, type);
            if (next < 0) continue;
            const auto from = state == 0 ? start : apply(state, start);
            const auto want = next == 0 ? start : apply(next, start);
            EXPECT_EQ(apply(type, from), want) << state << " " << type;
        }
}

}  // namespace
