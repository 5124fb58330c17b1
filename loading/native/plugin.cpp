// The native library loader: see plugin.h.
#include "loading/native/plugin.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "common/utf16.h"

namespace {

// One memory block handed to a plug-in; its handle is its slot index plus one.
struct Block {
    std::vector<uint8_t> bytes;
};

// Keys are bare file names compared exactly, so letter case matters; built on first use as a
// function-local static.
std::map<std::u16string, PluginExports>& registry() {
    static std::map<std::u16string, PluginExports> r;
    return r;
}

// Handles are small numbers so that they fit the 32-bit handle field of the picture-info
// record, as real handles do in the 32-bit program.
std::vector<std::unique_ptr<Block>>& blocks() {
    // Freed slots are reset to null, not erased, so other handles keep their positions and
    // new_block can reuse the gap.
    static std::vector<std::unique_ptr<Block>> b;
    return b;
}

// Each load appends its own copy of the registered exports; the handle is its position plus one,
// and unloaded slots are never reused.
std::vector<std::unique_ptr<PluginExports>>& modules() {
    static std::vector<std::unique_ptr<PluginExports>> m;
    return m;
}

// Zero, negative or out-of-range handles give null, and so does a freed slot.
Block* block_of(OsHandle handle) {
    auto& b = blocks();
    if (handle <= 0 || static_cast<size_t>(handle) > b.size()) return nullptr;
    return b[handle - 1].get();
}

// The buffer is zero-filled and then overwritten with the data when there is some. The first free
// slot is taken: with handles 1..3 and 2 freed, the next block gets handle 2.
OsHandle new_block(const void* data, uint64_t size) {
    auto block = std::make_unique<Block>();
    block->bytes.assign(size, 0);
    if (data && size) std::copy_n(static_cast<const uint8_t*>(data), size, block->bytes.begin());
    auto& b = blocks();
    for (size_t i = 0; i < b.size(); ++i) {
        if (!b[i]) {
            b[i] = std::move(block);
            return static_cast<OsHandle>(i + 1);
        }
    }
    b.push_back(std::move(block));
    return static_cast<OsHandle>(b.size());
}

// Both separators count, so "dir\\a.spi" and "dir/a.spi" both give "a.spi".
std::u16string file_name_of(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A second registration under the same name replaces the first; modules already loaded keep their
// own copy.
void plugin_native_register(const std::u16string& file_name, const PluginExports& exports) {
    registry()[file_name] = exports;
}

void plugin_native_clear_registry() {
    registry().clear();
}

OsHandle plugin_native_alloc(const void* data, uint64_t size) {
    return new_block(data, size);
}
OsHandle plugin_native_global_alloc(uint64_t size) {
    return new_block(nullptr, size);
}

int plugin_native_live_blocks() {
    int n = 0;
    for (auto& b : blocks()) n += b ? 1 : 0;
    return n;
}

int plugin_native_loaded_modules() {
    int n = 0;
    for (auto& m : modules()) n += m ? 1 : 0;
    return n;
}

// The file must exist on disk and its bare name must be registered, or the result is 0. Loading
// the same file twice gives two handles.
OsHandle plugin_load_module(const std::u16string& path) {
    struct stat st;
    if (stat(utf16_to_utf8(path).c_str(), &st) != 0) return 0;
    auto it = registry().find(file_name_of(path));
    if (it == registry().end()) return 0;
    auto& m = modules();
    m.push_back(std::make_unique<PluginExports>(it->second));
    return static_cast<OsHandle>(m.size());
}

void plugin_unload_module(OsHandle module) {
    auto& m = modules();
    // An unknown handle is ignored.
    if (module > 0 && static_cast<size_t>(module) <= m.size()) m[module - 1].reset();
}

PluginExports plugin_module_exports(OsHandle module) {
    auto& m = modules();
    // Unknown or unloaded handles give empty exports.
    if (module <= 0 || static_cast<size_t>(module) > m.size() || !m[module - 1]) return PluginExports();
    return *m[module - 1];
}

std::vector<std::u16string> plugin_list_folder(const std::u16string& folder) {
    std::vector<std::u16string> names;
    DIR* dir = opendir(utf16_to_utf8(folder).c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Entries come in readdir order. The suffix test ignores case, and a name of just ".spi"
        // is too short to qualify.
        if (name.size() > 4 &&
            compare_ascii_nocase(utf8_to_utf16(name.substr(name.size() - 4)), u".spi") == 0) {
            names.push_back(utf8_to_utf16(name));
        }
    }
    closedir(dir);
    return names;
}

bool plugin_folder_exists(const std::u16string& folder) {
    struct stat st;
    return !folder.empty() && stat(utf16_to_utf8(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string plugin_ansi_path(const std::u16string& path) {
    const std::string text = utf16_to_utf8(path);
    // A UTF-8 form of 260 bytes or more gives an empty string.
    return text.size() < 260 ? text : std::string();
}

std::u16string plugin_text_to_wide(const char* text) {
    std::u16string wide = utf8_to_utf16(text);
    // Cut to 259 units.
    if (wide.size() > 259) wide.resize(259);
    return wide;
}

std::u16string plugin_lower_case(const std::u16string& text) {
    std::u16string lower = text;
    for (char16_t& c : lower) {
        // Only ASCII letters are lowered.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return lower;
}

std::u16string plugin_join_path(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder;
    // A separator is added only between a non-empty folder and the name; an empty folder gives the
    // name alone.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path + name;
}

uint8_t* plugin_memory_lock(OsHandle block) {
    Block* b = block_of(block);
    return b ? b->bytes.data() : nullptr;
}

// Nothing to do: a block's bytes stay at one address until it is freed.
void plugin_memory_unlock(OsHandle) {}

uint64_t plugin_memory_size(OsHandle block) {
    Block* b = block_of(block);
    return b ? b->bytes.size() : 0;
}

void plugin_memory_free(OsHandle block) {
    // Freeing lowers the live count and lets the handle be reused; a bad or already freed handle
    // is ignored.
    if (block_of(block)) blocks()[block - 1].reset();
}

void plugin_global_free(OsHandle block) {
    // Local and global blocks share one pool.
    plugin_memory_free(block);
}
