// The view geometry's record and its constants: what the geometry rules and the coordinate
// mapping both work on, kept below them so that neither needs the other to know the record.
#pragma once

#include <cstdint>

constexpr int32_t kZoomActualSize = 10000;  // hundredths of a percent: 10000 = 100 %
constexpr int32_t kZoomMin = 1000;
constexpr int32_t kZoomMax = 100000;

constexpr int32_t kCmdPreviousFile = 8012;
constexpr int32_t kCmdNextFile = 8013;
constexpr int32_t kCmdZoomFit = 8111;
constexpr int32_t kCmdZoomActualSize = 8112;
constexpr int32_t kCmdZoom1000 = 8120;
constexpr int32_t kCmdZoom400 = 8121;
constexpr int32_t kCmdZoom200 = 8122;
constexpr int32_t kCmdZoom50 = 8123;
constexpr int32_t kCmdZoom25 = 8124;
constexpr int32_t kCmdZoom10 = 8125;
constexpr int32_t kCmdZoomIn = 8130;
constexpr int32_t kCmdZoomOut = 8131;
constexpr int32_t kCmdZoomPlus10 = 8140;
constexpr int32_t kCmdZoomMinus10 = 8141;

// `drag_mode` of the right-button drag.
constexpr int32_t kDragNone = 0;
constexpr int32_t kDragPressed = 1;
constexpr int32_t kDragPanning = 2;
constexpr int32_t kDragRefused = 3;  // the whole image is visible

// A right drag pans only after this much movement (|dx| + |dy|).
constexpr int32_t kRightDragThreshold = 3;
// The navigator appears only over a client larger than this both ways.
constexpr int32_t kNavigatorMinClient = 304;
constexpr int32_t kNavigatorSide = 150;  // the image's longer side in the navigator
constexpr int32_t kNavigatorBorder = 4;  // added to the navigator's image size for its window
// A zoom rectangle narrower or lower than this, in window pixels, is dropped.
constexpr int32_t kZoomRectMinSide = 9;

struct ViewPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct ViewFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Zero like the rest of the image windows' state at program start.
struct ViewGeometry {
    int32_t zoom = 0;
    int32_t image_width = 0;
    int32_t image_height = 0;
    int32_t client_width = 0;
    int32_t client_height = 0;
    int32_t display_width = 0;
    int32_t display_height = 0;
    int32_t dest_x = 0;
    int32_t dest_y = 0;
    int32_t dest_width = 0;
    int32_t dest_height = 0;
    int32_t src_x = 0;
    int32_t src_y = 0;
    int32_t src_width = 0;
    int32_t src_height = 0;
    int32_t centre_x = 0;
    int32_t centre_y = 0;
    int32_t large_image_shift = 0;
    int32_t drag_mode = kDragNone;
    bool zoom_drag_active = false;
    // Start corner of the zoom rectangle; also the remembered pointer of a right drag and of
    // the single view's cursor hiding.
    ViewPoint hover_point;
    ViewPoint drag_end;
    int32_t navigator_scale = 0;  // navigator pixels per image pixel, in 1/10000
    int32_t navigator_width = 0;
    int32_t navigator_height = 0;
    ViewFrame navigator_frame;
};
