// Folder watching under Wine on scratch folders, without the view threads: the views' folders
// are set directly.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/folder_watch.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view.h"
#include "tests/shell/unique_scratch.h"

namespace {

// Copies the path one UTF-16 unit per wchar_t, then creates the folder. A failed CreateDirectoryW
// is ignored, so a folder that already exists is simply reused.
std::wstring make_folder(const char* name) {
    const std::u16string path = unique_scratch_path(name);
    const std::wstring folder(path.begin(), path.end());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void create_file(const std::wstring& path) {
    // CREATE_ALWAYS with an immediate close leaves an empty file, which is the change the watch
    // has to see. ASSERT_NE in this void helper returns only from the helper, not from the test.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// The notification arrives asynchronously: wait for it before polling.
void wait_for_notification(int view) {
    // Returns at once when the view has no watch handle; otherwise it waits up to 5 s for the
    // handle to be signalled, so a missing notification costs at most that time.
    if (g_shell.folder_watch[view].valid()) WaitForSingleObject(g_shell.folder_watch[view].get(), 5000);
}

class FolderWatchTest : public ::testing::Test {
protected:
    // Polls once with both outputs so that any change still pending is consumed, then empties both
    // views' folders so that the next test starts with no folder watched.
    void TearDown() override {
        bool ignored[2];
        poll_folder_watch(&ignored[0], &ignored[1]);
        open_folder_in_view(0, L"");
        open_folder_in_view(1, L"");
    }
};

TEST_F(FolderWatchTest, NewFileIsReportedOnceForItsViewOnly) {
    const std::wstring a = make_folder("watch-a");
    const std::wstring b = make_folder("watch-b");
    open_folder_in_view(0, a.c_str());
    open_folder_in_view(1, b.c_str());
    start_folder_watch();
    ASSERT_TRUE(g_shell.folder_watch[0].valid());
    ASSERT_TRUE(g_shell.folder_watch[1].valid());
    create_file(a + L"\\new.bmp");
    wait_for_notification(0);
    // changed[1] starts true so that the check proves the poll writes false for the unchanged view
    // rather than leaving the value as it was.
    bool changed[2] = {false, true};
    poll_folder_watch(&changed[0], &changed[1]);
    EXPECT_TRUE(changed[0]);
    EXPECT_FALSE(changed[1]);
    // Once a change is reported, the watch of that view is gone and is not renewed by the poll;
    // this is why the second poll below reports nothing.
    EXPECT_FALSE(g_shell.folder_watch[0].valid());
    poll_folder_watch(&changed[0], &changed[1]);
    EXPECT_FALSE(changed[0]);
    EXPECT_FALSE(changed[1]);
}

TEST_F(FolderWatchTest, ClosedWatchesReportNothing) {
    const std::wstring a = make_folder("watch-closed");
    open_folder_in_view(0, a.c_str());
    start_folder_watch();
    ASSERT_TRUE(g_shell.folder_watch[0].valid());
    // Closing the notifications invalidates the handles, so the file created afterwards must not
    // be reported.
    close_view_change_notifications();
    EXPECT_FALSE(g_shell.folder_watch[0].valid());
    create_file(a + L"\\late.gif");
    bool changed[2] = {true, true};
    poll_folder_watch(&changed[0], &changed[1]);
    EXPECT_FALSE(changed[0]);
    EXPECT_FALSE(changed[1]);
}

TEST_F(FolderWatchTest, UnwantedOutputEndsItsWatchUnreported) {
    const std::wstring a = make_folder("watch-unwanted");
    open_folder_in_view(0, a.c_str());
    start_folder_watch();
    create_file(a + L"\\x.png");
    wait_for_notification(0);
    bool changed2 = true;
    // A null output for view 0 still consumes view 0's pending change and ends its watch, so a
    // later poll that does pass an output gets false.
    poll_folder_watch(nullptr, &changed2);
    EXPECT_FALSE(changed2);
    EXPECT_FALSE(g_shell.folder_watch[0].valid());
    bool changed1 = true;
    poll_folder_watch(&changed1, nullptr);
    EXPECT_FALSE(changed1);
}

TEST_F(FolderWatchTest, EmptyOrMissingFolderIsNeverReported) {
    // The subfolder is never created before the watch starts, so no watch exists for it. Creating
    // it later does not start one either, and no change is reported.
    const std::wstring missing = make_folder("watch-parent") + L"\\missing";
    open_folder_in_view(0, L"");
    open_folder_in_view(1, missing.c_str());
    start_folder_watch();
    EXPECT_FALSE(g_shell.folder_watch[0].valid());
    EXPECT_FALSE(g_shell.folder_watch[1].valid());
    CreateDirectoryW(missing.c_str(), nullptr);
    create_file(missing + L"\\late.jpg");
    bool changed[2] = {true, true};
    poll_folder_watch(&changed[0], &changed[1]);
    EXPECT_FALSE(changed[0]);
    EXPECT_FALSE(changed[1]);
}

TEST_F(FolderWatchTest, RestartDropsEarlierChanges) {
    const std::wstring a = make_folder("watch-restart");
    open_folder_in_view(0, a.c_str());
    start_folder_watch();
    create_file(a + L"\\before.gif");
    wait_for_notification(0);
    // Starting again after a signalled notification replaces the watch, and the earlier change is
    // not carried over to the new one.
    start_folder_watch();
    bool changed = true;
    poll_folder_watch(&changed, nullptr);
    EXPECT_FALSE(changed);
}

}  // namespace
