// Name validity and the bounded joins of the rename dialogs.
#include "dialogs/core/rename_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Table-driven checks of the rename_names.h helpers. check_file_name must give one NameProblem per
// name, and file_name_valid must agree with that problem being none. name_extension and
// name_without_extension must split a name so the parts rejoin to it. join_folder_name gives
// nothing once the path and its terminator would pass 260 characters. path_parent and
// path_last_component ignore a trailing backslash, and the placement functions keep a dialog
// inside the work area.
TEST(RenameNames, ChecksEveryKindOfUnusableName) {
    struct Case {
        std::u16string name;
        NameProblem problem;
    };
    // Device names are refused only as exact stems, in any case and with any extension, even with
    // a space before the dot. CONSOLE, COM0 and LPT10 pass. 255 units pass and 256 are too long.
    // Tab and NUL count as reserved, and "." and ".." are dots_only rather than a trailing dot.
    const Case cases[] = {
        {u"trip", NameProblem::none},
        {u"trip.png.JPG", NameProblem::none},
        {u"旅行 2010", NameProblem::none},
        {u".hidden", NameProblem::none},
        {u"CONSOLE.txt", NameProblem::none},
        {u"COM0", NameProblem::none},
        {u"LPT10", NameProblem::none},
        {u"", NameProblem::empty},
        {std::u16string(255, u'a'), NameProblem::none},
        {std::u16string(256, u'a'), NameProblem::too_long},
        {u"a\\b", NameProblem::reserved_character},
        {u"a/b", NameProblem::reserved_character},
        {u"c:x", NameProblem::reserved_character},
        {u"a*", NameProblem::reserved_character},
        {u"a?", NameProblem::reserved_character},
        {u"\"a\"", NameProblem::reserved_character},
        {u"<a>", NameProblem::reserved_character},
        {u"a|b", NameProblem::reserved_character},
        {u"a\tb", NameProblem::reserved_character},
        {std::u16string(u"a\0b", 3), NameProblem::reserved_character},
        {u"trip.", NameProblem::trailing_dot_or_space},
        {u"trip ", NameProblem::trailing_dot_or_space},
        {u".", NameProblem::dots_only},
        {u"..", NameProblem::dots_only},
        {u"CON", NameProblem::reserved_device},
        {u"con.jpg", NameProblem::reserved_device},
        {u"Nul", NameProblem::reserved_device},
        {u"aux .png", NameProblem::reserved_device},
        {u"PRN.tar.gz", NameProblem::reserved_device},
        {u"com1", NameProblem::reserved_device},
        {u"LPT9.JPG", NameProblem::reserved_device},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char only to label a failure; ASCII rows read as
        // typed.
        EXPECT_EQ(check_file_name(c.name), c.problem) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(file_name_valid(c.name), c.problem == NameProblem::none);
    }
}

TEST(RenameNames, SplitsTheExtensionAsTheShellDoes) {
    struct Case {
        std::u16string name, extension;
    };
    // The extension starts at the last dot, so a leading dot makes the whole name the extension.
    // It is empty when the text after that dot holds a space or a backslash. A trailing dot alone
    // gives ".".
    const Case cases[] = {
        {u"photo.JPG", u".JPG"}, {u"a.b.png", u".png"}, {u"noext", u""},   {u".profile", u".profile"},
        {u"x.my file", u""},     {u"dir.d\\name", u""}, {u"trail.", u"."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_extension(c.name), c.extension);
        EXPECT_EQ(std::u16string(name_without_extension(c.name)) + c.extension, c.name);
    }
}

TEST(RenameNames, JoinsOnlyWhatFitsAPathBuffer) {
    EXPECT_EQ(join_folder_name(u"C:\\photos", u"a.jpg"), u"C:\\photos\\a.jpg");
    EXPECT_EQ(join_folder_name(u"C:\\", u"a.jpg"), u"C:\\a.jpg");
    const std::u16string folder = u"C:\\" + std::u16string(250, u'f');  // 253 characters
    EXPECT_EQ(join_folder_name(folder, u"abcde")->size(), 259u);        // 259 + terminator = 260
    // 253 + 1 separator + 6 = 260 characters, leaving no room for the terminator, so the join
    // gives nothing.
    EXPECT_FALSE(join_folder_name(folder, u"abcdef"));
}

TEST(RenameNames, FindsParentAndLastComponent) {
    EXPECT_EQ(path_parent(u"C:\\photos\\2010"), u"C:\\photos");
    EXPECT_EQ(path_last_component(u"C:\\photos\\2010"), u"2010");
    EXPECT_EQ(path_parent(u"C:\\photos\\2010\\"), u"C:\\photos");
    EXPECT_EQ(path_last_component(u"C:\\photos\\2010\\"), u"2010");
    // A first-level folder's parent keeps the root's backslash, and a UNC path's parent stops at
    // the share.
    EXPECT_EQ(path_parent(u"C:\\photos"), u"C:\\");
    EXPECT_EQ(path_last_component(u"C:\\photos"), u"photos");
    EXPECT_EQ(path_parent(u"\\\\server\\share\\x"), u"\\\\server\\share");
}

TEST(RenameNames, PlacesTheDialogByTheCellOrTheTree) {
    ScreenRect area;
    area.right = 1024;
    area.bottom = 740;  // a task bar below
    auto cell = [](int32_t left, int32_t top) {
        ScreenRect r;
        r.left = left;
        r.top = top;
        r.right = left + 100;
        r.bottom = top + 120;
        return r;
    };
    struct Case {
        ScreenRect cell;
        int32_t x, y;
    };
    // Cells are 100 by 120 and the dialog 200 by 80. For cell(300,100) the centre is 350, so x =
    // 250 and y is the bottom, 220. At top 600, 720 + 80 passes 740, so the dialog goes above, at
    // 520. At top 540, 660 + 80 = 740 just fits. A centre at 1000 gives x 900, which passes 1024,
    // so x becomes 824.
    const Case cases[] = {
        {cell(300, 100), 250, 220},  // centred under the cell
        {cell(300, 600), 250, 520},  // at the bottom of the screen: above the cell
        {cell(-20, 100), 0, 220},    // kept inside on the left
        {cell(950, 100), 824, 220},  // and on the right
        {cell(300, 540), 250, 660},  // just fits below
    };
    for (const Case& c : cases) {
        const DialogPosition p = place_under_cell(c.cell, 200, 80, area);
        EXPECT_EQ(p.x, c.x) << c.cell.left << "," << c.cell.top;
        EXPECT_EQ(p.y, c.y) << c.cell.left << "," << c.cell.top;
    }
    EXPECT_EQ(place_beside_tree(180, 300, 80, area).y, 300);
    // 700 + 80 passes 740, so y is pulled up to 740 - 80 = 660, while x stays 180.
    EXPECT_EQ(place_beside_tree(180, 700, 80, area).y, 660);
    EXPECT_EQ(place_beside_tree(180, 700, 80, area).x, 180);
}

}  // namespace
