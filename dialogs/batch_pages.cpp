// The batch window's two option pages, "全般" and "詳細設定": their controls, what each
// control changes in the settings, the rules that show, enable and clamp them, and the reading
// of every control back into the settings.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "common/win/wide_text.h"
#include "dialogs/batch_window_internal.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/core/dialog_texts.h"
#include "shell/shell_helpers.h"

namespace {

using namespace batch_ids;

// Tells create_controls which window class and styles to use. A first_radio opens a radio group
// with WS_GROUP, and each following radio joins it. The number, amount, text and read_only kinds
// are all edits that differ only in style.
enum class Kind {
    group,
    label,
    radio,
    first_radio,
    check,
    button,
    number,
    amount,
    text,
    read_only,
    updown,
    list,
    trackbar
};

// One control of a page, placed in the page's client coordinates. An up-down's position is all
// zeros, because UDS_ALIGNRIGHT places it against its buddy edit.
struct Control {
    int id;
    Kind kind;
    const char16_t* text;
    int x, y, width, height;
    int limit = 0;  // characters of an edit; the range of an up-down or trackbar below
    int low = 0;
    int high = 0;
};

// The up-downs' buddies are the edits made just before them.
const Control kGeneralControls[] = {
    {3100, Kind::group, kBatchInOutGroup, 6, 4, 250, 66},
    {3103, Kind::label, kBatchInputFilesLabel, 12, 23, 84, 15},
    {kInputAll, Kind::first_radio, kBatchInputAll, 100, 21, 64, 18},
    {kInputSelected, Kind::radio, kBatchInputSelected, 168, 21, 84, 18},
    {3101, Kind::label, kBatchFormatLabel, 12, 47, 98, 15},
    {kFormatCombo, Kind::list, nullptr, 112, 43, 136, 200},
    {3110, Kind::group, kBatchFormatGroup, 262, 4, 252, 132},
    {3120, Kind::label, kBatchQualityLabel, 272, 27, 40, 15},
    {kQualityEdit, Kind::number, nullptr, 314, 24, 48, 20, 3},
    {kQualityUpDown, Kind::updown, nullptr, 0, 0, 0, 0, 0, 1, 100},
    {3123, Kind::label, kBatchSamplingLabel, 272, 53, 64, 15},
    {kSampling41, Kind::first_radio, kBatchSampling41, 340, 51, 50, 18},
    {kSampling11, Kind::radio, kBatchSampling11, 394, 51, 50, 18},
    {kSizeTargetCheck, Kind::check, kBatchSizeTargetCheck, 272, 77, 170, 18},
    {kSizeEdit, Kind::number, nullptr, 290, 101, 60, 20, 4},
    {kSizeUpDown, Kind::updown, nullptr, 0, 0, 0, 0, 0, 1, 32767},
    {3129, Kind::label, kBatchSizeUnitLabel, 356, 104, 60, 15},
    {3111, Kind::label, kBatchPngLevelLabel, 272, 27, 70, 15},
    {kPngLevelEdit, Kind::number, nullptr, 346, 24, 40, 20, 1},
    {kPngLevelUpDown, Kind::updown, nullptr, 0, 0, 0, 0, 0, 0, 9},
    {3114, Kind::label, kBatchPngLevelNote, 272, 53, 236, 15},
    {3130, Kind::label, kBatchMarkersLabel, 272, 27, 64, 15},
    {kMarkersCombo, Kind::list, nullptr, 340, 23, 164, 200},
    {3115, Kind::label, kBatchFormatNote, 272, 27, 236, 30},
    {3140, Kind::group, kBatchTransformGroup, 6, 74, 250, 142},
    {3141, Kind::label, kBatchReduceLabel, 16, 97, 40, 15},
    {kReduceCombo, Kind::list, nullptr, 60, 93, 80, 200},
    {3143, Kind::label, kBatchReduceSizeLabel, 16, 123, 40, 15},
    {kReduceSizeEdit, Kind::number, nullptr, 60, 120, 60, 20, 4},
    {3145, Kind::label, kBatchPixelsLabel, 126, 123, 60, 15},
    {3146, Kind::label, kBatchAspectNote, 16, 147, 230, 15},
    {3147, Kind::label, kBatchSharpenLabel, 16, 173, 56, 15},
    {kSharpenCombo, Kind::list, nullptr, 76, 169, 70, 200},
    {3149, Kind::label, kBatchRotationLabel, 156, 173, 30, 15},
    {kRotationCombo, Kind::list, nullptr, 188, 169, 62, 200},
    {3160, Kind::group, kBatchOutputFileGroup, 262, 140, 252, 150},
    {kNameInput, Kind::first_radio, kBatchNamingItems[0], 272, 158, 96, 18},
    {kNameExif, Kind::radio, kBatchNamingItems[1], 372, 158, 130, 18},
    {kNameSequence, Kind::radio, kBatchNamingItems[2], 272, 182, 52, 18},
    {3164, Kind::label, kBatchDigitsLabel, 330, 185, 16, 15},
    {kDigitsEdit, Kind::number, nullptr, 348, 182, 36, 20, 1},
    {kDigitsUpDown, Kind::updown, nullptr, 0, 0, 0, 0, 0, 1, 5},
    {3167, Kind::label, kBatchStartLabel, 392, 185, 30, 15},
    {kStartEdit, Kind::number, nullptr, 424, 182, 62, 20, 4},
    {kStartUpDown, Kind::updown, nullptr, 0, 0, 0, 0, 0, 0, 9999},
    {kPrefixCheck, Kind::check, kBatchPrefixCheck, 272, 208, 92, 18},
    {kPrefixEdit, Kind::text, nullptr, 368, 207, 136, 20, int(kBatchNameTextChars)},
    {kSuffixCheck, Kind::check, kBatchSuffixCheck, 272, 232, 92, 18},
    {kSuffixEdit, Kind::text, nullptr, 368, 231, 136, 20, int(kBatchNameTextChars)},
    {kSubfolderCheck, Kind::check, kBatchSubfolderCheck, 272, 256, 92, 18},
    {kSubfolderEdit, Kind::text, nullptr, 368, 255, 136, 20, int(kBatchNameTextChars)},
    {kHtmlCheck, Kind::check, kBatchHtmlCheck, 12, 226, 244, 18},
    {kDeleteCheck, Kind::check, kBatchDeleteCheck, 12, 250, 122, 18},
    {kRecycleCheck, Kind::check, kBatchRecycleCheck, 138, 250, 112, 18},
    {3190, Kind::label, kBatchDetailLabel, 12, 327, 56, 15},
    {kSummary, Kind::read_only, nullptr, 72, 324, 360, 20},
    {kReset, Kind::button, kBatchResetButton, 440, 322, 70, 24},
};

// The detail page. Only 3202 starts a group, so the seven depth radios form a single group. Each
// amount row is a check, an edit, an up-down and a trackbar at consecutive ids, and each trim row
// is a label, an edit and an up-down, so the trim edits are three ids apart.
const Control kDetailControls[] = {
    {3200, Kind::group, kBatchFormatGroup, 6, 4, 250, 190},
    {3201, Kind::label, kBatchDepthLabel, 16, 22, 80, 15},
    {3202, Kind::first_radio, kBatchDepthItems[0], 24, 42, 112, 18},
    {3203, Kind::radio, kBatchDepthItems[1], 24, 62, 112, 18},
    {3204, Kind::radio, kBatchDepthItems[2], 24, 82, 112, 18},
    {3205, Kind::radio, kBatchDepthItems[3], 24, 102, 112, 18},
    {3206, Kind::radio, kBatchDepthItems[4], 24, 122, 112, 18},
    {3207, Kind::radio, kBatchDepthItems[5], 24, 142, 112, 18},
    {3208, Kind::radio, kBatchDepthItems[6], 24, 162, 130, 18},
    {kInterlaceCheck, Kind::check, kBatchInterlaceCheck, 140, 42, 112, 18},
    {kProgressiveCheck, Kind::check, kBatchProgressiveCheck, 140, 64, 112, 18},
    {kCommentCheck, Kind::check, kBatchCommentCheck, 140, 86, 112, 18},
    {kCommentButton, Kind::button, kBatchCommentButton, 156, 110, 60, 22},
    {3220, Kind::group, kBatchCorrectionGroup, 262, 4, 252, 154},
    {kAutoLevelsCheck, Kind::check, kBatchAutoLevelsCheck, 268, 22, 200, 18},
    {3230, Kind::check, kBatchAmountChecks[0], 268, 48, 90, 18},
    {3231, Kind::amount, nullptr, 358, 47, 50, 20, 4},
    {3232, Kind::updown, nullptr, 0, 0, 0, 0, 0, -100, 100},
    {3233, Kind::trackbar, nullptr, 410, 45, 100, 24, 0, -100, 100},
    {3240, Kind::check, kBatchAmountChecks[1], 268, 74, 90, 18},
    {3241, Kind::amount, nullptr, 358, 73, 50, 20, 4},
    {3242, Kind::updown, nullptr, 0, 0, 0, 0, 0, -100, 100},
    {3243, Kind::trackbar, nullptr, 410, 71, 100, 24, 0, -100, 100},
    {3250, Kind::check, kBatchAmountChecks[2], 268, 100, 90, 18},
    {3251, Kind::amount, nullptr, 358, 99, 50, 20, 4},
    {3252, Kind::updown, nullptr, 0, 0, 0, 0, 0, -255, 255},
    {3253, Kind::trackbar, nullptr, 410, 97, 100, 24, 0, -255, 255},
    {3260, Kind::check, kBatchAmountChecks[3], 268, 126, 90, 18},
    {3261, Kind::amount, nullptr, 358, 125, 50, 20, 4},
    {3262, Kind::updown, nullptr, 0, 0, 0, 0, 0, -180, 180},
    {3263, Kind::trackbar, nullptr, 410, 123, 100, 24, 0, -180, 180},
    {3270, Kind::group, kBatchTransformGroup, 262, 162, 252, 144},
    {kTrimCheck, Kind::check, kBatchTrimCheck, 272, 180, 120, 18},
    {3272, Kind::label, kBatchTrimLabels[0], 280, 209, 40, 15},
    {3273, Kind::number, nullptr, 324, 206, 62, 20, 4},
    {3274, Kind::updown, nullptr, 0, 0, 0, 0, 0, 0, 9999},
    {3275, Kind::label, kBatchTrimLabels[1], 280, 233, 40, 15},
    {3276, Kind::number, nullptr, 324, 230, 62, 20, 4},
    {3277, Kind::updown, nullptr, 0, 0, 0, 0, 0, 0, 9999},
    {3278, Kind::label, kBatchTrimLabels[2], 280, 257, 40, 15},
    {3279, Kind::number, nullptr, 324, 254, 62, 20, 4},
    {3280, Kind::updown, nullptr, 0, 0, 0, 0, 0, 0, 9999},
    {3281, Kind::label, kBatchTrimLabels[3], 280, 281, 40, 15},
    {3282, Kind::number, nullptr, 324, 278, 62, 20, 4},
    {3283, Kind::updown, nullptr, 0, 0, 0, 0, 0, 0, 9999},
    {3284, Kind::label, kBatchTrimNote, 394, 209, 114, 15},
    {kCompletionCheck, Kind::check, kBatchCompletionCheck, 12, 204, 230, 18},
};

// The four amounts: check, edit, up-down and trackbar at these ids + 0..3.
constexpr int kAmountChecks[4] = {kBrightnessCheck, kContrastCheck, kSaturationCheck, kHueCheck};
// The rule each amount edit's text is read and settled with, in the order of kAmountChecks.
constexpr BatchEdit kAmountEdits[4] = {BatchEdit::brightness, BatchEdit::contrast, BatchEdit::saturation,
                                       BatchEdit::hue};

// The module the shell recorded, or the executable's own module when none is recorded.
HINSTANCE instance() {
    return g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr);
}

