// 上書き保存 and 名前を付けて保存 as a user meets them: the save bar read from a settings file on
// disk and set through its own combos and buttons, the edit window opened from the thumbnail
// view on its own thread, the commands sent to it, the system's save dialog where it matters,
// and the files read back by their first bytes and by Pillow.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/codecs/flush_failure_win.h"
#include "tests/imagewin/image_window_host_win.h"
#include "tests/imagewin/program_tools_win.h"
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
    std::wstring default_extension;
};
std::vector<DialogAsked> g_dialogs;
std::vector<std::wstring> g_dialog_answers;  // the chosen files, in turn; none left cancels

BOOL answering_save_dialog(OPENFILENAMEW* request) {
    std::lock_guard<std::mutex> hold(g_asked_lock);
    g_dialogs.push_back(
        {request->lpstrFile, request->nFilterIndex, request->lpstrDefExt ? request->lpstrDefExt : L""});
    if (g_dialog_answers.empty()) return FALSE;
    lstrcpynW(request->lpstrFile, g_dialog_answers.front().c_str(), int(request->nMaxFile));
    g_dialog_answers.erase(g_dialog_answers.begin());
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

// The names of the files in `folder`.
std::vector<std::wstring> names_in(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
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

// The system save dialog's type list and file-name field (an edit, or a combo box with its
// history).
constexpr int kFileTypeControl = 1136;
constexpr int kFileNameEdit = 1152;
constexpr int kFileNameCombo = 1148;

HWND file_name_field(HWND dialog) {
    HWND edit = GetDlgItem(dialog, kFileNameEdit);
    return edit ? edit : GetDlgItem(dialog, kFileNameCombo);
}

struct ThreadDialogSearch {
    HWND owner;
    int control;
    HWND found;
};

BOOL CALLBACK match_thread_dialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ThreadDialogSearch*>(data);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window) || !GetDlgItem(window, search->control))
        return TRUE;
    if (search->owner && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
    search->found = window;
    return FALSE;
}

// A dialog of `thread` owned by `owner` (any owner when null) that holds `control`.
HWND thread_dialog(DWORD thread, HWND owner, int control) {
    ThreadDialogSearch search = {owner, control, nullptr};
    EnumThreadWindows(thread, match_thread_dialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring combo_text(int id) {
    HWND combo = edit_bar_control(id);
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    wchar_t text[64] = {};
    if (item >= 0) SendMessageW(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(text));
    return text;
}

// The pictures the cases start from: 64x48 of noise, so that every colour count tells.
constexpr const char* kPictureScript = R"PY(
import sys, random
from PIL import Image
folder = sys.argv[1]
random.seed(7)
im = Image.new('RGB', (64, 48))
im.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(64 * 48)])
im.save(folder + '/a24.png')
im.save(folder + '/a24.tif')
im.save(folder + '/photo.jpg', quality=95)
im.quantize(256).save(folder + '/pal8.gif')
)PY";

// A photo whose size is no whole number of 16-pixel blocks, and what jpegtran makes of its
// quarter turn with the partial blocks dropped.
constexpr const char* kTurnScript = R"PY(
import sys
from PIL import Image
path = sys.argv[1]
planes = [Image.effect_noise((1200, 900), sigma) for sigma in (40, 60, 80)]
Image.merge('RGB', planes).save(path, quality=90, subsampling=2)
)PY";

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
            g_dialog_answers.clear();
        }
        g_box_answer = IDNO;
        previous_runner_ = test_double_dialog::reset();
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
        set_modal_dialog_runner(previous_runner_);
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

    // The program starts on a settings file whose save bar was last left with these slots.
    static void start_with_bar(const std::vector<std::pair<int, int32_t>>& slots) {
        SettingsFileBuilder settings;
        for (const auto& [slot, value] : slots) settings.integer(slot, value);
        for (int slot = 42; slot <= 46; ++slot) settings.integer(slot, 0);  // no help at start
        ASSERT_TRUE(write_bytes(u16_of(g_shell.settings_path), settings.bytes()));
        g_shell.settings_read = SettingsGroupsRead{};
        load_main_settings_group();
    }
    static void start_with_save_format(SaveFormat format) { start_with_bar({{kSettingsSaveFormat, format}}); }

    // The pictures of kPictureScript, made once in a folder of their own.
    void make_pictures() {
        pictures_ = unique_scratch_path("pictures");
        CreateDirectoryW(wide(pictures_), nullptr);
        const std::u16string script = pictures_ + u"\\make.py";
        const std::string text(kPictureScript);
        ASSERT_TRUE(write_bytes(script, std::vector<uint8_t>(text.begin(), text.end())));
        ASSERT_TRUE(run_unix("/usr/bin/python3 '" + unix_path(script) + "' '" + unix_path(pictures_) + "'"));
    }

    // A fresh copy of a picture in the folder the view shows.
    std::wstring put_picture(const std::wstring& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_bytes(pictures_ + u"\\" + u16_of(name), &bytes));
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(write_bytes(u16_of(path), bytes));
        return path;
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
    HWND open_edit_window(const std::wstring& name) { return open_image_window(name, 2); }

    // a24.png open in the edit window with the bar on 24-bit PNG, and 名前を付けて保存 left to
    // the system's own dialog.
    void open_for_the_system_dialog(HWND* window) {
        ASSERT_NO_FATAL_FAILURE(make_pictures());
        ASSERT_NO_FATAL_FAILURE(start_with_bar({{77, kSavePng}, {78, 24}}));
        put_picture(L"a24.png");
        *window = open_edit_window(L"a24.png");
        ASSERT_NE(*window, nullptr);
        set_save_file_dialog_routine(nullptr);
    }

    // Double-click `action` (0 the single view, 2 the edit window) on `name`, alone in view 0.
    HWND open_image_window(const std::wstring& name, int action) {
        entries_.assign(1, FileEntry{});
        lstrcpynW(reinterpret_cast<wchar_t*>(entries_[0].name), name.c_str(), kViewPathChars);
        ViewState& view = view_state(0);
        view = ViewState{};
        view.entries = entries_.data();
        view.count = 1;
        lstrcpynW(reinterpret_cast<wchar_t*>(view.folder), folder_.c_str(), kViewPathChars);
        run_mouse_action(action, 0, 0);
        HWND window = shell_entry_points().current_image_window();
        if (!window || class_of(window) != (action == 2 ? L"Pexaron_swin_class" : kViewWindowClassName))
            return nullptr;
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
    std::u16string pictures_;
    std::vector<FileEntry> entries_;
    ScratchBinOps bin_;
    MessageBoxHook previous_hook_ = nullptr;
    SaveFileDialogRoutine previous_dialog_ = nullptr;
    SaveFileOps* previous_ops_ = nullptr;
    ModalDialogRunner previous_runner_ = nullptr;
};

