/*
 * Pure rules for the single-image view window: placing it around a point and sizing it to the
 * image inside the work area, limiting edge and corner drags, stepping slide shows and animations,
 * choosing what a mouse move does, laying out the full-screen bar, and enabling or checking menu
 * commands. Each function works only from the values passed in and returns its answer, so the
 * caller passes current values on every event. Command states come from the `kCommandRules` table,
 * which gives each command id a `Need` that `view_command_state` tests against a
 * `ViewCommandContext`.
 */
#include "imagewin/core/single_view_rules.h"

#include <algorithm>

#include "codecs/file_type.h"

namespace {

// Saturates 64-bit intermediate results back to int32, so a sum such as left plus width that
// passes INT32_MAX ends there instead of wrapping.
int32_t clamp_to_i32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// One axis of the placement: the wanted start unless it lies before the area, pulled back so
// that the window ends inside the area.
int32_t place_axis(int64_t wanted, int32_t size, int32_t area_start, int32_t area_end) {
    // Otherwise the start is min(wanted, area_end - size): with area 0 to 1000, size 400 and
    // wanted 700 it becomes 600, so the window ends at 1000; the caller caps size at the area's
    // size, so this never lands before area_start.
    if (wanted < area_start) return area_start;
    return clamp_to_i32(std::min<int64_t>(wanted, int64_t(area_end) - size));
}

// The condition a command needs to be enabled, or for `background`, the test that decides its
// check mark.
enum class Need : uint8_t {
    image,             // an image is shown
    usable,            // an image is shown and its folder is not in a batch conversion
    usable_jpeg,       // usable, from a JPEG file
    usable_commented,  // usable, from a JPEG or PNG file (the comment dialog)
    metadata,          // an image with text data
    image_no_show,     // an image and no slide show running
    background,        // always; checked by the background index
};

struct CommandRule {
    int32_t id;
    Need need;
};

// The five background rows are told apart only by their offset from kCmdBackgroundWhite, which
// `view_command_state` compares with the background index.
constexpr CommandRule kCommandRules[] = {
    {kCmdRotateSaveRight, Need::usable_jpeg},
    {kCmdRotateSaveLeft, Need::usable_jpeg},
    {kCmdComment, Need::usable_commented},
    {kCmdDeleteFile, Need::usable},
    {kCmdPrintPreview, Need::usable},
    {kCmdTextData, Need::metadata},
    {kCmdCopyImage, Need::image},
    {kCmdHistogram, Need::image},
    {kCmdRotate90Right, Need::image},
    {kCmdRotate180, Need::image},
    {kCmdRotate90Left, Need::image},
    {kCmdFlipLeftRight, Need::image},
    {kCmdFlipTopBottom, Need::image},
    {kCmdColourCount, Need::image},
    {kCmdFileList, Need::image_no_show},
    {kCmdTurnLeft, Need::image_no_show},
    {kCmdTurnRight, Need::image_no_show},
    {kCmdZoomFit, Need::image_no_show},
    {kCmdZoomActualSize, Need::image_no_show},
    {kCmdZoomIn, Need::image_no_show},
    {kCmdZoomOut, Need::image_no_show},
    {kCmdFirstFile, Need::image_no_show},
    {kCmdLastFile, Need::image_no_show},
    {kCmdPreviousFile, Need::image_no_show},
    {kCmdNextFile, Need::image_no_show},
    {kCmdZoomToggle, Need::image},
    {kCmdZoom1000, Need::image},
    {kCmdZoom400, Need::image},
    {kCmdZoom200, Need::image},
    {kCmdZoom50, Need::image},
    {kCmdZoom25, Need::image},
    {kCmdZoom10, Need::image},
    {kCmdZoomPlus10, Need::image},
    {kCmdZoomMinus10, Need::image},
    {kCmdPanLeft, Need::image},
    {kCmdPanRight, Need::image},
    {kCmdPanUp, Need::image},
    {kCmdPanDown, Need::image},
    {kCmdBackgroundWhite, Need::background},
    {kCmdBackgroundWhite + 1, Need::background},
    {kCmdBackgroundWhite + 2, Need::background},
    {kCmdBackgroundWhite + 3, Need::background},
    {kCmdBackgroundBlack, Need::background},
};

}  // namespace

