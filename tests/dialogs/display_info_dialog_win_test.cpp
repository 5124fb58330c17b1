// The display information dialog opened by its command in the running program.
#include "shell/launch.h"
#include "shell/main_rebar.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

// The dialog's caption; each step looks the dialog up by it, so a step can tell whether the dialog
// is up yet or already gone.
constexpr wchar_t kDisplayInfo[] = L"表示情報設定";

class DisplayInfoDialogTest : public SettingsDialogsTest {};

TEST_F(DisplayInfoDialogTest, OpensBelowItsButtonShowsTheSlotsAndOkStoresTheChecks) {
    SettingsFileBuilder settings;
    // Slots 19 to 22 start as 1, 0, 1, 0, so the four boxes 5811 to 5814, in that order, must show
    // as checked, unchecked, checked, unchecked.
    settings.integer(19, 1).integer(20, 0).integer(21, 1).integer(22, 0);
    start(settings);
    int shown[4] = {-1, -1, -1, -1};
    RECT placed = {};
    // The first step returns false until the dialog is found, then records the checks and the
    // window's place, clears all four boxes and presses OK. The second step holds the run until
    // the dialog has closed, so the stored values are read only after OK has been handled.
    ASSERT_TRUE(run(kCommandCaptionSettings, {
                                                 [&] {
                                                     HWND dialog = find_window(kDisplayInfo);
                                                     if (!dialog) return false;
                                                     for (int i = 0; i < 4; ++i)
                                                         shown[i] = IsDlgButtonChecked(dialog, 5811 + i);
                                                     GetWindowRect(dialog, &placed);
                                                     shoot("display-info");
                                                     for (int i = 0; i < 4; ++i)
                                                         set_check(dialog, 5811 + i, false);
                                                     click(dialog, IDOK);
                                                     return true;
                                                 },
                                                 [&] { return find_window(kDisplayInfo) == nullptr; },
                                             }));
    EXPECT_EQ(shown[0], BST_CHECKED);
    EXPECT_EQ(shown[1], BST_UNCHECKED);
    EXPECT_EQ(shown[2], BST_CHECKED);
    EXPECT_EQ(shown[3], BST_UNCHECKED);
    RECT button = {};
    ASSERT_TRUE(SendMessageW(main_toolbar_window(), TB_GETRECT, kCommandCaptionSettings,
                             reinterpret_cast<LPARAM>(&button)));
    // The button's bottom-left corner is in toolbar client coordinates and is taken to the screen,
    // where GetWindowRect reports the dialog, so the dialog's top-left corner must match it
    // exactly.
    POINT corner = {button.left, button.bottom};
    ClientToScreen(main_toolbar_window(), &corner);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_shell.main_settings.caption_lines[i], 0) << i;
    EXPECT_EQ(view_caption_height(), 14) << "no line checked still leaves one line";

    // Cancel stores nothing.
    ASSERT_TRUE(run(kCommandCaptionSettings, {
                                                 [&] {
                                                     HWND dialog = find_window(kDisplayInfo);
                                                     if (!dialog) return false;
                                                     // Checking the fourth box and then cancelling must
                                                     // leave caption_lines[3] at the 0 that the first OK
                                                     // stored.
                                                     set_check(dialog, 5814, true);
                                                     click(dialog, IDCANCEL);
                                                     return true;
                                                 },
                                                 [&] { return find_window(kDisplayInfo) == nullptr; },
                                             }));
    EXPECT_EQ(g_shell.main_settings.caption_lines[3], 0);

    // The settings file read after closing must hold 0 in each of slots 19 to 22. The -1 default
    // makes a missing slot fail instead of passing as 0.
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    for (int slot = 19; slot <= 22; ++slot) EXPECT_EQ(settings_int(file, slot, -1), 0) << slot;
    settings_close_read(file);
}

}  // namespace
