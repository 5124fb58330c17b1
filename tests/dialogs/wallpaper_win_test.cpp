// The wallpaper command in the running program, in the tests' own Wine prefix: the layout
// dialog, the desktop's registry values, the BMP file and the wallpaper Windows was told to use.
#include "common/win/process_lock.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/core/wallpaper_rules.h"
#include "loading/browser_load.h"
#include "tests/codecs/flush_failure_win.h"
#include "tests/codecs/png_fixtures.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

// This is the dialog's caption. find_window finds the dialog by it, and when find_window returns
// null the tests take the dialog as closed.
constexpr wchar_t kWallpaper[] = L"壁紙に設定";

// Reads a string from HKCU Control Panel\Desktop. The two marker strings tell a missing key apart
// from a missing value, so a test can check that a value was never written, which is not the same
// as an empty one.
std::wstring read_desktop_value(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return L"<no key>";
    wchar_t value[MAX_PATH] = {};
    // One wchar_t is kept out of the size handed to the registry, so the zero-initialised last
    // element still ends the string even when the stored data has no terminator.
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? value : L"<none>";
}

// Writes a REG_SZ value, or deletes it when value is null, so a test can start from a value that
// is absent. The ASSERT_EQ only returns from this helper, so the calling test carries on after a
// failure here.
void write_desktop_value(const wchar_t* name, const wchar_t* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
}

// Adds the folder that show_folder_marked created, so tests can delete or read the files in it.
class WallpaperTest : public SettingsDialogsTest {
protected:
    // Hides the base class's version and keeps the folder path that it returns.
    void show_folder_marked(const std::vector<std::wstring>& names, const std::vector<uint8_t>& bytes) {
        folder_ = SettingsDialogsTest::show_folder_marked(names, bytes);
    }

    // The wallpaper command run with its dialog confirmed by OK as soon as it opens.
    bool run_confirmed() {
        // Each step returns false until it can act. The first waits until the dialog exists and
        // then presses OK, and the second waits until the dialog has closed.
        return run(kCommandWallpaper, {
                                          [&] {
                                              HWND dialog = find_window(kWallpaper);
                                              if (!dialog) return false;
                                              click(dialog, IDOK);
                                              return true;
                                          },
                                          [&] { return find_window(kWallpaper) == nullptr; },
                                      });
    }

    std::wstring folder_;
};

