// The options dialog opened from the main window's commands in the running program: its pages
// set as a user sets them, applied, cancelled and applied again, with what the program then
// does and what the settings file holds after the exit pass.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/core/options_rules.h"
#include "loading/browser_load.h"
#include "shell/core/menu_rules.h"
#include "shell/main_menus.h"
#include "shell/shell_helpers.h"
#include "tests/dialogs/options_dialog_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace options_test;

constexpr wchar_t kOptions[] = L"オプション";

// The program chooser as the user answers it: each request is recorded; the first is answered
// with notepad, later ones are cancelled.
struct FileRequest {
    HWND owner;
    std::wstring title;
    std::wstring filter;  // with its zeros, up to the double zero
    std::wstring initial_folder;
    DWORD flags;
};
// Every request the file chooser received during a test, in order; tests clear it before opening
// the dialog so that indexes 0 and 1 are the first and second requests.
std::vector<FileRequest> g_file_requests;

// Records the request, then answers only the first one: the filter is flattened, so "A\0B\0\0"
// becomes "A|B|". Returning false from the second request onwards stands for a cancelled chooser,
// so the buffer is left untouched.
bool choose_notepad(OPENFILENAMEW* request) {
    FileRequest r{request->hwndOwner, request->lpstrTitle ? request->lpstrTitle : L"", L"",
                  request->lpstrInitialDir ? request->lpstrInitialDir : L"", request->Flags};
    // The filter is a run of zero-terminated strings that ends at an empty one; each part is
    // joined with '|', so the stored form ends with a trailing '|'.
    for (const wchar_t* f = request->lpstrFilter; f && *f; f += lstrlenW(f) + 1)
        r.filter += std::wstring(f) + L'|';
    g_file_requests.push_back(r);
    if (g_file_requests.size() > 1) return false;
    // lstrcpynW stops at nMaxFile characters and always ends the result with a zero, so the path
    // is cut short instead of overflowing a small buffer.
    lstrcpynW(request->lpstrFile, L"C:\\windows\\notepad.exe", static_cast<int>(request->nMaxFile));
    return true;
}

// Adds nothing to `SettingsDialogsTest`; it exists only so these tests share one fixture name.
class OptionsDialogTest : public SettingsDialogsTest {};

