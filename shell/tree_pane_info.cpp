// The information list under the folder tree: the Exif summary of a JPEG entry or the text
// chunks of any other entry reported by a view.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codecs/codec_context.h"
#include "codecs/file_type.h"
#include "codecs/jpeg/exif.h"
#include "codecs/png/png.h"
#include "common/win/process_lock.h"
#include "shell/core/folder_listing.h"
#include "shell/core/folder_tree_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/shell_state.h"
#include "shell/shell_texts.h"
#include "shell/thumbnail_view.h"

namespace {

// One row per Exif label; kInfoExifLabels is read at indexes 0 through 11, and the formatter fills
// a 12 by 64 array of wide texts.
constexpr int kExifRows = 12;
constexpr int kExifTextChars = 64;
// Each limit is one byte less than its slot, so strnlen never reads a slot's last byte and an
// unterminated slot is cut there.
constexpr int kKeywordChars = kPngKeywordSlot - 1;
constexpr int kChunkTextChars = kPngTextSlot - 1;

struct InfoRow {
    std::wstring label;
    std::wstring value;
};

// An ANSI slot of the chunk list, at most `limit` bytes of it, in the system code page.
std::wstring from_ansi(const uint8_t* slot, int limit) {
    // The length stops at the first zero byte or at the limit, whichever comes first.
    const int length =
        static_cast<int>(strnlen(reinterpret_cast<const char*>(slot), static_cast<size_t>(limit)));
    if (length == 0) return std::wstring();
    std::wstring out(static_cast<size_t>(length), L'\0');
    const int n =
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(slot), length, &out[0], length);
    // The buffer is sized to the byte count and then trimmed to the characters actually written; a
    // failed conversion returns 0 and leaves it empty.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Returns false and adds no rows when the file has no Exif summary.
bool read_exif_rows(const std::u16string& path, std::vector<InfoRow>* rows) {
    ExifSummary summary;
    std::memset(&summary, 0, sizeof summary);
    bool found = false;
    {
        // Only the codec work runs under the lock, and the files are closed even when nothing is
        // found.
        ProcessLockGuard hold;
        auto context = std::make_unique<JpegReaderContext>();
        init_codec_context(context.get(), 0);
        found = jpeg_read_exif_file(path, context.get(), &summary);
        close_codec_files(context.get());
    }
    if (!found) return false;
    wchar_t texts[kExifRows][kExifTextChars] = {};
    // Without a formatter every value stays empty, but the twelve labels are still listed.
    if (shell_entry_points().format_exif_fields) shell_entry_points().format_exif_fields(&summary, texts);
    for (int i = 0; i < kExifRows; ++i) {
        // A formatter that fills all 64 characters still leaves a terminated string.
        texts[i][kExifTextChars - 1] = 0;
        rows->push_back({kInfoExifLabels[i], texts[i]});
    }
    return true;
}

void read_text_rows(const std::u16string& path, std::vector<InfoRow>* rows) {
    // The buffer holds kPngTextEntries keyword slots followed by the same number of text slots,
    // zeroed so unused slots read as empty.
    std::vector<uint8_t> buffer(kPngTextListBytes, 0);
    bool listed = false;
    {
        ProcessLockGuard hold;
        auto context = std::make_unique<PngContext>();
        init_codec_context(context.get(), 0);
        png_build_crc_table(context.get());
        listed = png_list_text_chunks(path, buffer.data(), context.get());
        close_codec_files(context.get());
    }
    if (!listed) return;
    const uint8_t* keywords = buffer.data();
    // Entry i's keyword is at i * kPngKeywordSlot, and its text is at this offset plus i *
    // kPngTextSlot.
    const uint8_t* texts = buffer.data() + kPngTextEntries * kPngKeywordSlot;
    for (int i = 0; i < kPngTextEntries; ++i) {
        const std::wstring keyword = from_ansi(keywords + i * kPngKeywordSlot, kKeywordChars);
        // Slots with an empty keyword are skipped, so the row count can be below kPngTextEntries.
        if (keyword.empty()) continue;
        rows->push_back({keyword, from_ansi(texts + i * kPngTextSlot, kChunkTextChars)});
    }
}

void insert_row(int index, const InfoRow& row) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(row.label.c_str());
    // The value goes into column 1 of the index the control reports; if the insert fails with -1,
    // the value is dropped.
    const int at = static_cast<int>(
        SendMessageW(g_shell.info_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) return;
    item.iItem = at;
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(row.value.c_str());
    SendMessageW(g_shell.info_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at),
                 reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void show_file_info(int view, const FileEntry* entry) {
    if (!g_shell.info_list) return;
    // The list is cleared first, so a null entry or one without text leaves it empty.
    SendMessageW(g_shell.info_list, LVM_DELETEALLITEMS, 0, 0);
    if (!entry || entry->load_info.text_count <= 0) return;
    wchar_t folder[MAX_PATH] = {};
    view_folder(view, folder);
    char16_t path[MAX_PATH];
    // A path too long for the buffer is not shortened into the name of another file.
    if (!join_folder_path(reinterpret_cast<const char16_t*>(folder), entry->name, path, MAX_PATH)) return;
    // The file is read under the lock; the list is filled after it is released.
    std::vector<InfoRow> rows;
    // A JPEG without Exif adds no rows, because the result of read_exif_rows is not used.
    if (entry->load_info.format == kFileJpeg)
        read_exif_rows(path, &rows);
    else
        read_text_rows(path, &rows);
    // Each row is requested at index i, keeping the order in which the file listed it.
    for (size_t i = 0; i < rows.size(); ++i) insert_row(static_cast<int>(i), rows[i]);
}

// The LPARAM is taken as a FileEntry pointer; zero gives a cleared list.
void show_entry_info(int view, LPARAM entry) {
    show_file_info(view, reinterpret_cast<const FileEntry*>(entry));
}
