// The comment creation dialog as a user reaches it under Wine: the edit window's save bar
// command 8670 on a loaded JPEG opens the program's own dialog 5900, the text is typed and OK
// pressed, and the image saved under a new name carries the comment when the codecs read it back.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "dialogs/comment_dialogs.h"
#include "imagewin/core/edit_window_rules.h"
#include "imagewin/core/image_window_ids.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_commands.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/image_commands.h"
#include "imagewin/image_windows.h"
#include "imagewin/save_dialog.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/save_preview.h"
#include "imagewin/tool_host.h"
#include "imagewin/undo_history.h"
#include "loading/codec_set.h"
#include "shell/entry_points.h"
#include "shell/shell_state.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/support/test_support.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::item_text;
using dialog_driver::on_next_dialog;

// The edit control in dialog 5900 that receives the typed comment.
constexpr int kCreateEdit = 5910;

std::vector<std::wstring> g_boxes;

// Records each message box's text and answers IDOK, so no box waits for a user; the test treats an
// empty list as a run with no error boxes.
int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

std::wstring g_save_as;

// An empty g_save_as answers as if the user had cancelled; otherwise lstrcpynW copies the path,
// truncated to nMaxFile characters including the terminator.
BOOL answering_save_dialog(OPENFILENAMEW* request) {
    if (g_save_as.empty()) return FALSE;
    lstrcpynW(request->lpstrFile, g_save_as.c_str(), int(request->nMaxFile));
    return TRUE;
}

// Typing into the edit control key by key, as the keyboard's characters arrive.
void type_text(HWND edit, const std::wstring& text) {
    // One WM_CHAR per UTF-16 unit with a repeat count of 1, the way the edit control receives
    // typed characters.
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, WPARAM(c), 1);
}

std::wstring wide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

bool save_bar_checked(int id) {
    // A nonzero result from TB_ISBUTTONCHECKED means the button on the save bar is pressed in.
    return SendMessageW(edit_bar_control(kSaveBarId), TB_ISBUTTONCHECKED, WPARAM(id), 0) != 0;
}

class CommentCreateEditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The process lock is created only once per process and is then shared by the later tests.
        if (!process_lock_exists()) process_lock_init();
        ASSERT_TRUE(create_codec_contexts());
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        g_shell.instance = instance;
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&controls);
        // Each setter returns the hook it replaces; TearDown puts these back.
        previous_undo_ = set_undo_file_ops(g_edit_state.history, &system_undo_file_ops());
        previous_box_ = set_message_box_hook(recording_box);
        previous_dialog_ = set_save_file_dialog_routine(answering_save_dialog);
        g_boxes.clear();
        const struct {
            const wchar_t* name;
            WNDPROC procedure;
        } classes[] = {{L"Pexaron_swin_class", edit_window_proc},
                       {L"Pexaron_sch1_class", DefWindowProcW},
                       {L"Pexaron_sch2_class", DefWindowProcW},
                       {L"Pexaron_hisw_class", DefWindowProcW},
                       {L"Pexaron_cbox_class", DefWindowProcW}};
        // Another test of this program may have registered the names with other procedures.
        for (const auto& c : classes) {
            // RegisterClassExW fails for a name that is already registered in this module, so
            // unregistering first makes sure these procedures are the ones in use.
            UnregisterClassW(c.name, instance);
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = c.procedure;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = c.name;
            RegisterClassExW(&wc);
        }
        // The program's table as app/ fills it for the image windows, with this room's dialog.
        previous_table_ = shell_entry_points();
        ShellEntryPoints table;
        fill_image_window_entry_points(&table);
        // The dialog procedures are set after the image window entries are filled, so these two
        // entries override whatever the fill put there.
        table.comment_create_dialog_proc = comment_create_dialog_proc;
        table.image_comment_dialog_proc = image_comment_dialog_proc;
        install_shell_entry_points(table);
        // What earlier tests of this program left in the image windows' state is not this
        // window's.
        g_edit_state = EditState{};
        g_edit_state.tool = EditToolHost{};
        previous_runner_ = set_image_dialog_runner(nullptr);
        ASSERT_FALSE(edit_window_modal());
        frame_ = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 800, 600, nullptr, nullptr, instance, nullptr);
        ASSERT_NE(frame_, nullptr);
        // Confirms that the window really runs edit_window_proc, that is, that the re-registration
        // above took effect.
        ASSERT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(frame_, GWLP_WNDPROC)), edit_window_proc);
        // Lets the creation messages of the new window be handled before the test sends it
        // commands.
        dialog_driver::pump_for(50);
    }

    void TearDown() override {
        // The window is destroyed first, because UnregisterClassW fails while a window of the
        // class still exists.
        if (IsWindow(frame_)) DestroyWindow(frame_);
        dialog_driver::pump_for(20);
        for (const wchar_t* name : {L"Pexaron_swin_class", L"Pexaron_sch1_class", L"Pexaron_sch2_class",
                                    L"Pexaron_hisw_class", L"Pexaron_cbox_class"})
            UnregisterClassW(name, GetModuleHandleW(nullptr));
        discard_save_preview();
        release_current_image();
        history_clear();
        // The memory DC is freed before the state is reset, since the reset would drop its handle.
        if (g_edit_state.memory_dc) DeleteDC(g_edit_state.memory_dc);
        g_edit_state = EditState{};
        g_edit_state.tool = EditToolHost{};
        install_shell_entry_points(previous_table_);
        set_image_dialog_runner(previous_runner_);
        set_save_file_dialog_routine(previous_dialog_);
        set_message_box_hook(previous_box_);
        // The undo operations are restored onto the history of the freshly reset state.
        set_undo_file_ops(g_edit_state.history, previous_undo_);
        destroy_codec_contexts();
        g_save_as.clear();
    }

    // The fixture JPEG opened in the edit window, to be saved as a JPEG.
    void open_fixture(const std::u16string& copy) {
        // Works on a copy, so the fixture file is never changed and the test can check that the
        // copy itself gains no comment.
        ASSERT_TRUE(CopyFileW(wide(fixture_path("jpeg/exif_le.jpg")).c_str(), wide(copy).c_str(), FALSE));
        ASSERT_TRUE(load_image_into_edit_state(copy));
        refresh_after_image_change(true);
        SaveSettings& o = g_edit_state.save;
        // Fixes the save settings so that every save in the test writes a 24-bit JPEG.
        o.save_format = kSaveJpeg;
        o.target_bits = 24;
        o.jpeg_quality = 75;
        o.jpeg_markers = 2;
        // Brings the save bar in line with the settings just set before any command reads it.
        update_save_bar();
        dialog_driver::pump_for(20);
    }

    HWND frame_ = nullptr;
    UndoFileOps* previous_undo_ = nullptr;
    MessageBoxHook previous_box_ = nullptr;
    SaveFileDialogRoutine previous_dialog_ = nullptr;
    ImageDialogRunner previous_runner_ = nullptr;
    ShellEntryPoints previous_table_;
};