// Creates a visible child whose menu handle is the control's id, so GetDlgItem and WM_COMMAND see
// that id. It gets the shared UI font, and a null text becomes an empty one.
HWND make(HWND parent, const wchar_t* cls, const char16_t* text, DWORD style, const Control& c,
          DWORD ex = 0) {
    HWND child = CreateWindowExW(ex, cls, text ? wide(text) : L"", WS_CHILD | WS_VISIBLE | style, c.x, c.y,
                                 c.width, c.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance(), nullptr);
    if (child) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    return child;
}

void create_controls(HWND page, const Control* controls, size_t count) {
    // Carried across iterations: an up-down takes the edit made most recently, so each up-down
    // entry must follow its edit in the table.
    HWND last_edit = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const Control& c = controls[i];
        switch (c.kind) {
            case Kind::group: make(page, L"BUTTON", c.text, BS_GROUPBOX | WS_GROUP, c); break;
            case Kind::label: make(page, L"STATIC", c.text, SS_LEFT | WS_GROUP, c); break;
            case Kind::first_radio:
                make(page, L"BUTTON", c.text, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, c);
                break;
            case Kind::radio: make(page, L"BUTTON", c.text, BS_AUTORADIOBUTTON, c); break;
            case Kind::check:
                make(page, L"BUTTON", c.text, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, c);
                break;
            case Kind::button: make(page, L"BUTTON", c.text, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, c); break;
            case Kind::number:
            case Kind::amount:
            case Kind::text:
            case Kind::read_only: {
                DWORD style = WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL;
                if (c.kind == Kind::number) style |= ES_NUMBER | ES_RIGHT;
                if (c.kind == Kind::amount) style |= ES_RIGHT;
                if (c.kind == Kind::read_only) style |= ES_READONLY;
                last_edit = make(page, L"EDIT", nullptr, style, c, WS_EX_CLIENTEDGE);
                // A limit of 0 leaves the edit's default length.
                if (c.limit) SendMessageW(last_edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
                break;
            }
            case Kind::updown: {
                HWND updown = make(page, UPDOWN_CLASSW, nullptr,
                                   UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, c);
                // The buddy is set before the range; UDS_SETBUDDYINT then writes each position
                // into that edit as a plain number.
                SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(last_edit), 0);
                // UDM_SETRANGE32 takes the low bound in wParam and the high bound in lParam. The
                // control reads them as signed, so lows such as -255 work.
                SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(c.low), static_cast<LPARAM>(c.high));
                break;
            }
            case Kind::list:
                make(page, L"COMBOBOX", nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP | WS_TABSTOP, c);
                break;
            case Kind::trackbar: {
                HWND bar =
                    make(page, TRACKBAR_CLASSW, nullptr, TBS_HORZ | TBS_NOTICKS | WS_GROUP | WS_TABSTOP, c);
                SendMessageW(bar, TBM_SETRANGEMIN, FALSE, c.low);
                SendMessageW(bar, TBM_SETRANGEMAX, FALSE, c.high);
                // Some trackbars place the thumb anew only when the position changes, and the
                // thumb was placed for the default range: parked at the end here, the amount
                // shown later (often 0, the position the bar starts at) always moves it.
                SendMessageW(bar, TBM_SETPOS, TRUE, c.high);
                // Page Up and Page Down move the thumb by 10.
                SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
                break;
            }
        }
    }
}

