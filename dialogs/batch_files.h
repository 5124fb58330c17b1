// The batch conversion's file operations on Windows.
#pragma once

#include "dialogs/core/batch_output.h"

// Implements the batch file operations with Win32 calls. Its moves never overwrite, and an
// occupied target is reported apart from other failures.
class Win32BatchFileOps : public BatchFileOps {
public:
    bool make_temp_file(const std::u16string& folder, std::u16string* out) override;
    PlaceResult move_no_replace(const std::u16string& from, const std::u16string& to) override;
    bool delete_file(const std::u16string& path) override;
};
