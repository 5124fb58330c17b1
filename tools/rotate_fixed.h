// The fixed rotations and flips (commands 8414-8418) and the orientation state that lets a JPEG
// that was only turned or flipped be saved again losslessly.
#pragma once

#include <cstdint>

// Turns or flips the current image as the command says, with one undo step; false for another
// command (after the box) and whenever the image did not change.
bool rotate_flip_image(int32_t command);
// The orientation state after operation `type`; when none fits, false and the image is marked
// as BMP, so that it is no longer taken for the JPEG it came from.
bool update_orientation_state(int32_t type);