TEST_F(CommentCreateEditWindow, TypedCommentReachesTheSavedJpeg) {
    const std::u16string source = scratch_path("comment_source.jpg");
    const std::u16string target = scratch_path("comment_saved.jpg");
    DeleteFileW(wide(target).c_str());
    open_fixture(source);
    ASSERT_TRUE(edit_image_loaded());
    ASSERT_FALSE(save_bar_checked(kCmdCommentInsertion));
    ASSERT_TRUE(image_command_available(kCmdCommentInsertion));
    ASSERT_EQ(g_edit_state.view.drag_mode, kDragNone);
    // Preconditions: an image is loaded, no drag is under way, and the comment command is allowed
    // but not yet on.
    ASSERT_TRUE(edit_command_allowed(kCmdCommentInsertion, current_edit_command_context()));

    // Cancel first: nothing is typed into the image's comment.
    on_next_dialog([](HWND dialog) {
        type_text(GetDlgItem(dialog, kCreateEdit), L"捨てる文");
        click(dialog, IDCANCEL);
    });
    SendMessageW(frame_, WM_COMMAND, kCmdCommentInsertion, 0);
    // dialog_was_shown also disarms the timer, so a leftover step cannot act on a later dialog.
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_FALSE(save_bar_checked(kCmdCommentInsertion));
    // Cancelling keeps the typed text out of the save choices and leaves the button off.
    EXPECT_EQ(g_edit_state.save_choices.insert_comment, 0);

    // Starts as "?", so a step that never ran cannot pass for an empty edit.
    std::wstring shown = L"?";
    on_next_dialog([&](HWND dialog) {
        shown = item_text(dialog, kCreateEdit);
        type_text(GetDlgItem(dialog, kCreateEdit), L"撮影メモ ABC");
        click(dialog, IDOK);
    });
    SendMessageW(frame_, WM_COMMAND, kCmdCommentInsertion, 0);
    ASSERT_TRUE(dialog_was_shown());
    // The dialog opens empty even though text was typed into it before the cancel.
    EXPECT_EQ(shown, L"");
    EXPECT_TRUE(save_bar_checked(kCmdCommentInsertion));
    EXPECT_FALSE(edit_window_modal());

    g_save_as = wide(target);
    SendMessageW(frame_, WM_COMMAND, kCmdSaveAs, 0);
    // A save that raised an error would have left its message text in g_boxes.
    EXPECT_TRUE(g_boxes.empty());
    std::u16string written;
    ASSERT_TRUE(read_comment_file(target, 3, &written));
    EXPECT_EQ(written, u"撮影メモ ABC");
    std::u16string original = u"?";
    ASSERT_TRUE(read_comment_file(source, 3, &original));
    // The comment is written only to the new file; the opened copy keeps its own bytes.
    EXPECT_EQ(original, u"") << "the opened file keeps its own bytes";

    // Pressed again, the button goes off without asking and the next save carries no comment.
    on_next_dialog([](HWND dialog) { click(dialog, IDCANCEL); });
    SendMessageW(frame_, WM_COMMAND, kCmdCommentInsertion, 0);
    EXPECT_FALSE(dialog_was_shown());
    EXPECT_FALSE(save_bar_checked(kCmdCommentInsertion));
    const std::u16string plain = scratch_path("comment_plain.jpg");
    DeleteFileW(wide(plain).c_str());
    g_save_as = wide(plain);
    SendMessageW(frame_, WM_COMMAND, kCmdSaveAs, 0);
    ASSERT_TRUE(read_comment_file(plain, 3, &written));
    EXPECT_EQ(written, u"");
    // Removes the files this test created, so a later run starts without them.
    DeleteFileW(wide(plain).c_str());
    DeleteFileW(wide(target).c_str());
    DeleteFileW(wide(source).c_str());
}

}  // namespace
