// 上書き保存 and every other save over the file on show, as a user meets them: the save bar's
// format read from a settings file on disk, the edit window opened from the thumbnail view on
// its own thread, the commands sent to it, and the files read back by their first bytes and
// by Pillow.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf16.h"
#include "common/win/app_messages.h"
#include "common/win/dib_section.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/core/image_window_ids.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/image_commands.h"
#include "imagewin/save_dialog.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/single_view.h"
#include "imagewin/tool_host.h"
#include "loading/codec_set.h"
#include "shell/core/settings_store.h"
#include "shell/launch.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/imagewin/image_window_host_win.h"
#include "tests/imagewin/save_win_test_support.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_double_dialog.h"
#include "tests/support/test_support.h"
#include "tests/support/win_message_pump.h"

namespace {

constexpr int32_t kSettingsSaveFormat = 77;

std::u16string u16_of(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

// Boxes and the save dialog are asked on the image window's thread and read on the test's.
std::mutex g_asked_lock;
std::vector<std::wstring> g_asked_boxes;
int g_box_answer = IDNO;

int answering_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    std::lock_guard<std::mutex> hold(g_asked_lock);
    g_asked_boxes.push_back(text);
    return g_box_answer;
}

struct DialogAsked {
    std::wstring offered_name;
    DWORD offered_type = 0;
};
std::vector<DialogAsked> g_dialogs;
std::wstring g_dialog_answer;  // the chosen file; empty cancels

BOOL answering_save_dialog(OPENFILENAMEW* request) {
    std::lock_guard<std::mutex> hold(g_asked_lock);
    g_dialogs.push_back({request->lpstrFile, request->nFilterIndex});
    if (g_dialog_answer.empty()) return FALSE;
    lstrcpynW(request->lpstrFile, g_dialog_answer.c_str(), int(request->nMaxFile));
    return TRUE;
}

// Replaced files go to a scratch folder, not the user's recycle bin.
struct ScratchBinOps : SaveFileOps {
    bool recycle_file(const std::u16string& path) override {
        return MoveFileExW(wide(path), wide(unique_scratch_path("recycled")), MOVEFILE_REPLACE_EXISTING) !=
               FALSE;
    }
};

// 左右反転 as a tool hands its result over: a new image, a new step of the history.
bool flip_left_right(int32_t) {
    const EditState& s = g_edit_state;
    const int32_t bits = s.image.bit_count;
    if (!s.bits || (bits != 8 && bits != 24)) return false;
    LoadedImage result = {};
    result.info.size = 40;
    result.info.width = s.image.width;
    result.info.height = s.image.height;
    result.info.planes = 1;
    result.info.bit_count = uint16_t(bits);
    result.source_bits = s.image.source_bits;
    std::memcpy(result.palette, s.image.palette, sizeof result.palette);
    void* pixels = nullptr;
    HBITMAP dib = create_dib(s.image.width, s.image.height, bits, s.image.palette, &pixels);
    if (!dib) return false;
    const int64_t stride = row_stride_bytes(s.image.width, bits);
    const int32_t bytes = bits / 8;
    for (int32_t y = 0; y < s.image.height; ++y)
        for (int32_t x = 0; x < s.image.width; ++x)
            std::memcpy(static_cast<uint8_t*>(pixels) + y * stride + x * bytes,
                        s.bits + y * stride + (s.image.width - 1 - x) * bytes, size_t(bytes));
    result.pixels = static_cast<uint8_t*>(pixels);
    result.bitmap = reinterpret_cast<OsHandle>(dib);
    if (!commit_tool_result(result, false, u"左右反転")) {
        DeleteObject(dib);
        return false;
    }
    return true;
}

// What the file's first bytes say it is.
std::string format_by_magic(const std::vector<uint8_t>& b) {
    auto starts = [&](std::initializer_list<uint8_t> head) {
        return b.size() >= head.size() && std::equal(head.begin(), head.end(), b.begin());
    };
    if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "PNG";
    if (starts({'G', 'I', 'F', '8'})) return "GIF";
    if (starts({'B', 'M'})) return "BMP";
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "TIFF";
    return "unknown";
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring combo_text(int id) {
    HWND combo = edit_bar_control(id);
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    wchar_t text[64] = {};
    if (item >= 0) SendMessageW(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(text));
    return text;
}

class SaveOverwriteWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        ASSERT_TRUE(create_codec_contexts());
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        g_shell.instance = instance;
        ShellEntryPoints table;
        fill_image_window_entry_points(&table);
        fill_single_view_entry_points(&table);
        test_double_dialog::fill_entry_points(&table);
        install_shell_entry_points(table);
        EditToolTable tools;
        tools.one_shots[edit_one_shot_index(kCmdFlipLeftRight)] = flip_left_right;
        install_edit_tool_table(&tools);
        g_shell.main_window = image_window_host::make_main_window(instance, L"save_overwrite_main");
        ASSERT_NE(g_shell.main_window, nullptr);
        {
            std::lock_guard<std::mutex> hold(g_asked_lock);
            g_asked_boxes.clear();
            g_dialogs.clear();
        }
        g_box_answer = IDNO;
        g_dialog_answer.clear();
        previous_hook_ = set_message_box_hook(answering_box);
        previous_dialog_ = set_save_file_dialog_routine(answering_save_dialog);
        previous_ops_ = set_save_file_ops(&bin_);

        const std::u16string appdata = unique_scratch_path("appdata");
        CreateDirectoryW(wide(appdata), nullptr);
        lstrcpynW(g_shell.appdata_folder, wide(appdata), MAX_PATH);
        ASSERT_TRUE(build_settings_path());
        install_windows_settings_file_ops();
        const std::u16string folder = unique_scratch_path("overwrite");
        folder_.assign(folder.begin(), folder.end());
        CreateDirectoryW(folder_.c_str(), nullptr);
    }

