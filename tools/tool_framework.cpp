/*
 * Provides what the editing tools share. tool_begin and tool_end switch the toolbars and hook
 * state around a tool. A worker thread owns a hidden popup window that takes WM_APP requests and
 * runs the tool's recompute. The colour tools' context keeps a DIB copy of the image that the
 * worker writes and that finish commits or discards. Requested and completed generations mark a
 * stale preview so it can be redone before commit. Panel helpers build option-bar controls and
 * keep edit, up-down and trackbar in step, muting their own writes through ToolPanelQuiet. A
 * colour tool runs create, start, finish and destroy in that order.
 */
#include "tools/tool_framework.h"

#include <commctrl.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "common/stride.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"

namespace {

constexpr wchar_t kWorkerClass[] = L"Pexaron_iudt_class";
// The worker makes its window within moments; a start that waits longer than this has a
// worker that will never answer.
constexpr DWORD kWorkerReadyTimeoutMs = 10000;

// The open worker tool's worker, for the generation counters (one tool is open at a time).
std::atomic<ToolWorker*> g_open_worker{nullptr};
// When set, it is called on the worker thread after each recompute; set_tool_worker_hook swaps it.
std::atomic<ToolWorkerHook> g_worker_hook{nullptr};

// The program's one set of custom colours: a colour kept in a tool's dialog is offered by
// every other colour dialog of the program, and the other way round.
bool system_colour_chooser(HWND owner, uint8_t* rgb) {
    return choose_color(owner, rgb, g_shell.custom_colours);
}

// set_tool_colour_chooser can replace it, and choose_tool_colour calls it.
ToolColourChooser g_colour_chooser = system_colour_chooser;

// Lives on start_tool_worker's stack. The thread copies it at once, and start_tool_worker does not
// return before the thread has signalled ready, ended or been terminated.
struct WorkerStart {
    ToolWorker* worker;
    HANDLE ready;
};

// Waits for `handle` while answering messages other threads send to this one (the worker
// repaints the edited pane synchronously, and this thread owns that pane).
DWORD wait_serving_sends(HANDLE handle, DWORD timeout_ms) {
    // Worked case: with a 10000 ms timeout and 4000 ms elapsed, the next wait is 6000 ms. The
    // unsigned subtraction keeps elapsed right across a GetTickCount wrap.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
        const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE);
        // Returns on the handle, a timeout or a failure. A sent message wakes the wait as
        // WAIT_OBJECT_0 + 1 and is delivered by the peek below, which takes nothing off the posted
        // queue.
        if (r != WAIT_OBJECT_0 + 1) return r;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

DWORD WINAPI edit_tool_worker_thread(LPVOID parameter) {
    const WorkerStart start = *static_cast<WorkerStart*>(parameter);
    HWND window = CreateWindowExW(0, kWorkerClass, nullptr, WS_POPUP, 0, 0, 0, 0, g_edit_state.image_window,
                                  nullptr, GetModuleHandleW(nullptr), start.worker);
    // Set before the event, so the starting thread sees the window, or null, when its wait ends.
    // On failure the event is still set, so the start does not sit out the full timeout.
    start.worker->window = window;
    SetEvent(start.ready);
    if (!window) return 1;
    MSG msg;
    // Runs until WM_DESTROY posts the quit message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

void run_recompute(ToolWorker* worker, intptr_t word) {
    // Read before the work: a request that lands while the kernel runs leaves the preview
    // marked stale even if the kernel happened to read its values.
    const uint32_t seen = worker->requested.load();
    if (worker->recompute) worker->recompute(worker->context, word);
    if (ToolWorkerHook hook = g_worker_hook.load()) hook();
    worker->recomputes.fetch_add(1);
    repaint_edited_pane();
    // Worked case: requested is 5 when read, and a request during the run makes it 6. completed
    // becomes 5, tool_preview_stale is true, and the queued message recomputes again.
    worker->completed.store(seen);
}

// Drains every recompute and close request already queued for the worker window. It reposts at
// most one recompute, with the merged word, and then one close, so a burst of requests during a
// long recompute costs one more run. requested is untouched; the reposted run reads it again.
void coalesce_queue(HWND window, const ToolWorker* worker) {
    std::vector<ToolRequest> queued;
    MSG msg;
    while (PeekMessageW(&msg, window, WM_APP, WM_APP, PM_REMOVE))
        queued.push_back(ToolRequest{uint32_t(msg.wParam), intptr_t(msg.lParam)});
    if (queued.empty()) return;
    const CoalescedRequests merged = coalesce_tool_requests(queued.data(), queued.size(), worker->full_wins);
    if (merged.recompute) PostMessageW(window, WM_APP, kToolRequestRecompute, LPARAM(merged.word));
    if (merged.close) PostMessageW(window, WM_APP, kToolRequestClose, 0);
}

// The UI font of the program, or the system's when the shell made none (tests).
HFONT ui_font() {
    HFONT font = g_shell.ui_font.get();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Both flags move together while a panel is built and finished.
void set_panel_flags(bool ready) {
    g_edit_state.tool.panel_ready = ready;
    g_edit_state.tool.controls_live = ready;
}

}  // namespace

// ---- Tool life cycle ----

void tool_begin(ToolTrackbarRoutine trackbar, ToolTrackbarRoutine updown) {
    // hook_armed stays up for the tool's life; choose_tool_colour lowers it only while its dialog
    // is open.
    g_edit_state.tool.hook_armed = true;
    enable_edit_main_toolbar(false);
    set_tool_group_buttons_state(16);
    set_tool_trackbar_routines(trackbar, updown);
}

void tool_end() {
    set_tool_trackbar_routines(nullptr, nullptr);
    close_tool_option_bar();
    enable_edit_main_toolbar(true);
    set_tool_group_buttons_state(4);
    g_edit_state.tool.panel_ready = false;
    g_edit_state.tool.controls_live = true;
    g_edit_state.tool.hook_armed = false;
}

std::u16string tool_settings_path() {
    // wchar_t is 16 bits on Windows, so the path's characters are reinterpreted as char16_t
    // without conversion.
    const wchar_t* path = g_shell.settings_path;
    return std::u16string(reinterpret_cast<const char16_t*>(path));
}

// ---- The preview worker ----

bool register_tool_worker_class(WNDPROC procedure) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWorkerClass;
    // A class left by a tool that ended without its destructor would name the wrong procedure.
    UnregisterClassW(kWorkerClass, wc.hInstance);
    return RegisterClassExW(&wc) != 0;
}

void unregister_tool_worker_class() {
    UnregisterClassW(kWorkerClass, GetModuleHandleW(nullptr));
}

LRESULT tool_worker_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // Stores the worker pointer given to CreateWindowExW; GWLP_USERDATA reads zero until this
        // runs. The message still falls through to DefWindowProcW so creation goes on.
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        // Quitting the loop ends the worker thread.
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_APP: {
            auto* worker = reinterpret_cast<ToolWorker*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (!worker) return 0;
            if (wparam == kToolRequestRecompute) {
                run_recompute(worker, intptr_t(lparam));
                // The window can be destroyed during the recompute, by a close sent to it while it
                // waited on a synchronous send such as the pane repaint; nothing is drained then.
                if (IsWindow(window)) coalesce_queue(window, worker);
            } else if (wparam == kToolRequestClose) {
                DestroyWindow(window);
            }
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool start_tool_worker(ToolWorker* worker, void* context, ToolRecomputeRoutine recompute) {
    worker->context = context;
    worker->recompute = recompute;
    worker->window = nullptr;
    // The counters restart at zero on every start, so a previous tool's generations are never
    // compared with this one's.
    worker->requested.store(0);
    worker->completed.store(0);
    worker->recomputes.store(0);
    // Manual reset: the event stays signalled once set, however late the wait begins.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready) return false;
    WorkerStart start{worker, ready};
    worker->thread = CreateThread(nullptr, 0, edit_tool_worker_thread, &start, 0, nullptr);
    if (!worker->thread) {
        CloseHandle(ready);
        return false;
    }
    const DWORD waited = wait_serving_sends(ready, kWorkerReadyTimeoutMs);
    CloseHandle(ready);
    if (waited != WAIT_OBJECT_0 || !worker->window) {
        // No window: the thread ends by itself; one that never answered is not left running.
        if (wait_serving_sends(worker->thread, kToolWorkerEndTimeoutMs) != WAIT_OBJECT_0)
            TerminateThread(worker->thread, 1);
        CloseHandle(worker->thread);
        worker->thread = nullptr;
        worker->window = nullptr;
        return false;
    }
    // The worker is published only after its window exists.
    set_tool_worker_window(worker->window);
    g_open_worker.store(worker);
    return true;
}

void request_tool_preview(ToolWorker* worker, intptr_t word) {
    if (!worker || !worker->window) return;
    // The request is counted before posting, so the recompute this message triggers reads a
    // requested value that already includes it and can bring completed level. With no window the
    // request is dropped and not counted.
    worker->requested.fetch_add(1);
    PostMessageW(worker->window, WM_APP, kToolRequestRecompute, LPARAM(word));
}

bool stop_tool_worker(ToolWorker* worker) {
    if (!worker || !worker->thread) return true;
    // The close waits behind a recompute that is running. A plain send would wait for ever on a
    // recompute that never returns: the worker gets the same allowance to take the close as to
    // end after it, and one that did not take it in time is ended at once. Messages sent to this
    // thread meanwhile (the worker's repaint of the pane) are still answered.
    bool hung = false;
    if (HWND window = worker->window) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(window, WM_APP, kToolRequestClose, 0, SMTO_NORMAL, kToolWorkerEndTimeoutMs,
                                 &answer))
            hung = IsWindow(window) != FALSE;
    }
    bool clean = true;
    DWORD code = 0;
    if (GetExitCodeThread(worker->thread, &code) && code == STILL_ACTIVE) {
        // A hung worker is ended at once; otherwise the thread gets kToolWorkerEndTimeoutMs to
        // leave its loop. Termination makes the result false, which colour_tool_finish takes as a
        // reason not to commit.
        if (hung || wait_serving_sends(worker->thread, kToolWorkerEndTimeoutMs) != WAIT_OBJECT_0) {
            TerminateThread(worker->thread, 1);
            WaitForSingleObject(worker->thread, kToolWorkerEndTimeoutMs);
            clean = false;
        }
    }
    CloseHandle(worker->thread);
    worker->thread = nullptr;
    worker->window = nullptr;
    set_tool_worker_window(nullptr);
    ToolWorker* open = worker;
    // Cleared only while the open worker is still this one, so stopping some other worker leaves
    // it in place.
    g_open_worker.compare_exchange_strong(open, nullptr);
    return clean;
}

