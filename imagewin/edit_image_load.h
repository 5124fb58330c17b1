// Loading a file into the image window: the shared reader contexts in DIB-section mode, with
// the display options the browser's loads use, under the process-wide lock.
#pragma once

#include <cstdint>
#include <string>

// Detects the file's type, decodes it under the process-wide lock (the plug-ins for what the
// built-in readers refuse) and makes it the current image with a fresh history. On failure the
// state is as it was. Shows nothing itself but a box deferred until the lock is left.
bool load_image_into_edit_state(const std::u16string& path);

// Each with `out_size` null installs the image. With `out_size` it leaves the current image
// alone, selects the decoded bitmap into `save_preview_dc` and gives the file size. Callers
// hold the process-wide lock.
bool load_bmp_into_edit_state(const std::u16string& path, uint32_t* out_size = nullptr);
bool load_png_into_edit_state(const std::u16string& path, uint32_t* out_size = nullptr);
bool load_jpeg_into_edit_state(const std::u16string& path, uint32_t* out_size = nullptr);
bool load_tiff_into_edit_state(const std::u16string& path, uint32_t* out_size = nullptr);
bool load_gif_into_edit_state(const std::u16string& path, uint32_t* out_size = nullptr);
bool load_plugin_into_edit_state(const std::u16string& path);
