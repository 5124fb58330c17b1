// The version window: a small hand-made modal window over the main window, which stays disabled
// while it is open.
#pragma once

#include <windows.h>
#include <shellapi.h>

// Makes the object (texts, window classes) and the window; null, with the owner enabled again
// and nothing left registered, when either cannot be made.
HWND create_version_window(HWND owner);
// The open version window, or null.
HWND version_window();

// A click on the link line opens its text through this routine (ShellExecuteExW); tests replace
// it so that no browser starts. Null restores the system's; returns the previous one.
using LinkOpener = bool (*)(SHELLEXECUTEINFOW* request);
LinkOpener set_version_link_opener(LinkOpener opener);
