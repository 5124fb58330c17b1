// The comment dialogs under Wine, opened by the main window's comment command on a view's
// marked file and by the image windows' command on the image on show: the text shown, the
// file on disk after "保存" read back by the codecs and by rdjpgcom / pngcheck, and the file
// left as it was when the write fails.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/codec_errors.h"
#include "codecs/file_io.h"
#include "codecs/jpeg/exif.h"
#include "common/win/error_message.h"
#include "dialogs/comment_dialogs.h"
#include "imagewin/edit_state.h"
#include "imagewin/image_commands.h"
#include "shell/core/command_rules.h"
#include "shell/main_commands.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::item_text;
using dialog_driver::on_next_dialog;
using dialog_views::bytes_of;
using dialog_views::copy_fixture;
using dialog_views::folder_names;

constexpr int kEdit = 5210;
constexpr int kSave = 5220;

// Copies each code unit as it is, with no conversion, so a path keeps its form for the codec calls
// that take UTF-16 strings.
std::u16string u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

// Reads with EXPECT rather than ASSERT, so a failed read is reported and yields empty text, which
// then also fails the caller's comparison; the tests pass 3 for their JPEG files and 2 for the
// PNG.
std::u16string comment_of(const std::wstring& path, int32_t format) {
    std::u16string text;
    EXPECT_TRUE(read_comment_file(u16(path), format, &text));
    return text;
}

// Reports whether the Exif segment can still be read; the files are closed on both outcomes before
// the result is returned.
bool has_exif(const std::wstring& path) {
    JpegReaderContext context;
    init_codec_context(&context, 0);
    ExifSummary summary = {};
    const bool found = jpeg_read_exif_file(u16(path), &context, &summary);
    close_codec_files(&context);
    return found;
}

class CommentDialogs : public dialog_views::ViewsTest {
protected:
    // The main window's comment command on the view's one marked file.
    void comment_command() { on_main_command(nullptr, MAKEWPARAM(kCommandComment, 0), 0); }

    // The image windows' comment command with `path` as the image on show.
    void image_comment_command(const std::wstring& path, int32_t format) {
        // The bitmap lives only for the call: it is deleted and the field nulled afterwards, so
        // the shared edit state holds no freed handle for the next test.
        EditState& s = g_edit_state;
        HDC screen = GetDC(nullptr);
        s.bitmap = CreateCompatibleBitmap(screen, 4, 4);
        ReleaseDC(nullptr, screen);
        // A path longer than kEditPathChars less one is cut by lstrcpynW, which always ends the
        // copy with a null.
        lstrcpynW(reinterpret_cast<wchar_t*>(s.image.path), path.c_str(), kEditPathChars);
        lstrcpynW(reinterpret_cast<wchar_t*>(s.image.folder), folder_.c_str(), kEditPathChars);
        s.image.source_format = format;
        show_comment_dialog_for_image();
        DeleteObject(s.bitmap);
        s.bitmap = nullptr;
    }
};

TEST_F(CommentDialogs, JpegCommentRoundTripsThroughTheMainWindowCommand) {
    const std::wstring file = path(L"a.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    list_view(0, {L"a.jpg"}, {0});
    // Set before the save so the later check can show that the comment left it at 1.
    view_state(0).entries[0].load_info.text_count = 1;  // the JPEG's Exif segment
    // Starts as "?" so that an empty string afterwards proves the dialog's edit was read as empty,
    // and not merely that the callback never ran.
    std::wstring shown = L"?";
    on_next_dialog([&](HWND dialog) {
        shown = item_text(dialog, kEdit);
        SetDlgItemTextW(dialog, kEdit, L"旅行の写真\r\n二行目");
        click(dialog, kSave);
    });
    comment_command();
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(shown, L"");
    EXPECT_EQ(comment_of(file, 3), u"旅行の写真\r\n二行目");
    EXPECT_TRUE(has_exif(file));  // the rest of the file was copied
    EXPECT_EQ(view_state(0).entries[0].load_info.comment_count, 1);
    EXPECT_EQ(view_state(0).entries[0].load_info.text_count, 1) << "a comment adds no Exif";
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"a.jpg"});  // no temporary left
    EXPECT_TRUE(dialog_views::boxes().empty());

    dialog_views::keep_for_reference(file, L"commented.jpg");

    // Opened again, the dialog shows the text; emptying it removes the comment.
    on_next_dialog([&](HWND dialog) {
        shown = item_text(dialog, kEdit);
        SetDlgItemTextW(dialog, kEdit, L"");
        click(dialog, kSave);
    });
    comment_command();
    EXPECT_EQ(shown, L"旅行の写真\r\n二行目");
    EXPECT_EQ(comment_of(file, 3), u"");
    EXPECT_EQ(view_state(0).entries[0].load_info.comment_count, 0);
    dialog_views::keep_for_reference(file, L"uncommented.jpg");
}

