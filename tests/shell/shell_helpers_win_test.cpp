// The shell and window helpers against the real shell under Wine.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "shell/main_menus.h"
#include "shell/main_window.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

// Widens the UTF-16 path one code unit at a time; wchar_t is 16 bits on Windows, so this is a
// plain copy. The CreateDirectoryW result is ignored, so a folder that already exists is used as
// it is.
std::wstring scratch_folder(const char* name) {
    const std::u16string p = unique_scratch_path(name);
    const std::wstring folder(p.begin(), p.end());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// CREATE_ALWAYS truncates any earlier file, and the single byte keeps the file non-empty.
// ASSERT_NE in a void helper returns from touch only, so the calling test goes on after a failed
// open.
void touch(const std::wstring& path) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    WriteFile(h, "x", 1, &n, nullptr);
    CloseHandle(h);
}

// The empty folder counts 0. Then two files count 2, while the subfolder and the file inside it
// are not counted. A folder that does not exist also gives 0 instead of an error.
TEST(ShellHelpersTest, CountFilesSkipsFoldersAndMissingFoldersCountZero) {
    const std::wstring folder = scratch_folder("count");
    EXPECT_EQ(count_files_in_folder(folder.c_str()), 0);
    touch(folder + L"\\a.jpg");
    touch(folder + L"\\b.txt");
    CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
    touch(folder + L"\\sub\\c.png");
    EXPECT_EQ(count_files_in_folder(folder.c_str()), 2);
    EXPECT_EQ(count_files_in_folder((folder + L"\\missing").c_str()), 0);
}

TEST(ShellHelpersTest, LastWriteTimeLeavesTheOutputAloneWhenNothingMatches) {
    const std::wstring folder = scratch_folder("times");
    touch(folder + L"\\f.bmp");
    // Sentinel values, so that the lookup of a missing file can be seen to leave the output
    // untouched.
    FILETIME t = {0x1234, 0x5678};
    get_last_write_time((folder + L"\\missing.bmp").c_str(), &t);
    EXPECT_EQ(t.dwLowDateTime, 0x1234u);
    EXPECT_EQ(t.dwHighDateTime, 0x5678u);
    get_last_write_time((folder + L"\\f.bmp").c_str(), &t);
    // The write time of a file made just now has a high part far above the sentinel's 0x5678, so a
    // real lookup always changes it.
    EXPECT_NE(t.dwHighDateTime, 0x5678u);
}

TEST(ShellHelpersTest, RecycleRefusesAListWithoutItsDoubleTerminator) {
    const std::wstring folder = scratch_folder("recycle");
    const std::wstring file = folder + L"\\keep.jpg";
    touch(file);
    // The shell's file-operation lists end in two nulls, and this one carries only the null of the
    // path. The length passed counts that one null, so it is the only terminator recycle_files
    // sees.
    std::wstring single = file;
    single.push_back(L'\0');  // one terminator only
    EXPECT_EQ(recycle_files(single.c_str(), single.size(), nullptr), 1);
    FILEOP_FLAGS flags = 0;
    EXPECT_EQ(recycle_files_ex(single.c_str(), single.size(), nullptr, &flags), 1);
    // A one-character list holding only a null is refused too. Whichever call ran last, the file
    // must still exist afterwards.
    EXPECT_EQ(recycle_files(L"\0", 1, nullptr), 1);
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ShellHelpersTest, NamesCompareWithoutCase) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {{L"Photo.JPG", L"photo.jpg", 0},
                 {L"a.bmp", L"b.bmp", -1},
                 {L"b.bmp", L"A.bmp", 1},
                 {L"img2.png", L"img10.png", 1}};
    for (const Case& c : cases) {
        const int r = compare_names(c.a, c.b);
        // Reduces any comparison result to its sign. For example, r = -7 gives 0 - 1 = -1. The
        // img2/img10 case expecting 1 shows plain character order: '2' sorts after '1'.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
}

TEST(ShellHelpersTest, MonitorRectsOfTheNearestMonitor) {
    // The popup is never shown. It only gives get_monitor_rects a window from which to find the
    // nearest monitor.
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT work = {}, monitor = {};
    get_monitor_rects(window, &work, &monitor);
    EXPECT_GT(monitor.right - monitor.left, 0);
    EXPECT_GT(monitor.bottom - monitor.top, 0);
    // The work area lies inside the monitor.
    EXPECT_GE(work.left, monitor.left);
    EXPECT_GE(work.top, monitor.top);
    EXPECT_LE(work.right, monitor.right);
    EXPECT_LE(work.bottom, monitor.bottom);
    EXPECT_GT(work.right - work.left, 0);
    // Either output may be left out.
    RECT only = {};
    // A null work-area pointer still fills the monitor rectangle, and the call below shows the
    // reverse.
    get_monitor_rects(window, nullptr, &only);
    EXPECT_TRUE(EqualRect(&only, &monitor));
    get_monitor_rects(window, &only, nullptr);
    EXPECT_TRUE(EqualRect(&only, &work));
    DestroyWindow(window);
}

