// Every writer and both comment rewrites end with a flush of their output. A flush that fails
// (an I/O error the system reports only then) must fail the call with error 7 and leave no file
// under the output's name: its bytes are all there, so it would read back as a finished file,
// and the comment save would swap it in for the original. The flush is replaced through the
// file layer's routine; the call's destination exists beforehand, as the callers' temporary
// files do. A write that fails before the flush (a full disk) leaves no file either; what is
// not a regular file that the call wrote under the name (a device, a pipe, a link, a file
// put there since) is never deleted, and a device, which holds nothing to flush, takes output.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <memory>
#include <string>
#include <vector>

#include "codecs/bmp/bmp.h"
#include "codecs/codec_write.h"
#include "codecs/conversion_context.h"
#include "codecs/file_io.h"
#include "codecs/file_type.h"
#include "codecs/gif/gif.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/png/png.h"
#include "codecs/tiff/tiff.h"
#include "common/utf16.h"
#include "tests/codecs/comment_readers.h"
#include "tests/codecs/png_fixtures.h"
#include "tests/support/test_support.h"

namespace {

int g_flushes = 0;

bool failing_flush(OsHandle) {
    ++g_flushes;
    return false;
}

bool counted_system_flush(OsHandle file) {
    ++g_flushes;
    return system_file_flush(file);
}

// The flush routine for one call, and the count of flushes it saw.
class InstalledFlush {
public:
    explicit InstalledFlush(FileFlushRoutine routine) : previous_(set_file_flush_routine(routine)) {
        g_flushes = 0;
    }
    ~InstalledFlush() { set_file_flush_routine(previous_); }
    InstalledFlush(const InstalledFlush&) = delete;
    InstalledFlush& operator=(const InstalledFlush&) = delete;

private:
    FileFlushRoutine previous_;
};

constexpr int32_t kSide = 16;

// A 24-bit gradient, 16 x 16 so that a lossless transform keeps its size.
const WriterImage& picture() {
    static const std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> r(static_cast<size_t>(stride_for_depth(kSide, 24) * kSide));
        for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 7 + i / 48 * 13);
        return r;
    }();
    static const WriterImage image{kSide, kSide, 24, nullptr, rows.data()};
    return image;
}

std::u16string fresh_path(const std::string& name) {
    static int serial = 0;
    return scratch_path("flush_" + std::to_string(++serial) + "_" + name);
}

// An empty file at a fresh path: the destination a caller's temporary name reserves.
std::u16string reserved_path(const std::string& name) {
    const std::u16string path = fresh_path(name);
    EXPECT_TRUE(write_bytes(path, {}));
    return path;
}

bool exists(const std::u16string& path) {
    Bytes bytes;
    return read_bytes(path, &bytes);
}

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};

// Decodes the file with a fresh context of the reader's (reset, read, release) and gives the
// image's size; 0 x 0 when the reader refuses it.
template <typename Context, typename Read>
Size decode_with(void (*reset)(Context*), Read read, void (*release)(Context*)) {
    std::unique_ptr<Context> c(new Context());
    init_codec_context(c.get(), 0);
    reset(c.get());
    c->in_memory = 1;
    Size size;
    LoadedImage* image = read(c.get());
    if (image) {
        size = {image->info.width, image->info.height};
        free_loaded_image(image);
    }
    release(c.get());
    return size;
}

Size decoded_size(const std::u16string& path) {
    switch (detect_file_type(path)) {
        case kFileBmp:
            return decode_with<BmpContext>(
                bmp_reader_reset, [&](BmpContext* c) { return read_bmp_file(path, c); }, bmp_reader_release);
        case kFilePng: {
            Decoded d;
            decode_into(&d, path);
            return d.ok ? Size{d.width, d.height} : Size{};
        }
        case kFileJpeg:
            return decode_with<JpegReaderContext>(
                jpeg_reader_reset, [&](JpegReaderContext* c) { return read_jpeg_image(c, path, nullptr); },
                jpeg_reader_release);
        case kFileTiff:
            return decode_with<TiffContext>(
                tiff_reader_reset, [&](TiffContext* c) { return read_tiff_file(path, c); },
                tiff_reader_release);
        case kFileGif:
            return decode_with<GifContext>(
                gif_reader_reset, [&](GifContext* c) { return read_gif_file(path, c); }, gif_reader_release);
        default: return Size{};
    }
}