    void TearDown() override {
        g_box_answer = IDNO;
        if (HWND image = shell_entry_points().current_image_window()) PostMessageW(image, WM_CLOSE, 0, 0);
        EXPECT_TRUE(test_pump::until([] { return !g_shell.image_thread.valid(); }, 10000));
        view_state(0) = ViewState{};
        DestroyWindow(g_shell.main_window);
        g_shell.main_window = nullptr;
        install_shell_entry_points(ShellEntryPoints{});
        install_edit_tool_table(nullptr);
        set_message_box_hook(previous_hook_);
        set_save_file_dialog_routine(previous_dialog_);
        set_save_file_ops(previous_ops_);
        set_settings_file_ops(nullptr);
        g_edit_state = EditState{};
        g_shell.single_view = SingleViewSettings{};
        g_shell.main_settings = MainSettings{};
        g_shell.settings_read = SettingsGroupsRead{};
        g_shell.settings_path[0] = 0;
        g_shell.appdata_folder[0] = 0;
        handover_path()[0] = 0;
        destroy_codec_contexts();
    }

    // The program starts on a settings file whose save bar was last left at `format`.
    static void start_with_save_format(SaveFormat format) {
        SettingsFileBuilder settings;
        settings.integer(kSettingsSaveFormat, format);
        for (int slot = 42; slot <= 46; ++slot) settings.integer(slot, 0);  // no help at start
        ASSERT_TRUE(write_bytes(u16_of(g_shell.settings_path), settings.bytes()));
        g_shell.settings_read = SettingsGroupsRead{};
        load_main_settings_group();
    }

    static int32_t stored_int(int slot) {
        SettingsReader reader = settings_open_read(u16_of(g_shell.settings_path));
        const int32_t value = settings_int(reader, slot, -1);
        settings_close_read(reader);
        return value;
    }