// What a case's written file must be, by Pillow.
struct Written {
    const char* format;
    const char* mode;    // Pillow's: RGB, L, P; null where Pillow's choice says nothing
    bool same_pixels;    // exactly the window's picture
    int fewest_colours;  // 0: not checked
    int most_colours;    // 0: not checked
};

void expect_written(const std::u16string& file, const Written& want, Reference* decoded = nullptr) {
    Reference local;
    Reference& ref = decoded ? *decoded : local;
    ASSERT_TRUE(reference_decode(file, &ref));
    const std::vector<uint8_t> shown = shown_rgb();
    EXPECT_EQ(ref.fact("format"), want.format);
    EXPECT_EQ(format_by_magic(file_bytes(file)), want.format);
    EXPECT_EQ(ref.fact("size"),
              std::to_string(g_edit_state.image.width) + "," + std::to_string(g_edit_state.image.height));
    if (want.mode) {
        EXPECT_EQ(ref.fact("mode"), want.mode);
    }
    const int colours = std::stoi(ref.fact("colours"));
    if (want.fewest_colours) {
        EXPECT_GE(colours, want.fewest_colours);
    }
    if (want.most_colours) {
        EXPECT_LE(colours, want.most_colours);
    }
    if (want.same_pixels) {
        EXPECT_TRUE(ref.rgb == shown) << "not the window's picture";
    }
}

// The bar's combos and buttons as the user works them: a combo's choice reaches the window as
// the combo's own notification, a button's through the bar.
void choose(int id, int item) {
    HWND combo = edit_bar_control(id);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}

void press(int id) {
    HWND bar = edit_bar_control(kSaveBarId);
    SendMessageW(GetParent(bar), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(bar));
}

void tick_size_limit() {
    HWND box = edit_bar_control(kSizeLimitBoxId);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(kSizeLimitBoxId, BN_CLICKED), LPARAM(box));
}

// 透過色選択/保存, then a click on the picture's top-left pixel.
void pick_top_left_as_transparent() {
    press(kCmdTransparentColour);
    HWND pane = first_view_pane();
    const ViewGeometry& v = g_edit_state.view;
    const LPARAM at = MAKELPARAM(v.dest_x + v.dest_width / (2 * g_edit_state.image.width),
                                 v.dest_y + v.dest_height / (2 * g_edit_state.image.height));
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(pane, WM_LBUTTONUP, 0, at);
}

