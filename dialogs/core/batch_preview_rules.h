// The output preview's geometry and title: how large the converted picture is shown, where the
// window goes in the work area, where the picture sits in its control, and which record the
// keys and clicks step to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/core/batch_run_rules.h"

struct BatchRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

struct BatchPreviewLayout {
    int32_t percent = 100;
    int32_t display_width = 0;  // the picture control's size
    int32_t display_height = 0;
    BatchRect window;  // the dialog: frame plus display, placed in the work area
};

// `frame_width` and `frame_height` are what the dialog's frame adds to its client area,
// `min_track_width` the system's smallest window width, `current` the dialog's rectangle now.
BatchPreviewLayout batch_preview_layout(int32_t image_width, int32_t image_height, int32_t frame_width,
                                        int32_t frame_height, const BatchRect& work_area,
                                        const BatchRect& current, int32_t min_track_width);

// percent "% / " size-in-KB (with "," every three digits) "KB" and the keys' help.
std::u16string batch_preview_title(int32_t percent, uint64_t file_bytes);

// Where the picture is drawn in a client area: scaled down to fit when it is larger, centred
// horizontally (at the left edge when the width binds) and vertically.
BatchRect batch_preview_picture_rect(int32_t client_width, int32_t client_height, int32_t image_width,
                                     int32_t image_height);

enum class BatchPreviewStep { next, previous, first, last };
// The eligible record the step reaches from `current` (-1 before the first); `current` itself
// when there is none in that direction.
int32_t batch_preview_step(const std::vector<BatchInputRecord>& records, int32_t format, bool selected_only,
                           int32_t current, BatchPreviewStep step);