TEST(ShellHelpersTest, ThousandsSeparatorsInPlace) {
    // The separators are inserted in place, so the buffer needs room to grow: "1234567" becomes
    // "1,234,567", two characters longer. Three digits or fewer stay unchanged.
    wchar_t digits[256] = L"1234567";
    insert_thousands_separators(digits);
    EXPECT_STREQ(digits, L"1,234,567");
    wchar_t small[256] = L"999";
    insert_thousands_separators(small);
    EXPECT_STREQ(small, L"999");
}

TEST(ShellHelpersTest, ShortcutRoundTrip) {
    // Shell links are COM objects, so the thread joins an apartment before any shortcut call and
    // leaves it at the end.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring folder = scratch_folder("links");
    // A non-ASCII target name checks that the link stores and resolves the name as Unicode.
    const std::wstring target = folder + L"\\画像.jpg";
    touch(target);
    const std::wstring link = folder + L"\\link.lnk";
    ASSERT_TRUE(create_shortcut(target.c_str(), link.c_str()));
    EXPECT_TRUE(is_shortcut(link.c_str()));
    EXPECT_FALSE(is_shortcut(target.c_str()));
    wchar_t path[MAX_PATH];
    // resolve_shortcut rewrites its argument in place, so the link path goes into a MAX_PATH
    // buffer first.
    lstrcpynW(path, link.c_str(), MAX_PATH);
    ASSERT_TRUE(resolve_shortcut(path));
    EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, -1, target.c_str(), -1),
              CSTR_EQUAL)
        << path;
    lstrcpynW(path, target.c_str(), MAX_PATH);
    // A path that is not a link is refused. The test does not check what is left in the buffer.
    EXPECT_FALSE(resolve_shortcut(path));
    CoUninitialize();
}

TEST(ShellHelpersTest, SettingsFolderPathFor) {
    // The global shell state is saved here and restored at the end. A failing EXPECT does not
    // return early, so the restore always runs.
    const int saved_class = g_shell.os_class;
    wchar_t saved_path[MAX_PATH];
    lstrcpynW(saved_path, g_shell.settings_path, MAX_PATH);
    lstrcpynW(g_shell.settings_path, L"C:\\data\\Pexaron\\Pexaron.ini", MAX_PATH);
    // With os_class 2, the name goes into the folder of the settings file. With os_class 0, it
    // goes into the Windows directory.
    g_shell.os_class = 2;
    wchar_t name[MAX_PATH] = L"save_wp.bmp";
    settings_folder_path_for(name);
    EXPECT_STREQ(name, L"C:\\data\\Pexaron\\save_wp.bmp");
    g_shell.os_class = 0;
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    lstrcpynW(name, L"save_wp.bmp", MAX_PATH);
    settings_folder_path_for(name);
    EXPECT_EQ(std::wstring(name), std::wstring(windows) + L"\\save_wp.bmp");
    g_shell.os_class = saved_class;
    lstrcpynW(g_shell.settings_path, saved_path, MAX_PATH);
}

// Records what the browse callback sends to its dialog.
std::vector<std::pair<UINT, std::wstring>> g_sent;

// Copies the path string only for selection requests whose wParam is TRUE, which means the lParam
// is a path string.
LRESULT CALLBACK recording_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == BFFM_SETSELECTIONW && wp == TRUE) g_sent.emplace_back(m, reinterpret_cast<const wchar_t*>(lp));
    return DefWindowProcW(w, m, wp, lp);
}

// The callback is given the string as its fourth argument, the data of the browse dialog. An empty
// string and a BFFM_SELCHANGED message both send no selection. The callback returns 1 in every
// case shown.
TEST(ShellCallbacksTest, BrowseCallbackPreselectsOnlyANonEmptyFolder) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = recording_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"test_browse_class";
    RegisterClassW(&wc);
    HWND dialog = CreateWindowW(L"test_browse_class", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                wc.hInstance, nullptr);
    g_sent.clear();
    EXPECT_EQ(browse_folder_callback(dialog, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(L"")), 1);
    EXPECT_EQ(browse_folder_callback(dialog, BFFM_SELCHANGED, 0, reinterpret_cast<LPARAM>(L"C:\\x")), 1);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(browse_folder_callback(dialog, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(L"C:\\写真")), 1);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].second, L"C:\\写真");
    DestroyWindow(dialog);
}

TEST(ShellCallbacksTest, ListRowsSortByTextWithoutCase) {
    // A report list gets a column before its rows are inserted, so each row's text has a column to
    // hold it.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND list = CreateWindowW(WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 80;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    const wchar_t* rows[] = {L"beta", L"Alpha", L"ALPHA"};
    for (int i = 0; i < 3; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(rows[i]);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    const LPARAM l = reinterpret_cast<LPARAM>(list);
    // The comparator takes row indices and the list handle as its lParam. "Alpha" and "ALPHA"
    // compare equal, "Alpha" sorts before "beta", and "beta" sorts after "ALPHA".
    EXPECT_EQ(compare_list_items_text(1, 2, l), 0);
    EXPECT_LT(compare_list_items_text(1, 0, l), 0);
    EXPECT_GT(compare_list_items_text(0, 2, l), 0);
    DestroyWindow(list);
}

}  // namespace
