// The image windows' file dialogs in the running program under Wine: a file of the folder the
// active view lists is clicked and opened in the single view by the main window's command; its
// "テキストデータ表示" opens the Exif or the PNG text dialog by the image's format, and its
// "コメント表示/編集" rewrites the file on show. The Exif rows copied to the clipboard are checked
// against exiftool by tests/reference/dialogs_comment.sh (PX_DIALOG_REFERENCE_DIR).
#include "imagewin/core/image_window_ids.h"
#include "imagewin/edit_bars.h"
#include "imagewin/save_dialog.h"
#include "tests/dialogs/comment_running_program_win.h"
#include "view/core/view_geometry.h"

namespace {

using file_dialogs_app::column_title;
using file_dialogs_app::column_width;
using file_dialogs_app::item_text;
using file_dialogs_app::press;
using file_dialogs_app::Rows;
using file_dialogs_app::text_of;
using file_dialogs_app::type_over;

constexpr int kCmdComment = 8060;
constexpr int kCmdTextData = 8061;

std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The name the save dialog of the edit window answers with; read on the image window's thread
// while the test's thread waits.
std::wstring g_save_as;

BOOL answering_save_dialog(OPENFILENAMEW* request) {
    if (g_save_as.empty()) return FALSE;
    lstrcpynW(request->lpstrFile, g_save_as.c_str(), int(request->nMaxFile));
    return TRUE;
}

class ImageDialogsRunning : public file_dialogs_app::FileDialogsApp {
protected:
    // The image window's command, as its menu or key gives it.
    std::function<void()> view_command(HWND view, int id) {
        return [view, id] { PostMessageW(view, WM_COMMAND, WPARAM(id), 0); };
    }
};

TEST_F(ImageDialogsRunning, TextDataAndCommentOfTheJpegAndThePngOnShowInTheSingleView) {
    // Names of their own: the recycle bin is the user's trash, shared with other runs.
    const std::wstring stamp = std::to_wstring(GetTickCount());
    const std::wstring jpeg = L"a-" + stamp + L".jpg";
    const std::wstring png = L"b-" + stamp + L".png";
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", jpeg));
    ASSERT_TRUE(copy_fixture("shell/texts.png", png));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    click_file(jpeg);
    HWND view = open_single_view(jpeg);
    ASSERT_NE(view, nullptr);

    // The Exif dialog: its rows, the clipboard copy.
    Rows exif;
    std::wstring titles[2];
    int widths[2] = {};
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    ASSERT_TRUE(act_on_dialog(view_command(view, kCmdTextData), L"Exif 撮影データ", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, 5420);
        exif = file_dialogs_app::list_rows(list);
        for (int c = 0; c < 2; ++c) {
            titles[c] = column_title(list, c);
            widths[c] = column_width(list, c);
        }
        press(dialog, 5410);
        press(dialog, IDOK);
    }));
    // The values exiftool -n reads from the fixture (checked by the reference script).
    const Rows expected = {
        {L"メーカー", L"PXCam"},  {L"機種", L"Model L1"},         {L"シャッター", L"1/250秒"},
        {L"絞り値", L"2.8"},      {L"露出制御", L"プログラムAE"}, {L"ISO感度", L"200"},
        {L"露出補正", L"-0.7"},   {L"測光方式", L"分割測光"},     {L"フラッシュ", L"OFF"},
        {L"焦点距離", L"35.0mm"}, {L"開放Ｆ値", L"2.8"},          {L"撮影日時", L"2021:03:04 05:06:07"}};
    EXPECT_EQ(exif, expected);
    EXPECT_EQ(titles[0], L"項目");
    EXPECT_EQ(titles[1], L"データ");
    EXPECT_EQ(widths[0], 70);
    EXPECT_EQ(widths[1], 201);
    const std::wstring copied = clipboard_text();
    std::wstring lines;
    for (const auto& row : expected) lines += row.first + L":" + row.second + L"\n";
    EXPECT_EQ(copied, lines);
    file_dialogs_app::keep_text_for_reference(copied, L"running_exif.txt");
    file_dialogs_app::keep_for_reference(path(jpeg), L"running_exif.jpg");

    // The comment of the image on show.
    std::wstring shown = L"?";
    ASSERT_TRUE(act_on_dialog(view_command(view, kCmdComment), L"コメント表示/編集", [&](HWND dialog) {
        shown = item_text(dialog, 5210);
        type_over(dialog, 5210, L"単一表示から");
        press(dialog, 5220);
    }));
    EXPECT_EQ(shown, L"");
    std::u16string written;
    ASSERT_TRUE(read_comment_file(file_dialogs_app::u16(path(jpeg)), 3, &written));
    EXPECT_EQ(written, u"単一表示から");
    EXPECT_EQ(g_edit_state.image.flag_comment, 1);
    EXPECT_EQ(file_dialogs_app::file_names(folder_), (std::vector<std::wstring>{jpeg, png}));

    // The next file of the folder: a PNG, whose text data are its tEXt chunks.
    PostMessageW(view, WM_COMMAND, WPARAM(kCmdNextFile), 0);
    ASSERT_TRUE(running_app::pump_until([&] { return text_of(view).find(png) != std::wstring::npos; }));
    Rows chunks;
    ASSERT_TRUE(act_on_dialog(view_command(view, kCmdTextData), L"PNG テキストデータ", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, 5310);
        chunks = file_dialogs_app::list_rows(list);
        for (int c = 0; c < 2; ++c) {
            titles[c] = column_title(list, c);
            widths[c] = column_width(list, c);
        }
        press(dialog, IDOK);
    }));
    // pngcheck -vv lists seventeen tEXt chunks and a zTXt one: the first sixteen tEXt are shown.
    ASSERT_EQ(chunks.size(), 16u);
    EXPECT_EQ(chunks[0].first, std::wstring(79, L'K'));
    EXPECT_EQ(chunks[1].first, L"note01");
    EXPECT_EQ(chunks[15].first, L"note15");
    for (const auto& row : chunks)
        EXPECT_FALSE(row.second.empty()) << std::string(row.first.begin(), row.first.end());
    EXPECT_EQ(titles[0], L"キーワード");
    EXPECT_EQ(titles[1], L"テキスト");
    EXPECT_EQ(widths[0], 74);
    EXPECT_EQ(widths[1], 197);

    const int32_t texts_before = g_edit_state.image.flag_metadata;
    ASSERT_TRUE(act_on_dialog(view_command(view, kCmdComment), L"コメント表示/編集", [&](HWND dialog) {
        type_over(dialog, 5210, L"PNG のコメント");
        press(dialog, 5220);
    }));
    ASSERT_TRUE(read_comment_file(file_dialogs_app::u16(path(png)), 2, &written));
    EXPECT_EQ(written, u"PNG のコメント");
    EXPECT_EQ(g_edit_state.image.flag_metadata, texts_before + 1);
    EXPECT_TRUE(options_test::g_boxes.empty());
    close_image_window();
    for (const std::wstring& name : {jpeg, png})
        for (const std::wstring& copy : file_dialogs_app::trashed_copies(name)) DeleteFileW(copy.c_str());
}