void fill_list(HWND page, int id, const char16_t* const* items, int count) {
    // Items are appended in order, and a drop-down list without CBS_SORT keeps that order, so an
    // item's index is the setting's value. The counts passed in must match the text arrays.
    HWND list = GetDlgItem(page, id);
    for (int i = 0; i < count; ++i)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(items[i])));
}

// A control of either page.
HWND item(BatchWindow* b, int id) {
    // Looks in the general page first, then the detail page, and gives null when neither has the
    // id. enable and show skip null, which lets them walk id ranges that have gaps.
    HWND found = GetDlgItem(b->general, id);
    return found ? found : GetDlgItem(b->detail, id);
}

bool checked(BatchWindow* b, int id) {
    return SendMessageW(item(b, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void set_checked(BatchWindow* b, int id, bool on) {
    SendMessageW(item(b, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void enable(BatchWindow* b, int first, int last, bool on) {
    // Every id from first to last inclusive is enabled or disabled, labels included.
    for (int id = first; id <= last; ++id)
        if (HWND control = item(b, id)) EnableWindow(control, on ? TRUE : FALSE);
}

void show(BatchWindow* b, int first, int last, bool on) {
    for (int id = first; id <= last; ++id)
        if (HWND control = item(b, id)) ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

std::u16string text_of(BatchWindow* b, int id) {
    wchar_t text[MAX_PATH] = {};
    // Text beyond MAX_PATH - 1 characters is cut off.
    GetWindowTextW(item(b, id), text, MAX_PATH);
    return u16(text);
}

void set_text(BatchWindow* b, int id, const std::u16string& text) {
    SetWindowTextW(item(b, id), wide(text));
}

void set_number(BatchWindow* b, int id, int32_t value) {
    // std::to_wstring gives plain decimals with a leading minus for negatives, which number_in
    // reads back unchanged.
    set_text(b, id, u16(std::to_wstring(value).c_str()));
}

int32_t number_in(BatchWindow* b, int id, int32_t low, int32_t high) {
    // What the up-down's buddy holds, read as the up-down would, held to its range.
    const std::u16string text = text_of(b, id);
    int64_t number = 0;
    bool negative = false;
    // Accepts leading spaces and one sign, and stops at the first non-digit. For example, " -12a"
    // with range 0-9999 reads -12 and is raised to 0, while an empty text reads 0 and is raised to
    // the low bound.
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (number < 1000000) number = number * 10 + (text[i] - u'0');
    if (negative) number = -number;
    if (number < low) number = low;
    if (number > high) number = high;
    return int32_t(number);
}

void select_item(BatchWindow* b, int id, int index) {
    SendMessageW(item(b, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int selected_item(BatchWindow* b, int id) {
    // CB_ERR, which is -1, when nothing is selected.
    return static_cast<int>(SendMessageW(item(b, id), CB_GETCURSEL, 0, 0));
}

// ---- The rules that follow the settings

void update_reduce_enabling(BatchWindow* b) {
    // Id ranges take in the labels together with their controls: 3141-3142 for the mode and
    // 3143-3146 for the size and its notes.
    const BatchEnabling e = batch_enabling(b->settings);
    enable(b, 3141, 3142, e.reduce_mode);
    enable(b, 3143, 3146, e.reduce_size);
}

void update_sharpen_enabling(BatchWindow* b) {
    enable(b, 3147, 3148, batch_enabling(b->settings).sharpen);
}

void update_correction_enabling(BatchWindow* b) {
    // Enables every id from kAutoLevelsCheck through 3263, the last amount trackbar, as one block.
    enable(b, kAutoLevelsCheck, 3263, batch_enabling(b->settings).corrections);
}

void update_trimming_enabling(BatchWindow* b) {
    enable(b, kTrimCheck, 3283, batch_enabling(b->settings).trimming);
}

// Only one of the four format panels is shown at a time. Their first labels all sit at 272,27 on
// the same spot, so each show range must stay within its own panel.
void update_format_controls(BatchWindow* b) {
    const BatchFormatControls shown = batch_format_controls(b->settings.format);
    show(b, 3120, 3129, shown == BatchFormatControls::jpeg);
    show(b, 3111, 3114, shown == BatchFormatControls::png);
    show(b, 3130, 3131, shown == BatchFormatControls::jpeg_transform);
    show(b, 3115, 3115, shown == BatchFormatControls::note_only);
    const BatchEnabling e = batch_enabling(b->settings);
    // Within the shown JPEG panel, the quality (3120-3122) and the size target (3127-3129) follow
    // their own enabling rules.
    enable(b, 3120, 3122, e.quality);
    enable(b, 3127, 3129, e.size_target);
}

void update_depth_controls(BatchWindow* b) {
    // Each depth radio from kBatchDepth24 on is enabled according to whether the current format
    // allows that depth. The loop in show_depth starts at kBatchDepthSource instead.
    for (int depth = kBatchDepth24; depth <= kBatchDepthGrey; ++depth)
        enable(b, kDepthFirst + depth, kDepthFirst + depth,
               batch_bit_depth_allowed(b->settings.format, depth));
    const BatchDetailChecks checks = batch_detail_checks(b->settings.format);
    enable(b, kInterlaceCheck, kInterlaceCheck, checks.interlace);
    enable(b, kProgressiveCheck, kProgressiveCheck, checks.progressive);
    enable(b, kCommentCheck, kCommentButton, checks.comment);
}

void show_depth(BatchWindow* b) {
    // Checks the radio of the current depth and unchecks every other one, since BM_SETCHECK does
    // not clear the other radios in a group.
    for (int depth = kBatchDepthSource; depth <= kBatchDepthGrey; ++depth)
        set_checked(b, kDepthFirst + depth, depth == b->settings.bit_depth);
}

void update_naming_enabling(BatchWindow* b) {
    const BatchEnabling e = batch_enabling(b->settings);
    // The range 3164-3169 takes in the digits and start labels, edits and up-downs.
    enable(b, 3164, 3169, e.sequence);
    enable(b, kPrefixEdit, kPrefixEdit, e.prefix_text);
    enable(b, kSuffixEdit, kSuffixEdit, e.suffix_text);
    enable(b, kSubfolderEdit, kSubfolderEdit, e.subfolder_text);
}

void update_detail_summary(BatchWindow* b) {
    set_text(b, kSummary, detail_summary(b->settings));
}

// A new output format: the chosen bit depth went back to "指定なし" (set_batch_format); the
// radios and the summary follow.
void reset_bit_depth(BatchWindow* b) {
    show_depth(b);
    update_detail_summary(b);
}

// Copies the detail page's checks and depth radios from the settings. It runs after a reset, and
// after read_batch_controls settles values, since either may change them.
void show_detail_flags(BatchWindow* b) {
    const BatchSettings& s = b->settings;
    show_depth(b);
    set_checked(b, kInterlaceCheck, s.interlace);
    set_checked(b, kProgressiveCheck, s.progressive);
    set_checked(b, kCommentCheck, s.comment_on);
    set_checked(b, kAutoLevelsCheck, s.auto_levels);
    set_checked(b, kBrightnessCheck, s.brightness_on);
    set_checked(b, kContrastCheck, s.contrast_on);
    set_checked(b, kSaturationCheck, s.saturation_on);
    set_checked(b, kHueCheck, s.hue_on);
    set_checked(b, kTrimCheck, s.trim_on);
}

// Only writes values into the controls of both pages. Which controls are shown and enabled comes
// from apply_all_rules, which create_batch_tabs calls next.
void show_settings(BatchWindow* b) {
    const BatchSettings& s = b->settings;
    select_item(b, kFormatCombo, s.format);
    set_number(b, kPngLevelEdit, s.png_level);
    set_number(b, kQualityEdit, s.jpeg_quality);
    // Any sampling other than 2 shows as the first radio; the command handler stores only 2 or 0.
    set_checked(b, kSampling41, s.jpeg_sampling != 2);
    set_checked(b, kSampling11, s.jpeg_sampling == 2);
    set_checked(b, kSizeTargetCheck, s.size_target_on);
    set_number(b, kSizeEdit, s.size_target_kb);
    select_item(b, kMarkersCombo, s.markers);
    select_item(b, kReduceCombo, s.reduce_mode);
    set_number(b, kReduceSizeEdit, s.reduce_size);
    select_item(b, kSharpenCombo, s.sharpen);
    select_item(b, kRotationCombo, s.rotation);
    // The naming radios have consecutive ids from kNameInput, so mode 0, 1 or 2 picks kNameInput,
    // kNameExif or kNameSequence by offset.
    set_checked(b, kNameInput + s.naming_mode, true);
    set_number(b, kDigitsEdit, s.digits);
    set_number(b, kStartEdit, s.start);
    set_checked(b, kPrefixCheck, s.prefix_on);
    set_text(b, kPrefixEdit, s.prefix);
    set_checked(b, kSuffixCheck, s.suffix_on);
    set_text(b, kSuffixEdit, s.suffix);
    set_checked(b, kSubfolderCheck, s.subfolder_on);
    set_text(b, kSubfolderEdit, s.subfolder);
    set_checked(b, kDeleteCheck, s.delete_inputs);
    set_checked(b, kRecycleCheck, s.recycle);
    set_checked(b, kHtmlCheck, s.html);
    const int32_t amounts[4] = {s.brightness, s.contrast, s.saturation, s.hue};
    for (int i = 0; i < 4; ++i) {
        set_number(b, kAmountChecks[i] + 1, amounts[i]);
        // For each amount, the edit is the check's id plus 1 and the trackbar is the check's id
        // plus 3.
        SendMessageW(item(b, kAmountChecks[i] + 3), TBM_SETPOS, TRUE, amounts[i]);
    }
    // The trim edits are three ids apart (label, edit, up-down), so kTrimFirstEdit + 3 * i is the
    // i-th edit.
    for (int i = 0; i < 4; ++i) set_number(b, kTrimFirstEdit + 3 * i, s.trim[size_t(i)]);
    set_checked(b, kCompletionCheck, s.completion_box);
    show_detail_flags(b);
    // "選択済み" only means something when some, but not all, files are marked.
    const bool some_marked = b->marked_count > 0 && size_t(b->marked_count) < b->records.size();
    set_checked(b, some_marked ? kInputSelected : kInputAll, true);
    enable(b, kInputSelected, kInputSelected, some_marked);
}

// The full set of show and enable rules. A format change runs most of these one by one instead.
void apply_all_rules(BatchWindow* b) {
    update_reduce_enabling(b);
    update_sharpen_enabling(b);
    update_correction_enabling(b);
    update_trimming_enabling(b);
    update_format_controls(b);
    update_depth_controls(b);
    update_naming_enabling(b);
    enable(b, kRecycleCheck, kRecycleCheck, batch_enabling(b->settings).recycle);
    update_detail_summary(b);
}

// ---- Edits

BatchEdit settled_edit(int id, bool* known) {
    *known = true;
    // Maps an edit id to the rule that tidies its text when it loses focus. Every other id sets
    // *known to false, and the return value is then a filler that the caller ignores.
    switch (id) {
        case kQualityEdit: return BatchEdit::quality;
        case kDigitsEdit: return BatchEdit::digits;
        case kStartEdit: return BatchEdit::start;
        case 3231: return BatchEdit::brightness;
        case 3241: return BatchEdit::contrast;
        case 3251: return BatchEdit::saturation;
        case 3261: return BatchEdit::hue;
        case 3273:
        case 3276:
        case 3279:
        case 3282: return BatchEdit::trim;
        default: *known = false; return BatchEdit::trim;
    }
}

// The index of the amount whose edit has this id, or -1 for any other id.
int amount_index(int edit_id) {
    for (int i = 0; i < 4; ++i)
        if (edit_id == kAmountChecks[i] + 1) return i;
    return -1;
}

void on_batch_edit_change(BatchWindow* b, int id, int code) {
    // On losing focus, the text is written back only when settling changed it, so an edit that is
    // already valid is left untouched.
    if (code == EN_KILLFOCUS) {
        bool known = false;
        const BatchEdit edit = settled_edit(id, &known);
        if (!known) return;
        const std::u16string text = text_of(b, id);
        const std::u16string settled = settle_edit_text(edit, text);
        if (settled != text) set_text(b, id, settled);
    } else if (code == EN_CHANGE) {
        const int i = amount_index(id);
        if (i < 0) return;
        // The trackbar follows the typed amount at once, held to its range.
        const int32_t value = batch_edit_value(kAmountEdits[i], text_of(b, id));
        SendMessageW(item(b, kAmountChecks[i] + 3), TBM_SETPOS, TRUE, value);
    }
}

}  // namespace

// Builds the tab control and both pages, fills the lists, then writes the settings in. Setting
// texts sends EN_CHANGE to the page, which reaches on_batch_command. pages_ready stays false until
// then, so those notifications are ignored rather than written back into the settings.
void create_batch_tabs(BatchWindow* b) {
    HWND tab = CreateWindowExW(
        0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | TCS_FIXEDWIDTH, 4, 57, 532, 386,
        b->panel, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTab)), instance(), nullptr);
    b->tab = tab;
    SendMessageW(tab, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    // Each tab is 264 by 17, so two of them span almost the whole 532-wide control.
    SendMessageW(tab, TCM_SETITEMSIZE, 0, MAKELPARAM(264, 17));
    for (int i = 0; i < 2; ++i) {
        TCITEMW tab_item = {};
        tab_item.mask = TCIF_TEXT;
        tab_item.pszText = const_cast<wchar_t*>(wide(kBatchTabTexts[i]));
        SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab_item));
    }
    // Both pages are children of the tab control at the same spot below the tab row. Only the
    // general page starts visible, because TCM_SETCURSEL below sends no change notification to
    // switch them.
    b->general = CreateWindowExW(
        0, L"Pexaron_tabbase_class", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 5, 25, 520, 354, tab,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGeneralPage)), instance(), nullptr);
    b->detail =
        CreateWindowExW(0, L"Pexaron_tabbase_class", L"", WS_CHILD | WS_CLIPSIBLINGS, 5, 25, 520, 354, tab,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDetailPage)), instance(), nullptr);
    create_controls(b->general, kGeneralControls, sizeof kGeneralControls / sizeof kGeneralControls[0]);
    create_controls(b->detail, kDetailControls, sizeof kDetailControls / sizeof kDetailControls[0]);
    fill_list(b->general, kFormatCombo, kBatchFormatItems, 6);
    fill_list(b->general, kMarkersCombo, kBatchMarkersItems, 3);
    fill_list(b->general, kReduceCombo, kBatchReduceItems, 4);
    fill_list(b->general, kSharpenCombo, kBatchSharpenItems, 4);
    fill_list(b->general, kRotationCombo, kBatchRotationItems, 4);
    b->pages_ready = false;
    show_settings(b);
    apply_all_rules(b);
    b->pages_ready = true;
    SendMessageW(tab, TCM_SETCURSEL, 0, 0);
}

void on_batch_tab_change(BatchWindow* b) {
    // Focus moves to the batch window first, so no control on the page being hidden keeps it.
    SetFocus(b->window);
    const bool general = SendMessageW(b->tab, TCM_GETCURSEL, 0, 0) == 0;
    ShowWindow(b->general, general ? SW_SHOW : SW_HIDE);
    ShowWindow(b->detail, general ? SW_HIDE : SW_SHOW);
}

void on_batch_command(BatchWindow* b, int control, int code, HWND from) {
    (void)from;
    // Notifications sent while the pages are being filled are dropped until create_batch_tabs sets
    // pages_ready.
    if (!b->pages_ready) return;
    BatchSettings& s = b->settings;
    // Buttons, checks and radios act only on BN_CLICKED; lists act on CBN_SELCHANGE.
    const bool clicked = code == BN_CLICKED;
    switch (control) {
        case kBrowse:
            if (clicked) {
                wchar_t folder[MAX_PATH] = {};
                GetWindowTextW(b->combo, folder, MAX_PATH);
                wchar_t current[MAX_PATH] = {};
                // The current directory is saved around the folder browser and restored
                // afterwards. A length of 0, or one not below MAX_PATH, means it could not be
                // saved, and it is then left as the browser set it.
                const DWORD kept = GetCurrentDirectoryW(MAX_PATH, current);
                if (browse_for_folder(wide(kBatchBrowseTitle), folder, b->window))
                    push_output_folder_history(b, folder);
                if (kept && kept < MAX_PATH) SetCurrentDirectoryW(current);
            }
            return;
        case kPreview:
            if (clicked) open_output_preview(b);
            return;
        case kNameCheck:
            if (clicked) open_name_check(b);
            return;
        case kRun:
            if (clicked) run_batch_conversion(b);
            return;
        case kClose:
            if (clicked) SendMessageW(b->window, WM_CLOSE, 0, 0);
            return;
        case kFormatCombo:
            if (code != CBN_SELCHANGE) return;
            // A format change runs every rule that depends on the format. It then redraws the
            // depth radios and the summary, because set_batch_format has reset the chosen depth.
            set_batch_format(&s, selected_item(b, kFormatCombo));
            update_reduce_enabling(b);
            update_sharpen_enabling(b);
            update_correction_enabling(b);
            update_trimming_enabling(b);
            update_format_controls(b);
            update_depth_controls(b);
            reset_bit_depth(b);
            return;
        case kSampling41:
        case kSampling11:
            // Only the radio that ends up checked changes the setting: 2 for kSampling11 and 0 for
            // kSampling41.
            if (clicked && checked(b, control)) s.jpeg_sampling = control == kSampling11 ? 2 : 0;
            return;
        case kSizeTargetCheck:
            if (!clicked) return;
            s.size_target_on = checked(b, control);
            update_format_controls(b);
            return;
        case kMarkersCombo:
            if (code == CBN_SELCHANGE) s.markers = selected_item(b, control);
            return;
        case kSharpenCombo:
            if (code == CBN_SELCHANGE) s.sharpen = selected_item(b, control);
            return;
        case kRotationCombo:
            if (code == CBN_SELCHANGE) s.rotation = selected_item(b, control);
            return;
        case kReduceCombo:
            if (code != CBN_SELCHANGE) return;
            s.reduce_mode = selected_item(b, control);
            update_reduce_enabling(b);
            return;
        case kNameInput:
        case kNameExif:
        case kNameSequence: {
            // The three naming radios have consecutive ids, so the offset is mode 0, 1 or 2. A
            // click on the mode already set changes nothing.
            const int32_t mode = control - kNameInput;
            if (!clicked || !checked(b, control) || s.naming_mode == mode) return;
            s.naming_mode = mode;
            update_naming_enabling(b);
            return;
        }
        case kPrefixCheck:
        case kSuffixCheck:
        case kSubfolderCheck:
            if (!clicked) return;
            (control == kPrefixCheck   ? s.prefix_on
             : control == kSuffixCheck ? s.suffix_on
                                       : s.subfolder_on) = checked(b, control);
            update_naming_enabling(b);
            return;
        case kDeleteCheck:
            if (!clicked) return;
            s.delete_inputs = checked(b, control);
            // Recycling can be chosen only while inputs are deleted.
            enable(b, kRecycleCheck, kRecycleCheck, s.delete_inputs != 0);
            return;
        case kRecycleCheck:
            if (clicked) s.recycle = checked(b, control);
            return;
        case kHtmlCheck:
            if (clicked) s.html = checked(b, control);
            return;
        case kCompletionCheck:
            if (clicked) s.completion_box = checked(b, control);
            return;
        case kReset:
            if (!clicked) return;
            reset_detail_settings(&s);
            show_detail_flags(b);
            update_detail_summary(b);
            return;
        case kCommentButton:
            if (clicked)
                DialogBoxParamW(instance(), MAKEINTRESOURCEW(5900), b->window, comment_create_dialog_proc,
                                reinterpret_cast<LPARAM>(&s.comment));
            return;
        default: break;
    }
    // For the depth radios, only the one that becomes checked sets the depth, taken as its offset
    // from kDepthFirst.
    if (control >= kDepthFirst && control <= kDepthLast) {
        if (clicked && checked(b, control)) {
            s.bit_depth = control - kDepthFirst;
            update_detail_summary(b);
        }
        return;
    }
    // Each plain detail check maps to one int32_t flag, stored as 1 or 0, and a click refreshes
    // the summary.
    int32_t* flag = nullptr;
    switch (control) {
        case kInterlaceCheck: flag = &s.interlace; break;
        case kProgressiveCheck: flag = &s.progressive; break;
        case kCommentCheck: flag = &s.comment_on; break;
        case kAutoLevelsCheck: flag = &s.auto_levels; break;
        case kBrightnessCheck: flag = &s.brightness_on; break;
        case kContrastCheck: flag = &s.contrast_on; break;
        case kSaturationCheck: flag = &s.saturation_on; break;
        case kHueCheck: flag = &s.hue_on; break;
        case kTrimCheck: flag = &s.trim_on; break;
        default: break;
    }
    if (flag) {
        if (clicked) {
            *flag = checked(b, control) ? 1 : 0;
            update_detail_summary(b);
        }
        return;
    }
    // Anything left over is an edit notification; other codes are ignored.
    if (code == EN_KILLFOCUS || code == EN_CHANGE) on_batch_edit_change(b, control, code);
}

// Copies a moved amount trackbar's position into its edit, whose id is the check's plus 1. The
// EN_CHANGE this sends then sets the trackbar again through batch_edit_value, so the bar and the
// edit agree.
void on_batch_trackbar(BatchWindow* b, WPARAM wparam, HWND trackbar) {
    const int id = GetDlgCtrlID(trackbar);
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (id == kAmountChecks[i] + 3) index = i;
    if (index < 0) return;
    int32_t position = 0;
    switch (LOWORD(wparam)) {
        case TB_THUMBPOSITION:
        // The position comes in the high word. Sign-extending it through int16_t keeps negatives,
        // so 0xFF9C reads -100.
        case TB_THUMBTRACK: position = static_cast<int16_t>(HIWORD(wparam)); break;
        // TB_ENDTRACK carries no position, so it is read from the bar itself.
        case TB_ENDTRACK: position = static_cast<int32_t>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)); break;
        // Line, page, top and bottom moves end with an end-track that carries the value.
        default: return;
    }
    // For example, dragging the hue bar to -30 writes "-30" into the hue edit.
    set_number(b, kAmountChecks[index] + 1, position);
}

