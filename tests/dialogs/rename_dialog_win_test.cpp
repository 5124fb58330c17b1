// The name dialog under Wine, opened by the main window's rename command on a view's marked
// file: the name it offers, the file on disk and the views' entries after OK, the names it
// refuses, and the commands it refuses before showing anything.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/core/dialog_texts.h"
#include "shell/core/command_rules.h"
#include "shell/main_commands.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::item_text;
using dialog_driver::on_next_dialog;
using dialog_views::folder_names;

// Runs the rename command through on_main_command on a file marked in view 0, and scripts the
// dialog it opens. on_next_dialog registers a callback that reads the name offered in edit
// kNameEdit, types over it and presses a button, and that callback has run by the time the command
// returns. Views 0 and 1 are filled with list_view. Then folder_names, entry_name and
// dialog_views::boxes show what reached the disk, the views and the message boxes.
constexpr int kNameEdit = 5520;

class RenameDialog : public dialog_views::ViewsTest {
protected:
    // Sends the command the way a menu choice carries it, in the low word with no window; the
    // dialog is handled within this call, so the script must be set before it.
    void rename_command() { on_main_command(nullptr, MAKEWPARAM(kCommandRename, 0), 0); }

    std::wstring entry_name(int view, int index) {
        // The name is reinterpreted as wchar_t text, which has the same 16-bit units on Windows,
        // and then copied. index must name an existing entry of the view.
        return reinterpret_cast<const wchar_t*>(view_state(view).entries[index].name);
    }

    // Types `typed` into the dialog the command opens and presses OK; gives the name offered.
    std::wstring rename_to(const std::wstring& typed) {
        // Stays empty if no dialog appeared, and dialog_was_shown then reports that.
        std::wstring offered;
        on_next_dialog([&](HWND dialog) {
            offered = item_text(dialog, kNameEdit);
            SetDlgItemTextW(dialog, kNameEdit, typed.c_str());
            click(dialog, IDOK);
        });
        rename_command();
        EXPECT_TRUE(dialog_was_shown());
        return offered;
    }
};

TEST_F(RenameDialog, RenamesTheMarkedFileKeepingItsExtensionInBothViews) {
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", path(L"photo.JPG")));
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_be.jpg", path(L"other.jpg")));
    // View 1 lists the same folder with nothing marked, so the rename must also update a view it
    // did not act on.
    list_view(1, {L"other.jpg", L"photo.JPG"}, {});
    list_view(0, {L"other.jpg", L"photo.JPG"}, {1});
    // photo.JPG is marked at index 1. The offer drops its extension, and trip gets .JPG back with
    // its case kept.
    EXPECT_EQ(rename_to(L"trip"), L"photo");
    EXPECT_EQ(dialog_driver::script().caption,
              std::wstring(reinterpret_cast<const wchar_t*>(kRenameFileCaption)));
    EXPECT_EQ(folder_names(folder_), (std::vector<std::wstring>{L"other.jpg", L"trip.JPG"}));
    EXPECT_EQ(entry_name(0, 1), L"trip.JPG");
    EXPECT_EQ(entry_name(1, 1), L"trip.JPG");  // the other view shows the same folder

    // A typed extension is part of the name: the kept one still follows.
    EXPECT_EQ(rename_to(L"trip.png"), L"trip");
    EXPECT_EQ(folder_names(folder_), (std::vector<std::wstring>{L"other.jpg", L"trip.png.JPG"}));
}

TEST_F(RenameDialog, RefusesUnusableNamesAndStaysOpen) {
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", path(L"photo.jpg")));
    list_view(0, {L"photo.jpg"}, {0});
    std::vector<bool> stayed;
    on_next_dialog([&](HWND dialog) {
        // Five refusals in one dialog: two reserved characters, a device name, a path with a
        // separator, and an empty name.
        for (const wchar_t* bad : {L"a?b", L"CON", L"..\\up", L"a|b", L""}) {
            SetDlgItemTextW(dialog, kNameEdit, bad);
            click(dialog, IDOK);
            // IsWindow comes first, since a dialog that accepted a name would already be
            // destroyed.
            stayed.push_back(IsWindow(dialog) && IsWindowVisible(dialog));
        }
        // The dialog is still open after the last refusal, and Cancel ends it.
        click(dialog, IDCANCEL);
    });
    rename_command();
    EXPECT_EQ(stayed, std::vector<bool>(5, true));
    // One message box per refused name, the empty one included.
    EXPECT_EQ(dialog_views::boxes().size(), 5u);
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"photo.jpg"});
    EXPECT_EQ(entry_name(0, 0), L"photo.jpg");
}

TEST_F(RenameDialog, RefusedCommandsShowNothing) {
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", path(L"a.jpg")));
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", path(L"b.jpg")));
    struct Case {
        const char* what;
        std::vector<int> marked;
        int busy_view;  // -1 none
        bool conversion;
    };
    const Case cases[] = {
        {"two marked", {0, 1}, -1, false},
        {"none marked", {}, -1, false},
        {"view building", {0}, 0, false},
        {"other view building the folder", {0}, 1, false},
        {"conversion in the folder", {0}, -1, true},
    };
    for (const Case& c : cases) {
        list_view(1, {L"a.jpg", L"b.jpg"}, {});
        // View 0 gets the case's marks. Both views are listed again each round so every case
        // starts from the same entries.
        list_view(0, {L"a.jpg", L"b.jpg"}, c.marked);
        if (c.busy_view >= 0) view_state(c.busy_view).busy = kViewBuilding;
        // Assigned every round: the scratch folder only for the conversion case, and empty for the
        // others.
        dialog_views::conversion_folder() = c.conversion ? folder_ : L"";
        // If a dialog does appear, Cancel closes it so the loop goes on and the failure shows
        // below.
        on_next_dialog([](HWND dialog) { click(dialog, IDCANCEL); });
        rename_command();
        EXPECT_FALSE(dialog_was_shown()) << c.what;
        EXPECT_TRUE(dialog_views::boxes().empty()) << c.what;
    }
    EXPECT_EQ(folder_names(folder_), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
}

}  // namespace