TEST_F(ImageDialogsRunning, CommentCreatedInTheEditWindowIsInTheSavedJpeg) {
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", L"e.jpg"));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    click_file(L"e.jpg");
    command(kCommandEditWindow);
    HWND edit = nullptr;
    ASSERT_TRUE(running_app::pump_until([&] {
        edit = shell_entry_points().current_image_window();
        return edit && IsWindowVisible(edit) && text_of(edit).find(L"e.jpg") != std::wstring::npos;
    })) << "the edit window did not show e.jpg";

    // Cancelled, the text goes nowhere; confirmed, the save bar's button stays down.
    std::wstring shown = L"?";
    ASSERT_TRUE(act_on_dialog(view_command(edit, kCmdCommentInsertion), L"コメント作成", [&](HWND dialog) {
        type_over(dialog, 5910, L"捨てる文");
        press(dialog, IDCANCEL);
    }));
    ASSERT_TRUE(act_on_dialog(view_command(edit, kCmdCommentInsertion), L"コメント作成", [&](HWND dialog) {
        shown = item_text(dialog, 5910);
        type_over(dialog, 5910, L"撮影メモ ABC");
        press(dialog, IDOK);
    }));
    EXPECT_EQ(shown, L"");
    EXPECT_TRUE(running_app::pump_until([] {
        return SendMessageW(edit_bar_control(kSaveBarId), TB_ISBUTTONCHECKED, WPARAM(kCmdCommentInsertion),
                            0) != 0;
    }));

    // Saved under a new name through the edit window's "save as".
    g_save_as = path(L"saved.jpg");
    const SaveFileDialogRoutine previous = set_save_file_dialog_routine(answering_save_dialog);
    PostMessageW(edit, WM_COMMAND, WPARAM(kCmdSaveAs), 0);
    const bool saved = running_app::pump_until([&] {
        std::u16string text;
        return file_dialogs_app::exists(g_save_as) &&
               read_comment_file(file_dialogs_app::u16(g_save_as), 3, &text) && !text.empty();
    });
    close_image_window();
    set_save_file_dialog_routine(previous);
    ASSERT_TRUE(saved) << "no commented file was saved";
    std::u16string written, original = u"?";
    ASSERT_TRUE(read_comment_file(file_dialogs_app::u16(g_save_as), 3, &written));
    EXPECT_EQ(written, u"撮影メモ ABC");
    ASSERT_TRUE(read_comment_file(file_dialogs_app::u16(path(L"e.jpg")), 3, &original));
    EXPECT_EQ(original, u"") << "the opened file keeps its own bytes";
    EXPECT_TRUE(options_test::g_boxes.empty());
    file_dialogs_app::keep_for_reference(g_save_as, L"running_created.jpg");
    g_save_as.clear();
}

}  // namespace
