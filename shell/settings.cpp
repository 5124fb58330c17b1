/*
 * Connects the platform-neutral settings store to Windows and to the process-wide shell state.
 * WindowsSettingsFileOps supplies the reads, writes, renames, deletes and pauses the store uses
 * once install_windows_settings_file_ops has registered it. build_settings_path must fill
 * g_shell.settings_path before any group loads or saves. Each load opens a reader on that path,
 * fills its part of g_shell, records in settings_read whether the group really came from the file,
 * and rebuilds the matching accelerator table. save_settings_groups turns the live accelerator
 * tables back into key entries and writes the read groups in one pass.
 */
#include "shell/settings.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "common/win/handle.h"
#include "loading/browser_load.h"
#include "loading/reader_display_options.h"
#include "shell/core/settings_groups.h"
#include "shell/core/settings_store.h"
#include "shell/shell_state.h"

namespace {

// Maps Win32 failures onto the store's statuses, so that a file held open by another process reads
// as busy rather than as missing or failed.
class WindowsSettingsFileOps : public SettingsFileOps {
public:
    // Reads at most `limit` bytes: a 5000-byte file with a limit of 4096 yields its first 4096
    // bytes and status ok. After a failed open `bytes` stays empty, and after a failed read it is
    // cleared again, so a failure status never comes with partial data.
    SettingsFileStatus read_file(const std::u16string& path, std::vector<uint8_t>* bytes,
                                 uint32_t limit) override {
        bytes->clear();
        FileHandle file(CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            // Only a missing file or folder counts as missing; sharing, lock and access errors
            // count as busy, which the caller can tell apart and retry; anything else is failed.
            switch (GetLastError()) {
                case ERROR_FILE_NOT_FOUND:
                case ERROR_PATH_NOT_FOUND: return SettingsFileStatus::missing;
                case ERROR_SHARING_VIOLATION:
                case ERROR_LOCK_VIOLATION:
                case ERROR_ACCESS_DENIED: return SettingsFileStatus::busy;
                default: return SettingsFileStatus::failed;
            }
        }
        DWORD high = 0;
        const DWORD low = GetFileSize(file.get(), &high);
        // INVALID_FILE_SIZE is also a legal low half of a large size, so it is a failure only when
        // the last error is set as well.
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return SettingsFileStatus::failed;
        // Joins the two halves: high 1 and low 16 give 4294967312.
        const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
        bytes->resize(static_cast<size_t>(size < limit ? size : limit));
        size_t done = 0;
        while (done < bytes->size()) {
            DWORD got = 0;
            if (!ReadFile(file.get(), bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got,
                          nullptr)) {
                bytes->clear();
                return SettingsFileStatus::failed;
            }
            // A zero-byte read means the file ended sooner than its size said, for example because
            // it shrank; the resize below trims the buffer to the bytes actually read.
            if (got == 0) break;
            done += got;
        }
        bytes->resize(done);
        return SettingsFileStatus::ok;
    }

    // Creates or truncates the file with no sharing, writes every byte in one call and flushes it;
    // true only when the whole write and the flush both succeeded.
    bool write_new_file(const std::u16string& path, const uint8_t* data, size_t size) override {
        FileHandle file(CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return false;
        DWORD written = 0;
        const bool ok =
            WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
        return FlushFileBuffers(file.get()) && ok;
    }

    // Renames source over target, replacing an existing target; with write-through the call
    // returns only after the move has been flushed to disk.
    bool replace_file(const std::u16string& source, const std::u16string& target) override {
        return MoveFileExW(wide(source), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
               FALSE;
    }

    // The result is ignored; a file that cannot be deleted stays in place without notice.
    void delete_file(const std::u16string& path) override { DeleteFileW(wide(path)); }

    void pause_ms(uint32_t milliseconds) override { Sleep(milliseconds); }
};

// Its address is what install_windows_settings_file_ops hands to the store, so it lives for the
// whole process.
WindowsSettingsFileOps g_windows_ops;

std::u16string settings_path() {
    return u16(g_shell.settings_path);
}

// Gathers what the main group's loader needs from this machine: the work area and largest square
// that measure_screen stored, a folder-existence check, and the user's Pictures folder, left unset
// when the shell cannot report it.
MainSettingsEnvironment main_environment() {
    MainSettingsEnvironment env;
    env.work_area = ScreenRect{g_shell.work_area.left, g_shell.work_area.top, g_shell.work_area.right,
                               g_shell.work_area.bottom};
    env.largest_square = g_shell.largest_square;
    env.folder_exists = [](const std::u16string& folder) { return PathIsDirectoryW(wide(folder)) != FALSE; };
    wchar_t pictures[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures)))
        env.pictures_folder = u16(pictures);
    return env;
}

void to_accel(const KeyEntry& e, ACCEL* a) {
    a->fVirt = e.fVirt;
    a->key = e.key;
    a->cmd = e.cmd;
}

}  // namespace

