// What every edit tool shares on top of the edit window's tool host: the life cycle helpers of
// the constructor and destructor, the preview worker (a thread with a hidden window of class
// "Pexaron_iudt_class" that takes WM_APP 500 recompute and 501 close, coalescing bursts), the
// colour tools' common context with its result bitmap and commit, and the panel conventions
// (number fields of an edit, an up-down and a trackbar; the text-entry and panel-ready flags;
// colour boxes and the colour chooser).
//
// Threads: the edit window thread builds the panel, stores values and posts requests; the
// worker only runs the tool's recompute. Values and the result bitmap are shared without a
// lock: a recompute may read values that change under it, and the request that changed them
// repairs the preview. Every request counts one generation; the worker records the newest
// generation it had seen when a recompute began, so finish can tell a stale preview and
// recompute once more with the final values before committing.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/win/wide_text.h"
#include "imagewin/tool_host.h"
#include "kernels/adjust_context.h"
#include "kernels/lookup_tables.h"
#include "shell/core/settings_table.h"
#include "tools/core/tool_worker_rules.h"

// The worker's wait after 501 before it is terminated.
constexpr DWORD kToolWorkerEndTimeoutMs = 9999;

// ---- Tool life cycle ----

// The constructor's common steps: the tool-busy flag, the main toolbar disabled and the four
// tool-group buttons greyed, the trackbar and up-down routines installed (either may be null).
void tool_begin(ToolTrackbarRoutine trackbar, ToolTrackbarRoutine updown);
// The destructor's common steps after the tool wrote its settings: the routines reset, the
// option bar and every panel control removed, the bars enabled again, the flags cleared.
void tool_end();

// The program's settings file (empty when it is not known).
std::u16string tool_settings_path();
// A tool's slots read from the settings file through its table, each value held to its row.
template <typename S, size_t N>
void read_tool_settings(const SettingsSlot<S> (&table)[N], S* out) {
    (void)load_settings_file(tool_settings_path(), table, out);
}
// The same through a tool's own loader, which a table with a computed row needs.
template <typename S>
void read_tool_settings(void (*load)(const SettingsReader&, S*), S* out) {
    SettingsReader reader = settings_open_read(tool_settings_path());
    load(reader, out);
    settings_close_read(reader);
}
// The slots written back; false when the file could not be written (the tool goes on).
template <typename S, size_t N>
bool write_tool_settings(const SettingsSlot<S> (&table)[N], const S& in) {
    const std::u16string path = tool_settings_path();
    return !path.empty() && save_settings_file(path, table, in);
}

// ---- The preview worker ----

// The tool's preview work on the worker thread (or, once, on the edit window thread at apply
// when the preview is stale): recompute the result for `word`, without repainting.
using ToolRecomputeRoutine = void (*)(void* context, intptr_t word);

struct ToolWorker {
    HANDLE thread = nullptr;
    HWND window = nullptr;  // set once the worker made it; null again after 501
    void* context = nullptr;
    ToolRecomputeRoutine recompute = nullptr;
    // Histogram correction: a full recompute in a burst wins over the newest narrow one.
    bool full_wins = false;
    std::atomic<uint32_t> requested{0};   // bumped by every request, edit window thread
    std::atomic<uint32_t> completed{0};   // the generation the last finished recompute had seen
    std::atomic<uint32_t> recomputes{0};  // recomputes run, for the tests and the bench
};

// Registers "Pexaron_iudt_class" with the tool's worker window procedure (every worker tool's
// constructor) and takes it away again (its destructor), so that the class always names the
// open tool's procedure.
bool register_tool_worker_class(WNDPROC procedure);
void unregister_tool_worker_class();

