#include "imagewin/save_edit_image.h"

#include <cstring>
#include <vector>

#include "codecs/bmp/bmp.h"
#include "codecs/file_io.h"
#include "codecs/gif/gif.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/png/png.h"
#include "codecs/tiff/tiff.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/image_file_list.h"
#include "imagewin/image_view.h"
#include "loading/browser_load.h"
#include "shell/shell_helpers.h"

namespace {

// --- boxes -----------------------------------------------------------------------------------

void show_box_now(const PendingSaveBox& box) {
    const EditState& s = g_edit_state;
    if (s.window_kind == 0)
        while (ShowCursor(TRUE) < 0) {
        }
    const bool disable = s.file_list_window && IsWindowEnabled(s.file_list_window);
    if (disable) EnableWindow(s.file_list_window, FALSE);
    app_message_box(s.image_window, wide(box.text), box.caption, box.style);
    if (disable) EnableWindow(s.file_list_window, TRUE);
}

constexpr UINT kErrorStyle = MB_ICONERROR | MB_SETFOREGROUND;

// The box keeps its own copy of the text: once the lock is left another thread may encode and
// overwrite the library's message.
void report_codec_failure(int32_t error) {
    const int32_t code = error != kCodecOk ? error : kCodecSaveFailed;
    const char16_t* text = codec_error_text(code);
    report_save_box(text ? text : codec_error_text(kCodecSaveFailed), L"Error", kErrorStyle);
}

// The JPEG box: the codec's own message for codes 1-5 and 7 (2 only without a library message),
// else the library's message.
void report_jpeg_failure(const JpegResult& result) {
    const int32_t code = result.error;
    const bool own = (code >= 1 && code <= 5) || code == 7;
    const std::u16string& library = result.library_message;
    if ((own && (code != 2 || library.empty())) || library.empty()) {
        report_codec_failure(code);
        return;
    }
    report_save_box(library, L"JPEG Library Error", MB_ICONERROR);
}

// --- files -----------------------------------------------------------------------------------

std::u16string folder_of(const std::u16string& path) {
    const size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? std::u16string(u".") : path.substr(0, separator);
}

bool same_text_nocase(const std::u16string& a, const std::u16string& b) {
    return lstrcmpiW(wide(a), wide(b)) == 0;
}

bool file_exists(const std::u16string& path) {
    return GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
}

void copy_to_state_path(char16_t (&out)[kEditPathChars], const std::u16string& text) {
    const size_t n = text.size() < size_t(kEditPathChars) ? text.size() : size_t(kEditPathChars - 1);
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = 0;
}

bool system_lead_byte(uint8_t byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

// The image's pixels per metre as the JFIF header's dots per inch.
int32_t dots_per_inch(int32_t pixels_per_metre) {
    return static_cast<int32_t>((int64_t(pixels_per_metre) * 254 + 5000) / 10000);
}

// The depth the format's writer is given: "as the image is" (0) is the image's own, and a
// depth the format lacks moves to the one its list offers.
BitDepthState depth_to_write(SaveFormat format) {
    const EditState& s = g_edit_state;
    const int32_t bits = s.save.target_bits == 0 ? s.image.bit_count : s.save.target_bits;
    return rebuild_bit_depth(format, bits, s.save.greyscale, s.image.source_bits);
}

// The image on show as the writers take it.
WriterImage image_to_write() {
    const EditState& s = g_edit_state;
    return WriterImage{s.image.width, s.image.height, s.image.bit_count, s.image.palette, s.bits};
}

std::string comment_to_write() {
    const EditState& s = g_edit_state;
    return s.save_choices.insert_comment ? comment_for_writers(s.save_record.comment) : std::string();
}

}  // namespace

bool SaveFileOps::make_temp_file(const std::u16string& folder, std::u16string* out) {
    wchar_t base[MAX_PATH + 1];
    if (folder.empty()) {
        const DWORD n = GetTempPathW(MAX_PATH + 1, base);
        if (n == 0 || n > MAX_PATH) return false;
    } else {
        if (folder.size() >= MAX_PATH) return false;
        std::memcpy(base, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
    }
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(base, L"tmp", 0, name) == 0) return false;
    *out = u16(name);
    return true;
}

bool SaveFileOps::copy_file(const std::u16string& from, const std::u16string& to) {
    return CopyFileW(wide(from), wide(to), FALSE) != FALSE;
}

bool SaveFileOps::recycle_file(const std::u16string& path) {
    std::wstring list(wide(path));
    list.push_back(L'\0');
    list.push_back(L'\0');
    return recycle_files(list.c_str(), list.size(), nullptr) == 0 && !file_exists(path);
}

bool SaveFileOps::move_file(const std::u16string& from, const std::u16string& to) {
    return MoveFileW(wide(from), wide(to)) != FALSE;
}

bool SaveFileOps::delete_file(const std::u16string& path) {
    return DeleteFileW(wide(path)) != FALSE;
}

SaveFileOps& save_file_ops() {
    // The system's own operations have no state of their own.
    static SaveFileOps system_ops;
    SaveFileOps* replaced = g_edit_window.replaced.save_file_ops;
    return replaced ? *replaced : system_ops;
}

SaveFileOps* set_save_file_ops(SaveFileOps* ops) {
    SaveFileOps* previous = g_edit_window.replaced.save_file_ops;
    g_edit_window.replaced.save_file_ops = ops;
    return previous;
}

SaveLockScope::SaveLockScope() {
    process_lock_enter();
    ++g_edit_window.pending_save_boxes.lock_depth;
}

SaveLockScope::~SaveLockScope() {
    --g_edit_window.pending_save_boxes.lock_depth;
    process_lock_leave();
    if (g_edit_window.pending_save_boxes.lock_depth > 0) return;
    std::vector<PendingSaveBox> boxes;
    boxes.swap(g_edit_window.pending_save_boxes.boxes);
    for (const PendingSaveBox& box : boxes) show_box_now(box);
}

void report_save_box(const std::u16string& text, const wchar_t* caption, UINT style) {
    PendingSaveBox box{text, caption, style};
    if (g_edit_window.pending_save_boxes.lock_depth > 0)
        g_edit_window.pending_save_boxes.boxes.push_back(box);
    else
        show_box_now(box);
}

void report_save_error(int code) {
    report_save_box(u16(error_message_text(code)), L"Error", kErrorStyle);
}

SavePreviewSettings current_save_settings() {
    const EditState& s = g_edit_state;
    SavePreviewSettings now;
    now.stored = s.save;
    now.transparent = s.save_choices.transparent;
    now.insert_comment = s.save_choices.insert_comment;
    now.lossless_operation = s.save_choices.lossless_operation;
    const BrowserOptions& o = g_browser_options;
    now.display = {o.apply_transparency, o.use_file_background, o.background_colour, o.gamma_enabled,
                   o.display_gamma_x1000};
    return now;
}

std::string comment_for_writers(const std::u16string& comment) {
    if (comment.empty()) return std::string();
    const int length = static_cast<int>(comment.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide(comment), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string converted(size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide(comment), length, &converted[0], bytes, nullptr, nullptr);
    return cut_at_character(converted, kSaveCommentBytes, system_lead_byte);
}

bool save_bmp_from_edit_state(const std::u16string& name) {
    const EditState& s = g_edit_state;
    BmpWriteOptions options;
    options.target_bits = depth_to_write(kSaveBmp).target_bits;
    options.dither_mode = s.save.dither_mode;
    options.x_pixels_per_metre = s.image.x_resolution;
    options.y_pixels_per_metre = s.image.y_resolution;
    const WriteResult result = write_bmp(name, image_to_write(), options);
    if (!result.ok) report_codec_failure(result.error);
    return result.ok;
}

bool save_png_from_edit_state(const std::u16string& name) {
    const EditState& s = g_edit_state;
    const BitDepthState depth = depth_to_write(kSavePng);
    PngWriteOptions options;
    options.target_bits = depth.target_bits;
    options.dither_mode = s.save.dither_mode;
    options.grey = depth.greyscale != 0;
    options.interlace = s.save.interlace != 0;
    options.level = png_level_to_write(s.save.png_compression);
    options.filter_mode = s.save.png_filter;
    options.gamma = png_gamma_to_write(s.save.write_gamma, s.save.gamma);
    options.transparent = s.save_choices.transparent != 0;
    transparent_colour_bytes(s.save.transparent_colour, options.transparent_colour);
    options.horizontal_resolution = s.image.x_resolution;
    options.vertical_resolution = s.image.y_resolution;
    const std::string comment = comment_to_write();
    options.comment = comment.empty() ? nullptr : comment.c_str();
    const WriteResult result = write_png(name, image_to_write(), options);
    if (!result.ok) report_codec_failure(result.error);
    return result.ok;
}

bool save_jpeg_from_edit_state(const std::u16string& name) {
    const EditState& s = g_edit_state;
    JpegWriteOptions options;
    options.quality = s.save.jpeg_quality;
    options.progressive = s.save.progressive != 0;
    options.grey = s.save.greyscale != 0;
    options.sampling = s.save.jpeg_sampling;
    options.dots_per_inch_x = dots_per_inch(s.image.x_resolution);
    options.dots_per_inch_y = dots_per_inch(s.image.y_resolution);
    const std::string comment = comment_to_write();
    options.comment = comment.empty() ? nullptr : comment.c_str();
    options.size_limited = s.save.jpeg_size_limit_on != 0;
    options.size_limit_kb = uint32_t(commit_size_limit(s.save.jpeg_size_limit_kb));
    const JpegWriteResult result = write_jpeg(name, image_to_write(), options);
    if (!result.ok) report_jpeg_failure(result);
    return result.ok;
}

bool save_jpeg_lossless_from_edit_state(const std::u16string& name) {
    const EditState& s = g_edit_state;
    const int changed = s.image.path[0] ? file_time_changed(false) : -1;
    if (changed != 0) {
        report_save_error(changed < 0 ? kErrorDataRead : kErrorFileChanged);
        return false;
    }
    // The operation and the history's first step describe the image against the file as it was
    // loaded; once the program has turned that file, undoing to the first step and saving would
    // leave the file turned, or turn it twice, while the window shows it otherwise.
    if (s.file_turned_since_load) {
        report_save_error(kErrorCommandUnavailable);
        return false;
    }
    JpegTransformOptions options;
    options.kind = s.save_choices.lossless_operation;
    options.trim = s.save.jpeg_trim != 0;
    options.marker_copy = s.save.jpeg_markers;
    options.progressive = s.save.progressive != 0;
    options.grey = s.save.greyscale != 0;
    const JpegTransformResult result = transform_jpeg(s.image.path, name, options);
    if (!result.ok) report_jpeg_failure(result);
    return result.ok;
}

bool save_tiff_from_edit_state(const std::u16string& name) {
    const EditState& s = g_edit_state;
    const BitDepthState depth = depth_to_write(kSaveTiff);
    TiffWriteOptions options;
    options.target_bits = depth.target_bits;
    options.dither_mode = s.save.dither_mode;
    options.grey = depth.greyscale != 0;
    options.x_pixels_per_metre = s.image.x_resolution;
    options.y_pixels_per_metre = s.image.y_resolution;
    const WriteResult result = write_tiff(name, image_to_write(), options);
    if (!result.ok) report_codec_failure(result.error);
    return result.ok;
}

bool save_gif_from_edit_state(const std::u16string& name) {
    const EditState& s = g_edit_state;
    GifWriteOptions options;
    options.target_bits = depth_to_write(kSaveGif).target_bits;
    options.dither_mode = s.save.dither_mode;
    options.interlace = s.save.interlace != 0;
    options.transparent = s.save_choices.transparent != 0;
    transparent_colour_bytes(s.save.transparent_colour, options.transparent_colour);
    const WriteResult result = write_gif(name, image_to_write(), options);
    if (!result.ok) report_codec_failure(result.error);
    return result.ok;
}

void discard_save_preview() {
    EditState& s = g_edit_state;
    if (!s.save_preview_shown) return;
    if (s.save_preview_dc && s.save_preview_old_bitmap)
        SelectObject(s.save_preview_dc, s.save_preview_old_bitmap);
    if (s.save_preview_bitmap) DeleteObject(s.save_preview_bitmap);
    s.save_preview_bitmap = nullptr;
    s.save_preview_shown = false;
    s.save_preview_file_size = 0;
    repaint_view_pane(g_edit_window.panes.edited);
    if (!save_file_ops().delete_file(std::u16string(s.save_preview_temp_path)))
        report_save_error(kErrorTempFileDelete);
    s.save_preview_temp_path[0] = 0;
}

bool write_temp_save_file() {
    EditState& s = g_edit_state;
    discard_save_preview();
    const SaveFormat format = s.save.save_format;
    // The transform reads the file, every other writer the image on show.
    if (!edit_image_loaded() && format != kSaveJpegLossless) return false;
    SaveFileOps& ops = save_file_ops();
    std::u16string name;
    if (!ops.make_temp_file(std::u16string(), &name) || name.size() >= size_t(kEditPathChars)) {
        if (!name.empty()) (void)ops.delete_file(name);
        report_save_error(kErrorTempFileCreate);
        return false;
    }
    const SavePreviewSettings settings = current_save_settings();
    const std::string comment = comment_to_write();
    bool ok = false;
    {
        SaveLockScope lock;
        switch (format) {
            case kSaveBmp: ok = save_bmp_from_edit_state(name); break;
            case kSavePng: ok = save_png_from_edit_state(name); break;
            case kSaveJpeg: ok = save_jpeg_from_edit_state(name); break;
            case kSaveTiff: ok = save_tiff_from_edit_state(name); break;
            case kSaveGif: ok = save_gif_from_edit_state(name); break;
            case kSaveJpegLossless: ok = save_jpeg_lossless_from_edit_state(name); break;
            default: break;
        }
    }
    if (!ok) {
        // A writer whose flush failed has deleted the file itself.
        if (file_exists(name) && !ops.delete_file(name)) report_save_error(kErrorTempFileDelete);
        return false;
    }
    s.save_record.preview_settings = settings;
    s.save_record.preview_comment = comment;
    copy_to_state_path(s.save_preview_temp_path, name);
    return true;
}

// The new file is complete and on the disk beside the target before the target goes to the
// recycle bin, so a failure at any step leaves the user's file or the new one, never neither.
// A removable drive has no recycle bin: a write-back error found only after the original went
// would lose both.
bool install_saved_file(const std::u16string& path) {
    EditState& s = g_edit_state;
    SaveFileOps& ops = save_file_ops();
    const std::u16string made(s.save_preview_temp_path);
    std::u16string staged;
    if (!ops.make_temp_file(folder_of(path), &staged)) {
        report_save_error(kErrorFileCreate);
        return false;
    }
    if (!ops.copy_file(made, staged) || !file_flush_existing(staged) ||
        (file_exists(path) && !ops.recycle_file(path))) {
        (void)ops.delete_file(staged);
        report_save_error(kErrorFileCreate);
        return false;
    }
    if (!ops.move_file(staged, path)) {
        // The original may be in the recycle bin by now: the user must learn where the new one is.
        report_save_box(u16(error_message_text(kErrorFileCreate)) + u"\n" + staged, L"Error", kErrorStyle);
        return false;
    }
    history_mark_saved(s.history);
    const std::u16string current(s.image.path);
    const bool over_current = !current.empty() && same_text_nocase(path, current);
    if (!over_current && same_text_nocase(folder_of(path), std::u16string(s.image.folder)))
        refresh_image_folder_list();
    if (over_current) {
        if (s.save_record.preview_settings.stored.save_format == kSaveJpegLossless) {
            s.save_choices.lossless_operation = 0;
            s.file_turned_since_load = true;
        }
        // The program's own write: the next activation must not take it for a change outside.
        refresh_file_time();
    }
    return true;
}

bool save_edit_image_to(const std::u16string& path) {
    EditState& s = g_edit_state;
    if (s.image_window) SetWindowTextW(s.image_window, L"wait...");
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    bool ok = false;
    // The preview stays valid while only the comment's text changes, but its file holds the text
    // it was written with: a save that would write another text writes anew.
    if (save_preview_is_current() && s.save_record.preview_comment == comment_to_write()) {
        ok = install_saved_file(path);
    } else if (write_temp_save_file()) {
        ok = install_saved_file(path);
        if (!save_file_ops().delete_file(std::u16string(s.save_preview_temp_path)))
            report_save_error(kErrorTempFileDelete);
        s.save_preview_temp_path[0] = 0;
    }
    update_image_window_title();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return ok;
}

bool lossless_rotate_current_file(int32_t operation) {
    EditState& s = g_edit_state;
    // The turn reads the file as it is on disk and the callers load it again, so an earlier
    // lossless save of the image on show does not stand in its way; a preview made before that
    // save was made from the file as it was then.
    const bool turned_before = s.file_turned_since_load;
    if (turned_before) discard_save_preview();
    s.file_turned_since_load = false;
    const SaveSettings kept = s.save;
    s.save_choices.lossless_operation = operation;
    // The partial blocks at the edges cannot be turned losslessly: they are dropped, as the
    // browser's turn and the batch conversion drop them, rather than left scrambled.
    s.save.jpeg_trim = 1;
    s.save.greyscale = 0;
    s.save.progressive = 0;
    s.save.save_format = kSaveJpegLossless;
    s.save.jpeg_markers = 2;
    const bool ok = save_edit_image_to(std::u16string(s.image.path));
    if (!ok) s.file_turned_since_load = turned_before;
    s.save.greyscale = kept.greyscale;
    s.save.progressive = kept.progressive;
    s.save.jpeg_trim = kept.jpeg_trim;
    s.save.save_format = kept.save_format;
    s.save.jpeg_markers = kept.jpeg_markers;
    return ok;
}

bool save_preview_is_current() {
    const EditState& s = g_edit_state;
    return preview_is_current(s.save_preview_shown, current_save_settings(), s.save_record.preview_settings);
}