// A preset appdata_folder in the shell state wins over the user's application-data folder. Finding
// the path and making the folder are left to locate_settings_file through the two callbacks; an
// empty result means failure. The path is stored cut to MAX_PATH.
bool build_settings_path() {
    wchar_t appdata[MAX_PATH] = {};
    if (g_shell.appdata_folder[0]) {
        lstrcpynW(appdata, g_shell.appdata_folder, MAX_PATH);
    } else if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appdata))) {
        return false;
    }
    SettingsFolderOps ops;
    ops.folder_exists = [](const std::u16string& folder) { return PathIsDirectoryW(wide(folder)) != FALSE; };
    ops.make_folder = [](const std::u16string& folder) {
        return CreateDirectoryW(wide(folder), nullptr) != FALSE;
    };
    const std::u16string path = locate_settings_file(u16(appdata), ops);
    if (path.empty()) return false;
    lstrcpynW(g_shell.settings_path, wide(path), MAX_PATH);
    return true;
}

void install_windows_settings_file_ops() {
    set_settings_file_ops(&g_windows_ops);
}

// `count` must match the entries; the returned table, or null when creation fails, belongs to the
// caller.
HACCEL create_accelerators(const KeyEntry* entries, int count) {
    std::vector<ACCEL> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) to_accel(entries[i], &table[static_cast<size_t>(i)]);
    return CreateAcceleratorTableW(table.data(), count);
}

// A null table gives 0. The result is clamped to `count`, so callers compare it with `count` to
// learn whether the live table was full size.
int copy_accelerators(HACCEL table, KeyEntry* entries, int count) {
    if (!table) return 0;
    std::vector<ACCEL> live(static_cast<size_t>(count));
    const int n = CopyAcceleratorTableW(table, live.data(), count);
    for (int i = 0; i < n && i < count; ++i) entries[i] = KeyEntry{live[i].fVirt, live[i].key, live[i].cmd};
    return n < count ? n : count;
}

HACCEL create_view_accelerators(const KeyEntry* view_entries, const KeyEntry* main_entries) {
    KeyEntry all[kImageAcceleratorCount];
    compose_image_accelerators(view_entries, main_entries, all);
    return create_accelerators(all, kImageAcceleratorCount);
}

void publish_reader_display_options() {
    const MainSettings& s = g_shell.main_settings;
    ReaderDisplayOptions d;
    d.gamma_enabled = s.png_gamma_on;
    d.display_gamma_x1000 = s.display_gamma;
    d.apply_transparency = s.transparency_on;
    d.use_file_background = s.background_info_on;
    d.background_colour = static_cast<uint32_t>(s.background_colour);
    set_browser_display_options(d);
}

void publish_thumbnail_box() {
    g_browser_options.box_width = g_shell.main_settings.thumb_width;
    g_browser_options.box_height = g_shell.main_settings.thumb_height;
}

// Unlike the other two groups this always reads, with no already-read guard. The reader is closed
// before the accelerator table is rebuilt, and reset releases the previous table.
void load_main_settings_group() {
    SettingsReader reader = settings_open_read(settings_path());
    load_main_settings(reader, main_environment(), &g_shell.main_settings);
    publish_reader_display_options();
    publish_thumbnail_box();
    g_browser_options.plugin_folder = g_shell.main_settings.main_text;
    load_main_key_table(reader, &g_shell.main_keys);
    // Taken before closing, while the reader still knows whether the group came from the file or
    // fell back to defaults.
    g_shell.settings_read.main = settings_group_was_read(reader);
    settings_close_read(reader);
    g_shell.main_accelerators.reset(create_accelerators(g_shell.main_keys.entries, kMainKeyCount));
    // Per-run interface state goes back to its start with each load: no menu open, the first
    // filter, every custom colour white.
    g_shell.open_menu = -1;
    g_shell.filter_index = 0;
    for (COLORREF& c : g_shell.custom_colours) c = RGB(255, 255, 255);
    // A view_layout of 2 makes the second view active; any other value makes it the first.
    g_shell.active_view = g_shell.main_settings.view_layout == 2 ? 1 : 0;
}