TEST_F(WallpaperTest, TheMarkedImageBecomesA24BitWallpaperWithTheChosenLayout) {
    SettingsFileBuilder settings;
    start(settings);
    // The desktop starts tiled with style 2. TileWallpaper 1 must win, so the dialog opens on
    // tile.
    write_desktop_value(L"TileWallpaper", L"1");
    write_desktop_value(L"WallpaperStyle", L"2");
    // These are two rows of three 24-bit pixels, 9 bytes each. In the file each row is padded to
    // 12 bytes, which gives the 54 + 24 bytes checked below.
    const uint8_t pixels[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
    show_folder_marked({L"one.bmp"}, small_bmp(pixels));
    int radio_at_open = 0;
    bool state_while_open = false;
    ASSERT_TRUE(run(kCommandWallpaper, {
                                           [&] {
                                               HWND dialog = find_window(kWallpaper);
                                               if (!dialog) return false;
                                               // Notes which layout radio is checked at opening. As
                                               // the assertions below show, 5610 is centred, 5611
                                               // stretched and 5612 tiled.
                                               for (int id = 5610; id <= 5612; ++id)
                                                   if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
                                                       radio_at_open = id;
                                               // This is sampled inside the step while the dialog
                                               // is still open. Once the dialog closes, the pointer
                                               // must be null again (checked below).
                                               state_while_open = g_file_dialog_state != nullptr;
                                               shoot("wallpaper");
                                               // Choosing 5611 must store TileWallpaper 0 and
                                               // WallpaperStyle 2.
                                               set_radio(dialog, 5610, 5612, 5611);
                                               click(dialog, IDOK);
                                               return true;
                                           },
                                           [&] { return find_window(kWallpaper) == nullptr; },
                                       }));
    EXPECT_TRUE(state_while_open) << "the dialog holds the file dialogs' state while it is open";
    EXPECT_EQ(g_file_dialog_state, nullptr);
    EXPECT_EQ(radio_at_open, 5612) << "a tiled desktop opens on tile, whatever the style says";
    EXPECT_EQ(read_desktop_value(L"TileWallpaper"), L"0");
    EXPECT_EQ(read_desktop_value(L"WallpaperStyle"), L"2");
    wchar_t expected[MAX_PATH] = L"save_wp.bmp";
    // settings_folder_path_for rewrites the bare file name in place into its full path inside the
    // settings folder.
    settings_folder_path_for(expected);
    EXPECT_EQ(read_desktop_value(L"Wallpaper"), expected) << "Windows was told to use the file";
    std::vector<uint8_t> written;
    ASSERT_TRUE(read_bytes(std::u16string(expected, expected + lstrlenW(expected)), &written));
    // 54 header bytes plus 2 rows × 12 bytes: 3 pixels × 3 bytes is 9, padded to the next multiple
    // of 4.
    ASSERT_EQ(written.size(), 54u + 24u);
    // After the 14-byte file header and the 40-byte info header, offset 28 is biBitCount, 18 is
    // biWidth and 22 is biHeight.
    EXPECT_EQ(written[28], 24) << "24 bits";
    EXPECT_EQ(written[18], 3);
    EXPECT_EQ(written[22], 2);
    // The pixel bytes come through unchanged. Source row r lands at 54 + r × 12, and its 3 padding
    // bytes are not checked.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 9; ++i) EXPECT_EQ(written[54 + row * 12 + i], pixels[row][i]) << row << "," << i;
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(WallpaperTest, CancelChangesNothingAndTwoMarkedFilesDoNothing) {
    SettingsFileBuilder settings;
    start(settings);
    // Tile and style start absent and the wallpaper names a known file, so the test can show that
    // Cancel writes nothing.
    write_desktop_value(L"TileWallpaper", nullptr);
    write_desktop_value(L"WallpaperStyle", nullptr);
    write_desktop_value(L"Wallpaper", L"before.bmp");
    const uint8_t pixels[2][9] = {};
    show_folder_marked({L"a.bmp"}, small_bmp(pixels));
    int radio_at_open = 0;
    ASSERT_TRUE(run(kCommandWallpaper, {
                                           [&] {
                                               HWND dialog = find_window(kWallpaper);
                                               if (!dialog) return false;
                                               for (int id = 5610; id <= 5612; ++id)
                                                   if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
                                                       radio_at_open = id;
                                               // The radio is moved to tile before Cancel, so a
                                               // registry left as it was shows that Cancel threw
                                               // the choice away.
                                               set_radio(dialog, 5610, 5612, 5612);
                                               click(dialog, IDCANCEL);
                                               return true;
                                           },
                                           [&] { return find_window(kWallpaper) == nullptr; },
                                       }));
    EXPECT_EQ(radio_at_open, 5610) << "missing values keep the centred layout";
    EXPECT_EQ(read_desktop_value(L"TileWallpaper"), L"<none>");
    EXPECT_EQ(read_desktop_value(L"Wallpaper"), L"before.bmp");

    // With two files marked, the command must do nothing: no dialog appears and the wallpaper
    // value stays as it was.
    show_folder_marked({L"a.bmp", L"b.bmp"}, small_bmp(pixels));
    command(kCommandWallpaper);
    // A fixed 500 ms pump, because the test expects nothing to appear and so has no condition to
    // wait for.
    running_app::pump_for(500);
    EXPECT_EQ(find_window(kWallpaper), nullptr);
    EXPECT_EQ(read_desktop_value(L"Wallpaper"), L"before.bmp");
}

TEST_F(WallpaperTest, AFileThatNoLongerLoadsIsReportedAfterTheLayoutIsStored) {
    SettingsFileBuilder settings;
    start(settings);
    write_desktop_value(L"Wallpaper", L"before.bmp");
    const uint8_t pixels[2][9] = {};
    show_folder_marked({L"gone.bmp"}, small_bmp(pixels));
    // Removed behind the view's back: the load fails.
    ASSERT_TRUE(DeleteFileW((folder_ + L"\\gone.bmp").c_str()));
    // The test removed the file before the command ran, so the layout chosen here is stored on OK
    // and only the later load fails.
    ASSERT_TRUE(run(kCommandWallpaper, {
                                           [&] {
                                               HWND dialog = find_window(kWallpaper);
                                               if (!dialog) return false;
                                               set_radio(dialog, 5610, 5612, 5612);
                                               click(dialog, IDOK);
                                               return true;
                                           },
                                           [&] { return find_window(kWallpaper) == nullptr; },
                                       }));
    // The tile layout was written even though the image failed to load, while Wallpaper still
    // names the earlier file.
    EXPECT_EQ(read_desktop_value(L"TileWallpaper"), L"1");
    EXPECT_EQ(read_desktop_value(L"Wallpaper"), L"before.bmp");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"画像の表示に失敗しました。");
}

TEST_F(WallpaperTest, AWallpaperFileThatCannotBeReplacedIsReportedAndTheDesktopKeepsItsPicture) {
    SettingsFileBuilder settings;
    start(settings);
    write_desktop_value(L"Wallpaper", L"before.bmp");
    wchar_t target[MAX_PATH] = L"save_wp.bmp";
    settings_folder_path_for(target);
    // The target is seeded with three known bytes, so any partial overwrite would show in the
    // comparison at the end.
    ASSERT_TRUE(write_bytes(std::u16string(target, target + lstrlenW(target)), {'o', 'l', 'd'}));
    // Held by another program that lets nobody write it.
    HANDLE held = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const uint8_t pixels[2][9] = {};
    show_folder_marked({L"new.bmp"}, small_bmp(pixels));
    // The handle is closed only after the command has finished, so the whole save runs against a
    // held file.
    ASSERT_TRUE(run_confirmed());
    CloseHandle(held);
    ASSERT_EQ(g_boxes.size(), 1u) << "the temporary file is gone without a box of its own";
    EXPECT_EQ(g_boxes[0].text, L"ファイル作成に失敗しました。");
    // Windows was not pointed at a new file, and the old bytes are still there.
    EXPECT_EQ(read_desktop_value(L"Wallpaper"), L"before.bmp");
    std::vector<uint8_t> kept;
    ASSERT_TRUE(read_bytes(std::u16string(target, target + lstrlenW(target)), &kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// The new wallpaper file is copied beside the previous one and must reach the disk before it
// takes that one's place: when its flush fails, the previous file stays whole, no temporary
// file is left beside it, and the desktop keeps its picture.
TEST_F(WallpaperTest, ANewWallpaperFileTheDiskDoesNotConfirmLeavesThePreviousOne) {
    SettingsFileBuilder settings;
    start(settings);
    write_desktop_value(L"Wallpaper", L"before.bmp");
    wchar_t target[MAX_PATH] = L"save_wp.bmp";
    settings_folder_path_for(target);
    const std::wstring target_path(target);
    // This is the folder part of the path, up to the last backslash. Flush failures are injected
    // only for files inside it.
    const std::wstring settings_folder = target_path.substr(0, target_path.rfind(L'\\'));
    ASSERT_TRUE(write_bytes(std::u16string(target_path.begin(), target_path.end()), {'o', 'l', 'd'}));
    const uint8_t pixels[2][9] = {};
    show_folder_marked({L"new.bmp"}, small_bmp(pixels));
    {
        // While this object is in scope, flushes of files under the settings folder fail. failed()
        // and passed() report how many flushes failed and how many passed.
        flush_failure::FailIn failing(settings_folder);
        ASSERT_TRUE(run_confirmed());
        EXPECT_EQ(failing.failed(), 1) << "the new wallpaper file was flushed";
        EXPECT_GT(failing.passed(), 0) << "the converted file, elsewhere, was flushed";
    }
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"ファイル作成に失敗しました。");
    EXPECT_EQ(read_desktop_value(L"Wallpaper"), L"before.bmp");
    std::vector<uint8_t> kept;
    ASSERT_TRUE(read_bytes(std::u16string(target_path.begin(), target_path.end()), &kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{'o', 'l', 'd'}));
    WIN32_FIND_DATAW found;
    // Any tmp*.tmp file in the settings folder means the copy meant to replace the wallpaper was
    // left behind.
    HANDLE find = FindFirstFileW((settings_folder + L"\\tmp*.tmp").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file is left beside the wallpaper file";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST_F(WallpaperTest, APngWithTransparencyBecomesA24BitBmpWithoutAlpha) {
    SettingsFileBuilder settings;
    // Transparency on, blended over this background colour (R 0x40, G 0x80, B 0xC0).
    settings.integer(30, 1).integer(32, 0x00C08040);
    start(settings);
    // 3x2 RGBA, top-down: opaque, half and fully transparent pixels.
    const uint8_t rgba[2][12] = {{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0},
                                 {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 200}};
    // Each PNG scanline is one filter-type byte (0, no filter) followed by its 12 RGBA bytes.
    Bytes rows;
    for (const auto& row : rgba) {
        rows.push_back(0);
        rows.insert(rows.end(), row, row + 12);
    }
    PngFile png;
    // IHDR for width 3, height 2, bit depth 8 and colour type 6, which is RGBA.
    png.ihdr(3, 2, 8, 6).idat(rows).end();
    show_folder_marked({L"alpha.png"}, png.bytes);
    ASSERT_TRUE(run_confirmed());
    EXPECT_TRUE(g_boxes.empty());
    wchar_t target[MAX_PATH] = L"save_wp.bmp";
    settings_folder_path_for(target);
    std::vector<uint8_t> written;
    ASSERT_TRUE(read_bytes(std::u16string(target, target + lstrlenW(target)), &written));
    // 24 bits, no compression, rows of 9 bytes padded to 12, no room for an alpha byte.
    ASSERT_EQ(written.size(), 54u + 24u);
    // After the 14-byte file header, offset 28 is biBitCount, 30 is biCompression and 14 is
    // biSize.
    EXPECT_EQ(written[28], 24);
    EXPECT_EQ(written[30], 0) << "BI_RGB";
    EXPECT_EQ(written[14], 40) << "a plain info header, no alpha mask";

    // The loaders' own composition of the same file is what the wallpaper holds.
    std::vector<uint8_t> loaded_rows;
    {
        // The load runs while this guard holds the process lock, and release_load_result frees the
        // loaded image before the guard goes.
        ProcessLockGuard hold;
        int32_t loaded = 0;
        const std::wstring path = folder_ + L"\\alpha.png";
        LoadedImage* image = load_image_24(nullptr, 0, std::u16string(path.begin(), path.end()), &loaded);
        ASSERT_TRUE(loaded && image);
        ASSERT_EQ(image->info.bit_count, 24);
        // Both padded 12-byte rows, 24 bytes in all, are copied for comparison with the file's
        // pixel area.
        loaded_rows.assign(image->pixels, image->pixels + 24);
        release_load_result();
    }
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(written[54 + row * 12 + i], loaded_rows[row * 12 + i]) << row << "," << i;
    // Bottom-up BGR: opaque pixels keep their colour, a fully transparent one shows the background.
    const uint8_t* bottom = written.data() + 54;
    const uint8_t* top = bottom + 12;
    EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(top + 6, top + 9), (std::vector<uint8_t>{0xC0, 0x80, 0x40}));
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{30, 20, 10}));
    EXPECT_EQ(std::vector<uint8_t>(bottom + 3, bottom + 6), (std::vector<uint8_t>{0xC0, 0x80, 0x40}));
}

}  // namespace
