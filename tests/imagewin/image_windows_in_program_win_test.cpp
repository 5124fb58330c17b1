// The image windows inside the running program: the main window started from a settings file on
// disk, a view listing a scratch folder, the image window opened by the main window's command,
// and what the system broadcasts to the program reaching the image window through the main
// window.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/single_view.h"
#include "shell/core/command_rules.h"
#include "shell/folder_tree.h"
#include "shell/launch.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/imagewin/image_window_table_win.h"
#include "tests/imagewin/save_win_test_support.h"
#include "tests/shell/running_app.h"

namespace {

// A 24-bit BMP of one grey.
std::vector<uint8_t> grey_bmp(int width, int height) {
    return bmp_file_of(std::vector<uint8_t>(size_t(width) * size_t(height) * 3, 0x80), width, height);
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

RECT work_area_of(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

bool inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

class ImageWindowsInProgram : public running_app::RunningAppTest {
protected:
    void SetUp() override {
        running_app::RunningAppTest::SetUp();
        ShellEntryPoints table = image_window_program_table();
        install_shell_entry_points(table);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_work_area_, 0);
        folder_ = running_app::make_scratch_folder("pictures");
    }

    void TearDown() override {
        if (work_area_changed_)
            SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_work_area_,
                                  SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        if (g_shell.main_window) {
            if (HWND image = shell_entry_points().running_image_window()) PostMessageW(image, WM_CLOSE, 0, 0);
            EXPECT_TRUE(running_app::pump_until([] { return !image_window_running(); }));
        }
        running_app::RunningAppTest::TearDown();
        g_edit_state = EditState{};
        g_shell.single_view = SingleViewSettings{};
        g_shell.main_settings = MainSettings{};
        g_shell.settings_read = SettingsGroupsRead{};
        handover_path()[0] = 0;
    }

    // The program started with no help at any start, the active view listing the folder.
    void start_on_folder() {
        SettingsFileBuilder settings;
        for (int slot = 42; slot <= 46; ++slot) settings.integer(slot, 0);
        g_shell.settings_read = SettingsGroupsRead{};
        start_app(settings);
        open_path_in_folder_tree(folder_.c_str());
        const int v = g_shell.active_view;
        ASSERT_TRUE(running_app::pump_until([&] {
            const ViewState& s = view_state(v);
            return s.busy == kViewIdle && s.count > 0 &&
                   lstrcmpiW(reinterpret_cast<const wchar_t*>(s.folder), folder_.c_str()) == 0;
        }));
    }

    // Broadcasts a change of the work area as the system does when a task bar moves.
    void change_work_area(const RECT& area) {
        RECT wanted = area;
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &wanted, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
        work_area_changed_ = true;
    }

    std::wstring folder_;
    RECT saved_work_area_ = {};
    bool work_area_changed_ = false;
};

// The user drags a single view partly off the screen; when the work area changes, the view is
// placed back inside its monitor's work area, still at the image's size. The edit window that
// follows it is laid out again on the next change.
TEST_F(ImageWindowsInProgram, AWorkAreaChangeReachesTheImageWindowOnShow) {
    const std::wstring file = folder_ + L"\\photo.bmp";
    ASSERT_TRUE(write_bytes(std::u16string(file.begin(), file.end()), grey_bmp(600, 400)));
    start_on_folder();
    PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandSingleViewWindow, 0), 0);
    HWND view = nullptr;
    ASSERT_TRUE(running_app::pump_until([&] {
        view = shell_entry_points().running_image_window();
        return view && class_of(view) == L"Pexaron_vwin_class" && IsWindowVisible(view) &&
               edit_image_loaded();
    }));
    SendMessageW(view, WM_NULL, 0, 0);
    RECT client = {};
    GetClientRect(view, &client);
    ASSERT_EQ(client.right, 600);
    ASSERT_EQ(client.bottom, 400);

    const RECT work = work_area_of(view);
    SetWindowPos(view, nullptr, work.right - 200, work.bottom - 150, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT placed = {};
    GetWindowRect(view, &placed);
    ASSERT_FALSE(inside(placed, work));

    change_work_area(RECT{work.left, work.top, work.right - 100, work.bottom - 80});
    EXPECT_TRUE(running_app::pump_until([&] {
        GetWindowRect(view, &placed);
        return inside(placed, work_area_of(view));
    })) << placed.left
        << "," << placed.top << "," << placed.right << "," << placed.bottom;
    GetClientRect(view, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 400);
    EXPECT_EQ(shell_entry_points().running_image_window(), view);

    // Handed over to the edit window, the next change lays that window out again.
    PostMessageW(view, WM_COMMAND, 8201, 0);
    HWND edit = nullptr;
    ASSERT_TRUE(running_app::pump_until([&] {
        edit = shell_entry_points().running_image_window();
        return edit && class_of(edit) == L"Pexaron_swin_class" && !IsWindow(view);
    }));
    SendMessageW(edit, WM_NULL, 0, 0);
    running_app::PostedCodes codes({edit}, false);
    ASSERT_TRUE(codes.installed());
    change_work_area(saved_work_area_);
    EXPECT_TRUE(running_app::pump_until([&] {
        for (WPARAM code : codes.codes_for(edit))
            if (code == kImageRemeasure) return true;
        return false;
    }));
}

}  // namespace