    std::wstring put_fixture(const std::wstring& name, const char* fixture) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_bytes(utf8_to_utf16(test_source_dir() + "/" + fixture), &bytes));
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(write_bytes(u16_of(path), bytes));
        return path;
    }

    // Double-click action 2 (the edit window) on `name`, alone in view 0.
    HWND open_edit_window(const std::wstring& name) {
        entries_.assign(1, FileEntry{});
        lstrcpynW(reinterpret_cast<wchar_t*>(entries_[0].name), name.c_str(), kViewPathChars);
        ViewState& view = view_state(0);
        view = ViewState{};
        view.entries = entries_.data();
        view.count = 1;
        lstrcpynW(reinterpret_cast<wchar_t*>(view.folder), folder_.c_str(), kViewPathChars);
        run_mouse_action(2, 0, 0);
        HWND window = shell_entry_points().current_image_window();
        if (!window || class_of(window) != L"Pexaron_swin_class") return nullptr;
        SendMessageW(window, WM_NULL, 0, 0);  // the first load is over once the window answers
        return window;
    }

    static bool close_image_window(HWND window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return test_pump::until([] { return !g_shell.image_thread.valid(); }, 10000);
    }

    static std::vector<std::wstring> boxes_asked() {
        std::lock_guard<std::mutex> hold(g_asked_lock);
        return g_asked_boxes;
    }
    static std::vector<DialogAsked> dialogs_asked() {
        std::lock_guard<std::mutex> hold(g_asked_lock);
        return g_dialogs;
    }

    std::wstring folder_;
    std::vector<FileEntry> entries_;
    ScratchBinOps bin_;
    MessageBoxHook previous_hook_ = nullptr;
    SaveFileDialogRoutine previous_dialog_ = nullptr;
    SaveFileOps* previous_ops_ = nullptr;
};

