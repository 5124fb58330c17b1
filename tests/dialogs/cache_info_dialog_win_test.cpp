// The cache information dialog reached from the options dialog's "メンテナンス" button in the
// running program, over cache files built in the program's own cache folder.
#include "shell/core/thumbnail_cache_records.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

// Window captions that find_window matches to tell when the options dialog and the cache dialog
// are up and when they are gone.
constexpr wchar_t kOptions[] = L"オプション";
constexpr wchar_t kCache[] = L"キャッシュ情報";

// Joins the cache folder and a file name, adding a backslash only when the folder does not already
// end in one, so "C:\cache" and "C:\cache\" both give "C:\cache\index.dat"; an empty folder yields
// the bare name.
std::wstring cache_path(const std::u16string& name) {
    std::wstring path = g_shell.cache_folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + std::wstring(name.begin(), name.end());
}

// Copies each wchar_t into a char16_t; both are 16-bit on Windows, so every code unit passes
// through unchanged.
std::u16string u16_of(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

// A data file: the head with `count`, padded to `bytes`.
void write_data_file(int32_t id, uint32_t count, size_t bytes) {
    // The buffer is never shorter than 8 bytes, so the head that build_cache_file_header writes
    // always fits; beyond that, `bytes` sets only the file size, which the dialog shows in
    // kilobytes.
    std::vector<uint8_t> data(bytes < 8 ? 8 : bytes, 0);
    build_cache_file_header(count, data.data());
    // A fatal assertion inside this void helper returns from the helper only, and the calling test
    // goes on.
    ASSERT_TRUE(write_bytes(u16_of(cache_path(cache_data_file_name(id))), data));
}

// GetFileAttributesW fails on a path that does not exist, which is how the tests see that a
// deletion removed a file.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The fixture builds a real cache on disk and then drives the dialogs through run's steps, keeping
// the records it wrote so that the assertions can compare ids, folders and sizes.
class CacheInfoDialogTest : public SettingsDialogsTest {
protected:
    // Five folders; the fourth has no data file; the second holds 1234 thumbnails in 2049 bytes.
    void build_cache() {
        // The result is ignored: when the folder already exists the call fails, and the writes
        // below still go into it.
        CreateDirectoryW(g_shell.cache_folder, nullptr);
        for (int i = 0; i < 5; ++i) {
            const std::wstring folder = running_app::make_scratch_folder("cached");
            // Ids run from kFirstCacheId and widths from 160 to 164, all 120 high, so each row can
            // be told apart by its id and its box text.
            records_.push_back(CacheIndexRecord{u16_of(folder), kFirstCacheId + i, 160 + i, 120});
        }
        std::vector<uint8_t> index;
        ASSERT_EQ(build_cache_index(records_, &index), CacheRecordError::none);
        ASSERT_TRUE(write_bytes(u16_of(cache_path(u"index.dat")), index));
        // The sizes are chosen for rounding up to whole kilobytes: 8 bytes shows 1, 2049 shows 3
        // (2049/1024 is just over 2), and 1024 shows exactly 1. Id +3 gets no data file.
        write_data_file(kFirstCacheId + 0, 0, 8);
        write_data_file(kFirstCacheId + 1, 1234, 2049);
        write_data_file(kFirstCacheId + 2, 3, 100);
        write_data_file(kFirstCacheId + 4, 5, 1024);
    }

    // Opens the options dialog, then the cache dialog, runs `act` once the list is loaded (it
    // returns when its own work is done), closes both.
    bool with_cache_dialog(const std::function<bool(HWND)>& act) {
        HWND options = nullptr;
        HWND cache = nullptr;
        // Each step returns false while what it waits for is not there yet; act relies on being
        // called again after a false return and keeps its progress in the caller's own stage
        // variable.
        return run(kCommandOptions, {
                                        [&] {
                                            options = find_window(kOptions);
                                            if (!options) return false;
                                            // Clicks control 3713 on the page of the options
                                            // dialog that holds it, which is what opens the cache
                                            // dialog.
                                            click(options_page(options, 3713), 3713);
                                            return true;
                                        },
                                        [&] {
                                            cache = find_window(kCache);
                                            // Waits until list 4430 has rows, so that act never
                                            // reads a list that is still being filled.
                                            return cache && list_count(GetDlgItem(cache, 4430)) > 0;
                                        },
                                        [&] { return act(cache); },
                                        [&] {
                                            click(cache, IDOK);
                                            return true;
                                        },
                                        [&] {
                                            // The options dialog is cancelled only once the cache
                                            // dialog has gone, so the cancel never lands while the
                                            // cache dialog is still modal over it.
                                            if (find_window(kCache)) return false;
                                            click(options, IDCANCEL);
                                            return true;
                                        },
                                        [&] { return find_window(kOptions) == nullptr; },
                                    });
    }

    // The records as written to index.dat; their folders are the paths the list and the rewritten
    // index must show.
    std::vector<CacheIndexRecord> records_;
};

TEST_F(CacheInfoDialogTest, ListsEachFolderAndDeletingTheFirstAndThirdKeepsTheOthersInOrder) {
    SettingsFileBuilder settings;
    start(settings);
    build_cache();
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> left;
    int stage = 0;
    // Stage 0 snapshots all five rows, checks rows 0 and 2 and presses 4422; the later calls wait
    // for the list to reflect the deletion.
    ASSERT_TRUE(with_cache_dialog([&](HWND cache) {
        HWND list = GetDlgItem(cache, 4430);
        if (stage == 0) {
            shoot("cache-info");
            for (int r = 0; r < list_count(list); ++r) {
                std::vector<std::wstring> row;
                // Five columns per row, read as id, folder, box size, thumbnail count and size in
                // kilobytes.
                for (int c = 0; c < 5; ++c) row.push_back(list_text(list, r, c));
                rows.push_back(row);
            }
            check_row(list, 0, true);
            check_row(list, 2, true);
            click(cache, 4422);
            stage = 1;
            return false;
        }
        // Until the list shrinks to 3 rows the deletion has not been shown yet, so act asks to be
        // called again.
        if (list_count(list) != 3) return false;
        for (int r = 0; r < 3; ++r) left.push_back(list_text(list, r, 0));
        return true;
    }));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], L"10000000");
    EXPECT_EQ(rows[0][1], std::wstring(records_[0].folder.begin(), records_[0].folder.end()));
    EXPECT_EQ(rows[0][2], L"160x120");
    // A count of 0 shows "0", and its 8-byte file rounds up to 1 KB.
    EXPECT_EQ(rows[0][3], L"0");
    EXPECT_EQ(rows[0][4], L"1");
    EXPECT_EQ(rows[1][3], L"1,234");
    EXPECT_EQ(rows[1][4], L"3");
    EXPECT_EQ(rows[3][0], L"10000003") << "a folder without its data file still shows";
    EXPECT_EQ(rows[3][2], L"163x120");
    // A missing data file leaves the count and size cells empty rather than showing zero.
    EXPECT_EQ(rows[3][3], L"");
    EXPECT_EQ(rows[3][4], L"");
    // Only the checked rows (ids +0 and +2) are removed, and the rest keep their original order.
    EXPECT_EQ(left, (std::vector<std::wstring>{L"10000001", L"10000003", L"10000004"}));

    EXPECT_FALSE(exists(cache_path(cache_data_file_name(kFirstCacheId + 0))));
    EXPECT_FALSE(exists(cache_path(cache_data_file_name(kFirstCacheId + 2))));
    EXPECT_TRUE(exists(cache_path(cache_data_file_name(kFirstCacheId + 1))));
    std::vector<uint8_t> index;
    ASSERT_TRUE(read_bytes(u16_of(cache_path(u"index.dat")), &index));
    std::vector<CacheIndexRecord> kept;
    // The index is parsed back from disk, so the dialog must have rewritten it in the same format
    // as build_cache_index.
    ASSERT_EQ(parse_cache_index(index.data(), index.size(), &kept), CacheRecordError::none)
        << "the rewritten index stays readable";
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].id, kFirstCacheId + 1);
    EXPECT_EQ(kept[1].id, kFirstCacheId + 3);
    EXPECT_EQ(kept[2].id, kFirstCacheId + 4);
    EXPECT_EQ(kept[2].folder, records_[4].folder);
    // No message box was shown anywhere in the run.
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CacheInfoDialogTest, CheckingEverythingDeletesTheIndexItself) {
    SettingsFileBuilder settings;
    start(settings);
    build_cache();
    int stage = 0;
    ASSERT_TRUE(with_cache_dialog([&](HWND cache) {
        HWND list = GetDlgItem(cache, 4430);
        if (stage == 0) {
            // 4420 is pressed before 4422; the assertions below require that every row is then
            // deleted.
            click(cache, 4420);
            stage = 1;
            return false;
        }
        if (stage == 1) {
            click(cache, 4422);
            stage = 2;
            return false;
        }
        return list_count(list) == 0;
    }));
    // With every folder gone, index.dat itself is removed rather than rewritten with no records.
    EXPECT_FALSE(exists(cache_path(u"index.dat")));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(exists(cache_path(cache_data_file_name(kFirstCacheId + i)))) << i;
    EXPECT_TRUE(g_boxes.empty()) << "the missing data file of the fourth folder is no failure";
}

