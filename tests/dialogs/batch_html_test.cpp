#include "dialogs/core/batch_html.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the ANSI conversion: the tests use ASCII names only.
std::string ascii(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

TEST(BatchHtml, LineBytes) {
    EXPECT_EQ(batch_html_line("x_0001.jpg", 320, 240),
              std::string("<img src=\"x_0001.jpg\" width=\"320\" height=\"240\" alt=\"\">\r\n"));
}

TEST(BatchHtml, OnlyOutputsWithinFourHundredAreListed) {
    const std::vector<BatchHtmlRecord> records = {
        {u"a.jpg", 400, 400}, {u"b.jpg", 401, 300}, {u"c.jpg", 300, 401}, {u"d.jpg", 1, 1}};
    EXPECT_EQ(batch_html_bytes(records, ascii),
              "<img src=\"a.jpg\" width=\"400\" height=\"400\" alt=\"\">\r\n"
              "<img src=\"d.jpg\" width=\"1\" height=\"1\" alt=\"\">\r\n");
    EXPECT_EQ(batch_html_bytes({{u"big.jpg", 640, 480}}, ascii), "");
}

TEST(BatchHtml, NamesAreEscaped) {
    const std::string bytes = batch_html_bytes({{u"a&b \"q\" <x>.jpg", 10, 20}}, ascii);
    EXPECT_EQ(bytes,
              "<img src=\"a&amp;b &quot;q&quot; &lt;x&gt;.jpg\" width=\"10\" height=\"20\" alt=\"\">\r\n");
    EXPECT_TRUE(batch_html_is_index(bytes));
}

TEST(BatchHtml, PathIsTheFolderNameInsideTheFolder) {
    EXPECT_EQ(batch_html_path(u"D:\\photos\\Output"), u"D:\\photos\\Output\\Output.html");
    EXPECT_EQ(batch_html_path(u"D:\\photos\\"), u"D:\\photos\\photos.html");
}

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

}  // namespace
