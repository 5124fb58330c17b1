// The main window's mouse help: shown at start while its setting is on, and from the help menu.
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

// find_window matches this caption exactly, so it must equal the dialog's title.
constexpr wchar_t kMouseHelp[] = L"主なマウス操作 (メインウィンドウ)";

class MouseHelpDialogTest : public SettingsDialogsTest {};

// With help_wanted_ set, start does not write 0 to setting 42, so the help opens during start-up.
// The script is set before start because the dialog's modal loop runs inside it and the timer acts
// from there.
TEST_F(MouseHelpDialogTest, ShownAtStartAndTheCheckTurnsItOffForTheNextStart) {
    SettingsFileBuilder settings;
    help_wanted_ = true;
    int checked_at_start = -1;
    script({
        [&] {
            HWND dialog = find_window(kMouseHelp);
            if (!dialog) return false;
            // The box starts unchecked while the help is on; checking it turns the help off.
            checked_at_start = IsDlgButtonChecked(dialog, 6701);
            set_check(dialog, 6701, true);
            click(dialog, IDOK);
            return true;
        },
    });
    start(settings);
    // Done only when the step has run and the dialog has closed.
    ASSERT_TRUE(running_app::pump_until([] { return script_done() && !find_window(kMouseHelp); }));
    stop_script();
    EXPECT_EQ(checked_at_start, BST_UNCHECKED);
    EXPECT_EQ(g_shell.main_settings.help_at_start[0], 0);
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    // The default of -1 tells a missing value apart from the 0 the exit pass should have written.
    EXPECT_EQ(settings_int(file, 42, -1), 0);
    settings_close_read(file);
}

TEST_F(MouseHelpDialogTest, HelpMenuOpensItAndEscapeChangesNothing) {
    SettingsFileBuilder settings;
    start(settings);  // the help is off at start
    int checked = -1;
    ASSERT_TRUE(run(kCommandHelpMainWindow, {
                                                [&] {
                                                    HWND dialog = find_window(kMouseHelp);
                                                    if (!dialog) return false;
                                                    // With the help off the box shows checked.
                                                    checked = IsDlgButtonChecked(dialog, 6701);
                                                    shoot("mouse-help");
                                                    set_check(dialog, 6701, false);
                                                    // Cancel discards the unchecked box, so the help
                                                    // stays off.
                                                    click(dialog, IDCANCEL);
                                                    return true;
                                                },
                                                [&] { return find_window(kMouseHelp) == nullptr; },
                                            }));
    EXPECT_EQ(checked, BST_CHECKED);
    EXPECT_EQ(g_shell.main_settings.help_at_start[0], 0);
    // The same unchecked box confirmed with OK turns the help back on.
    ASSERT_TRUE(run(kCommandHelpMainWindow, {
                                                [&] {
                                                    HWND dialog = find_window(kMouseHelp);
                                                    if (!dialog) return false;
                                                    set_check(dialog, 6701, false);
                                                    click(dialog, IDOK);
                                                    return true;
                                                },
                                                [&] { return find_window(kMouseHelp) == nullptr; },
                                            }));
    EXPECT_EQ(g_shell.main_settings.help_at_start[0], 1);
}

}  // namespace