// Once a read has succeeded, later calls return at once; a failed read is tried again on the next
// call.
bool load_single_view_settings_group() {
    if (g_shell.settings_read.single_view) return true;
    SettingsReader reader = settings_open_read(settings_path());
    RECT main_rect = {};
    // The main window's current rectangle, or all zeros before that window exists, goes to the
    // loader as position and size.
    if (g_shell.main_window) GetWindowRect(g_shell.main_window, &main_rect);
    const WindowPlace main_place{main_rect.left, main_rect.top, main_rect.right - main_rect.left,
                                 main_rect.bottom - main_rect.top};
    load_single_view_settings(reader, main_place, &g_shell.single_view);
    load_view_key_table(reader, &g_shell.view_keys);
    const bool loaded = settings_group_was_read(reader);
    settings_close_read(reader);
    KeyEntry main_live[kMainKeyCount];
    // The image windows' table embeds keys from the main table, so the live main table is used to
    // pick up this run's changes; when it cannot be copied in full, the default main keys take its
    // place.
    if (copy_accelerators(g_shell.main_accelerators.get(), main_live, kMainKeyCount) != kMainKeyCount)
        fill_default_main_keys(main_live);
    g_shell.view_accelerators.reset(create_view_accelerators(g_shell.view_keys.entries, main_live));
    // Set on every attempt, including one that left the group unread.
    g_shell.print_size = SIZE{200, 150};
    // Stored last, so a busy file leaves the flag false and the next call reads again.
    g_shell.settings_read.single_view = loaded;
    return loaded;
}

bool load_conversion_settings_group() {
    if (g_shell.settings_read.conversion) return true;
    SettingsReader reader = settings_open_read(settings_path());
    load_conversion_settings(reader, &g_shell.conversion);
    g_shell.settings_read.conversion = settings_group_was_read(reader);
    settings_close_read(reader);
    return g_shell.settings_read.conversion;
}

// When settings_exit_pass_needed reports nothing to write, the file is not opened. Live
// accelerator tables win over the loaded key tables, since they hold the keys as used now; a short
// copy of the main table falls back to the loaded entries.
bool save_settings_groups() {
    if (!settings_exit_pass_needed(g_shell.settings_read)) return true;
    KeyEntry main_keys[kMainKeyCount];
    if (copy_accelerators(g_shell.main_accelerators.get(), main_keys, kMainKeyCount) != kMainKeyCount) {
        for (int i = 0; i < kMainKeyCount; ++i) main_keys[i] = g_shell.main_keys.entries[i];
    }
    // The live image-window table also holds the external-tool keys after its 90 entries.
    KeyEntry view_keys[kImageAcceleratorCount];
    // Only the first kViewKeyCount entries must be present; fewer means the table is missing or
    // short, and the loaded view keys are used instead.
    if (copy_accelerators(g_shell.view_accelerators.get(), view_keys, kImageAcceleratorCount) <
        kViewKeyCount) {
        for (int i = 0; i < kViewKeyCount; ++i) view_keys[i] = g_shell.view_keys.entries[i];
    }
    SettingsAtExit at_exit;
    at_exit.read = g_shell.settings_read;
    at_exit.main = &g_shell.main_settings;
    at_exit.main_keys = main_keys;
    at_exit.single_view = &g_shell.single_view;
    at_exit.view_keys = view_keys;
    at_exit.conversion = &g_shell.conversion;
    // When the writer fails to open, nothing is written, yet settings_close_write still runs and
    // its result becomes the result.
    SettingsWriter writer = settings_open_write(settings_path());
    if (writer.ok) write_settings_at_exit(writer, at_exit);
    return settings_close_write(writer);
}