bool tool_preview_stale(const ToolWorker* worker) {
    // Compares for equality, not order, so a counter wrap does not matter.
    return worker && worker->requested.load() != worker->completed.load();
}

uint32_t tool_requested_generation() {
    // These three read 0 while no worker is open.
    const ToolWorker* worker = g_open_worker.load();
    return worker ? worker->requested.load() : 0;
}

uint32_t tool_completed_generation() {
    const ToolWorker* worker = g_open_worker.load();
    return worker ? worker->completed.load() : 0;
}

uint32_t tool_recompute_count() {
    const ToolWorker* worker = g_open_worker.load();
    return worker ? worker->recomputes.load() : 0;
}

ToolWorkerHook set_tool_worker_hook(ToolWorkerHook hook) {
    return g_worker_hook.exchange(hook);
}

const uint8_t* tool_blend_table() {
    static BlendTable table;
    static std::once_flag built;
    // Built once by whichever thread asks first; call_once makes any other caller wait for the
    // build.
    std::call_once(built, [] { build_blend_table(table); });
    return table;
}

// ---- The colour tools' context ----

bool colour_tool_create(ColourToolContext* tool, WNDPROC worker_procedure, ToolTrackbarRoutine trackbar,
                        ToolTrackbarRoutine updown) {
    // The tool is begun and the worker class registered even when the AdjustContext allocation
    // fails; the false return reports only that allocation.
    tool_begin(trackbar, updown);
    tool->adjust = new (std::nothrow) AdjustContext;
    register_tool_worker_class(worker_procedure);
    return tool->adjust != nullptr;
}