// A user who last saved a picture as PNG (or BMP) and then overwrites a JPEG (or a GIF), with
// or without an edit, straight after the program's start: each file stays what its name says
// and shows what the window showed, and the bar keeps the format chosen for new files.
TEST_F(SaveOverwriteWin, TheFileKeepsTheFormatItsNameSaysWhateverTheBarChose) {
    const struct Case {
        const char* name;
        SaveFormat chosen;
        const wchar_t* bar_label;
        const wchar_t* file;
        const char* fixture;
        bool edit;
        const char* format;  // by the first bytes and by Pillow
        bool exact;          // the decoded pixels are the window's own
    } cases[] = {
        {"PNG chosen, JPEG untouched", kSavePng, L"PNG", L"photo.jpg",
         "tests/loading/browser_fixtures/jpeg_420.jpg", false, "JPEG", false},
        {"PNG chosen, JPEG edited", kSavePng, L"PNG", L"photo.jpg",
         "tests/loading/browser_fixtures/jpeg_420.jpg", true, "JPEG", false},
        {"BMP chosen, GIF edited", kSaveBmp, L"BMP", L"pal8.gif", "tests/loading/browser_fixtures/gif_8.gif",
         true, "GIF", true},
        {"BMP chosen, upper-case JPEG name", kSaveBmp, L"BMP", L"PHOTO.JPEG",
         "tests/loading/browser_fixtures/jpeg_420.jpg", true, "JPEG", false},
        {"GIF chosen, PNG edited", kSaveGif, L"GIF", L"rgb.png", "tests/loading/browser_fixtures/png_rgb.png",
         true, "PNG", true},
        {"JPEG chosen, TIFF edited", kSaveJpeg, L"JPEG", L"pal.tif",
         "tests/loading/browser_fixtures/tiff_pal.tif", true, "TIFF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_with_save_format(c.chosen));
        const std::wstring file = put_fixture(c.file, c.fixture);
        HWND window = open_edit_window(c.file);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(combo_text(kFormatComboId), c.bar_label);
        const std::vector<uint8_t> before = shown_rgb();
        if (c.edit) {
            SendMessageW(window, WM_COMMAND, kCmdFlipLeftRight, 0);
            ASSERT_NE(shown_rgb(), before) << "the picture was flipped";
        }
        const std::vector<uint8_t> shown = shown_rgb();

        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        EXPECT_TRUE(boxes_asked().empty());
        EXPECT_TRUE(dialogs_asked().empty());
        const std::vector<uint8_t> written = file_bytes(u16_of(file));
        EXPECT_EQ(format_by_magic(written), c.format);
        Reference ref;
        ASSERT_TRUE(reference_decode(u16_of(file), &ref));
        EXPECT_EQ(ref.fact("format"), c.format);
        if (c.exact) {
            EXPECT_EQ(ref.rgb, shown);
        } else {
            // Quality 75 moves this picture by about 8 on average, the flip by about 54.
            EXPECT_LE(mean_difference(ref.rgb, shown), 10.0) << "the picture as the window shows it";
            if (c.edit) {
                EXPECT_GT(mean_difference(ref.rgb, before), 40.0) << "not as it was before the edit";
            }
        }
        EXPECT_EQ(combo_text(kFormatComboId), c.bar_label);
        EXPECT_EQ(g_edit_state.save.save_format, c.chosen);
        EXPECT_FALSE(history_unsaved(g_edit_state.history));

        ASSERT_TRUE(close_image_window(window));
        ASSERT_TRUE(save_settings_groups());
        EXPECT_EQ(stored_int(kSettingsSaveFormat), c.chosen) << "the choice outlives the program";
    }
}

// The preview shows what a save with the bar's format writes: an overwrite in another format
// writes its own file, one in the same format takes the preview's.
TEST_F(SaveOverwriteWin, APreviewIsTakenOnlyWhenItWasWrittenInTheFilesFormat) {
    const struct {
        const char* name;
        SaveFormat chosen;
        bool taken;
    } cases[] = {{"PNG preview", kSavePng, false}, {"JPEG preview", kSaveJpeg, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_with_save_format(c.chosen));
        const std::wstring file = put_fixture(L"photo.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
        HWND window = open_edit_window(L"photo.jpg");
        ASSERT_NE(window, nullptr);
        SendMessageW(window, WM_COMMAND, kCmdFlipLeftRight, 0);
        SendMessageW(window, WM_COMMAND, kCmdSavePreview, 0);
        ASSERT_TRUE(g_edit_state.save_preview_shown);
        const std::vector<uint8_t> previewed =
            file_bytes(std::u16string(g_edit_state.save_preview_temp_path));
        ASSERT_EQ(format_by_magic(previewed), c.taken ? "JPEG" : "PNG");

        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        const std::vector<uint8_t> written = file_bytes(u16_of(file));
        EXPECT_EQ(format_by_magic(written), "JPEG");
        EXPECT_EQ(written == previewed, c.taken);
        Reference ref;
        ASSERT_TRUE(reference_decode(u16_of(file), &ref));
        EXPECT_LE(mean_difference(ref.rgb, shown_rgb()), 10.0);
        EXPECT_TRUE(boxes_asked().empty());
        ASSERT_TRUE(close_image_window(window));
    }
}

// Every other way a save lands on the file on show writes what the name says too: the save
// dialog given the file's own name, and the save offered when the window closes.
TEST_F(SaveOverwriteWin, SavingUnderTheFilesOwnNameFromTheDialogKeepsItsFormat) {
    for (bool on_close : {false, true}) {
        SCOPED_TRACE(on_close ? "offered on close" : "名前を付けて保存");
        {
            std::lock_guard<std::mutex> hold(g_asked_lock);
            g_dialogs.clear();
            g_asked_boxes.clear();
        }
        ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSavePng));
        const std::wstring file = put_fixture(L"photo.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
        HWND window = open_edit_window(L"photo.jpg");
        ASSERT_NE(window, nullptr);
        SendMessageW(window, WM_COMMAND, kCmdFlipLeftRight, 0);
        const std::vector<uint8_t> shown = shown_rgb();
        g_dialog_answer = file;
        if (on_close) {
            g_box_answer = IDYES;
            ASSERT_TRUE(close_image_window(window));
            EXPECT_EQ(boxes_asked().size(), 1u) << "the changes question";
        } else {
            SendMessageW(window, WM_COMMAND, kCmdSaveAs, 0);
            EXPECT_EQ(combo_text(kFormatComboId), L"PNG");
            EXPECT_TRUE(boxes_asked().empty());
        }
        ASSERT_EQ(dialogs_asked().size(), 1u);
        EXPECT_EQ(dialogs_asked()[0].offered_type, DWORD(kSavePng + 1));
        const std::vector<uint8_t> written = file_bytes(u16_of(file));
        EXPECT_EQ(format_by_magic(written), "JPEG");
        Reference ref;
        ASSERT_TRUE(reference_decode(u16_of(file), &ref));
        EXPECT_LE(mean_difference(ref.rgb, shown), 10.0);
        if (!on_close) {
            ASSERT_TRUE(close_image_window(window));
        }
        g_box_answer = IDNO;
        g_dialog_answer.clear();
    }
}

// A name that says no format: 上書き保存 asks for a name and a type, as 名前を付けて保存 does,
// and leaves the file alone unless the user picks it.
TEST_F(SaveOverwriteWin, ANameThatSaysNoFormatGoesToTheSaveDialog) {
    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSavePng));
    const std::wstring file = put_fixture(L"photo.jfif", "tests/loading/browser_fixtures/jpeg_420.jpg");
    const std::vector<uint8_t> original = file_bytes(u16_of(file));
    HWND window = open_edit_window(L"photo.jfif");
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_COMMAND, kCmdFlipLeftRight, 0);

    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    ASSERT_EQ(dialogs_asked().size(), 1u);
    EXPECT_EQ(dialogs_asked()[0].offered_name, L"photo");
    EXPECT_EQ(dialogs_asked()[0].offered_type, DWORD(kSavePng + 1));
    EXPECT_EQ(file_bytes(u16_of(file)), original) << "cancelled: nothing written";
    EXPECT_TRUE(history_unsaved(g_edit_state.history));

    g_dialog_answer = folder_ + L"\\photo.png";
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    ASSERT_EQ(dialogs_asked().size(), 2u);
    EXPECT_EQ(file_bytes(u16_of(file)), original);
    const std::vector<uint8_t> written = file_bytes(u16_of(g_dialog_answer));
    EXPECT_EQ(format_by_magic(written), "PNG");
    Reference ref;
    ASSERT_TRUE(reference_decode(u16_of(g_dialog_answer), &ref));
    EXPECT_EQ(ref.rgb, shown_rgb());
    EXPECT_FALSE(history_unsaved(g_edit_state.history));
    EXPECT_TRUE(boxes_asked().empty());
}