TEST_F(CacheInfoDialogTest, WithoutAnIndexTheErrorIsShownAndTheDialogCloses) {
    SettingsFileBuilder settings;
    start(settings);
    // The result is ignored; all the test needs is that no index exists when the dialog opens.
    DeleteFileW(cache_path(u"index.dat").c_str());
    HWND options = nullptr;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             click(options_page(options, 3713), 3713);
                                             return true;
                                         },
                                         [&] { return !g_boxes.empty() && !find_window(kCache); },
                                         [&] {
                                             click(options, IDCANCEL);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"キャッシュファイルアクセスに失敗しました。");
}

// Gives an empty vector when the index cannot be read or does not parse, so the size checks below
// treat a broken index the same as a missing one.
std::vector<CacheIndexRecord> index_on_disk() {
    std::vector<uint8_t> bytes;
    std::vector<CacheIndexRecord> records;
    if (!read_bytes(u16_of(cache_path(u"index.dat")), &bytes)) return records;
    if (parse_cache_index(bytes.data(), bytes.size(), &records) != CacheRecordError::none) records.clear();
    return records;
}

// Opens `path` as another program would hold it: readers may share it, nobody may write or
// delete it.
HANDLE hold_open(const std::wstring& path) {
    // Because only FILE_SHARE_READ is granted, any later open for writing and any DeleteFileW on
    // the path fail while this handle stays open; a failed open returns INVALID_HANDLE_VALUE.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(CacheInfoDialogTest, AFileThatCannotBeDeletedLeavesTheIndexAndAnIndexThatCannotBeReplacedStaysWhole) {
    SettingsFileBuilder settings;
    start(settings);
    build_cache();
    // Holds the first data file open so that deleting its folder in stage 0 fails.
    HANDLE data = hold_open(cache_path(cache_data_file_name(kFirstCacheId)));
    ASSERT_NE(data, INVALID_HANDLE_VALUE);
    HANDLE index = INVALID_HANDLE_VALUE;
    int stage = 0;
    std::vector<Box> first_boxes;
    std::vector<CacheIndexRecord> after_first;
    std::vector<std::wstring> rows_after_second;
    ASSERT_TRUE(with_cache_dialog([&](HWND cache) {
        HWND list = GetDlgItem(cache, 4430);
        switch (stage) {
            case 0:
                check_row(list, 0, true);
                click(cache, 4422);
                stage = 1;
                return false;
            case 1:
                if (list_count(list) != 4) return false;
                // The boxes from the first deletion are moved aside and cleared, so g_boxes at the
                // end holds only what the second deletion shows.
                first_boxes = g_boxes;
                g_boxes.clear();
                // Read while only the data file is held: the test expects the index to have been
                // rewritten to 4 records without id +0.
                after_first = index_on_disk();
                // Holding the index open makes the second deletion's rewrite of it fail.
                index = hold_open(cache_path(u"index.dat"));
                // After the first deletion, row 0 is the folder with id +1.
                check_row(list, 0, true);
                click(cache, 4422);
                stage = 2;
                return false;
            default:
                if (list_count(list) != 3) return false;
                for (int r = 0; r < 3; ++r) rows_after_second.push_back(list_text(list, r, 0));
                return true;
        }
    }));
    // The data handle is closed before the assertion on the index handle, so a failing assert does
    // not leave the data file held.
    CloseHandle(data);
    ASSERT_NE(index, INVALID_HANDLE_VALUE);
    CloseHandle(index);
    ASSERT_EQ(first_boxes.size(), 1u);
    EXPECT_EQ(first_boxes[0].text, L"ファイル削除に失敗しました。");
    ASSERT_EQ(after_first.size(), 4u) << "the folder leaves the index all the same";
    EXPECT_EQ(after_first[0].id, kFirstCacheId + 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"キャッシュファイルアクセスに失敗しました。");
    const std::vector<CacheIndexRecord> after_second = index_on_disk();
    // The index on disk is still the 4-record one from the first deletion, even though the list
    // below shows only 3 rows.
    ASSERT_EQ(after_second.size(), 4u) << "the index that could not be replaced is the previous one, whole";
    EXPECT_EQ(after_second[0].id, kFirstCacheId + 1);
    EXPECT_EQ(rows_after_second, (std::vector<std::wstring>{L"10000002", L"10000003", L"10000004"}))
        << "the list shows what the dialog now holds";
}

}  // namespace