void colour_tool_destroy(ColourToolContext* tool) {
    unregister_tool_worker_class();
    delete tool->adjust;
    tool->adjust = nullptr;
    // A result still held here was never committed, because a commit clears it, so it is deleted.
    if (tool->result.bitmap) {
        DeleteObject(reinterpret_cast<HBITMAP>(tool->result.bitmap));
        tool->result.bitmap = 0;
        tool->result.pixels = nullptr;
    }
    tool_end();
}

bool colour_tool_prepare_result(ColourToolContext* tool) {
    const EditState& s = g_edit_state;
    // Only 8- and 24-bit images are supported; anything else fails, and colour_tool_start then
    // reports a display error.
    if (!tool->adjust || !s.bits || (s.image.bit_count != 8 && s.image.bit_count != 24)) return false;
    const int32_t width = s.image.width;
    const int32_t height = s.image.height;
    const int32_t bits = s.image.bit_count;
    LoadedImage& result = tool->result;
    result = LoadedImage{};
    // 40 is the size of a BITMAPINFOHEADER.
    result.info.size = 40;
    result.info.width = width;
    result.info.height = height;
    result.info.planes = 1;
    result.info.bit_count = uint16_t(bits);
    result.source_bits = s.image.source_bits;
    if (bits == 8) std::memcpy(result.palette, s.image.palette, sizeof result.palette);

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits);
    if (bits == 8) std::memcpy(info.colours, result.palette, sizeof info.colours);
    void* pixels = nullptr;
    HBITMAP dib =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!dib || !pixels) {
        if (dib) DeleteObject(dib);
        return false;
    }
    tool->pixel_bytes = row_stride_bytes(width, bits) * int64_t(height);
    // The copy starts equal to the source, so pixels a kernel does not write keep their values.
    std::memcpy(pixels, s.bits, size_t(tool->pixel_bytes));
    result.pixels = static_cast<uint8_t*>(pixels);
    result.bitmap = reinterpret_cast<OsHandle>(dib);

    AdjustContext* adjust = tool->adjust;
    // The kernels get the original bits as source and the copy as destination. For 8 bits they get
    // the source palette and result.palette.
    set_adjust_image(adjust, width, height, bits, s.bits, result.pixels, edit_selection_mask(),
                     reinterpret_cast<const uint8_t*>(s.image.palette),
                     reinterpret_cast<uint8_t*>(result.palette));
    adjust->blend = tool_blend_table();
    // The copy replaces the displayed bitmap; the one it replaces is kept for hide_tool_result to
    // restore.
    tool->previous_bitmap = show_tool_result(dib);
    return true;
}