// Centres the client area (the display size) on client_centre by stepping back half the display
// and the frame's left and top insets, widens to min_width around the same centre, caps the size
// at the work area, then places each axis with `place_axis`.
ViewFrame place_view_window_rect(ViewPoint client_centre, int32_t display_width, int32_t display_height,
                                 const WindowFrameSize& frame, int32_t min_width,
                                 const ViewFrame& work_area) {
    // Negative display sizes count as 0, so the window is then the frame alone.
    const int64_t display_w = std::max(display_width, 0);
    const int64_t display_h = std::max(display_height, 0);
    // Example: centre x 500, display width 300, frame.left 8 gives left 342.
    int64_t left = int64_t(client_centre.x) - display_w / 2 - frame.left;
    const int64_t top = int64_t(client_centre.y) - display_h / 2 - frame.top;
    int64_t width = display_w + frame.width;
    if (width < min_width) {
        // The added width is split evenly: width 200 and min_width 300 move left by 50 so the
        // centre stays put.
        left -= (min_width - width) / 2;
        width = min_width;
    }
    int64_t height = display_h + frame.height;
    // An inverted work area counts as empty, which caps the window size at 0.
    const int64_t area_width = std::max<int64_t>(int64_t(work_area.right) - work_area.left, 0);
    const int64_t area_height = std::max<int64_t>(int64_t(work_area.bottom) - work_area.top, 0);
    width = std::min(width, area_width);
    height = std::min(height, area_height);
    ViewFrame out;
    out.left = place_axis(left, int32_t(width), work_area.left, work_area.right);
    out.top = place_axis(top, int32_t(height), work_area.top, work_area.bottom);
    out.right = clamp_to_i32(int64_t(out.left) + width);
    out.bottom = clamp_to_i32(int64_t(out.top) + height);
    return out;
}

// Side drags only cap the dragged dimension at the window limit by moving the dragged edge; corner
// drags leave the height as dragged and recompute the width from it so the client area keeps the
// image's aspect ratio, moving the left or right edge that the corner belongs to.
int32_t apply_view_sizing(int32_t edge, ViewFrame& rect, const SizingLimits& limits) {
    constexpr int32_t kLeft = 1, kRight = 2, kTop = 3, kTopLeft = 4, kTopRight = 5, kBottom = 6,
                      kBottomLeft = 7, kBottomRight = 8;
    switch (edge) {
        case kLeft:
        case kRight:
            // Example: window_width 800, left 100, right 1000 dragged by the left edge gives left
            // 200.
            if (int64_t(rect.right) - rect.left > limits.window_width) {
                if (edge == kLeft)
                    rect.left = clamp_to_i32(int64_t(rect.right) - limits.window_width);
                else
                    rect.right = clamp_to_i32(int64_t(rect.left) + limits.window_width);
            }
            return kSizingEdge;
        case kTop:
        case kBottom:
            if (int64_t(rect.bottom) - rect.top > limits.window_height) {
                if (edge == kTop)
                    rect.top = clamp_to_i32(int64_t(rect.bottom) - limits.window_height);
                else
                    rect.bottom = clamp_to_i32(int64_t(rect.top) + limits.window_height);
            }
            return kSizingEdge;
        case kTopLeft:
        case kTopRight:
        case kBottomLeft:
        case kBottomRight: {
            // Without an image size there is no ratio to keep, so the rectangle is left alone and
            // kSizingNone is returned.
            if (limits.image_width <= 0 || limits.image_height <= 0) return kSizingNone;
            const int64_t client_height =
                std::max<int64_t>(int64_t(rect.bottom) - rect.top - limits.frame.height, 0);
            // Example: height 600 with frame.height 40 gives client 560; an 800x400 image gives
            // 1120, plus frame.width 16 gives 1136; integer division rounds down.
            int64_t width = client_height * limits.image_width / limits.image_height + limits.frame.width;
            // The minimum is applied after the ratio, so a very narrow image still leaves the
            // window at least min_width wide.
            width = std::max<int64_t>(width, limits.min_width);
            if (edge == kTopLeft || edge == kBottomLeft)
                rect.left = clamp_to_i32(int64_t(rect.right) - width);
            else
                rect.right = clamp_to_i32(int64_t(rect.left) + width);
            return kSizingCorner;
        }
        default: return kSizingNone;
    }
}

// A show needs at least two files and, without looping, a file after the current one: 5 files with
// current 4 cannot start unless loop is set.
bool slide_show_can_start(int32_t file_count, int32_t current, bool loop) {
    if (file_count < 2) return false;
    return loop || current < file_count - 1;
}

int32_t slide_show_next_index(int32_t file_count, int32_t current, bool loop) {
    if (file_count <= 0) return -1;
    // A negative current (nothing loaded) starts at 0; past the end, looping wraps to 0 and
    // otherwise -1 means stop, e.g. 3 files with current 2.
    const int32_t next = current < 0 ? 0 : current + 1;
    if (next < file_count) return next;
    return loop ? 0 : -1;
}

bool slide_show_goes_on(int32_t file_count, int32_t loaded, bool loop) {
    // Decides after loading index `loaded` whether another file follows; unlike
    // `slide_show_can_start` it does not check the file count.
    return loop || loaded < file_count - 1;
}