// The body of every tool's worker window procedure: WM_APP 500 runs the recompute, repaints
// the edited pane and coalesces what queued meanwhile; 501 destroys the window; WM_DESTROY
// quits the thread.
LRESULT tool_worker_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Starts the worker thread and waits until its window exists (its handle is then in the
// host's worker slot). False, with nothing left running, when the window was not made.
bool start_tool_worker(ToolWorker* worker, void* context, ToolRecomputeRoutine recompute);
// Asks for a recompute (WM_APP 500, posted); one generation more. Edit window thread only.
void request_tool_preview(ToolWorker* worker, intptr_t word = kToolFullRecompute);
// Sends 501 and waits for the thread (9999 ms for the worker to take the close, 9999 ms more for
// it to end, else it is terminated); clears the host's worker slot. False when the thread had to
// be terminated.
bool stop_tool_worker(ToolWorker* worker);
// True when a request came after the recompute whose result is showing began.
bool tool_preview_stale(const ToolWorker* worker);

// The generations of the open tool's worker, for tests and the bench: requested and completed
// are equal once the preview shows the newest values. Zero with no worker tool open.
uint32_t tool_requested_generation();
uint32_t tool_completed_generation();
uint32_t tool_recompute_count();

// Runs on the worker after each recompute, before the repaint (tests hold the worker there);
// null for none.
using ToolWorkerHook = void (*)();
ToolWorkerHook set_tool_worker_hook(ToolWorkerHook hook);

// The BlendTable every colour tool points its AdjustContext at, built once per process.
const uint8_t* tool_blend_table();

// ---- The colour tools' context ----

struct ColourToolContext {
    AdjustContext* adjust = nullptr;  // owned
    HGDIOBJ previous_bitmap = nullptr;
    int64_t pixel_bytes = 0;  // stride x height
    LoadedImage result = {};  // its palette is the destination palette of 8-bit images
    ToolWorker worker;
    // The edit window's caption, kept by tools that pick a colour.
    wchar_t saved_caption[260] = {};
};

// The constructor's common part of a colour tool: tool_begin, the AdjustContext, the worker
// class. False when the AdjustContext could not be had (start then fails).
bool colour_tool_create(ColourToolContext* tool, WNDPROC worker_procedure, ToolTrackbarRoutine trackbar,
                        ToolTrackbarRoutine updown = nullptr);
// The destructor's common part (after the tool's own settings were written): the worker class
// unregistered, the AdjustContext freed, the result bitmap deleted if it is still the tool's,
// then tool_end.
void colour_tool_destroy(ColourToolContext* tool);

// The result made from the current image (same depth; 8-bit: its palette copied), the
// AdjustContext pointed at the image, the result and the selection mask, the BlendTable in,
// and the result selected into the work DC with the preview flag set. False when the DIB
// section cannot be made.
bool colour_tool_prepare_result(ColourToolContext* tool);
// prepare_result and the worker; on failure everything made is undone and
// "画像の表示に失敗しました。" shown. The tool then builds its tables and its panel.
bool colour_tool_start(ColourToolContext* tool, ToolRecomputeRoutine recompute);
// After a recompute of an 8-bit image: the destination palette into the work DC's DIB.
void colour_tool_publish_palette(ColourToolContext* tool);

// Finish of a worker tool: the worker stopped; when applying, a stale preview recomputed once
// with the final values; the work DC given back; then, when applying with non-neutral values,
// the result committed under `step_name`. True exactly when the image changed.
bool colour_tool_finish(ColourToolContext* tool, bool apply, bool neutral, const char16_t* step_name);
// The result installed as the new image with one undo step (and "元の画像" first when the
// history is empty); the selection stays. False when nothing was installed.
bool colour_tool_commit_result(ColourToolContext* tool, const char16_t* step_name);

// ---- Panels ----

// The option bar made and the band captioned; the panel-ready flag clear until
// finish_tool_panel.
HWND begin_tool_panel();
void finish_tool_panel(HWND panel_child, const wchar_t* caption);

// A child of the option bar in the UI font.
HWND tool_panel_control(const wchar_t* window_class, const wchar_t* text, DWORD style, DWORD ex_style, int x,
                        int y, int width, int height, int id);
HWND tool_panel_item(int id);

struct ToolNumberField {
    int edit_id = 0;
    int updown_id = 0;
    int trackbar_id = 0;  // 0 when the field has none
    int32_t low = 0;
    int32_t high = 0;
};

// An edit (client edge, 50 x 18, right-aligned, numbers only when `low` >= 0, `chars`
// characters) with its up-down buddy, and the trackbar when the field names one (at
// track_x, 1, track_width x 21, page 10), all showing `value`.
void create_tool_number_field(const ToolNumberField& field, int x, int y, int chars, int32_t value,
                              int track_x = 0, int track_width = 0);
// A trackbar of the panel's style (static edge, fixed 14-pixel thumb, both sides, no ticks).
HWND create_tool_trackbar(int id, int x, int y, int width, int height, int32_t low, int32_t high,
                          int32_t position, int page = 10);

// Clears the panel-ready flag for the life of the scope (programmatic changes of controls),
// restoring it after.
class ToolPanelQuiet {
public:
    ToolPanelQuiet();
    ~ToolPanelQuiet();
    ToolPanelQuiet(const ToolPanelQuiet&) = delete;
    ToolPanelQuiet& operator=(const ToolPanelQuiet&) = delete;

private:
    bool ready_;
    bool live_;
};

bool tool_panel_ready();

// A field's notifications. EN_SETFOCUS: the text-entry flag set and the input method off;
// EN_KILLFOCUS: the flag cleared and `stored` written back (a clamped entry shows its value
// only then). True when the code was one of these two.
bool tool_field_focus(WORD code, int edit_id, int32_t stored);
// EN_UPDATE of a field: the text read as a signed integer; equal to *stored -> false;
// otherwise clamped to the field's range, stored, the trackbar moved (quietly) and true: the
// caller then asks for a preview.
bool tool_field_update(const ToolNumberField& field, int32_t* stored);
// The edit's text as a signed integer (0 when it holds none).
int32_t read_tool_field(int edit_id);
// A value into an edit (signed) and the field's trackbar, quietly.
void write_tool_field_quietly(const ToolNumberField& field, int32_t value);
// A value into an edit so that its EN_UPDATE applies it (trackbar and graph paths).
void write_tool_field(int edit_id, int32_t value);

// The tool trackbar callback's rule: ignored while the panel is not ready; TB_THUMBPOSITION
// and TB_THUMBTRACK take the signed position from wParam, TB_ENDTRACK nothing, every other
// code the trackbar's position; the value goes into `edit_id`, whose EN_UPDATE applies it.
void tool_trackbar_scrolled(WPARAM wparam, HWND trackbar, int edit_id);
// Positions read signed (ranges below zero come back negative, not as 65535-ish).
int32_t tool_trackbar_position(HWND trackbar);
int32_t tool_updown_position(HWND updown);

// ---- Colour picks and colour boxes ----

// Keeps the edit window's caption (tools with a colour pick, at create) and gives it back.
void save_tool_caption(ColourToolContext* tool);
void restore_tool_caption(const ColourToolContext* tool);

// Colour boxes: create_tool_colour_box of the tool host; a click reaches the tool's
// choose_colour operation, which asks choose_tool_colour.

// The colour dialog, through a routine tests can replace. `rgb` is R, G, B; true on OK.
using ToolColourChooser = bool (*)(HWND owner, uint8_t* rgb);
ToolColourChooser set_tool_colour_chooser(ToolColourChooser chooser);
bool choose_tool_colour(HWND owner, uint8_t* rgb);

// WM_COMMAND parts as the tools' command operations receive them.
inline int tool_command_id(WPARAM wparam) {
    return LOWORD(wparam);
}
inline WORD tool_command_code(WPARAM wparam) {
    return HIWORD(wparam);
}
