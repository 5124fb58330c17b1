// What the batch conversion window's parts share on the batch thread: the job's state, the
// control ids, and the routines each part offers the others (window, pages, run, name check,
// preview). Everything here is used on the batch thread only, except what batch_window.h lets
// the main thread ask.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/core/batch_run_rules.h"
#include "dialogs/core/batch_settings.h"
#include "shell/shell_state.h"

class BatchJob;

namespace batch_ids {
// The window and its base panel.
constexpr int kPanel = 3000;
constexpr int kInputFolder = 3002;
constexpr int kOutputCombo = 3004;
constexpr int kBrowse = 3005;
constexpr int kProgress = 3010;
constexpr int kPreview = 3011;
constexpr int kNameCheck = 3012;
constexpr int kRun = 3013;
constexpr int kStop = 3014;
constexpr int kClose = 3016;
constexpr int kTab = 3020;
constexpr int kGeneralPage = 3021;
constexpr int kDetailPage = 3023;
// The general page.
constexpr int kFormatCombo = 3102;
constexpr int kInputAll = 3104;
constexpr int kInputSelected = 3105;
constexpr int kPngLevelEdit = 3112;
constexpr int kPngLevelUpDown = 3113;
constexpr int kQualityEdit = 3121;
constexpr int kQualityUpDown = 3122;
constexpr int kSampling41 = 3124;
constexpr int kSampling11 = 3125;
constexpr int kSizeTargetCheck = 3126;
constexpr int kSizeEdit = 3127;
constexpr int kSizeUpDown = 3128;
constexpr int kMarkersCombo = 3131;
constexpr int kReduceCombo = 3142;
constexpr int kReduceSizeEdit = 3144;
constexpr int kSharpenCombo = 3148;
constexpr int kRotationCombo = 3150;
constexpr int kNameInput = 3161;
constexpr int kNameExif = 3162;
constexpr int kNameSequence = 3163;
constexpr int kDigitsEdit = 3165;
constexpr int kDigitsUpDown = 3166;
constexpr int kStartEdit = 3168;
constexpr int kStartUpDown = 3169;
constexpr int kPrefixCheck = 3170;
constexpr int kPrefixEdit = 3171;
constexpr int kSuffixCheck = 3172;
constexpr int kSuffixEdit = 3173;
constexpr int kSubfolderCheck = 3174;
constexpr int kSubfolderEdit = 3175;
constexpr int kDeleteCheck = 3180;
constexpr int kRecycleCheck = 3181;
constexpr int kHtmlCheck = 3182;
constexpr int kSummary = 3191;
constexpr int kReset = 3192;
// The detail page.
constexpr int kDepthFirst = 3202;  // 3202-3208: "指定なし" .. "8bitグレイスケール"
constexpr int kDepthLast = 3208;
constexpr int kInterlaceCheck = 3210;
constexpr int kProgressiveCheck = 3211;
constexpr int kCommentCheck = 3212;
constexpr int kCommentButton = 3213;
constexpr int kAutoLevelsCheck = 3221;
constexpr int kBrightnessCheck = 3230;  // check, edit, up-down, trackbar: 3230-3233
constexpr int kContrastCheck = 3240;
constexpr int kSaturationCheck = 3250;
constexpr int kHueCheck = 3260;
constexpr int kTrimCheck = 3271;
constexpr int kTrimFirstEdit = 3273;  // edit 3273 + 3i, up-down 3274 + 3i
constexpr int kCompletionCheck = 3290;
// Dialogs of the window.
constexpr int kNameCheckDialog = 6500;
constexpr int kNameCheckList = 6501;
constexpr int kPreviewDialog = 6600;
constexpr int kPreviewPicture = 6601;
constexpr int kHelpDialog = 6790;
constexpr int kHelpNoShow = 6791;
}  // namespace batch_ids

// The job of the one batch thread; lives from the thread's start to its end.
struct BatchWindow {
    int view = 0;
    std::vector<BatchInputRecord> records;
    int32_t marked_count = 0;  // the view's, when the records were copied
    std::u16string input_folder;
    BatchSettings settings;
    ChangeNotificationHandle change;
    HWND window = nullptr;
    HWND panel = nullptr;
    HWND combo = nullptr;
    HWND progress = nullptr;
    HWND tab = nullptr;
    HWND general = nullptr;
    HWND detail = nullptr;
    // Set once the pages show the settings: programmatic changes before then do not feed back.
    bool pages_ready = false;
    bool subfolder_created = false;
};

// The job; null outside the batch thread's life.
BatchWindow* batch_job_state();

// ---- batch_window.cpp
LRESULT CALLBACK cvtmain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK cvtbase_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// The output folder as the main thread reads it (MAX_PATH characters), and the running flag.
void set_batch_output_folder(const wchar_t* folder);
const wchar_t* batch_output_folder_buffer();
void set_batch_running(bool running);
bool batch_running_now();
// Re-arms the change notification on the input folder.
void rearm_input_watch(BatchWindow* b);
// True (and re-armed) when the input folder changed since the last arming.
bool input_folder_changed(BatchWindow* b);
// Puts the folder at the top of the combo's history.
void push_output_folder_history(BatchWindow* b, const wchar_t* folder);
// Reads the combo into the output folder; error 23 and false when it is no usable folder.
bool check_output_folder(BatchWindow* b);
// Whether "選択済み" is chosen.
bool batch_selected_only(BatchWindow* b);
// The comment text as the writers take it: the system code page, at most 9,999 bytes.
std::string batch_comment_bytes(const BatchSettings& settings);

// ---- batch_pages.cpp
void create_batch_tabs(BatchWindow* b);
void on_batch_tab_change(BatchWindow* b);
void on_batch_command(BatchWindow* b, int control, int code, HWND from);
void on_batch_trackbar(BatchWindow* b, WPARAM wparam, HWND trackbar);
// Reads every control into the settings and turns off what would do nothing.
void read_batch_controls(BatchWindow* b);
LRESULT CALLBACK tabbase_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// ---- batch_run.cpp
void run_batch_conversion(BatchWindow* b);
// What a job of the run or the preview takes from the program: the plug-in loader, and the
// display options of the browser's readers, so that a file converts as its thumbnail shows it.
void connect_batch_job(BatchJob* job);

// ---- batch_name_check.cpp
void open_name_check(BatchWindow* b);

// ---- batch_preview.cpp
void open_output_preview(BatchWindow* b);
LRESULT CALLBACK oprv_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
