// The HTML index a batch run writes: one image tag per small output, in the ANSI code page.
#pragma once

#include <cstdint>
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
