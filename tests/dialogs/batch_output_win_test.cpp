/*
 * Tests Win32BatchFileOps against the real file system. In the first test, RacingOps writes a file
 * at one contested name just before delegating to the real rename; the job must refuse to replace
 * it and move on to the next numbered name. The second test checks that temporary files are
 * distinct and what move_no_replace and delete_file report.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/wide_text.h"
#include "dialogs/batch_files.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

std::u16string fresh_folder(const std::string& name) {
    const std::u16string folder = unique_scratch_path(name);
    // An existing folder makes this call fail, and the failure is ignored.
    CreateDirectoryW(wide(folder), nullptr);
    return folder;
}

int files_in(const std::u16string& folder) {
    WIN32_FIND_DATAW data;
    // The pattern lists every entry in the folder; a missing folder gives INVALID_HANDLE_VALUE and
    // a count of 0.
    HANDLE find = FindFirstFileW(wide(folder + u"\\*"), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // The "." and ".." entries carry the directory attribute, so they are not counted.
    do n += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

// The real rename, with another writer creating the first candidate name in between.
class RacingOps : public Win32BatchFileOps {
public:
    std::u16string contested;
    std::vector<uint8_t> bytes;
    PlaceResult move_no_replace(const std::u16string& from, const std::u16string& to) override {
        // The bytes are written before the real rename runs, so the rename finds the target
        // present.
        if (to == contested) (void)write_bytes(to, bytes);
        return Win32BatchFileOps::move_no_replace(from, to);
    }
};

TEST(BatchOutputWin, TheRenameNeverReplacesAFileThatAppearedMeanwhile) {
    const std::u16string folder = fresh_folder("batch_win_race");
    BatchImage image;
    image.width = 17;
    image.height = 9;
    image.bits = 24;
    image.pixels.assign(size_t(batch_stride(17, 24) * 9), 0);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 11);
    BatchSettings s;
    s.format = kBatchFormatBmp;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    // The input name equals the target name passed below, so the first candidate is photo+1.bmp.
    const std::u16string input = folder + u"\\photo.bmp";
    ASSERT_TRUE(job.write(image, input, ""));

    RacingOps ops;
    ops.bytes = {'x'};
    std::vector<uint8_t> input_bytes;
    ASSERT_TRUE(read_bytes(input, &input_bytes));
    // A racing writer takes photo+1.bmp between the job's check and its rename.
    ops.contested = folder + u"\\photo+1.bmp";
    const BatchOutcome outcome =
        write_batch_output(job, ops, s.format, input, folder, folder + u"\\photo.bmp", "");
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(outcome.path, folder + u"\\photo+2.bmp");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(input, &bytes));
    EXPECT_EQ(bytes, input_bytes);
    ASSERT_TRUE(read_bytes(folder + u"\\photo+1.bmp", &bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{'x'});
    ASSERT_TRUE(read_bytes(outcome.path, &bytes));
    EXPECT_EQ(bytes, input_bytes);  // BMP to BMP at the source depth writes the same picture
    // The three files are photo.bmp, photo+1.bmp and photo+2.bmp.
    EXPECT_EQ(files_in(folder), 3);
}

TEST(BatchOutputWin, TemporaryFilesAreNewAndGoAway) {
    const std::u16string folder = fresh_folder("batch_win_temp");
    Win32BatchFileOps ops;
    std::u16string a, b;
    ASSERT_TRUE(ops.make_temp_file(folder, &a));
    ASSERT_TRUE(ops.make_temp_file(folder, &b));
    EXPECT_NE(a, b);
    EXPECT_EQ(files_in(folder), 2);
    // b exists, so the move reports taken and a stays where it is.
    EXPECT_EQ(ops.move_no_replace(a, b), PlaceResult::taken);
    EXPECT_EQ(ops.move_no_replace(a, folder + u"\\c.dat"), PlaceResult::placed);
    // a was moved to c.dat on the line above, so this move fails rather than reporting taken.
    EXPECT_EQ(ops.move_no_replace(a, folder + u"\\d.dat"), PlaceResult::failed);
    EXPECT_TRUE(ops.delete_file(b));
    EXPECT_TRUE(ops.delete_file(folder + u"\\c.dat"));
    // a is gone after its move, and b and c.dat have been deleted.
    EXPECT_EQ(files_in(folder), 0);
}

}  // namespace
