/*
 * Builds and guards the HTML index of a batch run. Each listed record, with both sides at most
 * 400, becomes one fixed-form img line; its name is escaped and then converted to ANSI by a
 * function the caller supplies. write_html_index assembles those lines and then works only through
 * the platform operations in BatchHtmlOps. An existing file at the index path is replaced without
 * asking only when batch_html_is_index recognises every line of it as that same form. For any
 * other file, the user is asked first. The old file goes to the recycle bin before the new one is
 * written.
 */
#include "dialogs/core/batch_html.h"

#include "dialogs/core/rename_names.h"

namespace {

constexpr char kOpen[] = "<img src=\"";
constexpr char kWidth[] = "\" width=\"";
constexpr char kHeight[] = "\" height=\"";
constexpr char kClose[] = "\" alt=\"\">";

// Steps past a run of ASCII digits and returns false when there are none, so an empty width or
// height fails the index check.
bool digits_at(const std::string& bytes, size_t* at) {
    const size_t start = *at;
    while (*at < bytes.size() && bytes[*at] >= '0' && bytes[*at] <= '9') ++*at;
    return *at > start;
}

// Matches the literal at the position and steps past it. A remainder that is too short fails the
// compare, so a partial match never moves the position.
bool literal_at(const std::string& bytes, size_t* at, const char* text) {
    const std::string_view want(text);
    if (bytes.compare(*at, want.size(), want) != 0) return false;
    *at += want.size();
    return true;
}

}  // namespace

std::u16string batch_html_path(std::u16string_view output_folder) {
    std::u16string_view folder = output_folder;
    while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.remove_suffix(1);
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    return path + std::u16string(path_last_component(folder)) + u".html";
}

bool batch_html_listed(const BatchHtmlRecord& record) {
    return record.width <= kBatchHtmlMaxSide && record.height <= kBatchHtmlMaxSide;
}

std::u16string batch_html_escaped(std::u16string_view name) {
    std::u16string out;
    for (char16_t c : name) {
        switch (c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string batch_html_line(const std::string& name_bytes, int32_t width, int32_t height) {
    return kOpen + name_bytes + kWidth + std::to_string(width) + kHeight + std::to_string(height) + kClose +
           "\r\n";
}

std::string batch_html_bytes(const std::vector<BatchHtmlRecord>& records,
                             std::string (*to_ansi)(const std::u16string&)) {
    std::string bytes;
    for (const BatchHtmlRecord& record : records)
        if (batch_html_listed(record))
            bytes += batch_html_line(to_ansi(batch_html_escaped(record.name)), record.width, record.height);
    return bytes;
}

bool batch_html_is_index(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (!literal_at(bytes, &at, kOpen)) return false;
        const size_t name_end = bytes.find('"', at);
        if (name_end == std::string::npos || name_end == at) return false;
        // The first quote ends the name. A line break or angle bracket before that quote means
        // this is not one of the lines this file writes.
        if (bytes.find_first_of("\r\n<>", at) < name_end) return false;
        at = name_end;
        if (!literal_at(bytes, &at, kWidth) || !digits_at(bytes, &at) || !literal_at(bytes, &at, kHeight) ||
            !digits_at(bytes, &at) || !literal_at(bytes, &at, kClose) || !literal_at(bytes, &at, "\r\n"))
            return false;
    }
    return true;
}

BatchHtmlResult write_html_index(const std::u16string& output_folder,
                                 const std::vector<BatchHtmlRecord>& records, const BatchHtmlOps& ops) {
    const std::u16string path = batch_html_path(output_folder);
    std::string bytes;
    for (const BatchHtmlRecord& record : records)
        if (batch_html_listed(record))
            bytes +=
                batch_html_line(ops.to_ansi(batch_html_escaped(record.name)), record.width, record.height);
    std::string existing;
    // An old index, or a foreign file the user agreed to replace, goes to the bin first. If that
    // move fails, no new file is written.
    if (ops.read_existing(path, &existing)) {
        if (!batch_html_is_index(existing)) {
            // Someone else's file: with nothing to write it is simply left alone.
            if (bytes.empty()) return BatchHtmlResult::nothing_listed;
            if (!ops.ask_replace(path)) return BatchHtmlResult::kept;
        }
        if (!ops.recycle(path)) return BatchHtmlResult::failed;
    }
    // This is also reached after an old index was recycled. With no listed record, the folder ends
    // up with no index at all.
    if (bytes.empty()) return BatchHtmlResult::nothing_listed;
    return ops.write(path, bytes) ? BatchHtmlResult::written : BatchHtmlResult::failed;
}
