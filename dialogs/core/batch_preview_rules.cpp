/*
 * Sizes and places the output preview. batch_preview_layout fits the converted picture into the
 * work area less the dialog's frame, reports the scale as a whole percent, and centres the dialog
 * where it stands now. batch_preview_picture_rect fits the picture into the control's client area
 * with its own fixed-point scale, and batch_preview_title puts the percent and the size in
 * kilobytes into the caption. batch_preview_step walks the records to the next eligible one.
 */
#include "dialogs/core/batch_preview_rules.h"

#include "dialogs/core/dialog_texts.h"
#include "shell/core/shell_rules.h"

BatchPreviewLayout batch_preview_layout(int32_t image_width, int32_t image_height, int32_t frame_width,
                                        int32_t frame_height, const BatchRect& work_area,
                                        const BatchRect& current, int32_t min_track_width) {
    BatchPreviewLayout layout;
    const int64_t available_width = int64_t(work_area.width()) - frame_width;
    const int64_t available_height = int64_t(work_area.height()) - frame_height;
    int64_t width = image_width;
    int64_t height = image_height;
    if (image_width > 0 && image_height > 0 &&
        (image_width > available_width || image_height > available_height)) {
        // Each bound is the scale in ten-thousandths that fits one axis; the smaller one binds,
        // and 1 is added so truncation does not leave the picture a pixel short. Example:
        // 3000x2000 in 1000x900 of room gives 3333 and 4500, so the ratio is 3334, the percent 33,
        // and the display 1000x666.
        const int64_t by_width = available_width * 10000 / image_width;
        const int64_t by_height = available_height * 10000 / image_height;
        const int64_t ratio = (by_width < by_height ? by_width : by_height) + 1;
        layout.percent = int32_t(ratio / 100);
        width = int64_t(image_width) * ratio / 10000;
        height = int64_t(image_height) * ratio / 10000;
        if (width < 1) width = 1;
        if (height < 1) height = 1;
    }
    // Only the width is raised to the system's smallest window width; the height keeps its scaled
    // value.
    if (width < int64_t(min_track_width) - frame_width) width = int64_t(min_track_width) - frame_width;
    layout.display_width = int32_t(width);
    layout.display_height = int32_t(height);
    const int64_t outer_width = frame_width + width;
    const int64_t outer_height = frame_height + height;
    // Centred on the dialog's current centre, then pulled back against the work area's left edge
    // if it starts before it, otherwise against the right edge if it runs past. Top and bottom are
    // handled the same way.
    int64_t left = ((int64_t(current.left) + current.right) >> 1) - (outer_width >> 1);
    left = left < work_area.left
               ? work_area.left
               : (left < work_area.right - outer_width ? left : work_area.right - outer_width);
    int64_t top = ((int64_t(current.top) + current.bottom) >> 1) - (outer_height >> 1);
    top = top < work_area.top
              ? work_area.top
              : (top < work_area.bottom - outer_height ? top : work_area.bottom - outer_height);
    layout.window = {int32_t(left), int32_t(top), int32_t(left + outer_width), int32_t(top + outer_height)};
    return layout;
}

std::u16string batch_preview_title(int32_t percent, uint64_t file_bytes) {
    std::u16string size;
    // Truncated kilobytes, so 1,234,567 bytes gives 1205. The do-while still writes "0" for a file
    // under 1 KB.
    uint64_t kilobytes = file_bytes >> 10;
    do {
        size.insert(size.begin(), char16_t(u'0' + kilobytes % 10));
        kilobytes /= 10;
    } while (kilobytes != 0);
    insert_thousands_separators(size);
    std::u16string percent_text;
    int64_t p = percent;
    do {
        percent_text.insert(percent_text.begin(), char16_t(u'0' + p % 10));
        p /= 10;
    } while (p != 0);
    return percent_text + u"% / " + size + u"KB" + kBatchPreviewHelp;
}

BatchRect batch_preview_picture_rect(int32_t client_width, int32_t client_height, int32_t image_width,
                                     int32_t image_height) {
    int64_t width = image_width;
    int64_t height = image_height;
    bool at_left = false;
    if (image_width > 0 && image_height > 0 && (image_width > client_width || image_height > client_height)) {
        // Scale factors are in 1/16384 units. The smaller one gives its axis the client's full
        // size and scales the other axis. Example: 800x400 in a 400x300 client gives 8192 and
        // 12288, so the picture is 400x200 at x 0, y 50.
        const int64_t fx = int64_t(client_width) * 16384 / image_width;
        const int64_t fy = int64_t(client_height) * 16384 / image_height;
        if (fx < fy) {
            width = client_width;
            height = (int64_t(image_height) * fx) >> 14;
            if (height < 1) height = 1;
            at_left = true;
        } else {
            height = client_height;
            width = (int64_t(image_width) * fy) >> 14;
            if (width < 1) width = 1;
        }
    }
    // The picture sits at x 0 when the width binds and is centred otherwise, even when it fits
    // unscaled. It is centred vertically only when the client is taller than the picture.
    const int64_t x = at_left ? 0 : (client_width - width) >> 1;
    const int64_t y = client_height > height ? (client_height - height) >> 1 : 0;
    return {int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};
}

int32_t batch_preview_step(const std::vector<BatchInputRecord>& records, int32_t format, bool selected_only,
                           int32_t current, BatchPreviewStep step) {
    const int32_t count = int32_t(records.size());
    // An index out of range counts as not eligible, so next from -1 starts at record 0, and
    // previous from 0 returns current.
    const auto eligible = [&](int32_t i) {
        return i >= 0 && i < count && batch_record_eligible(records[size_t(i)], format, selected_only);
    };
    switch (step) {
        case BatchPreviewStep::next:
            for (int32_t i = current + 1; i < count; ++i)
                if (eligible(i)) return i;
            return current;
        case BatchPreviewStep::previous:
            for (int32_t i = current - 1; i >= 0; --i)
                if (eligible(i)) return i;
            return current;
        case BatchPreviewStep::first:
            for (int32_t i = 0; i < count; ++i)
                if (eligible(i)) return i;
            return current;
        case BatchPreviewStep::last:
            for (int32_t i = count - 1; i >= 0; --i)
                if (eligible(i)) return i;
            return current;
    }
    return current;
}