bool colour_tool_start(ColourToolContext* tool, ToolRecomputeRoutine recompute) {
    if (colour_tool_prepare_result(tool)) {
        if (start_tool_worker(&tool->worker, tool, recompute)) return true;
        // A failed worker start undoes the display swap and frees the copy, leaving the view as it
        // was.
        hide_tool_result(tool->previous_bitmap);
        tool->previous_bitmap = nullptr;
        DeleteObject(reinterpret_cast<HBITMAP>(tool->result.bitmap));
        tool->result.bitmap = 0;
        tool->result.pixels = nullptr;
    }
    show_view_error(g_edit_state.image_window, kErrorImageDisplay);
    return false;
}

void colour_tool_publish_palette(ColourToolContext* tool) {
    // The palette kernels change only result.palette; the displayed DIB shows that once its colour
    // table is set here. A 24-bit result or no work DC leaves nothing to do.
    if (tool->result.info.bit_count != 8 || !g_edit_state.tool.work_dc) return;
    SetDIBColorTable(g_edit_state.tool.work_dc, 0, 256,
                     reinterpret_cast<const RGBQUAD*>(tool->result.palette));
}

bool colour_tool_finish(ColourToolContext* tool, bool apply, bool neutral, const char16_t* step_name) {
    const bool clean = stop_tool_worker(&tool->worker);
    // A terminated worker may have stopped mid-write, so a change is not committed and a display
    // error is shown.
    if (!clean && apply && !neutral) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        apply = false;
    }
    // The worker took 501 before any request still queued behind it: the preview may lag the
    // values, and what is committed must be what the panel shows.
    if (apply && !neutral && tool_preview_stale(&tool->worker) && tool->worker.recompute)
        tool->worker.recompute(tool->worker.context, kToolFullRecompute);
    if (g_edit_state.image_window) SetWindowTextW(g_edit_state.image_window, L"wait...");
    hide_tool_result(tool->previous_bitmap);
    tool->previous_bitmap = nullptr;
    // Returns true only when a step was committed; neutral values, cancel or a failed commit all
    // free the copy below.
    if (apply && !neutral && colour_tool_commit_result(tool, step_name)) return true;
    if (tool->result.bitmap) DeleteObject(reinterpret_cast<HBITMAP>(tool->result.bitmap));
    tool->result.bitmap = 0;
    tool->result.pixels = nullptr;
    return false;
}