// Steps through one session: set, apply, choose a tool twice, apply, change and cancel. A second
// session then applies twice and ends with OK, and the settings file is read back after exit.
TEST_F(OptionsDialogTest, ApplyCancelAndApplyTwiceReachTheProgramAndTheSettingsFile) {
    SettingsFileBuilder settings;
    // Slot 14 holds code 13 for combo 3620, slot 27 opens the dialog on tab 1, slot 66 holds an
    // interval of 5, and slot 23 turns flag 3711 on so that clearing it is a real change.
    settings.integer(14, 13).integer(27, 1).integer(66, 5).integer(23, 1);
    start(settings);
    // Installed before the dialog opens and before the request list is cleared, so the list holds
    // only this test's requests.
    set_open_file_dialog_runner(choose_notepad);
    g_file_requests.clear();

    HWND dialog = nullptr;
    int opened_tab = -1;
    int viewer_item = -1;
    int32_t gamma_after_apply = 0;
    int32_t published_gamma = 0;
    std::wstring interval_shown;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             // Read straight away, before any tab is clicked, so
                                             // the value is the tab the dialog chose from slot 27.
                                             opened_tab = options_working_copy()->tab;
                                             HWND general = options_page(dialog, 3620);
                                             viewer_item = static_cast<int>(
                                                 SendDlgItemMessageW(general, 3620, CB_GETCURSEL, 0, 0));
                                             // Item 3 is expected to store code 2 in
                                             // `action_image_double` once applied.
                                             SendDlgItemMessageW(general, 3620, CB_SETCURSEL, 3, 0);
                                             HWND display = options_page(dialog, 3726);
                                             // "1.8" is read in thousandths, so it becomes 1800 in
                                             // both the shell settings and the published loader
                                             // options.
                                             SetDlgItemTextW(display, 3726, L"1.8");
                                             // 99 is above the up-down range of 1 to 60; it is
                                             // never focused and left, so only the apply can clamp
                                             // it, and it then reads back as 60.
                                             SetDlgItemTextW(display, 3743, L"99");
                                             // Clears the flag that slot 23 had set; after the
                                             // apply, `cache_enabled` must be 0.
                                             set_check(display, 3711, false);
                                             // Choosing 3812, the first of its pair, stores that
                                             // pair's first value, 3, in `stretch_mode`, as the
                                             // table further down gives for slot 48.
                                             set_radio(options_page(dialog, 3812), 3812, 3813, 3812);
                                             // Choosing the second radio, 3913, stores 1 in
                                             // `wheel_action[0]`, which the file keeps as slot 49.
                                             set_radio(options_page(dialog, 3912), 3912, 3913, 3913);
                                             // Opens the program chooser for the first time; with
                                             // no tool path yet, its starting folder must be the
                                             // program files folder.
                                             click(options_page(dialog, 4240), 4240);
                                             return true;
                                         },
                                         [&] {
                                             // Chosen again and cancelled: nothing changes.
                                             click(options_page(dialog, 4240), 4240);
                                             return true;
                                         },
                                         [&] {
                                             // Parameters for the tool entry that the chosen
                                             // program filled in; button 3502 then applies every
                                             // page at once.
                                             SetDlgItemTextW(options_page(dialog, 4230), 4230, L"-x");
                                             click(dialog, 3502);
                                             return true;
                                         },
                                         [&] {
                                             // Read in a later step, after the apply has run, so
                                             // the shell settings, the published gamma and the
                                             // clamped interval text can be checked against each
                                             // other.
                                             gamma_after_apply = g_shell.main_settings.display_gamma;
                                             published_gamma = g_browser_options.display_gamma_x1000;
                                             interval_shown = text_of(options_page(dialog, 3743), 3743);
                                             // Changed after the apply, then cancelled.
                                             SetDlgItemTextW(options_page(dialog, 3726), 3726, L"2.5");
                                             // 2.5 was typed after the apply, so cancelling must
                                             // leave 1800 in place.
                                             click(dialog, IDCANCEL);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // Checked only after `run` returns, so a failed expectation cannot leave the dialog open.
    EXPECT_EQ(opened_tab, 1);
    // Slot 14 held 13 and the combo showed item 2, so codes and item indexes are not the same
    // numbers.
    EXPECT_EQ(viewer_item, 2) << "code 13 shows as the viewer item";
    EXPECT_EQ(gamma_after_apply, 1800);
    EXPECT_EQ(published_gamma, 1800) << "the loaders take the new gamma at once";
    EXPECT_EQ(interval_shown, L"60") << "a number confirmed without leaving the field is clamped";
    const MainSettings& s = g_shell.main_settings;
    EXPECT_EQ(s.action_image_double, 2);
    EXPECT_EQ(s.display_gamma, 1800) << "cancel keeps what was applied";
    EXPECT_EQ(s.cache_enabled, 0);
    EXPECT_EQ(g_shell.single_view.stretch_mode, 3);
    EXPECT_EQ(g_shell.single_view.wheel_action[0], 1);
    EXPECT_EQ(g_shell.single_view.slide_interval, 60);
    // One accepted request and one cancelled one; a different count means the button opened the
    // chooser more or fewer times.
    ASSERT_EQ(g_file_requests.size(), 2u);
    wchar_t program_files[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, program_files, CSIDL_PROGRAM_FILES, FALSE));
    for (const FileRequest& r : g_file_requests) {
        EXPECT_EQ(r.owner, dialog);
        EXPECT_EQ(r.title, L"パス設定");
        EXPECT_EQ(r.filter, L"すべて (*.*)|*.*|");
        EXPECT_EQ(r.flags & (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY),
                  DWORD(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    }
    // Compared with what SHGetSpecialFolderPathW reports, so the check holds on any machine
    // layout.
    EXPECT_EQ(g_file_requests[0].initial_folder, program_files) << "no program yet: the program files";
    // The second request starts in the folder of the program chosen by the first, C:\windows for
    // C:\windows\notepad.exe.
    EXPECT_EQ(g_file_requests[1].initial_folder, L"C:\\windows") << "the folder of the program chosen";
    EXPECT_EQ(s.tool_path[0], u"C:\\windows\\notepad.exe");
    // The name is the chosen file's name without its extension: notepad.exe gives notepad.
    EXPECT_EQ(s.tool_name[0], u"notepad");
    EXPECT_EQ(s.tool_params[0], u"-x");
    HMENU tools = main_menu_popup(kPopupTools);
    ASSERT_NE(tools, nullptr);
    // The new tool takes the first item of the tools popup, with the first tool id.
    EXPECT_EQ(GetMenuItemID(tools, 0), kFirstToolItemId) << "the tools menu lists the new tool";

    // Reopened on the tab last applied; applied twice, then OK.
    opened_tab = -1;
    // Second session: the dialog must open on tab 1 again, and applying twice must not add the
    // tool a second time.
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             opened_tab = options_working_copy()->tab;
                                             click(dialog, 3502);
                                             return true;
                                         },
                                         [&] {
                                             click(dialog, 3502);
                                             return true;
                                         },
                                         [&] {
                                             click(dialog, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    EXPECT_EQ(opened_tab, 1);
    EXPECT_EQ(GetMenuItemID(main_menu_popup(kPopupTools), 0), kFirstToolItemId);
    // `tools` was fetched after the first session, so an equal item count means the repeated
    // applies did not add a second entry.
    EXPECT_EQ(GetMenuItemCount(main_menu_popup(kPopupTools)), GetMenuItemCount(tools))
        << "applying again does not add the tool twice";

    // Closes the program, which writes the settings file in its exit pass, and reads the file
    // back.
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    // Slot 14 now holds code 2 from combo item 3, slot 29 holds gamma 1800, and slot 23 holds the
    // cleared flag.
    EXPECT_EQ(settings_int(file, 14, -1), 2);
    EXPECT_EQ(settings_int(file, 29, -1), 1800);
    EXPECT_EQ(settings_int(file, 23, -1), 0);
    EXPECT_EQ(settings_int(file, 66, -1), 60);
    // Slots 48 and 49 hold the two radio choices: 3 for stretch and 1 for the wheel.
    EXPECT_EQ(settings_int(file, 48, -1), 3);
    EXPECT_EQ(settings_int(file, 49, -1), 1);
    // Slot 27 keeps the tab the dialog was on, which is 1 here.
    EXPECT_EQ(settings_int(file, 27, -1), 1);
    EXPECT_EQ(settings_string(file, 140), u"C:\\windows\\notepad.exe");
    EXPECT_EQ(settings_string(file, 148), u"notepad");
    EXPECT_EQ(settings_string(file, 156), u"-x");
    settings_close_read(file);
}

// Every flag of the pages: its page (tab index), control, slot and the value the loader uses
// when the slot is absent.
struct FlagControl {
    // Index into the working copy's `pages`, the same number `page_of_tab` takes.
    int tab;
    int id;
    int slot;
    // The value the slot gets when the control is checked is 1 - absent; the tests write that
    // value so that each control first shows the opposite of its default.
    int32_t absent;
};
// Twenty flags over tabs 1, 2 and 3; no two rows share a control id or a slot.
constexpr FlagControl kFlags[] = {
    {1, 3711, 23, 1}, {1, 3712, 25, 1}, {1, 3721, 28, 1}, {1, 3722, 30, 1},  {1, 3723, 31, 1},
    {1, 3745, 65, 0}, {1, 3750, 24, 1}, {1, 3760, 33, 0}, {2, 3843, 55, 1},  {2, 3844, 56, 0},
    {2, 3847, 57, 1}, {2, 3848, 58, 0}, {2, 3851, 59, 1}, {2, 3852, 60, 0},  {3, 3931, 61, 1},
    {3, 3932, 62, 1}, {3, 3941, 63, 1}, {3, 3942, 64, 1}, {3, 3950, 384, 1}, {3, 3960, 69, 0},
};

// Every pair of radios: the first stores `first_value`, the second `second_value`.
struct RadioPair {
    int tab;
    int first;
    int second;
    int slot;
    // Written when the first radio is checked; with the second one checked, `second_value` is
    // written instead.
    int32_t first_value;
    int32_t second_value;
    // In each row it equals either `first_value` or `second_value`, so the other one is the
    // non-default choice the test starts from.
    int32_t absent;
};
// For example the first row: absent is 4, which is `second_value`, so the file is given 3, radio
// 3812 shows checked, and clicking 3813 brings the slot back to 4.
constexpr RadioPair kRadios[] = {
    {2, 3812, 3813, 48, 3, 4, 4}, {2, 3822, 3823, 52, 0, 1, 1}, {2, 3825, 3826, 53, 0, 1, 0},
    {2, 3828, 3829, 54, 0, 1, 0}, {3, 3912, 3913, 49, 0, 1, 0}, {3, 3915, 3916, 50, 0, 1, 0},
    {3, 3918, 3919, 51, 0, 1, 0},
};

// The action combos with a stored code, the item it shows, and another item chosen later with
// the code it stores.
struct ActionCombo {
    // Each combo sits on tab 0, the page the test reads them from.
    int id;
    int slot;
    int32_t stored;
    // The list item a stored code maps to: code 4 in slot 14 shows as item 5, and code 13 in slot
    // 15 shows as item 2.
    int shown_item;
    int chosen_item;
    // The code stored when `chosen_item` is picked: item 13 of combo 3621 stores 12, and item 2 of
    // combo 3623 stores 13.
    int32_t chosen_code;
};
constexpr ActionCombo kCombos[] = {
    {3620, 14, 4, 5, 0, 0},
    {3621, 15, 13, 2, 13, 12},
    {3622, 382, 5, 6, 3, 2},
    {3623, 383, 0, 0, 2, 13},
};

// Reads the page handle from the dialog's working copy, so it is valid only while a dialog is
// open.
HWND page_of_tab(int tab) {
    return options_working_copy()->pages[tab];
}

// True when the page for `tab` is visible and every other page of the `kOptionsPageCount` pages is
// hidden.
bool only_page_shown(int tab) {
    for (int i = 0; i < kOptionsPageCount; ++i)
        if ((IsWindowVisible(page_of_tab(i)) != FALSE) != (i == tab)) return false;
    return true;
}

// Loads every table-driven control with its non-default value and checks what each one shows. It
// clicks every one back to its default, types out-of-range numbers, and checks that the file then
// holds the defaults and the clamped numbers.
TEST_F(OptionsDialogTest, EveryPageShowsItsSlotsFromTheFileAndStoresWhatTheUserClicksAndTypes) {
    SettingsFileBuilder settings;
    // 1 - absent is the value that makes the check box show the opposite of what the loader would
    // give by default.
    for (const FlagControl& f : kFlags) settings.integer(f.slot, 1 - f.absent);
    for (const RadioPair& r : kRadios)
        settings.integer(r.slot, r.absent == r.first_value ? r.second_value : r.first_value);
    for (const ActionCombo& c : kCombos) settings.integer(c.slot, c.stored);
    // Slot 29 is gamma 1234, shown as "1.234"; slot 26 is the preview size 300, slot 66 the
    // interval 7, slot 385 the viewer limit 9, and slot 27 opens the dialog on tab 2.
    settings.integer(29, 1234).integer(26, 300).integer(66, 7).integer(385, 9).integer(27, 2);
    start(settings);
    // The largest preview size allowed; the assertion makes sure the stored 300 lies within its
    // range, so it is shown unchanged.
    const int32_t screen_max = g_shell.largest_square;
    ASSERT_GE(screen_max, 300);

    // Opened on the stored tab; every control shows its slot; a click on another tab shows its
    // page alone; OK with nothing changed.
    HWND dialog = nullptr;
    bool opened_on_zoom = false;
    bool mouse_page_after_click = false;
    std::vector<std::string> wrong;
    const auto expect = [&](bool ok, const std::string& what) {
        if (!ok) wrong.push_back(what);
    };
    ASSERT_TRUE(run(
        kCommandOptions,
        {
            [&] {
                dialog = find_window(kOptions);
                if (!dialog) return false;
                // Slot 27 was set to 2, so only that page may be visible when the dialog first
                // shows.
                opened_on_zoom = only_page_shown(2);
                for (const FlagControl& f : kFlags)
                    expect(IsDlgButtonChecked(page_of_tab(f.tab), f.id) ==
                               (f.absent ? BST_UNCHECKED : BST_CHECKED),
                           "flag " + std::to_string(f.id));
                for (const RadioPair& r : kRadios) {
                    // Matches the file setup: when the default is the first value, the file held
                    // the second, so the second radio must be the one checked.
                    const bool second = r.absent == r.first_value;
                    expect(
                        IsDlgButtonChecked(page_of_tab(r.tab), second ? r.second : r.first) == BST_CHECKED &&
                            IsDlgButtonChecked(page_of_tab(r.tab), second ? r.first : r.second) ==
                                BST_UNCHECKED,
                        "radio " + std::to_string(r.first));
                }
                for (const ActionCombo& c : kCombos)
                    expect(SendDlgItemMessageW(page_of_tab(0), c.id, CB_GETCURSEL, 0, 0) == c.shown_item,
                           "combo " + std::to_string(c.id));
                HWND display = page_of_tab(1);
                // The edit boxes show the file's numbers as they are; gamma is shown in
                // thousandths as a decimal.
                expect(text_of(display, 3726) == L"1.234", "gamma text");
                expect(text_of(display, 3732) == L"300", "preview text");
                expect(text_of(display, 3743) == L"7", "interval text");
                expect(text_of(display, 3781) == L"9", "viewer limit text");
                const struct {
                    int edit;
                    int limit;
                } limits[] = {{3726, 5}, {3732, 4}, {3743, 2}, {3781, 2}};
                for (const auto& l : limits)
                    expect(SendDlgItemMessageW(display, l.edit, EM_GETLIMITTEXT, 0, 0) == l.limit,
                           "limit " + std::to_string(l.edit));
                const struct {
                    int updown;
                    int low;
                    int high;
                } ranges[] = {{3733, 100, screen_max}, {3744, 1, 60}, {3782, 1, 20}};
                for (const auto& r : ranges) {
                    int low = -1;
                    int high = -1;
                    SendDlgItemMessageW(display, r.updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                                        reinterpret_cast<LPARAM>(&high));
                    expect(low == r.low && high == r.high, "range " + std::to_string(r.updown));
                }
                // Clicks the tab control itself, so the page change goes through the same
                // notification a mouse click sends.
                click_tab(GetDlgItem(dialog, 3501), 3);
                mouse_page_after_click = only_page_shown(3);
                click(dialog, IDOK);
                return true;
            },
            [&] { return find_window(kOptions) == nullptr; },
        }));
    EXPECT_TRUE(opened_on_zoom);
    EXPECT_TRUE(mouse_page_after_click);
    for (const std::string& w : wrong) ADD_FAILURE() << w << " does not show its slot";
    // OK with nothing else changed still records the tab in view, 3, as the page the dialog
    // reopens on.
    EXPECT_EQ(g_shell.main_settings.options_page, 3);

    // Reopened on the tab OK left; each page reached through its tab, every flag and radio
    // clicked over, the combos chosen, the numbers typed: out-of-range ones are corrected when
    // the field loses the focus, and the last one when Enter confirms it.
    bool opened_on_mouse = false;
    std::wstring preview_after_leaving;
    std::wstring interval_after_leaving;
    std::wstring typed_long;
    ASSERT_TRUE(run(kCommandOptions,
                    {
                        [&] {
                            dialog = find_window(kOptions);
                            if (!dialog) return false;
                            // Opening on tab 3 shows that the page saved at the previous OK was
                            // used.
                            opened_on_mouse = only_page_shown(3);
                            HWND tabs = GetDlgItem(dialog, 3501);
                            // Each page is shown through its tab before its controls are clicked,
                            // so the flags and radios are reached as a user would reach them.
                            for (int tab = 0; tab < 4; ++tab) {
                                click_tab(tabs, tab);
                                shoot(("options-tab" + std::to_string(tab)).c_str());
                                for (const FlagControl& f : kFlags)
                                    if (f.tab == tab)
                                        SendDlgItemMessageW(page_of_tab(tab), f.id, BM_CLICK, 0, 0);
                                // Clicks the radio whose value equals the default, which is the
                                // one not checked at open; this moves each slot back to its
                                // default.
                                for (const RadioPair& r : kRadios)
                                    if (r.tab == tab)
                                        SendDlgItemMessageW(page_of_tab(tab),
                                                            r.absent == r.first_value ? r.first : r.second,
                                                            BM_CLICK, 0, 0);
                            }
                            // The combos are on tab 0; CB_SETCURSEL sends no change notification,
                            // so the chosen items are read only when the dialog is accepted.
                            click_tab(tabs, 0);
                            for (const ActionCombo& c : kCombos)
                                SendDlgItemMessageW(page_of_tab(0), c.id, CB_SETCURSEL,
                                                    static_cast<WPARAM>(c.chosen_item), 0);
                            click_tab(tabs, 1);
                            HWND display = page_of_tab(1);
                            // 2.2 is expected to be stored as 2200 in slot 29.
                            type_into(GetDlgItem(display, 3726), L"2.2");
                            // The four-character limit cuts "99999" to "9999" before anything is
                            // clamped.
                            type_into(GetDlgItem(display, 3732), L"99999");
                            typed_long = text_of(display, 3732);
                            // 50 is below the minimum of 100; typing into the next field moves the
                            // focus, and leaving this box corrects it to 100.
                            type_into(GetDlgItem(display, 3732), L"50");
                            // 75 is above 60, and leaving the field lowers it to 60, as read after
                            // focus moves to 3781.
                            type_into(GetDlgItem(display, 3743), L"75");
                            preview_after_leaving = text_of(display, 3732);
                            // 0 stays unchecked while this field has the focus; Enter then closes
                            // the dialog through its default button, and the value is still
                            // clamped on the way, stored as 1.
                            type_into(GetDlgItem(display, 3781), L"0");
                            interval_after_leaving = text_of(display, 3743);
                            press_enter();
                            return true;
                        },
                        [&] { return find_window(kOptions) == nullptr; },
                    }));
    EXPECT_TRUE(opened_on_mouse);
    // Shows that the four-digit limit, not the range, shortened the long entry.
    EXPECT_EQ(typed_long, L"9999") << "the field takes four digits";
    EXPECT_EQ(preview_after_leaving, L"100");
    EXPECT_EQ(interval_after_leaving, L"60");

    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    // Every flag and radio went back to its default value, and every combo stored its chosen code.
    for (const FlagControl& f : kFlags) EXPECT_EQ(settings_int(file, f.slot, -1), f.absent) << f.id;
    for (const RadioPair& r : kRadios) EXPECT_EQ(settings_int(file, r.slot, -1), r.absent) << r.first;
    for (const ActionCombo& c : kCombos) EXPECT_EQ(settings_int(file, c.slot, -1), c.chosen_code) << c.id;
    EXPECT_EQ(settings_int(file, 29, -1), 2200);
    // The preview size 50 was corrected to 100 and the interval 75 to 60.
    EXPECT_EQ(settings_int(file, 26, -1), 100);
    EXPECT_EQ(settings_int(file, 66, -1), 60);
    EXPECT_EQ(settings_int(file, 385, -1), 1) << "a number confirmed with Enter is stored clamped";
    // Tab 1 was the last one clicked before Enter.
    EXPECT_EQ(settings_int(file, 27, -1), 1);
    settings_close_read(file);
}

// The tool registration command opens the dialog on tab 4. Unregistering the tool clears its
// entry, even when a name is typed afterwards, and OK records tab 4 as the next tab to open.
TEST_F(OptionsDialogTest, ToolRegistrationOpensOnTheToolsTabAndOkMakesItTheNextTab) {
    SettingsFileBuilder settings;
    // Slots 140, 148 and 156 hold the first tool's path, name and parameters.
    settings.text(140, u"C:\\tools\\old.exe").text(148, u"old").text(156, u"-o");
    start(settings);
    int tab = -1;
    HWND dialog = nullptr;
    std::wstring name_shown;
    ASSERT_TRUE(run(kCommandRegisterTools, {
                                               [&] {
                                                   dialog = find_window(kOptions);
                                                   if (!dialog) return false;
                                                   // Read before any tab is clicked, so the value comes
                                                   // from the command that opened the dialog and not
                                                   // from slot 27.
                                                   tab = options_working_copy()->tab;
                                                   HWND tools = options_page(dialog, 4250);
                                                   // The name box shows slot 148 as it was stored.
                                                   name_shown = text_of(tools, 4220);
                                                   shoot("options-tab4");
                                                   // Unregistered, with a name typed afterwards:
                                                   // stored fully empty.
                                                   click(tools, 4250);
                                                   return true;
                                               },
                                               [&] {
                                                   // A name typed after unregistering; the stored entry
                                                   // must still be empty in all three fields.
                                                   SetDlgItemTextW(options_page(dialog, 4220), 4220,
                                                                   L"typed");
                                                   click(dialog, IDOK);
                                                   return true;
                                               },
                                               [&] { return find_window(kOptions) == nullptr; },
                                           }));
    EXPECT_EQ(tab, 4);
    EXPECT_EQ(name_shown, L"old");
    EXPECT_TRUE(g_shell.main_settings.tool_path[0].empty());
    EXPECT_TRUE(g_shell.main_settings.tool_name[0].empty());
    EXPECT_TRUE(g_shell.main_settings.tool_params[0].empty());
    // OK stores the tab the dialog was on, so tab 4 is also what the next plain options command
    // opens.
    EXPECT_EQ(g_shell.main_settings.options_page, 4);
    tab = -1;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             tab = options_working_copy()->tab;
                                             click(dialog, IDCANCEL);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // The plain options command, not only the registration command, now opens on tab 4.
    EXPECT_EQ(tab, 4);
}

// Sends the edit boxes a lose-focus notification directly and checks that their text is corrected
// at once; a gamma of 0 must be stored as 1.
TEST_F(OptionsDialogTest, NumberFieldsAreClampedWhenTheyLoseFocusAndGammaNeverStoresZero) {
    SettingsFileBuilder settings;
    start(settings);
    HWND dialog = nullptr;
    std::wstring preview_after_focus;
    std::wstring limit_after_focus;
    ASSERT_TRUE(
        run(kCommandOptions, {
                                 [&] {
                                     dialog = find_window(kOptions);
                                     if (!dialog) return false;
                                     // Starts from an empty settings file, so every value comes
                                     // from the loader's defaults.
                                     HWND display = options_page(dialog, 3732);
                                     SetDlgItemTextW(display, 3732, L"50");
                                     // EN_KILLFOCUS is sent as a WM_COMMAND to the page, the way
                                     // the edit box would notify its parent, without the focus
                                     // having to move.
                                     SendMessageW(display, WM_COMMAND, MAKEWPARAM(3732, EN_KILLFOCUS),
                                                  reinterpret_cast<LPARAM>(GetDlgItem(display, 3732)));
                                     // 25 is above the viewer limit's maximum of 20, so it is
                                     // corrected to 20.
                                     SetDlgItemTextW(display, 3781, L"25");
                                     SendMessageW(display, WM_COMMAND, MAKEWPARAM(3781, EN_KILLFOCUS),
                                                  reinterpret_cast<LPARAM>(GetDlgItem(display, 3781)));
                                     preview_after_focus = text_of(display, 3732);
                                     limit_after_focus = text_of(display, 3781);
                                     // "0" is neither focused nor left; OK reads it and stores 1,
                                     // not 0.
                                     SetDlgItemTextW(display, 3726, L"0");
                                     click(dialog, IDOK);
                                     return true;
                                 },
                                 [&] { return find_window(kOptions) == nullptr; },
                             }));
    EXPECT_EQ(preview_after_focus, L"100");
    EXPECT_EQ(limit_after_focus, L"20");
    EXPECT_EQ(g_shell.main_settings.preview_max, 100);
    EXPECT_EQ(g_shell.main_settings.viewer_limit, 20);
    // Gamma is kept in thousandths, so 1 here is the smallest value above zero.
    EXPECT_EQ(g_shell.main_settings.display_gamma, 1);
}

// The target of a shortcut file as the system's shell link object reads it; empty when the file
// is no shortcut.
std::wstring shortcut_target(const wchar_t* link) {
    // Creates the shell link object, loads the file through its IPersistFile interface, and asks
    // for the raw path. Any failure returns an empty string, and each interface obtained is
    // released.
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return L"";
    std::wstring target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = {};
        // SLGP_RAWPATH returns the path as it was stored, without expanding environment strings.
        if (SUCCEEDED(file->Load(link, STGM_READ)) &&
            SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
        file->Release();
    }
    shell_link->Release();
    return target;
}

// The SendTo check box creates the SendTo shortcut only when it is turned on and deletes it only
// when it is turned off. Cancel leaves things as they were, and a file with that name that the
// program did not create is not touched.
TEST_F(OptionsDialogTest, SendToShortcutIsMadeAndRemovedOnlyWhenTheCheckChanges) {
    SettingsFileBuilder settings;
    start(settings);
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t link[MAX_PATH] = {};
    // Works out where the SendTo shortcut for this program's file name would live.
    ASSERT_TRUE(sendto_link_path(PathFindFileNameW(program), link));
    // Deleted first, so the box starts unchecked because no shortcut exists.
    DeleteFileW(link);
    const auto exists = [&] { return GetFileAttributesW(link) != INVALID_FILE_ATTRIBUTES; };
    HWND dialog = nullptr;
    bool made = false;
    std::wstring target;
    bool removed = false;
    // Starts as true, so the expectation below fails if the step never ran.
    bool initially_checked = true;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             HWND general = options_page(dialog, 3640);
                                             initially_checked =
                                                 IsDlgButtonChecked(general, 3640) == BST_CHECKED;
                                             set_check(general, 3640, true);
                                             // Apply creates the shortcut while the dialog stays
                                             // open, so the next step can check the file.
                                             click(dialog, 3502);
                                             return true;
                                         },
                                         [&] {
                                             made = exists();
                                             // The shortcut must point at the running executable,
                                             // as GetModuleFileNameW reports it.
                                             target = shortcut_target(link);
                                             set_check(options_page(dialog, 3640), 3640, false);
                                             click(dialog, 3502);
                                             return true;
                                         },
                                         [&] {
                                             // Unchecked and applied, so the shortcut must be
                                             // gone.
                                             removed = !exists();
                                             // Checked again but cancelled, so no shortcut may be
                                             // created.
                                             set_check(options_page(dialog, 3640), 3640, true);
                                             click(dialog, IDCANCEL);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    EXPECT_FALSE(initially_checked);
    EXPECT_TRUE(made);
    EXPECT_EQ(target, program) << "the shortcut starts the program";
    EXPECT_TRUE(removed);
    EXPECT_FALSE(exists()) << "cancel makes no shortcut";

    // A file of that name made by someone else is kept when the box is checked.
    HANDLE file = CreateFileW(link, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    // Writes four bytes, so the size check below shows whether this file was replaced by a
    // shortcut.
    WriteFile(file, "mine", 4, &put, nullptr);
    CloseHandle(file);
    bool checked_when_there = false;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             // The check box follows whether a file with that name
                                             // exists, not who made it.
                                             checked_when_there =
                                                 IsDlgButtonChecked(options_page(dialog, 3640), 3640) ==
                                                 BST_CHECKED;
                                             // OK with the box left as it was; nothing changed, so
                                             // the file must keep its four bytes.
                                             click(dialog, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    EXPECT_TRUE(checked_when_there);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(link, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u);
    DeleteFileW(link);
}

// A folder holding the two test plug-ins: a scratch folder, or `at` when given.
std::wstring test_plugin_folder(const std::wstring& at = {}) {
    // With no folder given, a scratch folder is made; a given folder is created here, and its
    // creation is not checked.
    std::wstring made = at.empty() ? running_app::make_scratch_folder("plugins") : at;
    if (!at.empty()) CreateDirectoryW(made.c_str(), nullptr);
    // The source path joins the test binary folder onto a Z: drive prefix; forward slashes are
    // turned into backslashes below.
    const std::string built = "Z:" + test_binary_dir() + "/test_plugins/";
    for (const char* name : {"raw.spi", "off128.spi"}) {
        std::wstring from(built.begin(), built.end());
        from += std::wstring(name, name + strlen(name));
        for (wchar_t& c : from)
            if (c == L'/') c = L'\\';
        // Each plug-in is copied under the same file name; the FALSE argument lets an earlier copy
        // be replaced.
        CopyFileW(from.c_str(), (made + L"\\" + std::wstring(name, name + strlen(name))).c_str(), FALSE);
    }
    return made;
}

// The plug-in page lists the folder from slot 139, sorted by file name with a description column.
// The clear button empties the list and the folder, and the loaders drop the folder right away.
TEST_F(OptionsDialogTest, PluginPageListsTheFolderSortedWithDescriptionsAndClearingEmptiesIt) {
    const std::wstring folder = test_plugin_folder();
    // Stops early with a clear message when the plug-in files were not built with the tests.
    ASSERT_NE(GetFileAttributesW((folder + L"\\raw.spi").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the test plug-ins are built with the tests";
    SettingsFileBuilder settings;
    // Slot 139 holds the plug-in folder; the wide path is widened one character at a time into
    // UTF-16.
    settings.text(139, std::u16string(folder.begin(), folder.end()));
    start(settings);
    HWND dialog = nullptr;
    int rows = -1;
    std::wstring first;
    std::wstring second;
    std::wstring raw_patterns;
    std::wstring shown_folder;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             HWND page = options_page(dialog, 4321);
                                             HWND list = GetDlgItem(page, 4321);
                                             rows = list_count(list);
                                             first = list_text(list, 0, 0);
                                             second = list_text(list, 1, 0);
                                             // Column 1 of the raw.spi row holds its file
                                             // patterns; any text at all counts.
                                             raw_patterns = list_text(list, 1, 1);
                                             shown_folder = text_of(page, 4311);
                                             // The clear button; the list is counted again in the
                                             // next step.
                                             click(page, 4313);
                                             return true;
                                         },
                                         [&] {
                                             // Packs both counts into one number: 2 rows before
                                             // and 0 after give 2 * 10 + 0 = 20.
                                             rows = rows * 10 +
                                                    list_count(GetDlgItem(options_page(dialog, 4321), 4321));
                                             click(dialog, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    EXPECT_EQ(rows, 20) << "two rows, none after clearing";
    // Sorted by name: "off128.spi" comes before "raw.spi".
    EXPECT_EQ(first, L"off128.spi");
    EXPECT_EQ(second, L"raw.spi");
    EXPECT_FALSE(raw_patterns.empty());
    EXPECT_EQ(shown_folder, folder);
    // After clearing and OK, both the shell's `main_text` and the loaders' folder are empty.
    EXPECT_TRUE(g_shell.main_settings.main_text.empty());
    EXPECT_TRUE(g_browser_options.plugin_folder.empty()) << "the loaders stop using the folder at once";
}

struct OwnedSearch {
    HWND owner;
    HWND found;
};

// EnumThreadWindows callback: it stops at the first visible window whose owner is `s->owner` and
// leaves `found` null when none matches.
BOOL CALLBACK match_owned(HWND window, LPARAM data) {
    OwnedSearch* s = reinterpret_cast<OwnedSearch*>(data);
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s->owner) {
        s->found = window;
        // Returning FALSE ends the enumeration, so the first matching window is the one kept.
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of this thread owned by `owner`.
HWND owned_window(HWND owner) {
    OwnedSearch search{owner, nullptr};
    // Only top-level windows of the test's own thread are searched, which is where the folder
    // browser opened by the dialog appears.
    EnumThreadWindows(GetCurrentThreadId(), match_owned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Chooses a plug-in folder in the system folder browser opened from the plug-in page. The list
// fills with the two plug-ins, the current directory is restored, and the folder reaches both the
// loaders and slot 139.
TEST_F(OptionsDialogTest, APluginFolderChosenInTheFolderBrowserIsListedAndStored) {
    // A folder at the top of a drive, where the browser's tree finds it at once.
    const std::wstring folder =
        test_plugin_folder(L"C:\\pxplugins-" + std::to_wstring(GetCurrentProcessId()));
    ASSERT_NE(GetFileAttributesW((folder + L"\\raw.spi").c_str()), INVALID_FILE_ATTRIBUTES);
    SettingsFileBuilder settings;
    // Slot 27 set to 5 opens the dialog on the plug-in page.
    settings.integer(27, 5);
    start(settings);
    wchar_t directory_before[MAX_PATH] = {};
    // Recorded so the test can check that choosing a folder leaves the process's current directory
    // as it was.
    GetCurrentDirectoryW(MAX_PATH, directory_before);
    HWND dialog = nullptr;
    HWND browser = nullptr;
    int rows_before = -1;
    int rows_after = -1;
    std::wstring shown;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             // No folder is stored yet, so the list starts empty.
                                             rows_before = list_count(GetDlgItem(page_of_tab(5), 4321));
                                             click(page_of_tab(5), 4312);
                                             return true;
                                         },
                                         [&] {
                                             // The browser's window appears a little later; this
                                             // step returns false until the dialog owns a visible
                                             // window.
                                             browser = owned_window(dialog);
                                             if (!browser) return false;
                                             shoot("options-plugin-folder-browser");
                                             // With wParam TRUE, lParam is read as a path string,
                                             // so the browser selects the folder by its path.
                                             SendMessageW(browser, BFFM_SETSELECTIONW, TRUE,
                                                          reinterpret_cast<LPARAM>(folder.c_str()));
                                             click(browser, IDOK);
                                             return true;
                                         },
                                         [&] {
                                             // Waits until the browser has closed before reading
                                             // the list that the chosen folder refilled.
                                             if (IsWindow(browser)) return false;
                                             rows_after = list_count(GetDlgItem(page_of_tab(5), 4321));
                                             shown = text_of(page_of_tab(5), 4311);
                                             shoot("options-tab5");
                                             click(dialog, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    EXPECT_EQ(rows_before, 0);
    EXPECT_EQ(rows_after, 2);
    EXPECT_EQ(shown, folder);
    wchar_t directory_after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, directory_after);
    // Compared with the directory taken before the dialog opened; choosing a folder must not
    // change it.
    EXPECT_STREQ(directory_after, directory_before) << "the current directory is given back";
    EXPECT_EQ(g_browser_options.plugin_folder, std::u16string(folder.begin(), folder.end()));
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(settings_string(file, 139), std::u16string(folder.begin(), folder.end()));
    settings_close_read(file);
    // Removes the copied plug-ins, then the folder, which must be empty before RemoveDirectoryW
    // can delete it.
    for (const wchar_t* name : {L"raw.spi", L"off128.spi"}) DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

// The colour chooser as the user answers it: each call is recorded, then answered with the next
// colour of the list (an empty answer is a cancelled chooser).
struct ColourCall {
    HWND owner;
    COLORREF initial;
    COLORREF* custom;
};
std::vector<ColourCall> g_colour_calls;
std::vector<std::vector<BYTE>> g_colour_answers;

// The bytes are in red, green, blue order. The nth call answers with the nth entry of
// `g_colour_answers`, and a missing or empty entry returns false, standing for a cancelled
// chooser, with `rgb` left as it was.
bool answer_colour(HWND owner, BYTE* rgb, COLORREF* custom) {
    g_colour_calls.push_back(ColourCall{owner, RGB(rgb[0], rgb[1], rgb[2]), custom});
    // A zero-based index for this call, taken after it was recorded, so the first call reads
    // answer 0.
    const size_t n = g_colour_calls.size() - 1;
    if (n >= g_colour_answers.size() || g_colour_answers[n].empty()) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = g_colour_answers[n][i];
    return true;
}

// The colour shown in the middle of a swatch, as the screen holds it.
COLORREF swatch_colour(HWND swatch) {
    // Samples the centre pixel of the client area, so the swatch must be on screen and painted
    // when this is called.
    RECT r = {};
    GetClientRect(swatch, &r);
    HDC dc = GetDC(swatch);
    const COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
    ReleaseDC(swatch, dc);
    return c;
}

// Both colour swatches start from their slots, show the colour the chooser returns, and ignore a
// cancelled chooser. OK stores both colours, makes the active view repaint, and writes them to the
// file with red in the low byte.
TEST_F(OptionsDialogTest, ColourPickersShowTheAnsweredColourAndOkStoresBothColours) {
    SettingsFileBuilder settings;
    // Opens on the display page, so that its swatches are on screen.
    settings.integer(27, 1).integer(32, 0x00C08040).integer(13, 0x0080FFFF);
    start(settings);
    // The previous routine is kept and put back after `run`, before any expectation can fail.
    const ChooseColorRoutine previous = set_choose_color_routine(answer_colour);
    g_colour_calls.clear();
    // Background, selection, then a cancelled background chooser.
    g_colour_answers = {{10, 20, 30}, {200, 100, 50}, {}};
    // The frame of the active view, whose posted codes are watched for the repaint request.
    HWND frame = g_shell.view_frame[g_shell.active_view == 1 ? 1 : 0];
    ASSERT_NE(frame, nullptr);
    // Records the codes posted to the frame, so the repaint sent at OK can be found afterwards.
    running_app::PostedCodes posted({frame}, false);
    ASSERT_TRUE(posted.installed());
    HWND dialog = nullptr;
    HWND background = nullptr;
    HWND selection = nullptr;
    COLORREF background_at_open = 0;
    COLORREF background_shown = 0;
    COLORREF selection_shown = 0;
    COLORREF background_after_cancel = 0;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             HWND display = options_page(dialog, 3727);
                                             background = GetDlgItem(display, 3728);
                                             selection = GetDlgItem(display, 3771);
                                             // Read before any chooser opens, so it is the colour
                                             // taken from slot 32.
                                             background_at_open = swatch_colour(background);
                                             // The first chooser call, answered with {10, 20, 30}.
                                             click(display, 3727);
                                             return true;
                                         },
                                         [&] {
                                             background_shown = swatch_colour(background);
                                             // The second call, answered with {200, 100, 50} for
                                             // the selection swatch.
                                             click(options_page(dialog, 3772), 3772);
                                             return true;
                                         },
                                         [&] {
                                             selection_shown = swatch_colour(selection);
                                             // The third call gets an empty answer and is
                                             // cancelled, so the background must stay at {10, 20,
                                             // 30}.
                                             click(options_page(dialog, 3727), 3727);
                                             return true;
                                         },
                                         [&] {
                                             background_after_cancel = swatch_colour(background);
                                             // Left on screen for a screenshot taken from outside.
                                             if (const char* shot = std::getenv("PX_DIALOG_SHOT_MS"))
                                                 running_app::pump_for(static_cast<DWORD>(std::atoi(shot)));
                                             shoot("options-display");
                                             click(dialog, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    set_choose_color_routine(previous);
    // The active view repaints its marked thumbnails in the new colour.
    EXPECT_TRUE(running_app::pump_until([&] {
        for (WPARAM code : posted.codes_for(frame))
            if (code == kViewRepaint) return true;
        return false;
    }));
    ASSERT_EQ(g_colour_calls.size(), 3u);
    EXPECT_EQ(g_colour_calls[0].owner, background);
    // Each chooser starts from the colour in its slot and is owned by the swatch it belongs to.
    EXPECT_EQ(g_colour_calls[0].initial, RGB(0x40, 0x80, 0xC0)) << "the chooser starts at the stored colour";
    // All calls share the shell's custom colour table, so custom colours outlast the dialog.
    EXPECT_EQ(g_colour_calls[0].custom, g_shell.custom_colours);
    EXPECT_EQ(g_colour_calls[1].owner, selection);
    EXPECT_EQ(g_colour_calls[1].initial, RGB(0xFF, 0xFF, 0x80));
    // The third call starts from the colour the swatch shows, not from the stored one.
    EXPECT_EQ(g_colour_calls[2].initial, RGB(10, 20, 30)) << "the chooser starts at the colour shown";
    EXPECT_EQ(background_at_open, RGB(0x40, 0x80, 0xC0));
    EXPECT_EQ(background_shown, RGB(10, 20, 30));
    EXPECT_EQ(selection_shown, RGB(200, 100, 50));
    EXPECT_EQ(background_after_cancel, RGB(10, 20, 30)) << "a cancelled chooser changes nothing";
    EXPECT_EQ(g_shell.main_settings.background_colour, RGB(10, 20, 30));
    EXPECT_EQ(g_shell.main_settings.marked_colour, RGB(200, 100, 50));

    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    // RGB(10, 20, 30) packs as 0x1E140A: 10 = 0x0A in the low byte, 20 = 0x14, then 30 = 0x1E.
    EXPECT_EQ(settings_int(file, 32, -1), 0x1E140A) << "R in the low byte";
    // RGB(200, 100, 50) packs as 0x3264C8: 200 = 0xC8, 100 = 0x64, 50 = 0x32.
    EXPECT_EQ(settings_int(file, 13, -1), 0x3264C8);
    settings_close_read(file);
}

// A double-click on a row of the plug-in list, at that row, as the list receives it.
void double_click_row(HWND list, int row) {
    RECT r = {};
    // LVM_GETITEMRECT reads which part of the row to measure from `left`; LVIR_LABEL asks for the
    // label's rectangle.
    r.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    // Aims at the centre of the label, in the list's client coordinates, which is where
    // WM_LBUTTONDBLCLK expects its point.
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// Double-clicking the plug-in list opens a plug-in's configuration only when the row is selected
// and the plug-in has a configuration entry. The dialog stays open through it all.
TEST_F(OptionsDialogTest, DoubleClickOnAPluginOpensItsConfigurationAndOtherwiseDoesNothing) {
    const std::wstring folder = test_plugin_folder();
    ASSERT_NE(GetFileAttributesW((folder + L"\\raw.spi").c_str()), INVALID_FILE_ATTRIBUTES);
    SettingsFileBuilder settings;
    settings.text(139, std::u16string(folder.begin(), folder.end())).integer(27, 5);
    start(settings);
    HWND dialog = nullptr;
    // The configurable plug-in writes "configured <function>" into its parent's caption.
    std::wstring caption_unselected;
    std::wstring caption_without_entry;
    std::wstring caption_configured;
    bool open_after = false;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             dialog = find_window(kOptions);
                                             if (!dialog) return false;
                                             // When the list is not the expected two rows, the
                                             // step ends early, and the empty captions then fail
                                             // the expectations.
                                             HWND list = GetDlgItem(options_page(dialog, 4321), 4321);
                                             // Rows sorted: off128.spi (no configuration), raw.spi.
                                             if (list_count(list) != 2 || list_text(list, 1, 0) != L"raw.spi")
                                                 return true;
                                             // The mark on a row that is not selected.
                                             SendMessageW(list, LVM_SETSELECTIONMARK, 0, 1);
                                             // Only the selection mark is on row 1 and no row is
                                             // selected, so the caption must stay unchanged.
                                             double_click_row(list, 1);
                                             wchar_t caption[64] = {};
                                             GetWindowTextW(dialog, caption, 64);
                                             caption_unselected = caption;
                                             // Row 0 is off128.spi, which has no configuration
                                             // entry, so a double-click on it opens nothing.
                                             select_row(list, 0);
                                             SendMessageW(list, LVM_SETSELECTIONMARK, 0, 0);
                                             double_click_row(list, 0);
                                             GetWindowTextW(dialog, caption, 64);
                                             caption_without_entry = caption;
                                             // raw.spi selected and marked, so its configuration
                                             // runs and writes "configured 1" into the dialog's
                                             // caption.
                                             select_row(list, 1);
                                             SendMessageW(list, LVM_SETSELECTIONMARK, 0, 1);
                                             double_click_row(list, 1);
                                             GetWindowTextW(dialog, caption, 64);
                                             caption_configured = caption;
                                             // The dialog and its working copy must both still
                                             // exist after the configuration has run.
                                             open_after = IsWindow(dialog) && options_working_copy();
                                             click(dialog, IDCANCEL);
                                             return true;
                                         },
                                         [&] { return !IsWindow(dialog); },
                                     }));
    EXPECT_EQ(caption_unselected, kOptions) << "without a selected row nothing opens";
    EXPECT_EQ(caption_without_entry, kOptions) << "a plug-in without a configuration entry opens nothing";
    EXPECT_EQ(caption_configured, L"configured 1");
    EXPECT_TRUE(open_after);
    // The plug-in wrote to the caption and the dialog showed no box of its own.
    EXPECT_TRUE(g_boxes.empty()) << "the options dialog shows no boxes of its own";
}

}  // namespace
