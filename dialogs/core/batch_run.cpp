/*
 * Runs the per-file loop of a batch conversion. The target count is fixed before the loop. Each
 * eligible record is joined to the input folder and passed to write_batch_output with a lambda
 * that builds its output name. Each written output is counted, optionally disposed of and recorded
 * for the HTML list. Progress and the stop question follow each file, whether or not it was
 * written.
 */
#include "dialogs/core/batch_run.h"

#include "dialogs/core/rename_names.h"

BatchRunReport run_batch_files(const std::vector<BatchInputRecord>& records, bool selected_only,
                               const std::u16string& input_folder, const std::u16string& output_folder,
                               const BatchSettings& settings, BatchJob& job, BatchFileOps& ops,
                               const std::string& comment, const BatchRunHooks& hooks) {
    BatchRunReport report;
    report.count = batch_target_count(records, settings.format, selected_only);
    const BatchOutputNaming naming = batch_output_naming(settings.naming_mode);
    // Besides the record count, the loop ends once processed reaches count, so records after the
    // last eligible one are never visited.
    for (size_t i = 0; i < records.size() && report.processed < report.count; ++i) {
        const BatchInputRecord& record = records[i];
        if (!batch_record_eligible(record, settings.format, selected_only)) continue;
        if (const auto input = join_folder_name(input_folder, record.name)) {
            // The sequence is the number of eligible files before this one, failed ones included:
            // the third eligible file gets 2 even if the first failed.
            const int32_t sequence = report.processed;
            // Named after the conversion: the Exif-date name comes from the loaded file.
            const BatchWantedPath wanted = [&]() {
                return naming(output_folder, settings, record.name, sequence, job.exif_date_base());
            };
            const BatchOutcome outcome =
                write_batch_output(job, ops, settings.format, *input, output_folder, wanted, comment);
            if (outcome.written) {
                ++report.converted;
                if (settings.delete_inputs && hooks.dispose_input) hooks.dispose_input(*input);
                report.html.push_back(
                    {std::u16string(path_last_component(outcome.path)), outcome.width, outcome.height});
            }
        }
        // Counted also when the path cannot be joined or the write fails, so processed reaches
        // count and the progress ends at count/count.
        ++report.processed;
        if (hooks.progress) hooks.progress(report.processed, report.count);
        // The stop is asked only after a file is finished, so no file is left half done and the
        // report keeps what was converted.
        if (hooks.stop_requested && hooks.stop_requested()) {
            report.stopped = true;
            break;
        }
    }
    return report;
}
