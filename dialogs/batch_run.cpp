// The run of "変換": the checks before it, the per-file loop with the window's own message
// handling between files, the HTML index, and the report.
#include "dialogs/core/batch_run.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "codecs/file_io.h"
#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/batch_files.h"
#include "dialogs/batch_window.h"
#include "dialogs/batch_window_internal.h"
#include "dialogs/comment_text.h"
#include "dialogs/core/dialog_texts.h"
#include "loading/browser_load.h"
#include "shell/shell_helpers.h"

namespace {

using namespace batch_ids;

// poll_batch_stop's answers.
constexpr int kKeepGoing = 0;
constexpr int kAskToStop = 1;
constexpr int kStopNow = 0x8000;

// The folder a run created, as the main window's refresh reads it after the post.
wchar_t g_created_folder[MAX_PATH] = {};

// The window's messages between two files: painting and the ways to ask for a stop; every
// other input is dropped, so the buttons and the pages do not react during a run.
int poll_batch_stop(BatchWindow* b) {
    HWND stop_button = GetDlgItem(b->panel, kStop);
    MSG msg;
    while (PeekMessageW(&msg, b->window, WM_PAINT, WM_APP, PM_REMOVE)) {
        switch (msg.message) {
            case WM_PAINT: DispatchMessageW(&msg); break;
            case WM_NCLBUTTONDOWN:
                if (msg.wParam == HTCLOSE) return kAskToStop;
                DispatchMessageW(&msg);
                break;
            case WM_NCRBUTTONDOWN: DispatchMessageW(&msg); break;
            case WM_KEYDOWN:
                if (msg.wParam == VK_ESCAPE) return kAskToStop;
                break;
            case WM_COMMAND:
                if (LOWORD(msg.wParam) == kStop) return kAskToStop;
                break;
            case WM_SYSCOMMAND:
                if ((msg.wParam & 0xFFF0) == SC_CLOSE) return kAskToStop;
                DispatchMessageW(&msg);
                break;
            case WM_LBUTTONDOWN:
                if (msg.hwnd == stop_button) return kAskToStop;
                break;
            case WM_APP: return kStopNow;
            default: break;
        }
    }
    return kKeepGoing;
}

void restore_and_activate(HWND window) {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

bool stop_requested(BatchWindow* b) {
    switch (poll_batch_stop(b)) {
        case kStopNow: return true;
        case kAskToStop:
            restore_and_activate(b->window);
            return app_message_box(b->window, wide(kBatchStopQuestion), wide(kBatchWindowTitle),
                                   MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES;
        default: return false;
    }
}

void dispose_input_file(BatchWindow* b, const std::u16string& path) {
    if (b->settings.recycle) {
        std::u16string list = path;
        list.push_back(u'\0');
        list.push_back(u'\0');
        (void)recycle_files(wide(list), list.size(), b->window);
    } else {
        DeleteFileW(wide(path));
    }
}

// The plug-ins work on the program's shared record and publish into the shared load result:
// the one part of a job that takes the process-wide lock.
bool load_through_plugins(const std::u16string& path, BatchImage* image) {
    ProcessLockGuard hold;
    return batch_take_loaded(load_plugin_bits(path), image);
}

std::string ansi_of(const std::u16string& text) {
    return utf16_to_ansi(text.data(), text.size());
}

BatchHtmlResult write_index(BatchWindow* b, const std::u16string& folder,
                            const std::vector<BatchHtmlRecord>& records) {
    BatchHtmlOps ops;
    ops.read_existing = [](const std::u16string& path, std::string* bytes) {
        HANDLE file = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
        char buffer[4096];
        DWORD got = 0;
        // Only the start is needed to tell an index from anything else; a large file is not ours.
        while (bytes->size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
            bytes->append(buffer, got);
        CloseHandle(file);
        return true;
    };
    ops.recycle = [b](const std::u16string& path) {
        std::u16string list = path;
        list.push_back(u'\0');
        list.push_back(u'\0');
        return recycle_files(wide(list), list.size(), b->window) == 0 &&
               GetFileAttributesW(wide(path)) == INVALID_FILE_ATTRIBUTES;
    };
    ops.ask_replace = [b](const std::u16string& path) {
        const std::u16string text = std::u16string(kBatchHtmlReplaceQuestion) + u"\n" + path;
        return app_message_box(b->window, wide(text), wide(kBatchWindowTitle),
                               MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES;
    };
    ops.write = [](const std::u16string& path, const std::string& bytes) {
        // Replacing any file, shared with nobody while it is written.
        HANDLE file =
            CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
        CloseHandle(file);
        if (!ok) DeleteFileW(wide(path));
        return ok;
    };
    ops.to_ansi = ansi_of;
    return write_html_index(folder, records, ops);
}

void finish_batch_conversion(BatchWindow* b, BatchJob* job, int32_t count, int32_t converted,
                             const wchar_t* output_folder) {
    job->free_batch_job();
    SendMessageW(b->progress, PBM_SETPOS, 0, 0);
    SetWindowTextW(b->window, wide(kBatchWindowTitle));
    if (b->subfolder_created) {
        lstrcpynW(g_created_folder, output_folder, MAX_PATH);
        if (g_shell.main_window)
            PostMessageW(g_shell.main_window, kAppMessage, kMainFolderConverted,
                         reinterpret_cast<LPARAM>(g_created_folder));
        b->subfolder_created = false;
        if (converted == 0) RemoveDirectoryW(output_folder);
    }
    if (b->settings.completion_box) {
        app_message_box(b->window, wide(batch_completion_text(count, converted)), wide(kBatchDoneCaption),
                        MB_ICONINFORMATION | MB_SETFOREGROUND);
    } else {
        SetWindowTextW(b->window, wide(batch_completion_title(count, converted)));
    }
    // Outputs written beside the inputs, or deleted inputs, fired the watch: that was this run.
    if (b->change.valid() && WaitForSingleObject(b->change.get(), 0) == WAIT_OBJECT_0) rearm_input_watch(b);
    restore_and_activate(b->window);
    set_batch_running(false);
}

// The page controls into the settings; the job then chooses its naming, pipeline and writer
// routines, extension and depth from them.
void setup_batch_run(BatchWindow* b) {
    read_batch_controls(b);
}

// The sub-folder, when one is asked for, appended to the output folder and made when it is not
// there; false (after error 10) when it cannot be made.
bool prepare_output_subfolder(BatchWindow* b, wchar_t* output_folder) {
    b->subfolder_created = false;
    const BatchSettings& s = b->settings;
    if (!s.subfolder_on || s.subfolder.empty()) return true;
    std::u16string folder = u16(output_folder);
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    folder += s.subfolder;
    const DWORD attributes =
        folder.size() < MAX_PATH ? GetFileAttributesW(wide(folder)) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (folder.size() >= MAX_PATH || !CreateDirectoryW(wide(folder), nullptr)) {
            show_error_message(b->window, kErrorFolderCreate);
            return false;
        }
        b->subfolder_created = true;
    }
    lstrcpynW(output_folder, wide(folder), MAX_PATH);
    set_batch_output_folder(output_folder);
    return true;
}

}  // namespace

void connect_batch_job(BatchJob* job) {
    job->set_plugin_loader(load_through_plugins);
    // The options dialog publishes them under the lock, at any time during a run.
    job->set_display_options_reader([] {
        ProcessLockGuard hold;
        return browser_display_options();
    });
}

void run_batch_conversion(BatchWindow* b) {
    if (!check_output_folder(b)) return;
    if (input_folder_changed(b)) {
        show_error_message(b->window, kWarningInputFolderChanged);
        return;
    }
    const bool selected_only = batch_selected_only(b);
    const int32_t count = batch_target_count(b->records, b->settings.format, selected_only);
    if (count == 0) {
        show_error_message(b->window, kErrorNoTargetFiles);
        return;
    }
    SendMessageW(b->progress, PBM_SETRANGE32, 0, count);
    SendMessageW(b->progress, PBM_SETPOS, 0, 0);
    setup_batch_run(b);
    const BatchSettings settings = b->settings;
    wchar_t output_folder[MAX_PATH] = {};
    batch_output_folder(output_folder);
    if (!prepare_output_subfolder(b, output_folder)) return;
    BatchJob job;
    if (!job.alloc_batch_job(settings)) {
        show_error_message(b->window, kErrorMemory);
        if (b->subfolder_created) {
            RemoveDirectoryW(output_folder);
            b->subfolder_created = false;
        }
        return;
    }
    connect_batch_job(&job);
    set_batch_running(true);
    SetWindowTextW(b->window, wide(kBatchRunningTitle));
    Win32BatchFileOps ops;
    BatchRunHooks hooks;
    hooks.progress = [b](int32_t, int32_t) { SendMessageW(b->progress, PBM_STEPIT, 0, 0); };
    hooks.stop_requested = [b] { return stop_requested(b); };
    hooks.dispose_input = [b](const std::u16string& input) { dispose_input_file(b, input); };
    const BatchRunReport report =
        run_batch_files(b->records, selected_only, b->input_folder, u16(output_folder), settings, job, ops,
                        batch_comment_bytes(settings), hooks);
    if (settings.html && report.converted > 0 &&
        write_index(b, u16(output_folder), report.html) == BatchHtmlResult::failed)
        show_error_message(b->window, kWarningHtmlTagWrite);
    finish_batch_conversion(b, &job, report.count, report.converted, output_folder);
}