// --- writers ---------------------------------------------------------------------------------

// A file with `comment`, made with the system's flush before a test installs its own.
template <typename Options, typename Result>
std::u16string source_file(const char* name,
                           Result (*write)(const std::u16string&, const WriterImage&, const Options&),
                           const char* comment) {
    const std::u16string path = fresh_path(name);
    Options o;
    o.comment = comment;
    EXPECT_TRUE(write(path, picture(), o).ok);
    return path;
}

std::u16string jpeg_source(const char* comment = nullptr) {
    return source_file<JpegWriteOptions, JpegWriteResult>("source.jpg", write_jpeg, comment);
}

std::u16string png_source(const char* comment = nullptr) {
    return source_file<PngWriteOptions, WriteResult>("source.png", write_png, comment);
}

struct WriterCase {
    const char* name;
    int32_t type;  // FileTypeCode of the file written
    WriteResult (*write)(const std::u16string& path, const std::u16string& jpeg);
};

const WriterCase kWriters[] = {
    {"bmp", kFileBmp,
     [](const std::u16string& path, const std::u16string&) { return write_bmp(path, picture(), {}); }},
    {"png", kFilePng,
     [](const std::u16string& path, const std::u16string&) { return write_png(path, picture(), {}); }},
    {"jpeg", kFileJpeg,
     [](const std::u16string& path, const std::u16string&) -> WriteResult {
         return write_jpeg(path, picture(), {});
     }},
    {"jpeg within a size", kFileJpeg,
     [](const std::u16string& path, const std::u16string&) -> WriteResult {
         JpegWriteOptions o;
         o.size_limited = true;
         o.size_limit_kb = 64;
         return write_jpeg(path, picture(), o);
     }},
    {"jpeg lossless transform", kFileJpeg,
     [](const std::u16string& path, const std::u16string& jpeg) -> WriteResult {
         JpegTransformOptions o;
         o.kind = 2;
         return transform_jpeg(jpeg, path, o);
     }},
    {"tiff", kFileTiff,
     [](const std::u16string& path, const std::u16string&) { return write_tiff(path, picture(), {}); }},
    {"gif", kFileGif,
     [](const std::u16string& path, const std::u16string&) { return write_gif(path, picture(), {}); }},
};

// What one call left: its result, how many flushes it made and its destination.
template <typename Result>
struct Call {
    Result result;
    int flushes = 0;
    std::u16string destination;
};

// Runs `run` on a reserved destination with `routine` as the flush.
template <typename Result, typename Run>
Call<Result> call_under(FileFlushRoutine routine, const std::string& name, Run run) {
    Call<Result> out;
    out.destination = reserved_path(name);
    const InstalledFlush installed(routine);
    out.result = run(out.destination);
    out.flushes = g_flushes;
    return out;
}

Call<WriteResult> write_under(FileFlushRoutine routine, const WriterCase& w, const std::u16string& jpeg) {
    return call_under<WriteResult>(routine, "out",
                                   [&](const std::u16string& path) { return w.write(path, jpeg); });
}

TEST(OutputFlush, AFailureFailsEveryWriterWithErrorSevenAndLeavesNoFile) {
    const std::u16string jpeg = jpeg_source();
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        const Call<WriteResult> call = write_under(failing_flush, w, jpeg);
        EXPECT_EQ(call.flushes, 1);
        EXPECT_FALSE(call.result.ok);
        EXPECT_EQ(call.result.error, kCodecSaveFailed);
        EXPECT_FALSE(exists(call.destination)) << "the unflushed file is left under the output's name";
    }
}

TEST(OutputFlush, ASuccessLeavesEachWritersFileWhole) {
    const std::u16string jpeg = jpeg_source();
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        const Call<WriteResult> call = write_under(counted_system_flush, w, jpeg);
        EXPECT_EQ(call.flushes, 1) << "the output is flushed once";
        EXPECT_TRUE(call.result.ok);
        EXPECT_EQ(call.result.error, kCodecOk);
        EXPECT_EQ(detect_file_type(call.destination), w.type);
        const Size size = decoded_size(call.destination);
        EXPECT_EQ(size.width, kSide);
        EXPECT_EQ(size.height, kSide);
        EXPECT_TRUE(file_delete(call.destination));
    }
}

// --- comment rewrites ------------------------------------------------------------------------

