// What the thumbnail cells share with the rest of the shell: the pressed-button state.
#pragma once

// Which button went down on a cell, one state for the whole process: 0 none, 1 left, 2 right.
// A cell's button-down sets it and the cell's button-up clears it. Once a drag of the marked
// files has begun, the folder tree holds the pointer and takes the button-up, so the tree's
// drop clears it instead. Set on the view threads, read on any thread.
enum PressedButton : int { kNoButton = 0, kLeftButton = 1, kRightButton = 2 };
int pressed_button_state();
void clear_pressed_button_state();
