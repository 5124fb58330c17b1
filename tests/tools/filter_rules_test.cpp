/*
 * Checks the filter rules without a window: the emboss kernels against a table of screen patterns,
 * the settings loaders against files on disk holding missing, low and high values, the blur mode
 * switch and the panel field ranges, the image and buffer size limits, the values that leave an
 * image unchanged, and each preview entry point against its kernel called directly. Settings go
 * through write_settings, which writes a file, and load_from, which reads it back into a poisoned
 * struct. Previews share a Fixture holding a pseudo-random image, and bind must be called before
 * each run so the kernel writes into the chosen buffer.
 */
#include "tools/core/filter_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernels/filter_random.h"
#include "kernels/filters.h"
#include "kernels/lookup_tables.h"
#include "tests/support/test_support.h"

namespace {

// ---- Emboss kernel builder ----

// Each direction as its screen rows read top to bottom: '+' the positive weight, '-' the
// negative one, 'm' the centre, '0' none.
struct EmbossRow {
    // The direction's caption; the tests only print it in failure messages.
    const char* item;
    const char* rows[3];
};

// Entry i is the pattern build_emboss_kernel must give for direction i, for i from 0 to 7.
const EmbossRow kEmbossTable[8] = {
    {"左上", {"++0", "+m-", "0--"}}, {"上", {"+++", "0m0", "---"}},   {"右上", {"0++", "-m+", "--0"}},
    {"右", {"-0+", "-m+", "-0+"}},   {"右下", {"--0", "-m+", "0++"}}, {"下", {"---", "0m0", "+++"}},
    {"左下", {"0--", "+m-", "++0"}}, {"左", {"+0-", "+m-", "+0-"}},
};

// The kernel's k0..k8 run from the row below the pixel up to the row above it.
std::vector<int32_t> from_screen(const EmbossRow& row, int32_t plus, int32_t centre) {
    std::vector<int32_t> k(9);
    for (int screen = 0; screen < 3; ++screen) {
        for (int column = 0; column < 3; ++column) {
            const char c = row.rows[screen][column];
            // Screen row 0 lands in k6..k8 and row 2 in k0..k2. For direction 0 with plus 5 and
            // centre 0, "++0" gives k6..k8 = 5,5,0, "+m-" gives k3..k5 = 5,0,-5 and "0--" gives
            // k0..k2 = 0,-5,-5, the vector checked in WorkedExamplesAndLimits.
            k[(2 - screen) * 3 + column] = c == '+' ? plus : c == '-' ? -plus : c == 'm' ? centre : 0;
        }
    }
    return k;
}

std::vector<int32_t> coefficients(const EmbossKernel& e) {
    // Copies the nine coefficients into a vector so whole kernels compare in one EXPECT_EQ and
    // print in full on failure.
    return {e.kernel.k, e.kernel.k + 9};
}

// Monochrome puts the strength on the signed weights with a zero centre and divisor 1. Colour
// fixes the weights at 8 and puts 17 - s on the centre, so s = 1 gives centre 16 and s = 16 gives
// centre 1.
TEST(EmbossKernel, EveryDirectionStrengthAndModeFollowsTheScreenTable) {
    for (int direction = 0; direction < 8; ++direction) {
        for (int s = 1; s <= 16; ++s) {
            const EmbossKernel mono = build_emboss_kernel(direction, s, false);
            EXPECT_EQ(coefficients(mono), from_screen(kEmbossTable[direction], s, 0))
                << kEmbossTable[direction].item << " s=" << s;
            EXPECT_EQ(mono.divisor, 1) << kEmbossTable[direction].item << " s=" << s;
            const EmbossKernel colour = build_emboss_kernel(direction, s, true);
            EXPECT_EQ(coefficients(colour), from_screen(kEmbossTable[direction], 8, 17 - s))
                << kEmbossTable[direction].item << " s=" << s;
            // Three weights of each sign: only the centre is left in the sum.
            EXPECT_EQ(colour.divisor, 17 - s) << kEmbossTable[direction].item << " s=" << s;
        }
    }
}

TEST(EmbossKernel, WorkedExamplesAndLimits) {
    const int32_t s = 5;
    EXPECT_EQ(coefficients(build_emboss_kernel(0, s, false)),
              (std::vector<int32_t>{0, -s, -s, s, 0, -s, s, s, 0}));
    // Direction 3 at both ends of the strength range: the centre and divisor are 17 - 16 = 1 and
    // 17 - 1 = 16.
    const EmbossKernel strongest = build_emboss_kernel(3, 16, true);
    EXPECT_EQ(strongest.kernel.k[4], 1);
    EXPECT_EQ(strongest.divisor, 1);
    const EmbossKernel weakest = build_emboss_kernel(3, 1, true);
    EXPECT_EQ(weakest.kernel.k[4], 16);
    EXPECT_EQ(weakest.divisor, 16);

    // "下" is "上" with the signs exchanged.
    const EmbossKernel up = build_emboss_kernel(1, 7, false), down = build_emboss_kernel(5, 7, false);
    // Elementwise negation, centre included, which holds because the monochrome centre is 0.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(down.kernel.k[i], -up.kernel.k[i]) << i;

    // Directions outside 0..7 build direction 0; strengths are held to 1..16 so that every
    // coefficient stays inside the product table's -32..32.
    for (int direction : {-1, 8, 1000})
        EXPECT_EQ(coefficients(build_emboss_kernel(direction, 4, false)),
                  coefficients(build_emboss_kernel(0, 4, false)))
            << direction;
    // Strength 0 builds the same kernel as 1 (monochrome), and 99 the same as 16 (colour).
    EXPECT_EQ(coefficients(build_emboss_kernel(2, 0, false)), coefficients(build_emboss_kernel(2, 1, false)));
    EXPECT_EQ(coefficients(build_emboss_kernel(2, 99, true)), coefficients(build_emboss_kernel(2, 16, true)));
}

TEST(EmbossKernel, EdgeKernel) {
    const Kernel3x3 k = edge_extraction_kernel();
    // The eight neighbours at 1 and the centre at -8 sum to zero, so a flat area gives 0.
    EXPECT_EQ(std::vector<int32_t>(k.k, k.k + 9), (std::vector<int32_t>{1, 1, 1, 1, -8, 1, 1, 1, 1}));
}

// ---- Settings read from a file on disk ----

struct SlotValue {
    // Settings slot number, as the loaders read it.
    int slot;
    int32_t value;
};

// Writes each slot in order under the scratch name and returns the path. A failed open or close is
// recorded through EXPECT_TRUE and the test goes on.
std::u16string write_settings(const std::string& name, const std::vector<SlotValue>& values) {
    const std::u16string path = scratch_path(name);
    SettingsWriter writer = settings_open_write(path);
    EXPECT_TRUE(writer.ok);
    for (const SlotValue& v : values) settings_write_int(writer, v.slot, v.value);
    EXPECT_TRUE(settings_close_write(writer));
    return path;
}

// S is a settings struct and Load a loader taking the reader and an S*. The reader is closed only
// after the loader has filled the struct.
template <typename S, typename Load>
S load_from(const std::u16string& path, Load load) {
    S out;
    // Poisoned, so a row that read nothing shows.
    std::memset(static_cast<void*>(&out), 0x5A, sizeof out);
    SettingsReader reader = settings_open_read(path);
    load(reader, &out);
    settings_close_read(reader);
    return out;
}

// Nothing is written to this path here, so every field must come from the loader's defaults rather
// than from the 0x5A poison.
TEST(FilterSettings, MissingFileGivesTheDefaults) {
    const std::u16string path = scratch_path("filter_settings_absent.ini");
    const auto u = load_from<UnsharpSettings>(path, load_unsharp_settings);
    EXPECT_EQ(u.strength, 3);
    EXPECT_EQ(u.range, 20);
    const auto b = load_from<BlurSettings>(path, load_blur_settings);
    EXPECT_EQ(b.mode, 1);
    EXPECT_EQ(b.strength, 0);
    EXPECT_EQ(load_from<SoftFocusSettings>(path, load_soft_focus_settings).strength, 100);
    EXPECT_EQ(load_from<NoiseSettings>(path, load_noise_settings).value, 255);
    const auto e = load_from<EmbossSettings>(path, load_emboss_settings);
    EXPECT_EQ(e.direction, 0);
    EXPECT_EQ(e.strength, 1);
    EXPECT_EQ(e.colour, 0);
    const auto m = load_from<MosaicSettings>(path, load_mosaic_settings);
    EXPECT_EQ(m.square, 1);
    EXPECT_EQ(m.cell_width, 10);
    EXPECT_EQ(m.cell_height, 10);
    EXPECT_EQ(m.shift, 0);
    EXPECT_EQ(m.tile, 0);
    const auto d = load_from<DiffuseSettings>(path, load_diffuse_settings);
    EXPECT_EQ(d.density, 80);
    EXPECT_EQ(d.range, 20);
}

TEST(FilterSettings, StoredValuesOutsideTheirFieldsAreClamped) {
    // By the expectations below, slots 328..343 hold in turn: unsharp strength and range; blur
    // mode and strength; soft focus; noise; emboss direction, strength and colour; mosaic square,
    // width, height, shift and tile; and diffuse density and range.
    const std::u16string low = write_settings("filter_settings_low.ini", {{328, -5},
                                                                          {329, -1},
                                                                          {330, -3},
                                                                          {331, -9},
                                                                          {332, -1},
                                                                          {333, -70},
                                                                          {334, -2},
                                                                          {335, 0},
                                                                          {336, 2},
                                                                          {337, 6},
                                                                          {338, 1},
                                                                          {339, 0},
                                                                          {340, 3},
                                                                          {341, -1},
                                                                          {342, 0},
                                                                          {343, -100}});
    const auto u = load_from<UnsharpSettings>(low, load_unsharp_settings);
    EXPECT_EQ(u.strength, 0);
    EXPECT_EQ(u.range, 0);
    const auto b = load_from<BlurSettings>(low, load_blur_settings);
    EXPECT_EQ(b.mode, 1);  // a mode that is none of the three gives the default
    EXPECT_EQ(b.strength, 0);
    EXPECT_EQ(load_from<SoftFocusSettings>(low, load_soft_focus_settings).strength, 0);
    EXPECT_EQ(load_from<NoiseSettings>(low, load_noise_settings).value, 0);
    const auto e = load_from<EmbossSettings>(low, load_emboss_settings);
    EXPECT_EQ(e.direction, 0);  // outside the eight items: the first
    EXPECT_EQ(e.strength, 1);
    EXPECT_EQ(e.colour, 0);  // bit 0 of 2
    const auto m = load_from<MosaicSettings>(low, load_mosaic_settings);
    // The mosaic flags keep bit 0 only: the 6 in slot 337 gives 0, while 3 for shift and -1 for
    // tile give 1.
    EXPECT_EQ(m.square, 0);
    EXPECT_EQ(m.cell_width, 2);  // cells under 2 would overrun the cell buffer
    EXPECT_EQ(m.cell_height, 2);
    EXPECT_EQ(m.shift, 1);
    EXPECT_EQ(m.tile, 1);
    const auto d = load_from<DiffuseSettings>(low, load_diffuse_settings);
    EXPECT_EQ(d.density, 1);
    EXPECT_EQ(d.range, 1);

    // Slots 337, 340 and 341 are left out, and no check below reads the mosaic flags.
    const std::u16string high = write_settings("filter_settings_high.ini", {{328, 101},
                                                                            {329, 5000},
                                                                            {330, 2},
                                                                            {331, 99},
                                                                            {332, 201},
                                                                            {333, 256},
                                                                            {334, 8},
                                                                            {335, 17},
                                                                            {336, 1},
                                                                            {338, 101},
                                                                            {339, 100000},
                                                                            {342, 101},
                                                                            {343, 32768}});
    const auto uh = load_from<UnsharpSettings>(high, load_unsharp_settings);
    EXPECT_EQ(uh.strength, 100);
    EXPECT_EQ(uh.range, 100);
    const auto bh = load_from<BlurSettings>(high, load_blur_settings);
    EXPECT_EQ(bh.mode, 2);
    EXPECT_EQ(bh.strength, 20);  // the Gaussian radius, far inside the kernel's 50
    EXPECT_EQ(load_from<SoftFocusSettings>(high, load_soft_focus_settings).strength, 200);
    EXPECT_EQ(load_from<NoiseSettings>(high, load_noise_settings).value, 255);
    const auto eh = load_from<EmbossSettings>(high, load_emboss_settings);
    EXPECT_EQ(eh.direction, 0);
    EXPECT_EQ(eh.strength, 16);
    EXPECT_EQ(eh.colour, 1);
    const auto mh = load_from<MosaicSettings>(high, load_mosaic_settings);
    EXPECT_EQ(mh.cell_width, 100);
    EXPECT_EQ(mh.cell_height, 100);
    const auto dh = load_from<DiffuseSettings>(high, load_diffuse_settings);
    EXPECT_EQ(dh.density, 100);
    EXPECT_EQ(dh.range, 100);
}

// The strength limit follows the mode after the mode itself is settled. Box modes 0 and 1 stop at
// 10 and the Gaussian mode 2 at 20. An unknown mode such as 7 or -1 becomes 1 and so takes the
// limit 10.
TEST(FilterSettings, BlurStrengthFollowsTheStoredMode) {
    struct Case {
        int32_t mode, strength, expected_mode, expected_strength;
    } const cases[] = {{0, 15, 0, 10}, {1, 11, 1, 10}, {2, 15, 2, 15}, {2, 21, 2, 20},
                       {0, 10, 0, 10}, {1, 3, 1, 3},   {7, 15, 1, 10}, {-1, 20, 1, 10}};
    for (const Case& c : cases) {
        // The same file name for every case, rewritten with only these two slots.
        const std::u16string path =
            write_settings("filter_settings_blur.ini", {{330, c.mode}, {331, c.strength}});
        const auto b = load_from<BlurSettings>(path, load_blur_settings);
        EXPECT_EQ(b.mode, c.expected_mode) << c.mode << " " << c.strength;
        EXPECT_EQ(b.strength, c.expected_strength) << c.mode << " " << c.strength;
    }
}

// ---- Panel rules ----

TEST(BlurMode, SwitchNarrowsTheStrengthAndAsksForAPreviewOnlyWhenItShows) {
    // A switch counts only when the target is one of modes 0..2 and differs from the current mode.
    // Leaving the Gaussian mode cuts a strength over 10 to 10. A preview is asked for only when
    // the strength is not 0, since strength 0 shows the source in every mode.
    struct Case {
        int32_t from_mode, strength, to_mode;
        bool changed;
        int32_t strength_after;
        bool preview;
    } const cases[] = {
        {2, 15, 0, true, 10, true}, {2, 15, 1, true, 10, true}, {2, 7, 0, true, 7, true},
        {1, 10, 2, true, 10, true}, {0, 0, 2, true, 0, false},  {2, 0, 1, true, 0, false},
        {1, 4, 1, false, 4, false}, {1, 4, 3, false, 4, false}, {1, 4, -1, false, 4, false},
    };
    for (const Case& c : cases) {
        BlurSettings s{c.from_mode, c.strength};
        // Starts true, so the cases expecting false prove the call clears it even when it reports
        // no change.
        bool preview = true;
        EXPECT_EQ(blur_switch_mode(&s, c.to_mode, &preview), c.changed) << c.from_mode << "->" << c.to_mode;
        // A refused switch leaves the mode as it was.
        EXPECT_EQ(s.mode, c.changed ? c.to_mode : c.from_mode);
        EXPECT_EQ(s.strength, c.strength_after) << c.from_mode << "->" << c.to_mode;
        EXPECT_EQ(preview, c.preview) << c.from_mode << "->" << c.to_mode;
    }
}

TEST(FilterFields, RangesAndClamping) {
    struct Case {
        // Each case holds an edit id, the blur mode in force, the typed value and the stored
        // value. Field 1811 stops at 10 in modes 0 and 1 and at 20 in mode 2. The mosaic fields
        // 2612 and 2622 start at 2, and the diffuse and emboss fields start at 1.
        int32_t id, blur_mode, typed, stored;
    } const cases[] = {
        {1711, 0, 101, 100}, {1731, 0, -1, 0},    {1811, 0, 15, 10},   {1811, 1, 15, 10}, {1811, 2, 15, 15},
        {1811, 2, 25, 20},   {1851, 0, 300, 200}, {1901, 0, 999, 255}, {2562, 0, 0, 1},   {2562, 0, 17, 16},
        {2612, 0, 1, 2},     {2622, 0, 0, 2},     {2612, 0, 101, 100}, {2702, 0, 0, 1},   {2712, 0, -5, 1},
        {2712, 0, 120, 100}, {2702, 0, 55, 55},
    };
    for (const Case& c : cases) {
        FilterFieldRange range{};
        ASSERT_TRUE(filter_field_range(c.id, c.blur_mode, &range)) << c.id;
        EXPECT_EQ(clamp_to_range(c.typed, range), c.stored) << c.id << " typed " << c.typed;
    }
    FilterFieldRange range{};
    // Trackbar, radio, list and check box ids, and ids outside every panel, have no numeric range.
    for (int32_t id : {1710, 1800, 2551, 2570, 2600, 2630, 1000, 9000})
        EXPECT_FALSE(filter_field_range(id, 0, &range));
}

TEST(FilterSizes, MinimumSidesAndBufferBytes) {
    // The filters need both sides to be at least 5 pixels, painting style at least 2.
    EXPECT_TRUE(filter_image_size_ok(5, 5));
    EXPECT_FALSE(filter_image_size_ok(4, 100));
    EXPECT_FALSE(filter_image_size_ok(100, 4));
    EXPECT_TRUE(painting_style_size_ok(2, 2));
    EXPECT_FALSE(painting_style_size_ok(1, 50));
    EXPECT_FALSE(painting_style_size_ok(50, 1));

    // Rows take 3 bytes a pixel rounded up to 4: 1 x 1 is 3 bytes rounded to 4, and 4 x 2 is 12 x
    // 2 = 24. A zero side, or a size too large for the result, gives -1.
    EXPECT_EQ(filter_pixel_bytes(1, 1), 4);
    EXPECT_EQ(filter_pixel_bytes(5, 3), 48);  // 15 bytes rounded to 16
    EXPECT_EQ(filter_pixel_bytes(4, 2), 24);
    EXPECT_EQ(filter_pixel_bytes(0, 5), -1);
    EXPECT_EQ(filter_pixel_bytes(65536, 65536), -1);
    // For width 7, heights 5 and 6 give the same 63 bytes.
    EXPECT_EQ(mosaic_cell_buffer_bytes(7, 5), 3 * 7 * 3);
    EXPECT_EQ(mosaic_cell_buffer_bytes(7, 6), 3 * 7 * 3);
    EXPECT_EQ(mosaic_cell_buffer_bytes(100000, 100000), -1);
}

TEST(FilterChanges, NeutralValues) {
    // Unsharp strength 0 changes nothing whatever the range, but strength 1 changes the image even
    // at range 0. Blur, soft focus and noise change nothing at 0.
    EXPECT_FALSE(unsharp_changes({0, 55}));
    EXPECT_TRUE(unsharp_changes({1, 0}));
    EXPECT_FALSE(blur_changes({2, 0}));
    EXPECT_TRUE(blur_changes({0, 1}));
    EXPECT_FALSE(soft_focus_changes({0}));
    EXPECT_TRUE(soft_focus_changes({200}));
    EXPECT_FALSE(noise_changes({0}));
    EXPECT_TRUE(noise_changes({255}));
}

// ---- Previews against the kernels ----

struct Fixture {
    int32_t width, height, stride;
    std::vector<uint8_t> source, destination, expected;
    // Blend and percent are built once in the constructor, while the division tables are rebuilt
    // on every bind.
    std::vector<uint8_t> blend, div9, div25, percent;
    FilterWork work;

