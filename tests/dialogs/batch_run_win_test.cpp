/*
 * Drives run_batch_files over real folders on disk and checks its report, the files it leaves
 * behind and the hooks it calls. Small helpers make scratch folders, list their files in sorted
 * order and read whole files. RunFolder and PictureFolder write input pictures through a BatchJob
 * and build the matching input records. Each test allocates a job for its settings, runs the batch
 * into an output folder, and compares counts, progress, output names and bytes. The memory tests
 * install a CountingPixelSource seam before alloc_batch_job, count its requests, make chosen
 * requests fail, and check that no block is still live after free_batch_job.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/batch_files.h"
#include "dialogs/core/batch_run.h"
#include "tests/dialogs/batch_pixel_seam.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

// The result of CreateDirectoryW is not checked, so the path is returned whether or not the folder
// was made.
std::u16string fresh_folder(const std::string& name) {
    const std::u16string folder = unique_scratch_path(name);
    CreateDirectoryW(wide(folder), nullptr);
    return folder;
}

// Lists only plain files, skipping subfolders, and sorts them so that comparisons with expected
// lists do not depend on the order FindFirstFileW gives. A folder that cannot be searched gives an
// empty list.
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

    // Writes a.png (640 x 480), b.png (300 x 200) and d.png (400 x 400) as 24-bit PNGs, filled
    // with the byte 40 * i. c.png gets only the eight-byte PNG signature and two zero bytes, so
    // reading it fails. Every record carries 2 in its second field; b and d (odd i) carry true in
    // the third field, which the selected-files run below takes as the selection.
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
                // batch_stride gives the bytes of one padded row, so the buffer holds height such
                // rows.
                image.pixels.assign(size_t(batch_stride(image.width, 24) * image.height), uint8_t(40 * i));
                EXPECT_TRUE(job.write(image, path, ""));
            }
            records.push_back({names[i], 2, i % 2 == 1});
        }
    }
};

// With sequence names from 7, the four files take 07 to 10 in order. c.png fails but still uses
// 09, so the outputs are 07, 08 and 10, progress still reaches 4, and converted is 3. All three
// outputs have HTML entries, yet batch_html_bytes writes only the 300 x 200 and 400 x 400 ones and
// leaves out the 640 x 480 picture.
TEST(BatchRunWin, SequenceNamesLeaveAGapForTheFailedFileAndTheIndexListsSmallOutputs) {
    RunFolder f("batch_run_all");
    BatchSettings s;
    s.format = kBatchFormatJpeg;
    s.naming_mode = kBatchNameFromSequence;
    s.start = 7;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    Win32BatchFileOps ops;
    // The lock is process-wide, so it is created only if no earlier test in this process made it.
    if (!process_lock_exists()) process_lock_init();
    // The window's work between files (a box may be asked there) runs with the lock free.
    bool polled_under_lock = false;
    std::vector<int32_t> progress;
    BatchRunHooks hooks;
    // Either hook finding the lock held sets the flag, and the flag must still be false after the
    // run.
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
    // The lambda narrows each UTF-16 unit to a char, which is enough for these ASCII names.
    EXPECT_EQ(
        batch_html_bytes(r.html, [](const std::u16string& n) { return std::string(n.begin(), n.end()); }),
        "<img src=\"08.jpg\" width=\"300\" height=\"200\" alt=\"\">\r\n"
        "<img src=\"10.jpg\" width=\"400\" height=\"400\" alt=\"\">\r\n");
}

// The first run takes only the selected b and d and writes them into the input folder itself with
// delete_inputs on. Each clashing name gets +1, and dispose_input receives the full input path;
// here it only records the path and deletes nothing. The second run takes all four files into the
// empty output folder, with a stop always requested.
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
    // The inputs are all still present, because the dispose hook above only recorded them.
    r = run_batch_files(f.records, false, f.in, f.out, s, job, ops, "", hooks);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.converted, 1);
    EXPECT_EQ(names_in(f.out), std::vector<std::u16string>{u"a.png"});

    // The lossless transform takes JPEG files only: none among these PNG files.
    s.format = kBatchFormatJpegTransform;
    ASSERT_TRUE(job.alloc_batch_job(s));
    // With no JPEG record at all, count and processed both stay 0 whatever the stop hook returns.
    r = run_batch_files(f.records, true, f.in, f.out, s, job, ops, "", hooks);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.processed, 0);
}

// A failed read is reported as a test failure and gives an empty vector.
std::vector<uint8_t> bytes_of(const std::u16string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(read_bytes(path, &bytes));
    return bytes;
}

// Pictures named in order, each of the given size, in a folder of their own.
struct PictureFolder {
    std::u16string in;
    std::vector<BatchInputRecord> records;

    // Files are named pa.png, pb.png and so on, in the order of sizes. Each pixel byte is x * 7 +
    // y * 3 + i * 50 (mod 256), so every picture differs, while the row padding past width * 3
    // stays 0. Example: picture 1, row 2, byte 4 holds 28 + 6 + 50 = 84.
    PictureFolder(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& sizes)
        : in(fresh_folder(name)) {
        BatchSettings s;
        s.format = kBatchFormatPng;
        BatchJob job;
        EXPECT_TRUE(job.alloc_batch_job(s));
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::u16string file = u"p" + std::u16string(1, char16_t(u'a' + i)) + u".png";
            BatchImage image;
            image.width = sizes[i].first;
            image.height = sizes[i].second;
            image.bits = 24;
            const int64_t stride = batch_stride(image.width, 24);
            image.pixels.assign(size_t(stride * image.height), 0);
            for (int32_t y = 0; y < image.height; ++y)
                for (int32_t x = 0; x < image.width * 3; ++x)
                    image.pixels[size_t(y * stride + x)] = uint8_t((x * 7 + y * 3 + int32_t(i) * 50) & 0xFF);
            EXPECT_TRUE(job.write(image, in + u"\\" + file, ""));
            records.push_back({file, 2, false});
        }
    }
};

// Runs every record of the folder as not selected, with fresh file ops. after_file is called from
// the progress hook with the number of files done, so a test can act between two files.
BatchRunReport run(const PictureFolder& f, const std::u16string& out, const BatchSettings& s, BatchJob& job,
                   std::function<void(int32_t)> after_file = nullptr) {
    Win32BatchFileOps ops;
    BatchRunHooks hooks;
    hooks.progress = [&](int32_t done, int32_t) {
        if (after_file) after_file(done);
    };
    return run_batch_files(f.records, false, f.in, out, s, job, ops, "", hooks);
}

// A picture too large for the memory left (a 24000 x 24000 one to GIF wants its rows and a work
// copy of them, 1.7 GB each, in a 32-bit process) fails alone, as any failing file does: it
// still counts for the progress and the sequence numbers, leaves no output, no temporary file
// and no block behind, and the run goes on with the next file. Memory runs short at each of
// the large file's requests in turn.
TEST(BatchRunWin, AFileThatRunsShortOfMemoryIsSkippedAndTheRunGoesOn) {
    const PictureFolder f("batch_run_short_in", {{64, 48}, {600, 400}, {64, 48}});
    BatchSettings s;
    s.format = kBatchFormatGif;
    s.bit_depth = kBatchDepth8;
    s.naming_mode = kBatchNameFromSequence;
    s.start = 1;
    const std::u16string clean = fresh_folder("batch_run_short_clean");
    // A clean run first counts the seam requests made between the progress calls for files 1 and
    // 2, that is, by the large file alone. It also writes the reference outputs.
    int64_t large_requests = 0;
    {
        CountingPixelSource seam;
        BatchJob job;
        job.set_pixel_source(&seam);
        ASSERT_TRUE(job.alloc_batch_job(s));
        int64_t before = 0;
        const BatchRunReport r = run(f, clean, s, job, [&](int32_t done) {
            if (done == 1) before = seam.requests;
            if (done == 2) large_requests = seam.requests - before;
        });
        ASSERT_EQ(r.converted, 3);
    }
    ASSERT_EQ(names_in(clean), (std::vector<std::u16string>{u"01.gif", u"02.gif", u"03.gif"}));
    // The loop below then makes each of those requests fail in turn, one per run.
    ASSERT_GE(large_requests, 2);
    for (int64_t n = 1; n <= large_requests; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " of the large file fails");
        const std::u16string out = fresh_folder("batch_run_short_out" + std::to_string(n));
        CountingPixelSource seam;
        BatchJob job;
        job.set_pixel_source(&seam);
        ASSERT_TRUE(job.alloc_batch_job(s));
        std::vector<int32_t> progress;
        const BatchRunReport r = run(f, out, s, job, [&](int32_t done) {
            progress.push_back(done);
            // After file 1, fail_from is set so that the n-th request from then on fails, which
            // falls inside the large file; after file 2 it goes back to 0, and file 3 converts
            // normally. Example: 10 requests so far and n = 2 gives fail_from = 12.
            seam.fail_from = done == 1 ? seam.requests + n : 0;
        });
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(r.processed, 3);
        EXPECT_EQ(r.converted, 2);
        EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
        // 02 is absent because the failed file still took its sequence number.
        EXPECT_EQ(names_in(out), (std::vector<std::u16string>{u"01.gif", u"03.gif"}));
        EXPECT_EQ(bytes_of(out + u"\\01.gif"), bytes_of(clean + u"\\01.gif"));
        EXPECT_EQ(bytes_of(out + u"\\03.gif"), bytes_of(clean + u"\\03.gif"));
        job.free_batch_job();
        // live counts blocks not yet given back, so 0 here means the failed file left none behind.
        EXPECT_EQ(seam.live, 0);
    }
}

// However many photographs a run converts, it takes fresh pixel memory as often as a run of a
// few: the blocks of one file serve the next. The outputs are byte for byte what a job of
// their own writes.
TEST(BatchRunWin, ARunTakesFreshMemoryAsOftenWhateverTheNumberOfFiles) {
    // Every third picture (i = 2, 5, 8, 11) is 300 x 410 and the rest are 400 x 300, so the first
    // three already include both shapes.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int i = 0; i < 12; ++i)
        sizes.push_back(i % 3 == 2 ? std::make_pair(300, 410) : std::make_pair(400, 300));
    const PictureFolder f("batch_run_blocks_in", sizes);
    BatchSettings s;
    s.format = kBatchFormatJpeg;
    s.reduce_mode = kBatchReduceLongSide;
    s.reduce_size = 120;
    // Runs the first 3 records, then all 12, each in a new job with its own seam. Equal request
    // counts show that the 9 extra files took no fresh memory.
    int64_t requests_for[2] = {};
    const size_t counts[2] = {3, 12};
    std::u16string outs[2];
    for (int k = 0; k < 2; ++k) {
        // The copy is cut to the first counts[k] records, while the folder on disk keeps all 12
        // files.
        PictureFolder part = f;
        part.records.resize(counts[k]);
        outs[k] = fresh_folder("batch_run_blocks_out" + std::to_string(counts[k]));
        CountingPixelSource seam;
        BatchJob job;
        job.set_pixel_source(&seam);
        ASSERT_TRUE(job.alloc_batch_job(s));
        const BatchRunReport r = run(part, outs[k], s, job);
        EXPECT_EQ(r.converted, int32_t(counts[k]));
        requests_for[k] = seam.requests;
        job.free_batch_job();
        EXPECT_EQ(seam.live, 0);
    }
    EXPECT_GT(requests_for[0], 0);
    EXPECT_EQ(requests_for[1], requests_for[0]);
    const std::vector<std::u16string> written = names_in(outs[1]);
    ASSERT_EQ(written.size(), 12u);
    // Each file is then converted alone by a fresh job without a seam. Its single output must
    // match the file of the same name from the 12-file run byte for byte, so reused blocks change
    // nothing in what is written.
    for (size_t i = 0; i < f.records.size(); ++i) {
        PictureFolder one = f;
        one.records = {f.records[i]};
        const std::u16string out = fresh_folder("batch_run_blocks_one" + std::to_string(i));
        BatchJob job;
        ASSERT_TRUE(job.alloc_batch_job(s));
        ASSERT_EQ(run(one, out, s, job).converted, 1);
        const std::u16string name = names_in(out).at(0);
        EXPECT_EQ(bytes_of(outs[1] + u"\\" + name), bytes_of(out + u"\\" + name)) << i;
    }
}

// The lossless transform of a JPEG whose frame the reader refuses is skipped like any failing
// file, with nothing left in the output folder.
TEST(BatchRunWin, LosslessTransformSkipsAFrameOverTheReadersLimit) {
    const std::u16string in = fresh_folder("batch_run_tall_in");
    const std::u16string out = fresh_folder("batch_run_tall_out");
    BatchSettings make;
    make.format = kBatchFormatJpeg;
    BatchJob maker;
    ASSERT_TRUE(maker.alloc_batch_job(make));
    BatchImage image;
    image.width = 8;
    image.height = 16;
    image.bits = 24;
    image.pixels.assign(size_t(batch_stride(8, 24) * 16), 90);
    ASSERT_TRUE(maker.write(image, in + u"\\b.jpg", ""));
    std::vector<uint8_t> jpeg = bytes_of(in + u"\\b.jpg");
    // Walks the JPEG segments from just past the start marker, skipping each one by its two-byte
    // big-endian length, until the baseline frame header FF C0 turns up.
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + size_t((jpeg[sof + 2] << 8) | jpeg[sof + 3]);
    ASSERT_LT(sof + 9, jpeg.size());
    // In that header, bytes 5 and 6 hold the height and bytes 7 and 8 the width. a.jpg now claims
    // a 1 x 54273 frame, while b.jpg keeps its own 8 x 16.
    jpeg[sof + 5] = 54273 >> 8;
    jpeg[sof + 6] = 54273 & 0xFF;
    jpeg[sof + 7] = 0;
    jpeg[sof + 8] = 1;
    ASSERT_TRUE(write_bytes(in + u"\\a.jpg", jpeg));
    BatchSettings s;
    s.format = kBatchFormatJpegTransform;
    s.rotation = 2;
    s.naming_mode = kBatchNameFromSequence;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    Win32BatchFileOps ops;
    const std::vector<BatchInputRecord> records = {{u"a.jpg", kBatchJpegType, false},
                                                   {u"b.jpg", kBatchJpegType, false}};
    // Both records carry the JPEG type, so the transform takes both. Only b yields an output,
    // named in sequence.
    const BatchRunReport r = run_batch_files(records, false, in, out, s, job, ops, "", {});
    EXPECT_EQ(r.processed, 2);
    EXPECT_EQ(r.converted, 1);
    EXPECT_EQ(names_in(out), std::vector<std::u16string>{u"01.jpg"});
}

}  // namespace
