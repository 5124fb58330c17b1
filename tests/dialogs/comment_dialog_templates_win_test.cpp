// The templates of the comment, PNG text, Exif, name and batch rename dialogs: each caption, each
// control their procedures address with its class, and the texts a user reads on them.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns TRUE only for WM_INITDIALOG, which lets the dialog set its default focus; every other
// message gets default handling, so every text checked is the one in the template.
INT_PTR CALLBACK inert(HWND, UINT message, WPARAM, LPARAM) noexcept {
    return message == WM_INITDIALOG;
}

struct Control {
    int id;
    // The class name is compared case-insensitively, as Windows itself treats class names.
    std::wstring class_name;  // compared without regard to case
    std::wstring text;        // empty: not compared
};

struct Template {
    int id;
    std::wstring caption;
    std::vector<Control> controls;
};

// Texts longer than 255 characters come back cut short, far beyond any caption checked here.
std::wstring text_of(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

TEST(FileDialogTemplates, CaptionsControlsAndTexts) {
    const std::wstring button = L"Button", edit = L"Edit", text = L"Static", list = L"SysListView32",
                       updown = L"msctls_updown32";
    const std::vector<Template> templates = {
        {5000,
         L"一括リネーム",
         {{5010, button, L"対象ファイル"},
          {5011, button, L"すべてのファイル"},
          {5012, button, L"選択済みファイル"},
          {5020, button, L"ファイル名基準設定"},
          {5021, button, L"Exif 撮影日時"},
          {5022, button, L"連番"},
          {5030, text, L"桁数"},
          {5031, edit, L""},
          {5032, updown, L""},
          {5033, text, L"開始番号"},
          {5034, edit, L""},
          {5035, updown, L""},
          {5040, button, L"文字列付加"},
          {5041, button, L"先頭"},
          {5042, button, L"末尾"},
          {5043, edit, L""},
          {5044, edit, L""},
          {5050, button, L"リスト自動更新"},
          {5051, button, L"リスト更新"},
          {5001, list, L""},
          {IDOK, button, L"リネーム実行"},
          {IDCANCEL, button, L"キャンセル"}}},
        {5200,
         L"コメント表示/編集",
         {{5210, edit, L""}, {5220, button, L"保存"}, {IDCANCEL, button, L"キャンセル"}}},
        {5300, L"PNG テキストデータ", {{5310, list, L""}, {IDOK, button, L"閉じる"}}},
        {5400,
         L"Exif 撮影データ",
         {{5420, list, L""}, {5410, button, L"クリップボードにコピー"}, {IDOK, button, L"閉じる"}}},
        {5500,
         L"",
         {{5510, text, L"新しい名前:"},
          {5520, edit, L""},
          {IDOK, button, L"OK"},
          {IDCANCEL, button, L"キャンセル"}}},
        {5900,
         L"コメント作成",
         {{5910, edit, L""}, {IDOK, button, L"OK"}, {IDCANCEL, button, L"キャンセル"}}},
    };
    // The list view and up-down classes must be registered before creating dialogs whose templates
    // name SysListView32 or msctls_updown32, or the creation fails.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    for (const Template& t : templates) {
        // Created modeless from this module's own resources with no owner, so the test can inspect
        // each dialog and then destroy it without running a modal loop.
        HWND dialog =
            CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(t.id), nullptr, inert, 0);
        ASSERT_NE(dialog, nullptr) << t.id;
        EXPECT_EQ(text_of(dialog), t.caption) << t.id;
        for (const Control& c : t.controls) {
            HWND control = GetDlgItem(dialog, c.id);
            ASSERT_NE(control, nullptr) << t.id << " " << c.id;
            // Each failure message names both the dialog and the control id, so one broken control
            // can be found among all the templates.
            EXPECT_EQ(lstrcmpiW(class_of(control).c_str(), c.class_name.c_str()), 0)
                << t.id << " " << c.id << " is a " << std::string(c.class_name.begin(), c.class_name.end());
            // An empty expected text skips the check for edits, lists and spin controls, whose
            // text is not fixed.
            if (!c.text.empty()) {
                EXPECT_EQ(text_of(control), c.text) << t.id << " " << c.id;
            }
        }
        // Each dialog is destroyed before the next one is created, so that GetDlgItem only ever
        // searches one dialog at a time.
        DestroyWindow(dialog);
    }
}

// The multi-line comment edits take Enter as a new line; the one-line fields leave Enter to the
// dialog's default button.
TEST(FileDialogTemplates, CommentEditsAreMultiLineAndTakeEnter) {
    for (const auto& [dialog_id, edit_id] : {std::pair<int, int>{5200, 5210}, {5900, 5910}}) {
        HWND dialog =
            CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog_id), nullptr, inert, 0);
        ASSERT_NE(dialog, nullptr);
        const LONG style = GetWindowLongW(GetDlgItem(dialog, edit_id), GWL_STYLE);
        // Without ES_WANTRETURN, Enter in a multi-line edit inside a dialog would press the
        // default button instead of starting a new line.
        EXPECT_TRUE(style & ES_MULTILINE) << dialog_id;
        EXPECT_TRUE(style & ES_WANTRETURN) << dialog_id;
        DestroyWindow(dialog);
    }
}

}  // namespace