// The lossless paths stay lossless whatever the bar offers for new files: the transform chosen
// on the bar rewrites the JPEG without decoding it, and so do the rotations.
TEST_F(SaveOverwriteWin, TheLosslessPathsOfAJpegStayLossless) {
    const std::u16string pristine = u16_of(folder_) + u"\\pristine.jpg";
    std::vector<uint8_t> fixture;
    ASSERT_TRUE(read_bytes(utf8_to_utf16(test_source_dir() + "/tests/loading/browser_fixtures/jpeg_420.jpg"),
                           &fixture));
    ASSERT_TRUE(write_bytes(pristine, fixture));
    Reference original;
    ASSERT_TRUE(reference_decode(pristine, &original));

    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSaveJpegLossless));
    const std::wstring file = put_fixture(L"photo.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
    HWND window = open_edit_window(L"photo.jpg");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(combo_text(kFormatComboId), L"JPEG/TRANS");
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    Reference transformed;
    ASSERT_TRUE(reference_decode(u16_of(file), &transformed));
    EXPECT_EQ(transformed.rgb, original.rgb) << "not decoded and encoded again";
    ASSERT_TRUE(close_image_window(window));

    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSavePng));
    window = open_edit_window(L"photo.jpg");
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_COMMAND, kCmdRotateSaveRight, 0);
    EXPECT_TRUE(boxes_asked().empty());
    EXPECT_EQ(format_by_magic(file_bytes(u16_of(file))), "JPEG");
    Reference turned;
    ASSERT_TRUE(reference_decode(u16_of(file), &turned));
    EXPECT_EQ(turned.fact("size"), "75,100");
    EXPECT_EQ(combo_text(kFormatComboId), L"PNG");
}

}  // namespace