// Wine's recycle bin is the desktop's trash folder of the user's home.
std::vector<std::wstring> trashed_copies(const std::wstring& name) {
    std::vector<std::wstring> copies;
    // Wine names the user's Unix home as an NT path: \??\Z:\root.
    const wchar_t* home = _wgetenv(L"WINEHOMEDIR");
    // Without WINEHOMEDIR no copies are found, and the recycle test's size check then fails.
    if (!home || !*home) return copies;
    std::wstring trash = home;
    if (trash.compare(0, 4, L"\\??\\") == 0) trash.erase(0, 4);
    trash += L"\\.local\\share\\Trash\\files";
    WIN32_FIND_DATAW found;
    // The pattern is the name followed by *, so copies that the trash stored under the name with a
    // suffix are listed too.
    HANDLE find = FindFirstFileW((trash + L"\\" + name + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return copies;
    do copies.push_back(trash + L"\\" + found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return copies;
}

TEST_F(CommentDialogs, AfterASaveTheRecycleBinHoldsThePreviousFile) {
    // The tick count makes the name new on each run, because the trash outlives the test folder
    // and the test expects exactly one copy of this name in it.
    const std::wstring name = L"px-recycled-" + std::to_wstring(GetTickCount()) + L".jpg";
    const std::wstring file = path(name);
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    const std::vector<uint8_t> before = bytes_of(file);
    list_view(0, {name}, {0});
    on_next_dialog([](HWND dialog) {
        SetDlgItemTextW(dialog, kEdit, L"recycled");
        click(dialog, kSave);
    });
    comment_command();
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(comment_of(file, 3), u"recycled");
    const std::vector<std::wstring> copies = trashed_copies(name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(bytes_of(copies[0]), before);
    // Removes the copy so that the trash does not collect one per run.
    DeleteFileW(copies[0].c_str());
}

TEST_F(CommentDialogs, EmptyTextOnAFileWithoutCommentLeavesItAsItWas) {
    const std::wstring file = path(L"b.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_be.jpg", file));
    const std::vector<uint8_t> before = bytes_of(file);
    list_view(0, {L"b.jpg"}, {0});
    // Save is clicked with the edit left as the dialog filled it, which for this file is empty.
    on_next_dialog([](HWND dialog) { click(dialog, kSave); });
    comment_command();
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(bytes_of(file), before);
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"b.jpg"});
}

TEST_F(CommentDialogs, LongCommentIsCutWhereACharacterEnds) {
    const std::wstring file = path(L"long.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    list_view(0, {L"long.jpg"}, {0});
    const std::wstring text(6000, L'あ');  // 12,000 bytes in the Japanese code page
    on_next_dialog([&](HWND dialog) {
        SetDlgItemTextW(dialog, kEdit, text.c_str());
        click(dialog, kSave);
    });
    comment_command();
    const std::u16string written = comment_of(file, 3);
    // 4999 characters are 9,998 bytes at two bytes each; the result shows the text was cut on a
    // character boundary and not inside a two-byte character.
    EXPECT_EQ(written, std::u16string(4999, u'あ'));
}

TEST_F(CommentDialogs, AFailedWriteKeepsTheOriginalAndLeavesNoTemporaryFile) {
    // A JPEG cut inside its first segment: the comment writer cannot find where to insert.
    const std::wstring file = path(L"cut.jpg");
    // Eight bytes only; after the failed save they must come back unchanged, byte for byte.
    const std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
    ASSERT_TRUE(write_bytes(u16(file), cut));
    list_view(0, {L"cut.jpg"}, {0});
    on_next_dialog([](HWND dialog) {
        SetDlgItemTextW(dialog, kEdit, L"new");
        click(dialog, kSave);
    });
    comment_command();
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(bytes_of(file), cut);
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"cut.jpg"});
    // The one box is the error report; the count also shows that no further box came up.
    EXPECT_EQ(dialog_views::boxes().size(), 1u);
    EXPECT_EQ(view_state(0).entries[0].load_info.comment_count, 0);
}

// Matches FileFlushRoutine and fails every flush it is given, so each save in the test sees its
// flush as unconfirmed.
bool failing_flush(OsHandle) {
    return false;
}

// The copy with the new comment is written whole and reads back as such, but the system did
// not say it reached the disk: it must not take the original's place.
TEST_F(CommentDialogs, AFailedFlushKeepsTheOriginalAndLeavesNoTemporaryFile) {
    const struct {
        const wchar_t* name;
        const char* fixture;
    } files[] = {{L"flushed.png", "shell/texts.png"}, {L"flushed.jpg", "jpeg/exif_le.jpg"}};
    // The PNG and the JPEG go through the same steps; SCOPED_TRACE tags any failure with the
    // fixture it came from.
    for (const auto& f : files) {
        SCOPED_TRACE(f.fixture);
        // Cleared each round because the check below expects exactly one box per file.
        dialog_views::boxes().clear();
        const std::wstring file = path(f.name);
        ASSERT_TRUE(copy_fixture(f.fixture, file));
        const std::vector<uint8_t> before = bytes_of(file);
        list_view(0, {f.name}, {0});
        on_next_dialog([](HWND dialog) {
            SetDlgItemTextW(dialog, kEdit, L"new");
            click(dialog, kSave);
        });
        // The previous routine is restored before the ASSERT below, so a failing assertion cannot
        // leave failing_flush installed for later tests.
        const FileFlushRoutine previous = set_file_flush_routine(failing_flush);
        comment_command();
        set_file_flush_routine(previous);
        ASSERT_TRUE(dialog_was_shown());
        EXPECT_EQ(bytes_of(file), before);
        EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{f.name});
        ASSERT_EQ(dialog_views::boxes().size(), 1u);
        EXPECT_EQ(u16(dialog_views::boxes()[0]), codec_error_text(kCodecSaveFailed));
        EXPECT_EQ(view_state(0).entries[0].load_info.comment_count, 0);
        // The file is removed so that the next round's folder check finds only its own file.
        ASSERT_TRUE(DeleteFileW(file.c_str()));
    }
}

