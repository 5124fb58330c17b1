// The comment dialog of the main window in the running program under Wine: a file of the folder
// the active view lists is clicked, "コメント表示/編集" is chosen, the text is typed and "保存"
// pressed. The file on disk is read back by the codecs (and, with PX_DIALOG_REFERENCE_DIR, by
// rdjpgcom, exiftool and pngcheck: tests/reference/dialogs_comment.sh), the previous file is in
// the recycle bin, the view's entry counts the comment, and a file that cannot be rewritten stays
// as it was.
#include "codecs/file_type.h"
#include "common/win/error_message.h"
#include "shell/main_menus.h"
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

// The text in the system's code page, as the files carry their comments.
std::string ansi(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The JPEG's bytes with a comment segment after its APPn segments.
std::vector<uint8_t> jpeg_with_comment(std::vector<uint8_t> jpeg, const std::string& text) {
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF)
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    const size_t length = text.size() + 2;
    std::vector<uint8_t> segment = {0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length)};
    segment.insert(segment.end(), text.begin(), text.end());
    jpeg.insert(jpeg.begin() + long(at), segment.begin(), segment.end());
    return jpeg;
}

uint32_t png_crc(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The PNG's bytes with a tEXt "Comment" chunk after its header chunk.
std::vector<uint8_t> png_with_comment(std::vector<uint8_t> png, const std::string& text) {
    std::vector<uint8_t> body = {'t', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    body.insert(body.end(), text.begin(), text.end());
    const uint32_t length = uint32_t(body.size() - 4);
    const uint32_t crc = png_crc(body.data(), body.size());
    std::vector<uint8_t> chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                  uint8_t(length)};
    chunk.insert(chunk.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
    const size_t after_header = 8 + 8 + 13 + 4;
    png.insert(png.begin() + long(after_header), chunk.begin(), chunk.end());
    return png;
}

bool greyed_in(int popup_position, UINT id) {
    HMENU popup = main_menu_popup(popup_position);
    SendMessageW(g_shell.main_window, WM_INITMENUPOPUP, WPARAM(popup), popup_position);
    return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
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

// A file whose name says another type than its first bytes: the menu item, the command and the
// dialog all go by what the file is. Its comment is shown, rewritten in its own format, and read
// back by the codecs (and, with PX_DIALOG_REFERENCE_DIR, by rdjpgcom and pngcheck).
TEST_F(CommentRunning, TheFilesContentsNotItsNameDecideTheCommentCommand) {
    const std::string old_note = ansi(L"元のメモ old");
    std::vector<uint8_t> jpeg, png, bmp;
    ASSERT_TRUE(read_bytes(fixture_path("jpeg/exif_le.jpg"), &jpeg));
    ASSERT_TRUE(read_bytes(fixture_path("shell/texts.png"), &png));
    jpeg = jpeg_with_comment(jpeg, old_note);
    png = png_with_comment(png, old_note);
    bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
    bmp.resize(58, 0);
    struct Case {
        const wchar_t* name;
        const std::vector<uint8_t>* bytes;
        int32_t type;
        const wchar_t* kept;  // the name the reference script reads it under
    } const cases[] = {
        {L"picture.jpg", &bmp, kFileBmp, nullptr},
        {L"photo.png", &jpeg, kFileJpeg, L"running_misnamed_jpeg.jpg"},
        {L"shot.jpg", &png, kFilePng, L"running_misnamed_png.png"},
        {L"scan.bmp", &jpeg, kFileJpeg, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_bytes(u16(path(c.name)), *c.bytes));
        for (const std::wstring& copy : file_dialogs_app::trashed_copies(c.name)) DeleteFileW(copy.c_str());
    }
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + lstrlenW(c.name)));
        // A file rewritten before may have sent the view over its folder again.
        ASSERT_TRUE(
            running_app::pump_until([] { return view_state(g_shell.active_view).busy == kViewIdle; }));
        click_file(c.name);
        EXPECT_EQ(info_of(c.name).format, c.type) << "the view read the file's type from its bytes";
        const bool editable = c.type == kFilePng || c.type == kFileJpeg;
        // The File popup and the thumbnail context menu, as the program sets them when they open.
        EXPECT_EQ(greyed_in(0, kCommandComment), !editable);
        EXPECT_EQ(greyed_in(6, kCommandComment), !editable);
        if (!editable) {
            // The command given anyway (a key bound to it) opens nothing.
            bool shown = false;
            options_test::script({[&] {
                if (HWND dialog = file_dialogs_app::find_window(kCaption)) {
                    shown = true;
                    press(dialog, IDCANCEL);
                }
                return false;
            }});
            SendMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandComment, 0), 0);
            options_test::stop_script();
            EXPECT_FALSE(shown);
            EXPECT_EQ(bytes_of(path(c.name)), *c.bytes);
            continue;
        }
        const int32_t comments = info_of(c.name).comment_count;
        EXPECT_EQ(save_comment(c.name, L"新しいメモ new"), L"元のメモ old");
        EXPECT_EQ(detect_file_type(u16(path(c.name))), c.type) << "rewritten in its own format";
        EXPECT_EQ(comment_of(path(c.name), c.type), u"新しいメモ new");
        EXPECT_EQ(info_of(c.name).comment_count, comments) << "the comment was replaced, not added";
        for (const std::wstring& copy : file_dialogs_app::trashed_copies(c.name)) {
            EXPECT_EQ(bytes_of(copy), *c.bytes) << "the previous file is in the recycle bin";
            DeleteFileW(copy.c_str());
        }
        if (c.kept) keep_for_reference(path(c.name), c.kept);
    }
    for (const auto& box : options_test::g_boxes)
        ADD_FAILURE() << "a box: " << ::testing::PrintToString(box.text);
    EXPECT_EQ(file_names(folder_),
              (std::vector<std::wstring>{L"photo.png", L"picture.jpg", L"scan.bmp", L"shot.jpg"}))
        << "no temporary file";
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