// Reads the typed values back into the settings, each number held to its up-down's range. Checks,
// radios and lists already update the settings as they are clicked, in on_batch_command.
void read_batch_controls(BatchWindow* b) {
    BatchSettings& s = b->settings;
    s.png_level = number_in(b, kPngLevelEdit, 0, 9);
    s.jpeg_quality = number_in(b, kQualityEdit, 1, 100);
    s.size_target_kb = number_in(b, kSizeEdit, 1, 32767);
    s.reduce_size = number_in(b, kReduceSizeEdit, 0, 9999);
    s.digits = number_in(b, kDigitsEdit, 1, 5);
    s.start = number_in(b, kStartEdit, 0, 9999);
    s.prefix = text_of(b, kPrefixEdit);
    s.suffix = text_of(b, kSuffixEdit);
    s.subfolder = text_of(b, kSubfolderEdit);
    int32_t* amounts[4] = {&s.brightness, &s.contrast, &s.saturation, &s.hue};
    for (int i = 0; i < 4; ++i)
        *amounts[i] = batch_edit_value(kAmountEdits[i], text_of(b, kAmountChecks[i] + 1));
    for (int i = 0; i < 4; ++i) s.trim[size_t(i)] = number_in(b, kTrimFirstEdit + 3 * i, 0, 9999);
    // settle_read_controls may change the reduce mode; only in that case are the combo and its
    // enabling redrawn.
    const int32_t reduce_before = s.reduce_mode;
    settle_read_controls(&s);
    if (s.reduce_mode != reduce_before) {
        select_item(b, kReduceCombo, s.reduce_mode);
        update_reduce_enabling(b);
    }
    show_detail_flags(b);
    update_detail_summary(b);
}

LRESULT CALLBACK tabbase_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Both pages share this procedure and find the batch state through batch_job_state, not
    // through the window. Without that state, commands, scrolls and clicks are ignored.
    BatchWindow* b = batch_job_state();
    switch (message) {
        case WM_COMMAND:
            if (b) on_batch_command(b, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_HSCROLL:
            // lParam is null for a window's own scroll bar, so only control trackbars are passed
            // on.
            if (b && lparam) on_batch_trackbar(b, wparam, reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Under themes, statics and buttons are painted on the window colour, the same colour
            // the page erases to.
            if (g_shell.themed) {
                SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // A click on empty page space takes focus away from an edit, which sends the
            // EN_KILLFOCUS that settles its text.
            if (b && b->window) SetFocus(b->window);
            return 0;
        case WM_ERASEBKGND: {
            // Under visual styles the tab control's body is the window colour.
            RECT client = {};
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client,
                     GetSysColorBrush(g_shell.themed ? COLOR_WINDOW : COLOR_BTNFACE));
            // A nonzero result tells the system the background has been erased.
            return 1;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