bool colour_tool_commit_result(ColourToolContext* tool, const char16_t* step_name) {
    LoadedImage& result = tool->result;
    if (!result.bitmap) return false;
    if (!commit_tool_result(result, false, step_name)) return false;
    // The image window owns the bitmap now.
    result.bitmap = 0;
    result.pixels = nullptr;
    return true;
}

// ---- Panels ----

HWND begin_tool_panel() {
    // Not ready while the controls are created, so handlers that check tool_panel_ready ignore
    // their notifications.
    set_panel_flags(false);
    create_tool_option_bar();
    return tool_option_bar();
}

void finish_tool_panel(HWND panel_child, const wchar_t* caption) {
    // With no child given, the option bar itself becomes the band's child.
    set_tool_band_child(panel_child ? panel_child : tool_option_bar(), caption);
    set_panel_flags(true);
}

HWND tool_panel_control(const wchar_t* window_class, const wchar_t* text, DWORD style, DWORD ex_style, int x,
                        int y, int width, int height, int id) {
    HWND bar = tool_option_bar();
    if (!bar) return nullptr;
    HWND control =
        CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, bar,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font()), FALSE);
    return control;
}

HWND tool_panel_item(int id) {
    HWND bar = tool_option_bar();
    return bar ? GetDlgItem(bar, id) : nullptr;
}

HWND create_tool_trackbar(int id, int x, int y, int width, int height, int32_t low, int32_t high,
                          int32_t position, int page) {
    HWND track = tool_panel_control(TRACKBAR_CLASSW, nullptr, TBS_FIXEDLENGTH | TBS_BOTH | TBS_NOTICKS,
                                    WS_EX_STATICEDGE, x, y, width, height, id);
    if (!track) return nullptr;
    SendMessageW(track, TBM_SETTHUMBLENGTH, 14, 0);
    SendMessageW(track, TBM_SETRANGEMIN, FALSE, low);
    SendMessageW(track, TBM_SETRANGEMAX, FALSE, high);
    SendMessageW(track, TBM_SETPAGESIZE, 0, page);
    SendMessageW(track, TBM_SETPOS, TRUE, position);
    return track;
}

void create_tool_number_field(const ToolNumberField& field, int x, int y, int chars, int32_t value,
                              int track_x, int track_width) {
    // Quiet for the whole build, so the field's first text does not reach the tool as an edit.
    ToolPanelQuiet quiet;
    // ES_NUMBER accepts digits only, so it is left off when the range goes below zero and a minus
    // sign must be typed.
    const DWORD number = field.low >= 0 ? ES_NUMBER : 0;
    HWND edit = tool_panel_control(L"EDIT", nullptr, ES_RIGHT | ES_AUTOHSCROLL | number | WS_TABSTOP,
                                   WS_EX_CLIENTEDGE, x, y, 50, 18, field.edit_id);
    if (edit) SendMessageW(edit, EM_SETLIMITTEXT, WPARAM(chars), 0);
    HWND updown = tool_panel_control(UPDOWN_CLASSW, nullptr,
                                     UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0,
                                     0, 0, 0, field.updown_id);
    if (updown) {
        SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
        SendMessageW(updown, UDM_SETRANGE32, WPARAM(field.low), LPARAM(field.high));
        SendMessageW(updown, UDM_SETPOS32, 0, LPARAM(value));
    }
    // A signed write, so -5 shows as -5 and not as a large unsigned number.
    if (edit) SetDlgItemInt(tool_option_bar(), field.edit_id, UINT(value), TRUE);
    if (field.trackbar_id && track_width > 0)
        create_tool_trackbar(field.trackbar_id, track_x, 1, track_width, 21, field.low, field.high, value);
}

ToolPanelQuiet::ToolPanelQuiet()
    : ready_(g_edit_state.tool.panel_ready), live_(g_edit_state.tool.controls_live) {
    g_edit_state.tool.panel_ready = false;
    g_edit_state.tool.controls_live = false;
}

ToolPanelQuiet::~ToolPanelQuiet() {
    g_edit_state.tool.panel_ready = ready_;
    g_edit_state.tool.controls_live = live_;
}

bool tool_panel_ready() {
    return g_edit_state.tool.panel_ready;
}

