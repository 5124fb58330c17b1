// The comment dialog of the main window in the running program under Wine: a file of the folder
// the active view lists is clicked, "コメント表示/編集" is chosen, the text is typed and "保存"
// pressed. The file on disk is read back by the codecs (and, with PX_DIALOG_REFERENCE_DIR, by
// rdjpgcom, exiftool and pngcheck: tests/reference/dialogs_comment.sh), the previous file is in
// the recycle bin, the view's entry counts the comment, and a file that cannot be rewritten stays
// as it was.
#include "common/win/error_message.h"
#include "tests/dialogs/comment_running_program_win.h"

namespace {

using file_dialogs_app::bytes_of;
using file_dialogs_app::file_names;
using file_dialogs_app::item_text;
using file_dialogs_app::keep_for_reference;
using file_dialogs_app::press;
using file_dialogs_app::type_over;
using file_dialogs_app::u16;

constexpr wchar_t kCaption[] = L"コメント表示/編集";
constexpr int kEdit = 5210;
constexpr int kSave = 5220;

std::u16string comment_of(const std::wstring& path, int32_t format) {
    std::u16string text;
    EXPECT_TRUE(read_comment_file(u16(path), format, &text));
    return text;
}

class CommentRunning : public file_dialogs_app::FileDialogsApp {
protected:
    const FileLoadInfo& info_of(const std::wstring& name) {
        return view_state(g_shell.active_view).entries[entry_index(name)].load_info;
    }

    // The comment command on the clicked file: what the dialog showed, then `typed` saved.
    std::wstring save_comment(const std::wstring& name, const std::wstring& typed) {
        click_file(name);
        std::wstring shown = L"?";
        EXPECT_TRUE(act_on_dialog(kCommandComment, kCaption, [&](HWND dialog) {
            shown = item_text(dialog, kEdit);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kSave)));
            type_over(dialog, kEdit, typed);
            press(dialog, kSave);
        }));
        return shown;
    }
};

TEST_F(CommentRunning, JpegCommentIsWrittenShownAgainAndRemovedWithThePreviousFileInTheBin) {
    const std::wstring name = L"photo-" + std::to_wstring(GetTickCount()) + L".jpg";
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", name));
    ASSERT_TRUE(copy_fixture("shell/texts.png", L"other.png"));
    const std::vector<uint8_t> original = bytes_of(path(name));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    const int32_t exif_word = info_of(name).text_count;
    EXPECT_EQ(exif_word, 1) << "the listing saw the Exif segment";

    // Enter in the edit starts a second line.
    EXPECT_EQ(save_comment(name, L"旅行の写真\r二行目"), L"");
    EXPECT_EQ(comment_of(path(name), 3), u"旅行の写真\r\n二行目");
    EXPECT_EQ(info_of(name).comment_count, 1);
    EXPECT_EQ(info_of(name).text_count, exif_word) << "a comment adds no Exif";
    EXPECT_EQ(file_names(folder_), (std::vector<std::wstring>{L"other.png", name})) << "no temporary file";
    EXPECT_TRUE(options_test::g_boxes.empty());
    const std::vector<std::wstring> copies = file_dialogs_app::trashed_copies(name);
    ASSERT_EQ(copies.size(), 1u) << "the previous file is in the recycle bin";
    EXPECT_EQ(bytes_of(copies[0]), original);
    DeleteFileW(copies[0].c_str());
    keep_for_reference(path(name), L"running_commented.jpg");

    // Opened again it shows the text; emptied, the comment goes.
    EXPECT_EQ(save_comment(name, L""), L"旅行の写真\r\n二行目");
    EXPECT_EQ(comment_of(path(name), 3), u"");
    EXPECT_EQ(info_of(name).comment_count, 0);
    for (const std::wstring& copy : file_dialogs_app::trashed_copies(name)) DeleteFileW(copy.c_str());
    keep_for_reference(path(name), L"running_uncommented.jpg");
}

TEST_F(CommentRunning, PngCommentIsOneMoreTextChunk) {
    const std::wstring name = L"t-" + std::to_wstring(GetTickCount()) + L".png";
    ASSERT_TRUE(copy_fixture("shell/texts.png", name));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    const FileLoadInfo before = info_of(name);
    EXPECT_EQ(save_comment(name, L"PNG のコメント"), L"");
    EXPECT_EQ(comment_of(path(name), 2), u"PNG のコメント");
    EXPECT_EQ(info_of(name).comment_count, before.comment_count + 1);
    EXPECT_EQ(info_of(name).text_count, before.text_count + 1) << "the comment is one more text chunk";
    EXPECT_EQ(file_names(folder_), std::vector<std::wstring>{name});
    for (const std::wstring& copy : file_dialogs_app::trashed_copies(name)) DeleteFileW(copy.c_str());
    keep_for_reference(path(name), L"running_commented.png");
}

TEST_F(CommentRunning, AFileHeldByAnotherProgramStaysAsItWasWithNoTemporaryFileLeft) {
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", L"held.jpg"));
    const std::vector<uint8_t> original = bytes_of(path(L"held.jpg"));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    // Another program has the file open and shares it with nobody.
    HANDLE held = CreateFileW(path(L"held.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    save_comment(L"held.jpg", L"新しい");
    CloseHandle(held);
    EXPECT_EQ(bytes_of(path(L"held.jpg")), original);
    EXPECT_EQ(file_names(folder_), std::vector<std::wstring>{L"held.jpg"});
    ASSERT_EQ(options_test::g_boxes.size(), 1u) << "the failure is shown";
    EXPECT_EQ(options_test::g_boxes[0].text, L"ファイル作成に失敗しました。") << "the codec's message";
    EXPECT_EQ(info_of(L"held.jpg").comment_count, 0);
}

TEST_F(CommentRunning, OnlyASingleMarkedFileOpensTheDialog) {
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", L"a.jpg"));
    ASSERT_TRUE(copy_fixture("shell/texts.png", L"b.png"));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    command(kCommandSelectAll);
    ASSERT_TRUE(running_app::pump_until([] { return view_state(g_shell.active_view).marked_count == 2; }));
    // The command is handled before SendMessageW returns: a dialog would be up inside it, where
    // the step cancels it.
    bool shown = false;
    auto cancel_if_shown = [&] {
        if (HWND dialog = file_dialogs_app::find_window(kCaption)) {
            shown = true;
            press(dialog, IDCANCEL);
        }
        return false;
    };
    options_test::script({cancel_if_shown});
    SendMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandComment, 0), 0);
    options_test::stop_script();
    EXPECT_FALSE(shown) << "two files marked";

    ctrl_click_file(L"b.png");
    bool cancelled = false;
    EXPECT_TRUE(act_on_dialog(kCommandComment, kCaption, [&](HWND dialog) {
        press(dialog, IDCANCEL);
        cancelled = true;
    }));
    EXPECT_TRUE(cancelled) << "one file marked";
    EXPECT_TRUE(options_test::g_boxes.empty());
}

}  // namespace