struct RewriteCase {
    const char* name;
    std::u16string (*source)(const char* comment);
    CommentWriteResult (*rewrite)(const std::u16string&, const std::u16string&, const char*);
    std::string (*comment)(const std::u16string&);
    const char* old_comment;  // the source's, or null
    const char* text;         // null removes
    int32_t mode;             // what a rewrite that succeeds reports
};

const RewriteCase kRewrites[] = {
    {"png added", png_source, rewrite_png_comment, png_comment, nullptr, "new", 1},
    {"png replaced", png_source, rewrite_png_comment, png_comment, "old", "new", 0},
    {"png removed", png_source, rewrite_png_comment, png_comment, "old", nullptr, -1},
    {"jpeg added", jpeg_source, rewrite_jpeg_comment, jpeg_comment, nullptr, "new", 1},
    {"jpeg replaced", jpeg_source, rewrite_jpeg_comment, jpeg_comment, "old", "new", 0},
    {"jpeg removed", jpeg_source, rewrite_jpeg_comment, jpeg_comment, "old", nullptr, -1},
};

Call<CommentWriteResult> rewrite_under(FileFlushRoutine routine, const RewriteCase& r,
                                       const std::u16string& source) {
    return call_under<CommentWriteResult>(routine, "rewrite", [&](const std::u16string& destination) {
        return r.rewrite(source, destination, r.text);
    });
}

TEST(OutputFlush, AFailureFailsEveryCommentRewriteAndKeepsTheOriginal) {
    for (const RewriteCase& r : kRewrites) {
        SCOPED_TRACE(r.name);
        const std::u16string source = r.source(r.old_comment);
        Bytes before;
        ASSERT_TRUE(read_bytes(source, &before));
        const Call<CommentWriteResult> call = rewrite_under(failing_flush, r, source);
        EXPECT_EQ(call.flushes, 1);
        EXPECT_FALSE(call.result.ok);
        EXPECT_EQ(call.result.error, kCodecSaveFailed);
        EXPECT_FALSE(call.result.written) << "no destination for the caller to swap in";
        EXPECT_FALSE(exists(call.destination)) << "the unflushed copy is left under its name";
        Bytes after;
        ASSERT_TRUE(read_bytes(source, &after));
        EXPECT_TRUE(after == before);
    }
}

TEST(OutputFlush, ASuccessLeavesEachRewrittenCopyWhole) {
    for (const RewriteCase& r : kRewrites) {
        SCOPED_TRACE(r.name);
        const Call<CommentWriteResult> call = rewrite_under(counted_system_flush, r, r.source(r.old_comment));
        EXPECT_EQ(call.flushes, 1) << "the copy is flushed once";
        EXPECT_TRUE(call.result.ok);
        EXPECT_EQ(call.result.error, kCodecOk);
        EXPECT_TRUE(call.result.written);
        EXPECT_EQ(call.result.mode, r.mode);
        EXPECT_EQ(r.comment(call.destination), r.text ? r.text : "");
        const Size size = decoded_size(call.destination);
        EXPECT_EQ(size.width, kSide);
        EXPECT_EQ(size.height, kSide);
        EXPECT_TRUE(file_delete(call.destination));
    }
}

// A copy the system made is flushed by name through the same routine: its failure is the
// call's, a file that is not there fails with no flush tried, and the file keeps its bytes.
TEST(OutputFlush, AnExistingFileIsFlushedByNameThroughTheRoutine) {
    const std::u16string path = fresh_path("copy.bin");
    const Bytes bytes = {1, 2, 3, 4, 5};
    ASSERT_TRUE(write_bytes(path, bytes));
    {
        InstalledFlush installed(failing_flush);
        EXPECT_FALSE(file_flush_existing(path));
        EXPECT_EQ(g_flushes, 1);
        EXPECT_FALSE(file_flush_existing(fresh_path("absent.bin")));
        EXPECT_EQ(g_flushes, 1);
    }
    {
        InstalledFlush installed(counted_system_flush);
        EXPECT_TRUE(file_flush_existing(path));
        EXPECT_EQ(g_flushes, 1);
    }
    Bytes after;
    ASSERT_TRUE(read_bytes(path, &after));
    EXPECT_EQ(after, bytes);
    EXPECT_TRUE(file_delete(path));
}