uint32_t animation_delay_ms(int32_t delay) {
    // SetTimer raises anything shorter to its own minimum (10 ms).
    if (delay <= 0) return 10;
    // The delay counts 10 ms units: a delay of 7 gives 70 ms.
    return uint32_t(delay) * 10u;
}

// Wraps to frame 0 after the last frame or from an out-of-range frame; a positive loop_count is
// the number of passes left and drops by one at each wrap, ending when it was 1, while 0 or less
// loops forever. Example: 3 frames, current 2, loop_count 2 gives frame 0 with loop_count 1, and
// the next wrap ends.
AnimationTick step_animation(int32_t frame_count, int32_t current_frame, int32_t loop_count,
                             const int32_t* frame_delays) {
    AnimationTick tick;
    tick.loop_count = loop_count;
    // With no frames or no delay table the animation ends at once and the frame and delay fields
    // keep their defaults.
    if (frame_count <= 0 || !frame_delays) {
        tick.ended = true;
        return tick;
    }
    int32_t next = current_frame + 1;
    if (next >= frame_count || next < 0) {
        next = 0;
        if (loop_count > 0) {
            tick.loop_count = loop_count - 1;
            if (loop_count == 1) {
                tick.ended = true;
                return tick;
            }
        }
    }
    tick.frame = next;
    // The delay belongs to the frame just chosen, so it times how long that frame stays on show.
    tick.delay_ms = animation_delay_ms(frame_delays[next]);
    return tick;
}

// The checks run in priority order: an inactive app does nothing, a shown bar is always hidden,
// and a pointer in the top band of a tall enough client shows the bar before any cursor rule is
// tried.
HoverAction view_hover_action(const HoverInput& in) {
    if (!in.app_active) return HoverAction::none;
    if (in.bar_shown) return HoverAction::hide_bar;
    if (in.point.y < kBarHoverBand && in.client_height > kBarMinClientHeight) return HoverAction::show_bar;
    if (in.slide_show || in.cursor_visible) return HoverAction::none;
    // 64-bit differences keep far-apart points from overflowing; the cursor returns only after a
    // move of more than kCursorWakeDistance on either axis.
    const int64_t dx = int64_t(in.point.x) - in.hover_point.x;
    const int64_t dy = int64_t(in.point.y) - in.hover_point.y;
    if (dx > kCursorWakeDistance || -dx > kCursorWakeDistance || dy > kCursorWakeDistance ||
        -dy > kCursorWakeDistance)
        return HoverAction::show_cursor;
    return HoverAction::none;
}

FullScreenBarLayout full_screen_bar_layout(int32_t monitor_width, int32_t right_edge, int32_t button_width,
                                           int32_t separator_width) {
    // The spacer takes the monitor width left after a 4-pixel margin, right_edge, three buttons
    // and one separator, plus 1; e.g. 1920, 300, 24, 8 gives spacer 1537 and title 1528, both
    // floored at 0.
    const int64_t spacer =
        int64_t(monitor_width) - 4 - right_edge - 3 * int64_t(button_width) - separator_width + 1;
    FullScreenBarLayout out;
    out.spacer_width = clamp_to_i32(std::max<int64_t>(spacer, 0));
    out.title_width = clamp_to_i32(std::max<int64_t>(spacer - 1 - separator_width, 0));
    return out;
}

CommandState view_command_state(int32_t id, const ViewCommandContext& c) {
    const CommandRule* rule = nullptr;
    // The scan does not stop at a match, so if an id appears more than once the last row wins; an
    // id not in the table gets the default state.
    for (const CommandRule& r : kCommandRules)
        if (r.id == id) rule = &r;
    CommandState state;
    if (!rule) return state;
    // An image in a folder under batch conversion blocks the file-changing commands but not the
    // view commands.
    const bool usable = c.has_image && !c.folder_in_batch;
    switch (rule->need) {
        case Need::image: state.enabled = c.has_image; break;
        case Need::usable: state.enabled = usable; break;
        case Need::usable_jpeg: state.enabled = usable && c.source_format == kFileJpeg; break;
        case Need::usable_commented:
            state.enabled = usable && (c.source_format == kFileJpeg || c.source_format == kFilePng);
            // The comment command is also checked when the image carries a comment flag, but never
            // while it is disabled.
            state.checked = state.enabled && c.flag_comment != 0;
            break;
        case Need::metadata: state.enabled = c.has_image && c.flag_metadata != 0; break;
        case Need::image_no_show: state.enabled = c.has_image && !c.slide_show; break;
        // Background commands only get a check mark; their enabled field keeps its default.
        case Need::background: state.checked = id - kCmdBackgroundWhite == c.background_index; break;
    }
    return state;
}
