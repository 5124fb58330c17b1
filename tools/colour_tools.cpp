/*
 * Enters the tone tools, histogram correction and two one-shot commands (tone inversion, luminance
 * histogram) into the tool table; a null table registers nothing.
 */
#include "tools/colour_tools.h"

#include "tools/histogram_tool.h"
#include "tools/tone_tools.h"

void register_colour_tools(EditToolTable* tools) {
    if (!tools) return;
    register_tone_tools(tools);
    register_histogram_correction_tool(tools);
    register_edit_one_shot(tools, kCmdInvertTones, apply_invert_tones);
    register_edit_one_shot(tools, kCmdHistogram, show_luminance_histogram_dialog);
}
