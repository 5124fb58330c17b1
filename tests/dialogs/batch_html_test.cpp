/*
 * Tests the HTML index that a batch run writes into the output folder. They cover the bytes of one
 * image line, the 400-pixel limit on listed outputs, escaping of names, the index path built from
 * the folder's own name, and how the program tells its own index from any other file.
 * write_html_index is driven through FakeFolder, whose callbacks keep files and a recycle bin in
 * memory. Each case's files, bin and asked count then show whether the writer replaced, asked,
 * kept or failed.
 */
#include "dialogs/core/batch_html.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Stands in for the ANSI conversion: the tests use ASCII names only.
std::string ascii(const std::u16string& text) {
    // Each UTF-16 unit below 0x80 becomes the same char and any other becomes '?', so a non-ASCII
    // name still produces output rather than an error.
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

TEST(BatchHtml, LineBytes) {
    EXPECT_EQ(batch_html_line("x_0001.jpg", 320, 240),
              std::string("<img src=\"x_0001.jpg\" width=\"320\" height=\"240\" alt=\"\">\r\n"));
}

// A record is listed only when both sides are at most 400: 400×400 and 1×1 pass, while 401 on
// either side drops the record. A list with nothing small enough gives an empty string.
TEST(BatchHtml, OnlyOutputsWithinFourHundredAreListed) {
    const std::vector<BatchHtmlRecord> records = {
        {u"a.jpg", 400, 400}, {u"b.jpg", 401, 300}, {u"c.jpg", 300, 401}, {u"d.jpg", 1, 1}};
    EXPECT_EQ(batch_html_bytes(records, ascii),
              "<img src=\"a.jpg\" width=\"400\" height=\"400\" alt=\"\">\r\n"
              "<img src=\"d.jpg\" width=\"1\" height=\"1\" alt=\"\">\r\n");
    EXPECT_EQ(batch_html_bytes({{u"big.jpg", 640, 480}}, ascii), "");
}

// The ampersand, double quote and angle brackets turn into entities, and the recogniser still
// accepts the escaped line as an index.
TEST(BatchHtml, NamesAreEscaped) {
    const std::string bytes = batch_html_bytes({{u"a&b \"q\" <x>.jpg", 10, 20}}, ascii);
    EXPECT_EQ(bytes,
              "<img src=\"a&amp;b &quot;q&quot; &lt;x&gt;.jpg\" width=\"10\" height=\"20\" alt=\"\">\r\n");
    EXPECT_TRUE(batch_html_is_index(bytes));
}

// With a trailing backslash the last non-empty folder name is used, so "D:\photos\" gives
// "photos.html" inside that same folder.
TEST(BatchHtml, PathIsTheFolderNameInsideTheFolder) {
    EXPECT_EQ(batch_html_path(u"D:\\photos\\Output"), u"D:\\photos\\Output\\Output.html");
    EXPECT_EQ(batch_html_path(u"D:\\photos\\"), u"D:\\photos\\photos.html");
}

// An empty file counts as the program's own index. Each rejected text breaks exactly one rule: the
// final CRLF, a numeric width, a non-empty src, or no other lines.
TEST(BatchHtml, RecognisesOnlyItsOwnIndex) {
    EXPECT_TRUE(batch_html_is_index(""));
    EXPECT_TRUE(batch_html_is_index(batch_html_line("a.jpg", 1, 2) + batch_html_line("b.png", 3, 4)));
    const char* const others[] = {
        "<html><body>mine</body></html>",
        "<img src=\"a.jpg\" width=\"1\" height=\"2\" alt=\"\">",  // no line end
        "<img src=\"a.jpg\" width=\"x\" height=\"2\" alt=\"\">\r\n",
        "<img src=\"\" width=\"1\" height=\"2\" alt=\"\">\r\n",
        "<img src=\"a.jpg\" width=\"1\" height=\"2\" alt=\"\">\r\nnotes\r\n",
    };
    for (const char* other : others) EXPECT_FALSE(batch_html_is_index(other)) << other;
}

// A folder of files in memory with a recycle bin, for the index writer.
struct FakeFolder {
    std::map<std::u16string, std::string> files;
    std::vector<std::string> bin;
    // answer is what ask_replace returns; asked counts how often the writer asked.
    bool answer = false;
    int asked = 0;
    // When set, recycle reports failure and leaves the file where it is.
    bool recycle_fails = false;

    BatchHtmlOps ops() {
        BatchHtmlOps o;
        o.read_existing = [this](const std::u16string& p, std::string* out) {
            const auto f = files.find(p);
            if (f == files.end()) return false;
            *out = f->second;
            return true;
        };
        o.recycle = [this](const std::u16string& p) {
            if (recycle_fails) return false;
            // The recycled content goes into bin, so a test can check exactly which text was
            // thrown away.
            bin.push_back(files[p]);
            files.erase(p);
            return true;
        };
        o.ask_replace = [this](const std::u16string&) {
            ++asked;
            return answer;
        };
        o.write = [this](const std::u16string& p, const std::string& bytes) {
            files[p] = bytes;
            return true;
        };
        o.to_ansi = ascii;
        return o;
    }
};

// An older index of the program's own is recycled without asking. Any other file is replaced only
// after a yes. When no record fits, only the program's own index is removed and nothing new is
// written. A failed recycle stops the write.
TEST(BatchHtml, IndexReplacesItsOwnOlderIndexAndAsksForAnyOtherFile) {
    const std::u16string path = u"D:\\p\\Output\\Output.html";
    const std::string older = batch_html_line("old.jpg", 1, 1);
    const std::vector<BatchHtmlRecord> small = {{u"x_0001.jpg", 320, 240}};
    const std::string fresh = batch_html_line("x_0001.jpg", 320, 240);

    FakeFolder quiet;
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", small, quiet.ops()), BatchHtmlResult::written);
    EXPECT_EQ(quiet.files[path], fresh);

    FakeFolder second;
    second.files[path] = older;
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", small, second.ops()), BatchHtmlResult::written);
    EXPECT_EQ(second.asked, 0);
    EXPECT_EQ(second.bin, std::vector<std::string>{older});
    EXPECT_EQ(second.files[path], fresh);

    FakeFolder mine;
    mine.files[path] = "<html>my page</html>";
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", small, mine.ops()), BatchHtmlResult::kept);
    EXPECT_EQ(mine.asked, 1);
    EXPECT_EQ(mine.files[path], "<html>my page</html>");
    mine.answer = true;
    // The same folder asked again with a yes: the foreign page goes to the bin and the fresh index
    // takes its place.
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", small, mine.ops()), BatchHtmlResult::written);
    EXPECT_EQ(mine.bin, std::vector<std::string>{"<html>my page</html>"});

    FakeFolder large;
    large.files[path] = older;
    // 640×480 exceeds 400, so nothing is listed and the older index is recycled without a
    // replacement.
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", {{u"big.jpg", 640, 480}}, large.ops()),
              BatchHtmlResult::nothing_listed);
    EXPECT_EQ(large.files.count(path), 0u);
    EXPECT_EQ(large.bin, std::vector<std::string>{older});

    // Someone else's file with nothing to list: no question, the file stays.
    FakeFolder theirs;
    theirs.files[path] = "<html>my page</html>";
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", {{u"big.jpg", 640, 480}}, theirs.ops()),
              BatchHtmlResult::nothing_listed);
    EXPECT_EQ(theirs.asked, 0);
    EXPECT_TRUE(theirs.bin.empty());
    EXPECT_EQ(theirs.files[path], "<html>my page</html>");

    FakeFolder stuck;
    stuck.files[path] = older;
    stuck.recycle_fails = true;
    // The recycle fails, so the result is failed and the old index is left unchanged.
    EXPECT_EQ(write_html_index(u"D:\\p\\Output", small, stuck.ops()), BatchHtmlResult::failed);
    EXPECT_EQ(stuck.files[path], older);
}

}  // namespace
