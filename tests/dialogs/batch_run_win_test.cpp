#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/win/process_lock.h"
#include "dialogs/batch_files_win.h"
#include "dialogs/core/batch_run.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string fresh_folder(const std::string& name) {
    const std::u16string folder = unique_scratch_path(name);
    CreateDirectoryW(wide(folder), nullptr);
    return folder;
}

std::vector<std::u16string> names_in(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(wide(folder + u"\\*"), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(reinterpret_cast<const char16_t*>(data.cFileName));
    while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Four pictures of the view, the third one broken.
struct RunFolder {
    std::u16string in;
    std::u16string out;
    std::vector<BatchInputRecord> records;

    explicit RunFolder(const std::string& name)
        : in(fresh_folder(name + "_in")), out(fresh_folder(name + "_out")) {
        BatchSettings s;
        s.format = kBatchFormatPng;
        BatchJob job;
        EXPECT_TRUE(job.alloc_batch_job(s));
        const int32_t sizes[][2] = {{640, 480}, {300, 200}, {0, 0}, {400, 400}};
        const char16_t* names[] = {u"a.png", u"b.png", u"c.png", u"d.png"};
        for (int i = 0; i < 4; ++i) {
            const std::u16string path = in + u"\\" + names[i];
            if (sizes[i][0] == 0) {
                EXPECT_TRUE(write_bytes(path, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}));
            } else {
                BatchImage image;
                image.width = sizes[i][0];
                image.height = sizes[i][1];
                image.bits = 24;
                image.pixels.assign(size_t(batch_stride(image.width, 24) * image.height), uint8_t(40 * i));
                EXPECT_TRUE(job.write(image, path, ""));
            }
            records.push_back({names[i], 2, i % 2 == 1});
        }
    }
};

TEST(BatchRunWin, SequenceNamesLeaveAGapForTheFailedFileAndTheIndexListsSmallOutputs) {
    RunFolder f("batch_run_all");
    BatchSettings s;
    s.format = kBatchFormatJpeg;
    s.naming_mode = kBatchNameFromSequence;
    s.start = 7;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    Win32BatchFileOps ops;
    if (!process_lock_exists()) process_lock_init();
    // The window's work between files (a box may be asked there) runs with the lock free.
    bool polled_under_lock = false;
    std::vector<int32_t> progress;
    BatchRunHooks hooks;
    hooks.stop_requested = [&] {
        polled_under_lock |= process_lock_held();
        return false;
    };
    hooks.progress = [&](int32_t done, int32_t count) {
        EXPECT_EQ(count, 4);
        polled_under_lock |= process_lock_held();
        progress.push_back(done);
    };
    const BatchRunReport r = run_batch_files(f.records, false, f.in, f.out, s, job, ops, "", hooks);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.processed, 4);
    EXPECT_EQ(r.converted, 3);
    EXPECT_FALSE(r.stopped);
    EXPECT_FALSE(polled_under_lock);
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(names_in(f.out), (std::vector<std::u16string>{u"07.jpg", u"08.jpg", u"10.jpg"}));
    ASSERT_EQ(r.html.size(), 3u);
    EXPECT_EQ(r.html[0].name, u"07.jpg");
    EXPECT_EQ(r.html[0].width, 640);
    EXPECT_EQ(r.html[2].name, u"10.jpg");
    EXPECT_EQ(r.html[2].height, 400);
    EXPECT_EQ(
        batch_html_bytes(r.html, [](const std::u16string& n) { return std::string(n.begin(), n.end()); }),
        "<img src=\"08.jpg\" width=\"300\" height=\"200\" alt=\"\">\r\n"
        "<img src=\"10.jpg\" width=\"400\" height=\"400\" alt=\"\">\r\n");
}

TEST(BatchRunWin, SelectedFilesIntoTheirOwnFolderNeverReplaceAndStopEndsTheRun) {
    RunFolder f("batch_run_selected");
    BatchSettings s;
    s.format = kBatchFormatPng;
    s.delete_inputs = 1;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    Win32BatchFileOps ops;
    std::vector<std::u16string> disposed;
    BatchRunHooks hooks;
    hooks.dispose_input = [&](const std::u16string& input) { disposed.push_back(input); };
    // Into the input folder itself: b.png exists, so its output is b+1.png.
    BatchRunReport r = run_batch_files(f.records, true, f.in, f.in, s, job, ops, "", hooks);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.converted, 2);
    EXPECT_EQ(names_in(f.in),
              (std::vector<std::u16string>{u"a.png", u"b+1.png", u"b.png", u"c.png", u"d+1.png", u"d.png"}));
    EXPECT_EQ(disposed, (std::vector<std::u16string>{f.in + u"\\b.png", f.in + u"\\d.png"}));

    // A stop after the first file ends the loop with one file done.
    hooks.stop_requested = [] { return true; };
    r = run_batch_files(f.records, false, f.in, f.out, s, job, ops, "", hooks);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.converted, 1);
    EXPECT_EQ(names_in(f.out), std::vector<std::u16string>{u"a.png"});

    // The lossless transform takes JPEG files only: none among these PNG files.
    s.format = kBatchFormatJpegTransform;
    ASSERT_TRUE(job.alloc_batch_job(s));
    r = run_batch_files(f.records, true, f.in, f.out, s, job, ops, "", hooks);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.processed, 0);
}

}  // namespace