// With the bar on the file's own format, 上書き保存 writes at once with what the bar shows:
// its depth, its greyscale item, and the PNG options pressed on it.
TEST_F(SaveOverwriteWin, WithTheBarOnTheFilesFormatTheFileIsWrittenAsTheBarShows) {
    ASSERT_NO_FATAL_FAILURE(make_pictures());
    const struct Case {
        const char* name;
        const wchar_t* file;
        std::vector<std::pair<int, int32_t>> slots;
        std::function<void()> set;
        const wchar_t* depth_label;
        Written written;
        const char* transparent;  // the PNG's transparent colour, "" for none
    } cases[] = {
        {"24-bit PNG",
         L"a24.png",
         {{77, kSavePng}, {78, 24}},
         [] {},
         L"24bit(ﾌﾙｶﾗｰ)",
         {"PNG", "RGB", true, 2000, 0},
         ""},
        {"PNG to 8 bits",
         L"a24.png",
         {{77, kSavePng}, {78, 24}},
         [] { choose(kBitDepthComboId, 1); },
         L"8bit(256色)",
         {"PNG", "P", false, 0, 256},
         ""},
        {"PNG with the options pressed",
         L"a24.png",
         {{77, kSavePng}, {78, 24}},
         [] {
             press(kCmdInterlace);
             pick_top_left_as_transparent();
         },
         L"24bit(ﾌﾙｶﾗｰ)",
         {"PNG", "RGB", true, 2000, 0},
         "top-left"},
        {"JPEG greyscale",
         L"photo.jpg",
         {{77, kSaveJpeg}, {78, 24}},
         [] { choose(kBitDepthComboId, 1); },
         L"8bit ｸﾞﾚｲｽｹｰﾙ",
         {"JPEG", "L", false, 0, 256},
         ""},
        {"24-bit TIFF",
         L"a24.tif",
         {{77, kSaveTiff}, {78, 8}},
         [] { choose(kBitDepthComboId, 0); },
         L"24bit(ﾌﾙｶﾗｰ)",
         {"TIFF", "RGB", true, 2000, 0},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_with_bar(c.slots));
        const std::wstring file = put_picture(c.file);
        HWND window = open_edit_window(c.file);
        ASSERT_NE(window, nullptr);
        c.set();
        EXPECT_EQ(combo_text(kBitDepthComboId), c.depth_label);
        const std::vector<uint8_t> shown = shown_rgb();

        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        EXPECT_TRUE(dialogs_asked().empty());
        EXPECT_TRUE(boxes_asked().empty());
        Reference ref;
        ASSERT_NO_FATAL_FAILURE(expect_written(u16_of(file), c.written, &ref));
        if (*c.transparent) {
            const std::string top_left =
                std::to_string(shown[0]) + "," + std::to_string(shown[1]) + "," + std::to_string(shown[2]);
            EXPECT_EQ(ref.fact("transparency"), top_left);
            EXPECT_EQ(ref.fact("interlace"), "1");
        } else {
            EXPECT_EQ(ref.fact("transparency"), "(none)");
        }
        ASSERT_TRUE(close_image_window(window));
    }
}

