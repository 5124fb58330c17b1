/*
 * Tests for write_batch_output, which places a job's converted or transformed picture in the
 * output folder through a BatchFileOps implementation. PlainFileOps makes temporary files with the
 * standard library and renames only when the target is absent. Its before_move hook runs just
 * before each rename, so a test can create the target name at that moment. The tests check three
 * things: an output whose candidate names are taken moves on to the next "+N" name, files already
 * there keep their bytes, and failing inputs or failing moves leave no temporary file.
 */
#include "dialogs/core/batch_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// File operations over the standard library; the rename checks the target first, which is
// enough here because the races below are staged between two calls.
class PlainFileOps : public BatchFileOps {
public:
    // Tries up to 1000 names of the form tmp<counter>.tmp and skips any that exist. Because
    // counter_ only grows, one instance never offers the same name twice. It returns false if the
    // empty file cannot be written or every candidate is taken.
    bool make_temp_file(const std::u16string& folder, std::u16string* out) override {
        for (int n = 0; n < 1000; ++n) {
            const std::u16string path =
                folder + u"/tmp" + fs::path(std::to_string(counter_++)).u16string() + u".tmp";
            if (fs::exists(fs::path(path))) continue;
            if (!write_bytes(path, {})) return false;
            // Each temporary file is recorded so that tests can later check that none of them
            // survives.
            made.push_back(path);
            *out = path;
            return true;
        }
        return false;
    }
    PlaceResult move_no_replace(const std::u16string& from, const std::u16string& to) override {
        // The hook runs before the existence check, so a file it writes is seen as taken, which
        // stages a race between check and rename.
        if (before_move) before_move(to);
        std::error_code error;
        if (fs::exists(fs::path(to), error)) return PlaceResult::taken;
        fs::rename(fs::path(from), fs::path(to), error);
        // A rename error is reported as failed, as distinct from taken, which means the name was
        // occupied.
        return error ? PlaceResult::failed : PlaceResult::placed;
    }
    bool delete_file(const std::u16string& path) override {
        std::error_code error;
        // fs::remove gives false both when the file is absent and on error.
        return fs::remove(fs::path(path), error);
    }

    std::function<void(const std::u16string&)> before_move;
    std::vector<std::u16string> made;

private:
    int counter_ = 0;
};

std::u16string fresh_folder(const std::string& name) {
    const std::u16string folder = unique_scratch_path(name);
    // Clearing leftovers from an earlier run keeps files_in counting only this test's files.
    fs::remove_all(fs::path(folder));
    fs::create_directories(fs::path(folder));
    return folder;
}

std::u16string source_picture(const std::u16string& folder) {
    BatchImage image;
    image.width = 30;
    image.height = 20;
    image.bits = 24;
    // The buffer holds 20 rows of batch_stride bytes each; filling it with i*7, wrapping at 256,
    // gives a non-flat picture.
    image.pixels.assign(size_t(batch_stride(30, 24) * 20), 0);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 7);
    BatchSettings s;
    s.format = kBatchFormatJpeg;
    BatchJob job;
    EXPECT_TRUE(job.alloc_batch_job(s));
    const std::u16string path = folder + u"/in.jpg";
    EXPECT_TRUE(job.write(image, path, ""));
    return path;
}

size_t files_in(const std::u16string& folder) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(folder))) n += entry.is_regular_file() ? 1 : 0;
    return n;
}

