// The comment save under Wine when putting the new file in place fails after the previous file
// went to the recycle bin: the file's name holds a complete file again (the new one copied
// there), or, when that fails too, the box names where the complete new file is. The file
// operations are the save's replaceable ones; the recycle bin is a scratch folder.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/error_message.h"
#include "dialogs/comment_dialogs.h"
#include "imagewin/save_edit_image.h"
#include "shell/core/command_rules.h"
#include "shell/main_commands.h"
#include "tests/codecs/flush_failure_win.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::on_next_dialog;
using dialog_views::bytes_of;
using dialog_views::copy_fixture;
using dialog_views::exists;
using dialog_views::folder_names;

constexpr int kEdit = 5210;
constexpr int kSave = 5220;

std::u16string u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}
std::wstring wide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

// Recycles into a scratch folder; moving (and, when asked, copying) into place fails.
struct FailingPlaceOps : SaveFileOps {
    std::wstring bin;
    bool copy_fails = false;
    int moves = 0;
    int copies = 0;

    bool recycle_file(const std::u16string& path) override {
        const std::wstring from = wide(path);
        const std::wstring to = bin + from.substr(from.rfind(L'\\'));
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    bool move_file(const std::u16string&, const std::u16string&) override {
        ++moves;
        return false;
    }
    bool copy_file(const std::u16string& from, const std::u16string& to) override {
        ++copies;
        return copy_fails ? false : SaveFileOps::copy_file(from, to);
    }
};

class CommentFileOps : public dialog_views::ViewsTest {
protected:
    void SetUp() override {
        dialog_views::ViewsTest::SetUp();
        ops_.bin = wide(scratch_path("comment-bin"));
        CreateDirectoryW(ops_.bin.c_str(), nullptr);
        for (const std::wstring& name : folder_names(ops_.bin))
            DeleteFileW((ops_.bin + L"\\" + name).c_str());
        previous_ops_ = set_save_file_ops(&ops_);
    }
    void TearDown() override {
        set_save_file_ops(previous_ops_);
        for (const std::wstring& name : folder_names(ops_.bin))
            DeleteFileW((ops_.bin + L"\\" + name).c_str());
        dialog_views::ViewsTest::TearDown();
    }

    // The main window's comment command on `name`, "保存" with `text`.
    void save_comment(const std::wstring& name, const wchar_t* text) {
        list_view(0, {name}, {0});
        on_next_dialog([text](HWND dialog) {
            SetDlgItemTextW(dialog, kEdit, text);
            click(dialog, kSave);
        });
        on_main_command(nullptr, MAKEWPARAM(kCommandComment, 0), 0);
        ASSERT_TRUE(dialog_was_shown());
    }

    // The folder holds only the complete new file under its temporary name, with `comment`;
    // one box names it, and the view does not take the comment for the image's.
    void expect_only_the_new_file_named(const std::u16string& comment) {
        const std::vector<std::wstring> left = folder_names(folder_);
        ASSERT_EQ(left.size(), 1u);
        const std::wstring kept = folder_ + L"\\" + left[0];
        std::u16string written;
        ASSERT_TRUE(read_comment_file(u16(kept), 3, &written));
        EXPECT_EQ(written, comment);
        ASSERT_EQ(dialog_views::boxes().size(), 1u);
        EXPECT_EQ(dialog_views::boxes()[0],
                  std::wstring(error_message_text(kErrorFileCreate)) + L"\n" + kept);
        EXPECT_EQ(view_state(0).entries[0].load_info.comment_count, 0);
    }

    FailingPlaceOps ops_;
    SaveFileOps* previous_ops_ = nullptr;
};

TEST_F(CommentFileOps, AFailedMoveIsMadeGoodByACopyUnderTheFilesName) {
    const std::wstring file = path(L"m.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    const std::vector<uint8_t> before = bytes_of(file);
    save_comment(L"m.jpg", L"移動できない");
    EXPECT_EQ(ops_.moves, 1);
    EXPECT_EQ(ops_.copies, 1);
    std::u16string written;
    ASSERT_TRUE(read_comment_file(u16(file), 3, &written));
    EXPECT_EQ(written, u"移動できない");
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"m.jpg"}) << "no temporary file is left";
    EXPECT_EQ(bytes_of(ops_.bin + L"\\m.jpg"), before);
    EXPECT_TRUE(dialog_views::boxes().empty());
    EXPECT_EQ(view_state(0).entries[0].load_info.comment_count, 1);
}

TEST_F(CommentFileOps, WhenTheCopyFailsTooTheBoxNamesTheCompleteNewFile) {
    ops_.copy_fails = true;
    const std::wstring file = path(L"n.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    save_comment(L"n.jpg", L"置けない");
    EXPECT_FALSE(exists(file)) << "no cut file passes for the image";
    ASSERT_NO_FATAL_FAILURE(expect_only_the_new_file_named(u"置けない"));
}

// The copy under the file's name is flushed, and one the disk does not confirm is taken away
// as a cut one is: the previous file is whole in the recycle bin, and the box names the
// complete new file, which the comment writer flushed under its temporary name.
TEST_F(CommentFileOps, ACopyTheDiskDoesNotConfirmIsTakenAwayAndTheBoxNamesTheNewFile) {
    const std::wstring file = path(L"f.jpg");
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", file));
    const std::vector<uint8_t> before = bytes_of(file);
    {
        flush_failure::FailIn failing(file, true);
        save_comment(L"f.jpg", L"届かない");
        EXPECT_EQ(failing.failed(), 1) << "the copy under the file's name was flushed";
        EXPECT_GT(failing.passed(), 0) << "the new file under its temporary name was flushed";
    }
    EXPECT_EQ(ops_.copies, 1);
    EXPECT_FALSE(exists(file)) << "no unconfirmed copy passes for the image";
    EXPECT_EQ(bytes_of(ops_.bin + L"\\f.jpg"), before);
    ASSERT_NO_FATAL_FAILURE(expect_only_the_new_file_named(u"届かない"));
}

}  // namespace
