// Batch conversion of sources with transparency in the running program: the display options
// come from the settings file as the program reads it at its start, and the outputs are
// decoded by Pillow.
#include "tests/dialogs/batch_transparency_fixtures.h"
#include "tests/dialogs/batch_window_test_support.h"
#include "tests/imagewin/save_win_test_support.h"

namespace {

using namespace batch_test;
using namespace batch_transparency;

class BatchTransparency : public BatchWindowTest {};

TEST_F(BatchTransparency, ARunPutsTheBackgroundColourOfTheSettingsBehindTransparentPixels) {
    ASSERT_TRUE(write_bytes(u16w(in(L"disc.png")), rgba_disc_png()));
    ASSERT_TRUE(write_bytes(u16w(in(L"keyed.gif")), keyed_gif()));
    const Rgb chosen = {200, 120, 40};
    SettingsFileBuilder settings;
    // JPEG output; transparency applied with this colour behind it, the files' own background
    // colours not used.
    settings.integer(94, kBatchFormatJpeg)
        .integer(30, 1)
        .integer(31, 0)
        .integer(32, int32_t(colour_ref(chosen)));
    start(settings);
    list_input(2);
    ASSERT_NE(open_batch_window(), nullptr);
    set_output_folder(output_);
    ASSERT_TRUE(run_and_wait(0));
    ASSERT_EQ(folder_names(output_), (std::vector<std::wstring>{L"disc.jpg", L"keyed.jpg"}));
    Reference disc;
    Reference keyed;
    ASSERT_TRUE(reference_decode(u16w(out(L"disc.jpg")), &disc));
    ASSERT_TRUE(reference_decode(u16w(out(L"keyed.jpg")), &keyed));
    EXPECT_EQ(compare_regions(disc.rgb, chosen, over(kDiscColour, kDiscAlpha, chosen)), "");
    EXPECT_EQ(compare_regions(keyed.rgb, chosen, kGifSquare), "");
}

}  // namespace