// With the bar on another format, 上書き保存 writes nothing under the file's name: whatever the
// bar keeps for its other formats, unseen, cannot reach the file. The save dialog opens on the
// bar's format, and a name typed as the file's own is written with the bar's format's
// extension, as the bar shows it.
TEST_F(SaveOverwriteWin, WithTheBarOnAnotherFormatNothingIsWrittenAndTheDialogAsks) {
    ASSERT_NO_FATAL_FAILURE(make_pictures());
    const struct Case {
        const char* name;
        const wchar_t* file;
        std::vector<std::pair<int, int32_t>> slots;
        std::function<void()> set;
        SaveFormat bar;
        const wchar_t* depth_label;
        const wchar_t* written_name;
        Written written;
    } cases[] = {
        {"GIF's depth kept under JPEG, 24-bit PNG",
         L"a24.png",
         {{77, kSaveGif}, {78, 8}},
         [] { choose(kFormatComboId, kSaveJpeg); },
         kSaveJpeg,
         L"24bit(ﾌﾙｶﾗｰ)",
         L"a24.jpg",
         {"JPEG", "RGB", false, 1000, 0}},
        {"GIF's depth kept under JPEG, 24-bit TIFF",
         L"a24.tif",
         {{77, kSaveGif}, {78, 8}},
         [] { choose(kFormatComboId, kSaveJpeg); },
         kSaveJpeg,
         L"24bit(ﾌﾙｶﾗｰ)",
         L"a24.jpg",
         {"JPEG", "RGB", false, 1000, 0}},
        {"BMP 1bit, 24-bit PNG",
         L"a24.png",
         {{77, kSaveBmp}, {78, 1}},
         [] {},
         kSaveBmp,
         L"1bit(2色)",
         L"a24.bmp",
         {"BMP", nullptr, false, 0, 2}},
        {"PNG greyscale, colour JPEG",
         L"photo.jpg",
         {{77, kSavePng}, {78, 8}, {79, 1}},
         [] {},
         kSavePng,
         L"8bit ｸﾞﾚｲｽｹｰﾙ",
         L"photo.png",
         {"PNG", "L", false, 0, 256}},
        {"JPEG's 1 KB limit kept under PNG",
         L"photo.jpg",
         {{77, kSaveJpeg}, {78, 24}, {93, 1}},
         [] {
             tick_size_limit();
             choose(kFormatComboId, kSavePng);
         },
         kSavePng,
         L"24bit(ﾌﾙｶﾗｰ)",
         L"photo.png",
         {"PNG", "RGB", true, 2000, 0}},
        {"JPEG's quality and progression kept under TIFF",
         L"photo.jpg",
         {{77, kSaveJpeg}, {78, 24}, {87, 5}, {89, 1}},
         [] { choose(kFormatComboId, kSaveTiff); },
         kSaveTiff,
         L"24bit(ﾌﾙｶﾗｰ)",
         L"photo.tif",
         {"TIFF", "RGB", true, 2000, 0}},
        {"PNG's options kept under BMP",
         L"a24.png",
         {{77, kSavePng}, {78, 24}, {83, 1}},
         [] {
             press(kCmdInterlace);
             pick_top_left_as_transparent();
             choose(kFormatComboId, kSaveBmp);
         },
         kSaveBmp,
         L"24bit(ﾌﾙｶﾗｰ)",
         L"a24.bmp",
         {"BMP", "RGB", true, 2000, 0}},
        {"GIF's options kept under JPEG",
         L"pal8.gif",
         {{77, kSaveGif}, {78, 8}},
         [] {
             press(kCmdInterlace);
             pick_top_left_as_transparent();
             choose(kFormatComboId, kSaveJpeg);
         },
         kSaveJpeg,
         L"24bit(ﾌﾙｶﾗｰ)",
         L"pal8.jpg",
         {"JPEG", "RGB", false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(g_asked_lock);
            g_dialogs.clear();
        }
        ASSERT_NO_FATAL_FAILURE(start_with_bar(c.slots));
        const std::wstring file = put_picture(c.file);
        const std::vector<uint8_t> original = file_bytes(u16_of(file));
        HWND window = open_edit_window(c.file);
        ASSERT_NE(window, nullptr);
        c.set();
        ASSERT_EQ(combo_text(kFormatComboId), std::wstring(wide(std::u16string(save_format_label(c.bar)))));
        EXPECT_EQ(combo_text(kBitDepthComboId), c.depth_label);

        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        ASSERT_EQ(dialogs_asked().size(), 1u);
        const std::wstring file_name(c.file);
        EXPECT_EQ(dialogs_asked()[0].offered_name, file_name.substr(0, file_name.find(L'.')));
        EXPECT_EQ(dialogs_asked()[0].offered_type, DWORD(c.bar + 1));
        EXPECT_EQ(dialogs_asked()[0].default_extension,
                  std::wstring(extension_of(c.bar), extension_of(c.bar) + 3));
        EXPECT_EQ(file_bytes(u16_of(file)), original) << "cancelled: nothing written";

        // The user keeps the file's own name in the dialog.
        g_dialog_answers = {file};
        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        EXPECT_EQ(file_bytes(u16_of(file)), original) << "the name says another format";
        const std::wstring written = folder_ + L"\\" + c.written_name;
        ASSERT_NO_FATAL_FAILURE(expect_written(u16_of(written), c.written));
        EXPECT_TRUE(boxes_asked().empty());
        EXPECT_FALSE(history_unsaved(g_edit_state.history));
        ASSERT_TRUE(close_image_window(window));
        DeleteFileW(written.c_str());
    }
}

// In 名前を付けて保存 the type decides the format and the name follows it: a typed name that
// says another format takes the type's extension, and where that name is a file already, the
// dialog comes back with it, so that the overwrite question is asked about it.
TEST_F(SaveOverwriteWin, SaveAsWritesTheTypesFormatUnderANameThatSaysIt) {
    ASSERT_NO_FATAL_FAILURE(make_pictures());
    ASSERT_NO_FATAL_FAILURE(start_with_bar({{77, kSaveBmp}, {78, 24}}));
    const std::wstring file = put_picture(L"a24.png");
    const std::vector<uint8_t> original = file_bytes(u16_of(file));
    HWND window = open_edit_window(L"a24.png");
    ASSERT_NE(window, nullptr);

    g_dialog_answers = {folder_ + L"\\s1.png"};
    SendMessageW(window, WM_COMMAND, kCmdSaveAs, 0);
    EXPECT_EQ(GetFileAttributesW((folder_ + L"\\s1.png").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_NO_FATAL_FAILURE(expect_written(u16_of(folder_ + L"\\s1.bmp"), {"BMP", "RGB", true, 2000, 0}));

    g_dialog_answers = {file};
    SendMessageW(window, WM_COMMAND, kCmdSaveAs, 0);
    EXPECT_EQ(file_bytes(u16_of(file)), original);
    ASSERT_NO_FATAL_FAILURE(expect_written(u16_of(folder_ + L"\\a24.bmp"), {"BMP", "RGB", true, 2000, 0}));
    ASSERT_EQ(dialogs_asked().size(), 2u);
    EXPECT_TRUE(boxes_asked().empty());

    // s1.bmp is there now: the dialog comes back on it, and cancelling it writes nothing.
    const std::vector<uint8_t> first = file_bytes(u16_of(folder_ + L"\\s1.bmp"));
    choose(kBitDepthComboId, 3);
    g_dialog_answers = {folder_ + L"\\s1.png"};
    SendMessageW(window, WM_COMMAND, kCmdSaveAs, 0);
    ASSERT_EQ(dialogs_asked().size(), 4u);
    EXPECT_EQ(dialogs_asked()[3].offered_name, folder_ + L"\\s1.bmp");
    EXPECT_EQ(dialogs_asked()[3].offered_type, DWORD(kSaveBmp + 1));
    EXPECT_EQ(file_bytes(u16_of(folder_ + L"\\s1.bmp")), first);
    EXPECT_EQ(GetFileAttributesW((folder_ + L"\\s1.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A failed step must not leave the image thread inside a dialog for the next test.
struct CancelLeftDialogs {
    DWORD thread;
    ~CancelLeftDialogs() {
        for (int i = 0; i < 4; ++i)
            if (HWND left = thread_dialog(thread, nullptr, IDCANCEL)) {
                PostMessageW(GetDlgItem(left, IDCANCEL), BM_CLICK, 0, 0);
                test_pump::until([&] { return !IsWindow(left); }, 5000);
            }
    }
};

// 名前を付けて保存 in the system's own dialog, its type chosen from the type list as a click
// chooses it; null when the dialog does not come.
HWND open_system_save_dialog(HWND window, DWORD thread, SaveFormat type) {
    PostMessageW(window, WM_COMMAND, kCmdSaveAs, 0);
    HWND dialog = nullptr;
    if (!test_pump::until(
            [&] { return (dialog = thread_dialog(thread, nullptr, kFileTypeControl)) != nullptr; }, 30000))
        return nullptr;
    HWND types = GetDlgItem(dialog, kFileTypeControl);
    if (!types) return nullptr;
    SendMessageW(types, CB_SETCURSEL, WPARAM(type), 0);
    for (WORD code : {WORD(CBN_SELCHANGE), WORD(CBN_SELENDOK)})
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeControl, code), LPARAM(types));
    return dialog;
}

// The name put in the field, then Enter pressed in it or 保存 clicked.
void enter_name(HWND dialog, const wchar_t* name, bool enter) {
    HWND field = file_name_field(dialog);
    SetWindowTextW(field, name);
    if (!enter) {
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        return;
    }
    // The field's own edit: the system may give it a combo box, or an extended one.
    HWND edit = field;
    if (class_of(field) == WC_COMBOBOXEXW)
        edit = reinterpret_cast<HWND>(SendMessageW(field, CBEM_GETEDITCONTROL, 0, 0));
    else if (class_of(field) != L"Edit")
        edit = FindWindowExW(field, nullptr, L"Edit", nullptr);
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

std::wstring field_text(HWND dialog) {
    wchar_t text[MAX_PATH] = {};
    GetWindowTextW(file_name_field(dialog), text, MAX_PATH);
    return text;
}

// The folder the dialog shows.
std::wstring dialog_folder(HWND dialog) {
    wchar_t path[MAX_PATH] = {};
    if (SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, LPARAM(path)) <= 0) return L"";
    return path;
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
    wchar_t long_a[MAX_PATH] = {};
    wchar_t long_b[MAX_PATH] = {};
    return GetLongPathNameW(a.c_str(), long_a, MAX_PATH) && GetLongPathNameW(b.c_str(), long_b, MAX_PATH) &&
           lstrcmpiW(long_a, long_b) == 0;
}

BOOL CALLBACK match_list_view(HWND window, LPARAM data) {
    if (class_of(window) != L"SysListView32") return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

// The names the dialog's file list shows.
std::vector<std::wstring> listed_names(HWND dialog) {
    HWND list = nullptr;
    EnumChildWindows(dialog, match_list_view, reinterpret_cast<LPARAM>(&list));
    std::vector<std::wstring> names;
    if (!list) return names;
    const LRESULT count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = {};
        LVITEMW item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
        names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every name in `folder` and in the folders in it.
std::vector<std::wstring> names_under(const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::vector<std::wstring> pending = {folder};
    while (!pending.empty()) {
        const std::wstring at = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((at + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            names.push_back(at.substr(folder.size()) + L"\\" + name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) pending.push_back(at + L"\\" + name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The system's own dialog: a typed name that says another format, read as the file system
// writes it, becomes the type's before the dialog takes it, so its overwrite question is asked
// about the file written, and only then. A save over the window's own file under another
// spelling of its name is still the window's own write.
TEST_F(SaveOverwriteWin, TheSystemDialogAsksAboutTheFileThatIsWritten) {
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_for_the_system_dialog(&window));
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    const CancelLeftDialogs cancel_left{thread};
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    const Written bmp = {"BMP", "RGB", true, 2000, 0};

    struct Case {
        const char* name;
        SaveFormat type;
        const wchar_t* typed;
        bool enter;
        const wchar_t* existing;  // a file that is there before the save
        const wchar_t* asked;     // the field's name when the overwrite question comes; null: none
        int answer;
        const wchar_t* written;  // null: nothing
        Written format;
        const wchar_t* absent;  // a name that must not be made
    } cases[] = {
        {"a PNG of that name is there", kSaveBmp, L"s1.png", false, L"s1.png", nullptr, 0, L"s1.bmp", bmp,
         nullptr},
        {"a BMP of the written name is there", kSaveBmp, L"s2.png", false, L"s2.bmp", L"s2.bmp", IDNO,
         nullptr, bmp, L"s2.png"},
        {"a trailing dot",
         kSaveJpeg,
         L"b.png.",
         true,
         nullptr,
         nullptr,
         0,
         L"b.jpg",
         {"JPEG", "RGB", false, 1000, 0},
         L"b.png"},
        {"a quoted name and a space", kSaveBmp, L"\"p.png\" ", true, L"p.png", nullptr, 0, L"p.bmp", bmp,
         nullptr},
        {"the window's own file with a trailing dot",
         kSavePng,
         L"a24.png.",
         true,
         nullptr,
         L"a24.png.",
         IDYES,
         L"a24.png",
         {"PNG", "RGB", true, 2000, 0},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring existing = c.existing ? folder_ + L"\\" + c.existing : L"";
        if (c.existing) {
            ASSERT_TRUE(write_bytes(u16_of(existing), junk));
        }
        HWND dialog = open_system_save_dialog(window, thread, c.type);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(combo_text(kFormatComboId), std::wstring(wide(std::u16string(save_format_label(c.type)))))
            << "the bar follows the type";
        enter_name(dialog, c.typed, c.enter);

        HWND question = nullptr;
        ASSERT_TRUE(test_pump::until(
            [&] { return !IsWindow(dialog) || (question = thread_dialog(thread, dialog, IDNO)) != nullptr; },
            30000));
        EXPECT_EQ(question != nullptr, c.asked != nullptr);
        if (question) {
            // The question names no file: it is about the name in the field.
            if (c.asked) {
                EXPECT_EQ(field_text(dialog), c.asked);
            }
            const int answer = c.asked ? c.answer : IDNO;
            PostMessageW(GetDlgItem(question, answer), BM_CLICK, 0, 0);
            ASSERT_TRUE(test_pump::until([&] { return !IsWindow(question); }, 30000));
            if (answer == IDNO) {
                EXPECT_TRUE(IsWindow(dialog)) << "No keeps the dialog open";
                PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
            }
            ASSERT_TRUE(test_pump::until([&] { return !IsWindow(dialog); }, 30000));
        }
        SendMessageW(window, WM_NULL, 0, 0);  // the command has run to its end
        if (c.existing) {
            EXPECT_EQ(file_bytes(u16_of(existing)), junk);
        }
        if (c.written) {
            ASSERT_NO_FATAL_FAILURE(expect_written(u16_of(folder_ + L"\\" + c.written), c.format));
        } else {
            const std::wstring typed = folder_ + L"\\" + c.typed;
            EXPECT_EQ(GetFileAttributesW(typed.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        if (c.absent) {
            const std::wstring absent = folder_ + L"\\" + c.absent;
            EXPECT_EQ(GetFileAttributesW(absent.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        // Back in the window: a write of the window's own file asks nothing.
        SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
        SendMessageW(window, WM_NULL, 0, 0);
        EXPECT_TRUE(boxes_asked().empty());
    }
}

// The system's own dialog goes on as usual with a name that is a folder's, which it opens,
// and with a pattern, by which it filters its list: the type's extension is left out of both.
TEST_F(SaveOverwriteWin, TheSystemDialogOpensATypedFolderAndFiltersByATypedPattern) {
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_for_the_system_dialog(&window));
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    const CancelLeftDialogs cancel_left{thread};

    struct Case {
        const char* name;
        SaveFormat type;
        std::vector<const wchar_t*> folders;  // made in the window's folder
        std::vector<const wchar_t*> files;
        const wchar_t* typed;
        bool enter;
        const wchar_t* opened;  // the folder the dialog shows then, in the window's folder; "" that one
        std::vector<std::wstring> listed;  // the files it lists then, of those made
    } cases[] = {
        {"a folder named like a PNG, type JPEG",
         kSaveJpeg,
         {L"sub.png"},
         {},
         L"sub.png",
         true,
         L"sub.png",
         {}},
        {"folders named like a PNG and a GIF, type GIF",
         kSaveGif,
         {L"sub.png", L"sub.gif"},
         {},
         L"sub.png",
         false,
         L"sub.png",
         {}},
        {"a pattern, type GIF",
         kSaveGif,
         {},
         {L"axb.png", L"ayb.png", L"axb.gif"},
         L"a?b.png",
         true,
         L"",
         {L"axb.png", L"ayb.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const wchar_t* name : c.folders) CreateDirectoryW((folder_ + L"\\" + name).c_str(), nullptr);
        for (const wchar_t* name : c.files) ASSERT_TRUE(write_bytes(u16_of(folder_ + L"\\" + name), {'x'}));
        const std::vector<std::wstring> before = names_under(folder_);
        HWND dialog = open_system_save_dialog(window, thread, c.type);
        ASSERT_NE(dialog, nullptr);
        enter_name(dialog, c.typed, c.enter);

        const std::wstring opened = *c.opened ? folder_ + L"\\" + c.opened : folder_;
        auto shown = [&] {
            std::vector<std::wstring> made;
            for (const std::wstring& name : listed_names(dialog))
                if (std::find(c.files.begin(), c.files.end(), name) != c.files.end()) made.push_back(name);
            return made;
        };
        ASSERT_TRUE(test_pump::until(
            [&] {
                return !IsWindow(dialog) || (same_folder(dialog_folder(dialog), opened) &&
                                             (c.listed.empty() || shown() == c.listed));
            },
            30000));
        ASSERT_TRUE(IsWindow(dialog)) << "the dialog took the name";
        EXPECT_TRUE(same_folder(dialog_folder(dialog), opened)) << dialog_folder(dialog);
        EXPECT_EQ(shown(), c.listed);
        EXPECT_EQ(thread_dialog(thread, dialog, IDNO), nullptr) << "no question";
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        ASSERT_TRUE(test_pump::until([&] { return !IsWindow(dialog); }, 30000));
        SendMessageW(window, WM_NULL, 0, 0);
        EXPECT_EQ(names_under(folder_), before) << "nothing written";
    }
    EXPECT_TRUE(boxes_asked().empty());
}

// A save takes the preview's file only when that file holds what the save would write: the
// same options, and the same comment when one is written.
TEST_F(SaveOverwriteWin, APreviewIsTakenOnlyWhenItHoldsWhatIsWritten) {
    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSaveJpeg));
    const std::wstring file = put_fixture(L"photo.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
    HWND window = open_edit_window(L"photo.jpg");
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_COMMAND, kCmdFlipLeftRight, 0);
    test_double_dialog::g_on_open = [](LPARAM parameter) {
        *reinterpret_cast<std::u16string*>(parameter) = u"first";
    };
    press(kCmdCommentInsertion);
    ASSERT_EQ(test_double_dialog::g_openings.size(), 1u);
    SendMessageW(window, WM_COMMAND, kCmdSavePreview, 0);
    ASSERT_TRUE(g_edit_state.save_preview_shown);
    const std::vector<uint8_t> previewed = file_bytes(std::u16string(g_edit_state.save_preview_temp_path));

    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    EXPECT_EQ(file_bytes(u16_of(file)), previewed) << "nothing changed: the preview's file";

    // The comment's text changes, the preview stays shown, and the save writes the new text.
    test_double_dialog::g_on_open = [](LPARAM parameter) {
        *reinterpret_cast<std::u16string*>(parameter) = u"second";
    };
    press(kCmdCommentInsertion);  // off
    press(kCmdCommentInsertion);  // on, with the new text
    ASSERT_EQ(test_double_dialog::g_openings.size(), 2u);
    EXPECT_TRUE(g_edit_state.save_preview_shown);
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    Reference ref;
    ASSERT_TRUE(reference_decode(u16_of(file), &ref));
    EXPECT_EQ(ref.fact("comment"), "7365636f6e64");  // "second"
    EXPECT_LE(mean_difference(ref.rgb, shown_rgb()), 10.0);
    EXPECT_TRUE(boxes_asked().empty());
    EXPECT_TRUE(dialogs_asked().empty());
    test_double_dialog::g_on_open = nullptr;
}

// 右回転保存 of a 1200x900 4:2:0 photo, in the edit window and in the single view, opened from
// the thumbnail view: the partial blocks at the edges are dropped, pixel for pixel as
// jpegtran -rotate 90 -trim drops them, as the browser's own turn does.
TEST_F(SaveOverwriteWin, TurningSaveDropsThePartialBlocksAsJpegtranTrimDoes) {
    const std::u16string script = scratch_path("turn_picture.py");
    const std::string text(kTurnScript);
    ASSERT_TRUE(write_bytes(script, std::vector<uint8_t>(text.begin(), text.end())));
    const std::u16string photo = u16_of(folder_) + u"\\turn_source.jpg";
    const std::u16string expected = u16_of(folder_) + u"\\turn_expected.jpg";
    ASSERT_TRUE(run_unix("/usr/bin/python3 '" + unix_path(script) + "' '" + unix_path(photo) +
                         "' && /usr/bin/jpegtran -rotate 90 -trim -copy all '" + unix_path(photo) + "' > '" +
                         unix_path(expected) + "'"));
    Reference want;
    ASSERT_TRUE(reference_decode(expected, &want));
    ASSERT_EQ(want.fact("size"), "896,1200");
    const std::vector<uint8_t> bytes = file_bytes(photo);
    // The bar left with 対象外領域削除 off: a choice of JPEG/TRANS's, not of the turn's.
    ASSERT_NO_FATAL_FAILURE(start_with_bar({{77, kSavePng}, {91, 0}}));

    for (int action : {2, 0}) {
        SCOPED_TRACE(action == 2 ? "edit window" : "single view");
        const std::wstring name = action == 2 ? L"edit_turn.jpg" : L"view_turn.jpg";
        const std::wstring file = folder_ + L"\\" + name;
        ASSERT_TRUE(write_bytes(u16_of(file), bytes));
        HWND window = open_image_window(name, action);
        ASSERT_NE(window, nullptr);
        SendMessageW(window, WM_COMMAND, kCmdRotateSaveRight, 0);
        EXPECT_TRUE(boxes_asked().empty());
        Reference turned;
        ASSERT_TRUE(reference_decode(u16_of(file), &turned));
        EXPECT_EQ(turned.fact("size"), "896,1200");
        EXPECT_TRUE(turned.rgb == want.rgb) << "not the pixels of jpegtran -rotate 90 -trim";
        EXPECT_EQ(g_edit_state.image.width, 896) << "the window shows the file as turned";
        EXPECT_EQ(g_edit_state.save.jpeg_trim, 0) << "the bar's own choice is kept";
        ASSERT_TRUE(close_image_window(window));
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

    const std::wstring chosen = folder_ + L"\\photo.png";
    g_dialog_answers = {chosen};
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    ASSERT_EQ(dialogs_asked().size(), 2u);
    EXPECT_EQ(file_bytes(u16_of(file)), original);
    const std::vector<uint8_t> written = file_bytes(u16_of(chosen));
    EXPECT_EQ(format_by_magic(written), "PNG");
    Reference ref;
    ASSERT_TRUE(reference_decode(u16_of(chosen), &ref));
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
    // The 100x75 4:2:0 picture loses the partial blocks that the turn brings to its left edge.
    EXPECT_EQ(turned.fact("size"), "64,100");
    EXPECT_EQ(combo_text(kFormatComboId), L"PNG");
}

// 上書き保存 on a drive that cannot confirm the new file's write: the file copied beside the
// target is flushed before the target is touched, and when that fails the target stays as it
// was, no temporary file is left beside it and the box says so.
TEST_F(SaveOverwriteWin, AnOverwriteWhoseNewFileIsNotFlushedKeepsTheFile) {
    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSaveJpeg));
    const std::wstring file = put_fixture(L"photo.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
    const std::vector<uint8_t> original = file_bytes(u16_of(file));
    HWND window = open_edit_window(L"photo.jpg");
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_COMMAND, kCmdFlipLeftRight, 0);
    ASSERT_TRUE(history_unsaved(g_edit_state.history));
    {
        flush_failure::FailIn failing(folder_);
        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        EXPECT_GT(failing.passed(), 0) << "the writer's own file, elsewhere, was flushed";
        EXPECT_EQ(failing.failed(), 1) << "the file to be kept was flushed once";
    }
    EXPECT_EQ(file_bytes(u16_of(file)), original);
    EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"photo.jpg"}) << "no temporary file is left";
    EXPECT_EQ(boxes_asked(), std::vector<std::wstring>{L"ファイル作成に失敗しました。"});
    EXPECT_TRUE(history_unsaved(g_edit_state.history)) << "the change is still unsaved";
    EXPECT_TRUE(dialogs_asked().empty());

    // With the flush passing, the same command writes the file.
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    EXPECT_NE(file_bytes(u16_of(file)), original);
    EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"photo.jpg"});
    EXPECT_EQ(boxes_asked().size(), 1u);
    EXPECT_FALSE(history_unsaved(g_edit_state.history));
}

// A JPEG opened with the bar on JPEG/TRANS, turned with 90度回転 and written with 上書き保存:
// 右回転保存 then turns the file as it is on disk once more, pixel for pixel as jpegtran turns
// it, also when a preview was shown before the save.
TEST_F(SaveOverwriteWin, TurningSaveAfterTheLosslessSaveOfATurnTurnsTheFileAgain) {
    const EditToolTable tools = program_tool_table();
    install_edit_tool_table(&tools);
    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSaveJpegLossless));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview shown before the save" : "no preview");
        const std::wstring file = put_fixture(L"turned.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
        HWND window = open_edit_window(L"turned.jpg");
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(combo_text(kFormatComboId), L"JPEG/TRANS");
        SendMessageW(window, WM_COMMAND, kCmdRotate90Right, 0);
        if (preview) {
            SendMessageW(window, WM_COMMAND, kCmdSavePreview, 0);
            ASSERT_TRUE(g_edit_state.save_preview_shown);
        }
        SendMessageW(window, WM_COMMAND, kCmdSave, 0);
        ASSERT_TRUE(boxes_asked().empty());
        ASSERT_EQ(g_edit_state.image.width, 75);

        const std::u16string folder = u16_of(folder_);
        const std::vector<std::u16string> made = {folder + u"\\previous.jpg", folder + u"\\expected.jpg",
                                                  folder + u"\\ours.ppm", folder + u"\\theirs.ppm"};
        ASSERT_TRUE(write_bytes(made[0], file_bytes(u16_of(file))));
        SendMessageW(window, WM_COMMAND, kCmdRotateSaveRight, 0);
        EXPECT_TRUE(boxes_asked().empty());
        // The window shows the file as turned: 75x100 after the save, trimmed to 64x100 there,
        // and 100x64 trimmed to 96x64 now.
        EXPECT_EQ(g_edit_state.image.width, 96);
        EXPECT_EQ(g_edit_state.image.height, 64);
        EXPECT_FALSE(history_unsaved(g_edit_state.history));
        EXPECT_TRUE(run_unix("/usr/bin/jpegtran -rotate 90 -trim -copy all '" + unix_path(made[0]) + "' > '" +
                             unix_path(made[1]) + "' && /usr/bin/djpeg -ppm '" + unix_path(made[1]) +
                             "' > '" + unix_path(made[3]) + "' && /usr/bin/djpeg -ppm '" +
                             unix_path(u16_of(file)) + "' > '" + unix_path(made[2]) + "' && cmp -s '" +
                             unix_path(made[2]) + "' '" + unix_path(made[3]) + "'"))
            << "not the pixels of jpegtran -rotate 90 -trim of the file as it was";
        ASSERT_TRUE(close_image_window(window));
        for (const std::u16string& path : made) DeleteFileW(wide(path));
    }
}

// After the lossless save of a turn, the history's first step is the file as it was before
// the save: the bar's lossless save from there would leave the file turned under a title that
// says it is saved, and is refused without blaming a change made outside.
TEST_F(SaveOverwriteWin, TheBarsLosslessSaveFromTheFirstStepAfterALosslessSaveIsRefused) {
    const EditToolTable tools = program_tool_table();
    install_edit_tool_table(&tools);
    ASSERT_NO_FATAL_FAILURE(start_with_save_format(kSaveJpegLossless));
    const std::wstring file = put_fixture(L"undone.jpg", "tests/loading/browser_fixtures/jpeg_420.jpg");
    HWND window = open_edit_window(L"undone.jpg");
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_COMMAND, kCmdRotate90Right, 0);
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    ASSERT_TRUE(boxes_asked().empty());
    const std::vector<uint8_t> saved = file_bytes(u16_of(file));

    SendMessageW(window, WM_COMMAND, kCmdUndo, 0);
    ASSERT_EQ(g_edit_state.image.width, 100) << "the image as it was loaded";
    ASSERT_EQ(combo_text(kFormatComboId), L"JPEG/TRANS");
    SendMessageW(window, WM_COMMAND, kCmdSave, 0);
    EXPECT_EQ(boxes_asked(), std::vector<std::wstring>{L"コマンドを実行できません。"});
    EXPECT_EQ(file_bytes(u16_of(file)), saved);
    EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"undone.jpg"});
    EXPECT_TRUE(history_unsaved(g_edit_state.history));
}

}  // namespace
