// The per-file loop of a batch conversion run: the files it takes, in the view's order, each
// converted into a temporary file and placed under its output name, with the window's work
// (progress, the stop question) done between files. No lock is held by the loop: the job works
// on codec contexts of its own, and the shared things it may touch (the plug-in loader, the
// display options of a PNG or GIF source) take the process-wide lock themselves, so a box
// asked between files never waits on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/core/batch_html.h"
#include "dialogs/core/batch_output.h"
#include "dialogs/core/batch_run_rules.h"

struct BatchRunHooks {
    // Called between files; true ends the run after the current file.
    std::function<bool()> stop_requested;
    std::function<void(int32_t processed, int32_t count)> progress;
    // With "入力ファイル削除": the input of a written output goes to the bin or is deleted.
    std::function<void(const std::u16string& input)> dispose_input;
};

struct BatchRunReport {
    int32_t count = 0;      // fixed before the loop
    int32_t processed = 0;  // failed files included
    int32_t converted = 0;
    bool stopped = false;
    std::vector<BatchHtmlRecord> html;  // every written output, in order
};

BatchRunReport run_batch_files(const std::vector<BatchInputRecord>& records, bool selected_only,
                               const std::u16string& input_folder, const std::u16string& output_folder,
                               const BatchSettings& settings, BatchJob& job, BatchFileOps& ops,
                               const std::string& comment, const BatchRunHooks& hooks);