TEST(BatchOutput, AFileThatAppearsMeanwhileIsNeverOverwritten) {
    const std::u16string folder = fresh_folder("batch_out_race");
    const std::u16string input = source_picture(folder);
    const std::vector<uint8_t> theirs = {'m', 'i', 'n', 'e'};
    // Because in.png already exists, the first candidate is in+1.png; the hook takes that name at
    // move time, so the output must land at in+2.png.
    ASSERT_TRUE(write_bytes(folder + u"/in.png", theirs));
    PlainFileOps ops;
    // Someone else writes in+1.png just before the job tries that name.
    ops.before_move = [&](const std::u16string& target) {
        if (target == folder + u"/in+1.png") (void)write_bytes(target, theirs);
    };
    BatchSettings s;
    s.format = kBatchFormatPng;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    const BatchOutcome outcome =
        write_batch_output(job, ops, s.format, input, folder, folder + u"/in.png", "");
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(outcome.path, folder + u"/in+2.png");
    EXPECT_EQ(outcome.width, 30);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(folder + u"/in.png", &bytes));
    EXPECT_EQ(bytes, theirs);
    ASSERT_TRUE(read_bytes(folder + u"/in+1.png", &bytes));
    EXPECT_EQ(bytes, theirs);
    BatchImage back;
    EXPECT_TRUE(job.load_batch_image(outcome.path, &back));
    // The four files are in.jpg, in.png, in+1.png and in+2.png.
    EXPECT_EQ(files_in(folder), 4u);  // the input, the two others' files and the output
}

TEST(BatchOutput, FailuresLeaveNoTemporaryFile) {
    const std::u16string folder = fresh_folder("batch_out_fail");
    ASSERT_TRUE(write_bytes(folder + u"/broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}));
    struct Case {
        const char16_t* input;
        int32_t format;
        PlaceResult move;
    };
    const std::u16string input = source_picture(folder);
    // The first two inputs (a truncated JPEG header and an absent file) fail to load; the last two
    // fail at the forced move. In every case ops.made must be non-empty, so a temporary file
    // existed before the failure.
    const Case cases[] = {
        {u"/broken.jpg", kBatchFormatPng, PlaceResult::placed},
        {u"/missing.jpg", kBatchFormatJpegTransform, PlaceResult::placed},
        {u"/in.jpg", kBatchFormatBmp, PlaceResult::failed},
        {u"/in.jpg", kBatchFormatJpegTransform, PlaceResult::failed},
    };
    for (const Case& c : cases) {
        class FailingMove : public PlainFileOps {
        public:
            PlaceResult result = PlaceResult::placed;
            PlaceResult move_no_replace(const std::u16string& from, const std::u16string& to) override {
                // Only failed is forced; placed falls through to the real move.
                return result == PlaceResult::failed ? result : PlainFileOps::move_no_replace(from, to);
            }
        } ops;
        ops.result = c.move;
        BatchSettings s;
        s.format = c.format;
        BatchJob job;
        ASSERT_TRUE(job.alloc_batch_job(s));
        const BatchOutcome outcome =
            write_batch_output(job, ops, c.format, folder + c.input, folder, folder + u"/out.jpg", "");
        EXPECT_FALSE(outcome.written);
        EXPECT_FALSE(ops.made.empty());
        for (const std::u16string& temp : ops.made) EXPECT_FALSE(fs::exists(fs::path(temp)));
        // Only broken.jpg and in.jpg remain.
        EXPECT_EQ(files_in(folder), 2u);
    }
}

TEST(BatchOutput, LosslessTransformWithACommentLandsUnderItsName) {
    const std::u16string folder = fresh_folder("batch_out_transform");
    const std::u16string input = source_picture(folder);
    PlainFileOps ops;
    BatchSettings s;
    s.format = kBatchFormatJpegTransform;
    s.rotation = 3;
    s.comment_on = 1;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    const BatchOutcome outcome =
        write_batch_output(job, ops, s.format, input, folder, folder + u"/in.jpg", "note");
    ASSERT_TRUE(outcome.written);
    // The target name in.jpg is the input itself, so the output takes in+1.jpg.
    EXPECT_EQ(outcome.path, folder + u"/in+1.jpg");
    // Turned a quarter to the left: the 20 rows become the width, and the 30 columns lose the
    // partial 16-pixel block (2x2 sampling) that would land on an edge.
    EXPECT_EQ(outcome.width, 20);
    EXPECT_EQ(outcome.height, 16);
    // The two files are the input and the output, with no temporary file left.
    EXPECT_EQ(files_in(folder), 2u);
}

}  // namespace