    Fixture(int32_t w, int32_t h, uint32_t seed)
        : width(w),
          height(h),
          stride((3 * w + 3) & ~3),
          blend(kBlendTableSize),
          div9(kDiv9TableSize),
          div25(kDiv25TableSize),
          percent(kPercentTableSize) {
        // Rows are padded, so width 13 gives 39 bytes rounded to 40, and source holds 40 x 9
        // bytes.
        source.resize(static_cast<size_t>(stride) * h);
        for (uint8_t& b : source) {
            // A linear congruential step. Each byte takes bits 16..23 of the state, so one seed
            // always gives the same image.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        // Both outputs start with the same filler, so bytes a kernel leaves alone, such as the row
        // padding, still compare equal.
        destination.assign(source.size(), 0xCD);
        expected.assign(source.size(), 0xCD);
        build_blend_table(blend.data());
        build_percent_table(percent.data());
        bind(destination.data());
    }
    FilterWork* bind(uint8_t* out) {
        // Points work at source and out with no selection mask. The blend table is then set and
        // both division tables rebuilt, so each run starts alike whichever buffer it writes to.
        set_filter_image(&work, width, height, source.data(), out, nullptr);
        work.blend = blend.data();
        filter_build_div9_table(div9.data(), &work);
        filter_build_div25_table(div25.data(), &work);
        return &work;
    }
};

TEST(FilterPreviews, BlurModesRunTheirKernels) {
    Fixture f(13, 9, 7);
    std::vector<uint8_t> gauss(f.source.size()), gauss_ref(f.source.size());
    for (int32_t strength : {0, 3, 10}) {
        run_blur_preview(f.bind(f.destination.data()), f.percent.data(), gauss.data(), kBlurMode3x3,
                         strength);
        // The box modes index the percent table at strength x 10, so strength 3 reads percent[30]
        // and strength 10 reads percent[100].
        blur_box3(f.bind(f.expected.data()), f.percent[strength * 10]);
        EXPECT_EQ(f.destination, f.expected) << "3x3 " << strength;
        run_blur_preview(f.bind(f.destination.data()), f.percent.data(), gauss.data(), kBlurMode5x5,
                         strength);
        blur_box5(f.bind(f.expected.data()), f.percent[strength * 10]);
        EXPECT_EQ(f.destination, f.expected) << "5x5 " << strength;
    }
    // The Gaussian mode takes the strength as a radius directly. Each side gets its own
    // intermediate buffer.
    for (int32_t radius : {1, 4, 20}) {
        run_blur_preview(f.bind(f.destination.data()), f.percent.data(), gauss.data(), kBlurModeGaussian,
                         radius);
        blur_gaussian(f.bind(f.expected.data()), gauss_ref.data(), radius);
        EXPECT_EQ(f.destination, f.expected) << "gauss " << radius;
    }
}

TEST(FilterPreviews, EmbossAndMosaicRunTheirKernels) {
    Fixture f(11, 8, 3);
    for (bool colour : {false, true}) {
        const EmbossKernel k = build_emboss_kernel(6, 9, colour);
        run_emboss_preview(f.bind(f.destination.data()), k, colour);
        // Colour emboss divides by 17 - 9 = 8, the divisor build_emboss_kernel gives for strength
        // 9. Monochrome goes through emboss_convolve instead.
        if (colour)
            convolve3x3_colour(f.bind(f.expected.data()), k.kernel, 17 - 9);
        else
            emboss_convolve(f.bind(f.expected.data()), k.kernel);
        EXPECT_EQ(f.destination, f.expected) << colour;
    }
    std::vector<uint8_t> cells(static_cast<size_t>(mosaic_cell_buffer_bytes(11, 8)));
    std::vector<uint8_t> cells_ref(cells.size());
    // The square flag takes the width for both sides whatever the height says.
    run_mosaic_preview(f.bind(f.destination.data()), cells.data(), MosaicSettings{1, 3, 7, 1, 0});
    // The pairing here and below shows apply_mosaic taking width, height, then the shift and tile
    // flags.
    apply_mosaic(f.bind(f.expected.data()), cells_ref.data(), 3, 3, true, false);
    EXPECT_EQ(f.destination, f.expected);
    // Not square, so the height 7 is used, with tile on and shift off.
    run_mosaic_preview(f.bind(f.destination.data()), cells.data(), MosaicSettings{0, 3, 7, 0, 1});
    apply_mosaic(f.bind(f.expected.data()), cells_ref.data(), 3, 7, false, true);
    EXPECT_EQ(f.destination, f.expected);
}

// Two previews of one opening, on a thread that never drew before (the kernel's own contract).
std::vector<std::vector<uint8_t>> diffusion_on_fresh_thread(Fixture& f, const DiffuseSettings& s) {
    std::vector<std::vector<uint8_t>> out;
    // The lambda fills out by reference, and join returns only after both previews are stored.
    std::thread([&] {
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> dst(f.source.size(), 0xCD);
            // The density goes through the percent table, so 80 reads percent[80]. Each preview
            // writes into a fresh buffer with the same filler.
            apply_diffusion(f.bind(dst.data()), f.percent[s.density], s.range);
            out.push_back(dst);
        }
    }).join();
    return out;
}

TEST(FilterPreviews, DiffuseSequenceRestartsWithEachOpening) {
    Fixture f(17, 12, 11);
    const DiffuseSettings s{80, 20};
    const auto reference = diffusion_on_fresh_thread(f, s);
    ASSERT_NE(reference[0], reference[1]);  // the second preview continues the sequence

    // Openings 0, 1 and 2 first spend 0, 37 and 74 draws, yet each new DiffuseSequence must still
    // reproduce both reference previews in order.
    for (int opening = 0; opening < 3; ++opening) {
        std::thread([&] {
            // The preview thread's own generator has moved on (an earlier tool, or a reused
            // thread): the tool's sequence does not care.
            for (int i = 0; i < opening * 37; ++i) (void)filter_random_draw();
            // Made anew for each opening, so its first two previews must be the reference's first
            // and second.
            DiffuseSequence sequence;
            for (int preview = 0; preview < 2; ++preview) {
                run_diffuse_preview(f.bind(f.destination.data()), &sequence, f.percent.data(), s);
                EXPECT_EQ(f.destination, reference[static_cast<size_t>(preview)])
                    << "opening " << opening << " preview " << preview;
            }
        }).join();
    }
}

}  // namespace
