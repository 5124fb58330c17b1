// The effect filter tools of the edit window (unsharp mask, blur, soft focus, noise removal,
// mosaic, diffuse, emboss) and the one-shot edge extraction and painting style. Each works on a
// 24-bit copy of the image and commits a 24-bit result with one undo step.
#pragma once

struct EditToolTable;

void register_filter_tools(EditToolTable* tools);
