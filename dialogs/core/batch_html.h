// The HTML index a batch run writes: one image tag per small output, in the ANSI code page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BatchHtmlRecord {
    std::u16string name;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t kBatchHtmlMaxSide = 400;

// The last component of the output folder + ".html", inside that folder.
std::u16string batch_html_path(std::u16string_view output_folder);
bool batch_html_listed(const BatchHtmlRecord& record);
// The name with "&", "<", ">" and """ written as entities, so that a file name holding them
// cannot end the attribute or the tag.
std::u16string batch_html_escaped(std::u16string_view name);
// One line: <img src="NAME" width="W" height="H" alt=""> CR LF, the name already escaped and
// in the ANSI code page.
std::string batch_html_line(const std::string& name_bytes, int32_t width, int32_t height);
// The whole file: the lines of the listed records; `to_ansi` converts an escaped name.
std::string batch_html_bytes(const std::vector<BatchHtmlRecord>& records,
                             std::string (*to_ansi)(const std::u16string&));
// True when the bytes are nothing but lines of that form: an index an earlier run wrote, which a
// new run may replace; anything else belongs to the user.
bool batch_html_is_index(const std::string& bytes);

// What writing the index needs from the platform.
struct BatchHtmlOps {
    // False when no file is at the path; else its bytes.
    std::function<bool(const std::u16string&, std::string*)> read_existing;
    std::function<bool(const std::u16string&)> recycle;
    // Asked before a file that is not an index of ours is moved away; true replaces it.
    std::function<bool(const std::u16string&)> ask_replace;
    // Creates or replaces the file with the bytes.
    std::function<bool(const std::u16string&, const std::string&)> write;
    std::function<std::string(const std::u16string&)> to_ansi;
};

enum class BatchHtmlResult {
    written,
    nothing_listed,  // no output within 400 x 400: no file (an older index went to the bin)
    kept,            // the user kept a file of that name that was not an index
    failed,          // the older file could not be moved away or the new one not written
};

// The index of a run's outputs into the output folder.
BatchHtmlResult write_html_index(const std::u16string& output_folder,
                                 const std::vector<BatchHtmlRecord>& records, const BatchHtmlOps& ops);