#ifndef _WIN32
// A writer whose flush fails deletes its output's path: a device that holds nothing to sync
// must flush, or an encode to /dev/null would delete the device.
TEST(OutputFlush, TheSystemFlushOfADeviceSucceeds) {
    const OsHandle null_device = file_create_write(u"/dev/null");
    ASSERT_NE(null_device, kClosedFile);
    EXPECT_TRUE(file_write(null_device, "x", 1));
    EXPECT_TRUE(system_file_flush(null_device));
    file_close(null_device);
}
#endif

#ifdef _WIN32
const char16_t kNullDevice[] = u"NUL";
#else
const char16_t kNullDevice[] = u"/dev/null";
#endif

TEST(OutputFlush, EveryWriterWritesToTheNullDevice) {
    const std::u16string jpeg = jpeg_source();
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        const WriteResult result = w.write(kNullDevice, jpeg);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.error, kCodecOk);
    }
}

#ifndef _WIN32
// The file size limit makes every write past it fail as on a full disk (EFBIG; the signal the
// system would send first is ignored), for the length of one call.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    void (*previous_handler_)(int);
    rlimit previous_ = {};
};

// Less than any writer's file of the 16 x 16 picture, whose BMP rows alone take 768 bytes.
constexpr rlim_t kFullDiskBytes = 64;

TEST(OutputWrite, AFailureOnAFullDiskLeavesNoFileOfAnyWriter) {
    const std::u16string jpeg = jpeg_source();
    for (const WriterCase& w : kWriters) {
        for (const bool over_empty_file : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (over_empty_file ? " over an empty file" : " to a new file"));
            const std::u16string path = over_empty_file ? reserved_path("full") : fresh_path("full");
            WriteResult result;
            {
                const FullDisk full(kFullDiskBytes);
                result = w.write(path, jpeg);
            }
            EXPECT_FALSE(result.ok);
            EXPECT_FALSE(exists(path)) << "the partial file is left under the output's name";
        }
    }
}

std::string native(const std::u16string& path) {
    return utf16_to_utf8(path);
}

bool is_fifo(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A pipe stands for the devices: the writers open it as they open a file, but the failed flush
// must not delete it (a test cannot risk /dev/null itself).
TEST(OutputFlush, AFailureDeletesNoPipe) {
    const std::u16string jpeg = jpeg_source();
    const std::string pipe = native(fresh_path("pipe"));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // An open reader lets the writers open the pipe at once; each output fits in its buffer.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        WriteResult result;
        {
            const InstalledFlush installed(failing_flush);
            result = w.write(utf8_to_utf16(pipe), jpeg);
        }
        EXPECT_EQ(g_flushes, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, kCodecSaveFailed);
        EXPECT_TRUE(is_fifo(pipe)) << "the pipe was deleted";
        uint8_t drained[4096];
        while (::read(reader, drained, sizeof drained) > 0) {
        }
    }
    ::close(reader);
    ::unlink(pipe.c_str());
}

// The failing flush puts another file under the output's name first, as another program may.
std::string g_newcomer;
std::string g_output;

bool failing_flush_after_replacement(OsHandle) {
    ++g_flushes;
    EXPECT_EQ(::rename(g_newcomer.c_str(), g_output.c_str()), 0);
    return false;
}

TEST(OutputFlush, AFailureKeepsWhatIsUnderTheNameButIsNotTheWritersFile) {
    const std::u16string jpeg = jpeg_source();
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        // A file put under the name while the writer wrote.
        const std::u16string newcomer = fresh_path("newcomer");
        ASSERT_TRUE(write_bytes(newcomer, theirs));
        g_newcomer = native(newcomer);
        const Call<WriteResult> replaced = call_under<WriteResult>(
            failing_flush_after_replacement, "replaced", [&](const std::u16string& path) {
                g_output = native(path);
                return w.write(path, jpeg);
            });
        EXPECT_FALSE(replaced.result.ok);
        Bytes kept;
        EXPECT_TRUE(read_bytes(replaced.destination, &kept) && kept == theirs)
            << "another's file was deleted";

        // A link the user made to the output's file.
        const std::u16string target = reserved_path("target");
        const std::u16string link = fresh_path("link");
        ASSERT_EQ(::symlink(native(target).c_str(), native(link).c_str()), 0);
        const WriteResult linked = [&] {
            const InstalledFlush installed(failing_flush);
            return w.write(link, jpeg);
        }();
        EXPECT_FALSE(linked.ok);
        struct stat st;
        EXPECT_TRUE(lstat(native(link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was deleted";
    }
}
#endif

}  // namespace