bool tool_field_focus(WORD code, int edit_id, int32_t stored) {
    if (code == EN_SETFOCUS) {
        // Accelerators are held off so keys typed in the field are not taken as commands.
        g_edit_state.tool.accelerators_suspended = true;
        if (g_edit_state.image_window) turn_ime_off(g_edit_state.image_window);
        return true;
    }
    if (code == EN_KILLFOCUS) {
        g_edit_state.tool.accelerators_suspended = false;
        ToolPanelQuiet quiet;
        // On leaving the field, its text becomes the stored value, so a clamped or unreadable
        // entry shows what is actually in use.
        SetDlgItemInt(tool_option_bar(), edit_id, UINT(stored), TRUE);
        return true;
    }
    return false;
}

int32_t read_tool_field(int edit_id) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(tool_option_bar(), edit_id, &ok, TRUE);
    // Empty or non-numeric text, such as a lone minus sign, reads as 0.
    return ok ? int32_t(value) : 0;
}

bool tool_field_update(const ToolNumberField& field, int32_t* stored) {
    int32_t value = read_tool_field(field.edit_id);
    // The comparison comes before clamping. With range -100..100 and 100 stored, typing 250 clamps
    // back to 100 yet still returns true, and the field shows 250 until focus leaves.
    if (value == *stored) return false;
    if (value < field.low) value = field.low;
    if (value > field.high) value = field.high;
    *stored = value;
    // Moved quietly, so its notification does not come back as a second change.
    if (field.trackbar_id) {
        ToolPanelQuiet quiet;
        if (HWND track = tool_panel_item(field.trackbar_id)) SendMessageW(track, TBM_SETPOS, TRUE, value);
    }
    return true;
}

void write_tool_field_quietly(const ToolNumberField& field, int32_t value) {
    ToolPanelQuiet quiet;
    SetDlgItemInt(tool_option_bar(), field.edit_id, UINT(value), TRUE);
    if (HWND updown = tool_panel_item(field.updown_id)) SendMessageW(updown, UDM_SETPOS32, 0, LPARAM(value));
    if (field.trackbar_id)
        if (HWND track = tool_panel_item(field.trackbar_id)) SendMessageW(track, TBM_SETPOS, TRUE, value);
}

void write_tool_field(int edit_id, int32_t value) {
    // Not quiet: the edit's EN_UPDATE reaches the tool's command handler, which is how a trackbar
    // move becomes a value.
    SetDlgItemInt(tool_option_bar(), edit_id, UINT(value), TRUE);
}

int32_t tool_trackbar_position(HWND trackbar) {
    return int32_t(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
}

int32_t tool_updown_position(HWND updown) {
    BOOL error = FALSE;
    return int32_t(SendMessageW(updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
}

void tool_trackbar_scrolled(WPARAM wparam, HWND trackbar, int edit_id) {
    if (!g_edit_state.tool.panel_ready || !trackbar) return;
    const WORD code = LOWORD(wparam);
    int32_t value = 0;
    // A position of -50 arrives as 0xFFCE and is read back as -50.
    if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK)
        value = int16_t(HIWORD(wparam));  // the 16-bit position carries the sign of negative ranges
    else if (code == TB_ENDTRACK)
        return;
    else
        value = tool_trackbar_position(trackbar);
    write_tool_field(edit_id, value);
}

// ---- Colour picks and colour boxes ----

void save_tool_caption(ColourToolContext* tool) {
    // The caption stays empty when there is no image window.
    tool->saved_caption[0] = 0;
    if (g_edit_state.image_window)
        GetWindowTextW(g_edit_state.image_window, tool->saved_caption, int(std::size(tool->saved_caption)));
}

void restore_tool_caption(const ColourToolContext* tool) {
    if (g_edit_state.image_window) SetWindowTextW(g_edit_state.image_window, tool->saved_caption);
}

ToolColourChooser set_tool_colour_chooser(ToolColourChooser chooser) {
    ToolColourChooser previous = g_colour_chooser;
    // Passing null restores the system chooser; the previous chooser is returned so a caller can
    // put it back.
    g_colour_chooser = chooser ? chooser : system_colour_chooser;
    return previous;
}

bool choose_tool_colour(HWND owner, uint8_t* rgb) {
    const bool armed = g_edit_state.tool.hook_armed;
    // Enter and Esc belong to the dialog while it is up.
    g_edit_state.tool.hook_armed = false;
    const bool chosen = g_colour_chooser(owner, rgb);
    // The earlier state is restored rather than set to true, so a dialog opened while hook_armed
    // was false leaves it false.
    g_edit_state.tool.hook_armed = armed;
    return chosen;
}