TEST_F(CommentDialogs, SavingWhileAConversionUsesTheFolderIsRefusedAndTheDialogStays) {
    const std::wstring file = path(L"c.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    const std::vector<uint8_t> before = bytes_of(file);
    list_view(0, {L"c.jpg"}, {0});
    bool stayed = false;
    on_next_dialog([&](HWND dialog) {
        // Set inside the callback, so the dialog opened while the folder was free and only the
        // save meets the busy conversion; it is cleared before Cancel so the dialog can close.
        dialog_views::conversion_folder() = folder_;
        SetDlgItemTextW(dialog, kEdit, L"x");
        click(dialog, kSave);
        // Checked right after the click: the refused save must leave the dialog open and visible.
        stayed = IsWindow(dialog) && IsWindowVisible(dialog);
        dialog_views::conversion_folder().clear();
        click(dialog, IDCANCEL);
    });
    comment_command();
    EXPECT_TRUE(stayed);
    ASSERT_EQ(dialog_views::boxes().size(), 1u);
    // The box must carry exactly the conversion-busy error text, and the file stays untouched
    // below.
    EXPECT_EQ(dialog_views::boxes()[0], error_message_text(kErrorConversionBusy));
    EXPECT_EQ(bytes_of(file), before);
}

TEST_F(CommentDialogs, SaveIsGreyedWhileTheViewBuildsAndCancelWritesNothing) {
    const std::wstring file = path(L"d.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    const std::vector<uint8_t> before = bytes_of(file);
    list_view(0, {L"d.jpg"}, {0});
    // View 1 lists the same file with nothing marked and is set to building; view 0 stays active,
    // so the command acts on its marked file.
    list_view(1, {L"d.jpg"}, {});
    view_state(1).busy = kViewBuilding;  // the other view builds the same folder
    g_shell.active_view = 0;
    bool save_enabled = true;
    on_next_dialog([&](HWND dialog) {
        // Read before the text is set and Cancel clicked; != FALSE turns the BOOL into a bool.
        save_enabled = IsWindowEnabled(GetDlgItem(dialog, kSave)) != FALSE;
        SetDlgItemTextW(dialog, kEdit, L"x");
        click(dialog, IDCANCEL);
    });
    comment_command();
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_FALSE(save_enabled);
    EXPECT_EQ(bytes_of(file), before);
}

TEST_F(CommentDialogs, PngCommentRoundTripsThroughTheImageWindowCommand) {
    const std::wstring file = path(L"t.png");
    ASSERT_TRUE(copy_fixture("shell/texts.png", file));
    // Both flags start at 0, so the 1s checked afterwards can only come from the save.
    g_edit_state.image.flag_comment = 0;
    g_edit_state.image.flag_metadata = 0;
    on_next_dialog([](HWND dialog) {
        SetDlgItemTextW(dialog, kEdit, L"PNG のコメント");
        click(dialog, kSave);
    });
    image_comment_command(file, 2);
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(comment_of(file, 2), u"PNG のコメント");
    EXPECT_EQ(g_edit_state.image.flag_comment, 1);
    EXPECT_EQ(g_edit_state.image.flag_metadata, 1) << "the comment is a text chunk: text data can be shown";
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"t.png"});
    dialog_views::keep_for_reference(file, L"commented.png");
}

TEST_F(CommentDialogs, CreateDialogHandsBackTheTextOnOkOnly) {
    // The dialog gets the string through its LPARAM, shows it in control 5910, and writes the
    // edited text back only when it is closed with IDOK, as the two runs check.
    std::u16string text = u"前の文";
    on_next_dialog([](HWND dialog) {
        EXPECT_EQ(item_text(dialog, 5910), L"前の文");
        SetDlgItemTextW(dialog, 5910, L"新しい文");
        click(dialog, IDCANCEL);
    });
    EXPECT_EQ(run_image_dialog(5900, nullptr, reinterpret_cast<LPARAM>(&text)), IDCANCEL);
    EXPECT_EQ(text, u"前の文");
    on_next_dialog([](HWND dialog) {
        SetDlgItemTextW(dialog, 5910, L"新しい文");
        click(dialog, IDOK);
    });
    EXPECT_EQ(run_image_dialog(5900, nullptr, reinterpret_cast<LPARAM>(&text)), IDOK);
    EXPECT_EQ(text, u"新しい文");
}

}  // namespace
