// What the program's tools tell the edit window in their rows, as app/ registers them: each
// kind's command, text, pane mode and needs, the control ids of its panel, the key-table labels
// the menus draw, and the tool-group menus the window builds from the rows, read back as drawn.
#include <windows.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imagewin/core/command_labels.h"
#include "imagewin/edit_menus.h"
#include "tests/imagewin/menu_readback_win.h"
#include "tests/imagewin/program_tools_win.h"
#include "tests/tools/tool_test_harness.h"

namespace {

// Walks every kind from 1 up to kToolPosterize and requires the lookups to round-trip: the row
// found for a kind carries that kind, and its command maps back to the same kind. So within this
// range no two rows can share a command, and no kind can lack a row.
TEST(ProgramToolRowsTest, EveryKindOpensFromItsCommandWithItsMenuText) {
    const EditToolTable program = program_tool_table();
    const EditToolRows& rows = program.rows;
    KeyEntry defaults[kViewKeyCount];
    fill_default_view_keys(defaults);
    CommandLabels labels;
    // Labels are built from the default key table together with these rows; the loop below then
    // expects a label to exist for every tool command.
    update_command_labels(defaults, &labels, &rows);
    for (int32_t kind = 1; kind <= kToolPosterize; ++kind) {
        const EditToolRow* tool = edit_tool_row(rows, kind);
        ASSERT_NE(tool, nullptr) << kind;
        EXPECT_EQ(tool->kind, kind);
        EXPECT_EQ(edit_tool_for_command(rows, tool->command), kind);
        // The menus draw the command's label row, which takes its text from the tool's row.
        const CommandLabel* label = find_command_label(labels, tool->command);
        ASSERT_NE(label, nullptr) << tool->command;
        EXPECT_EQ(std::u16string(tool->label), std::u16string(label->text)) << kind;
        // Apart from kToolResize, which alone takes pane mode 1 and does not finish on cancel, the
        // flags are fixed by kind number. For example, kind 2 must have overlay, stroke_history
        // and colour_pick all set, while kind 4 has none of the three and no zoom reset.
        EXPECT_EQ(tool->pane_mode, kind == kToolResize ? 1 : 2) << kind;
        EXPECT_EQ(tool->resets_zoom, kind >= 5 && kind <= 7) << kind;
        EXPECT_EQ(tool->finish_on_cancel, kind != kToolResize) << kind;
        EXPECT_EQ(tool->overlay, kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 7) << kind;
        EXPECT_EQ(tool->stroke_history, kind == 2 || kind == 3) << kind;
        EXPECT_EQ(tool->colour_pick, kind == 2 || kind == 14 || kind == 15) << kind;
    }
    // Kind 0 and kind 25 must both give a null row rather than some neighbouring tool's row.
    EXPECT_EQ(edit_tool_row(rows, 0), nullptr);
    EXPECT_EQ(edit_tool_row(rows, 25), nullptr);
    // Kinds 10, 11 and 12 are told apart at start only by start_arg 0, 1 and 2.
    EXPECT_EQ(edit_tool_row(rows, 10)->start_arg, 0);
    EXPECT_EQ(edit_tool_row(rows, 11)->start_arg, 1);
    EXPECT_EQ(edit_tool_row(rows, 12)->start_arg, 2);
    // These ids lie among the tool commands or just past them (9000 included), yet none opens a
    // tool, so each must map to kind 0.
    for (int32_t id : {8400, 8403, 8405, 8409, 8410, 8414, 8422, 8430, 8440, 8445, 8447, 9000})
        EXPECT_EQ(edit_tool_for_command(rows, id), 0) << id;
}

// Each case gives a panel control id, the kind expected to own it (0 for none), and the live flag
// edit_panel_command_tool must report.
TEST(ProgramToolRowsTest, PanelIdsGoToTheirTool) {
    const EditToolTable program = program_tool_table();
    const EditToolRows& rows = program.rows;
    const struct {
        int32_t id, kind;
        bool live;
    } cases[] = {
        {1001, 5, false}, {1061, 5, false},  {1002, 0, false},  {1300, 8, false}, {1303, 8, false},
        {1304, 0, false}, {1421, 10, false}, {1651, 15, true},  {1602, 15, true}, {1601, 0, false},
        {1851, 18, true}, {2207, 3, false},  {2208, 0, false},  {2314, 1, false}, {2501, 24, true},
        {2921, 13, true}, {2923, 0, false},  {2824, 20, false}, {740, 0, false},  {9000, 0, false},
    };
    // Pairs such as 1303/1304, 2207/2208 and 2921/2923 sit at the edge of a tool's ids, so a range
    // that is one id too wide or too narrow shows up as a wrong kind.
    for (const auto& c : cases) {
        // live starts as the opposite of the expected value, which proves the call writes it
        // rather than leaving it untouched; for 1651 it starts false and must come back true.
        bool live = !c.live;
        EXPECT_EQ(edit_panel_command_tool(rows, c.id, &live), c.kind) << c.id;
        EXPECT_EQ(live, c.live) << c.id;
    }
    // The tone tools share one panel.
    EXPECT_TRUE(edit_tool_panel_matches(rows, 12, 10));
    EXPECT_TRUE(edit_tool_panel_matches(rows, 10, 10));
    // Kind 13 keeps a panel of its own, and neither kind 0 nor another kind (6 checked against 5)
    // matches.
    EXPECT_FALSE(edit_tool_panel_matches(rows, 13, 10));
    EXPECT_FALSE(edit_tool_panel_matches(rows, 0, 5));
    EXPECT_FALSE(edit_tool_panel_matches(rows, 6, 5));
}

// After labels are built, every view key command must have a non-empty text, and the texts are
// gathered into a set whose size must equal the key count.
TEST(ProgramToolRowsTest, EveryImageWindowCommandHasItsText) {
    const EditToolTable program = program_tool_table();
    KeyEntry defaults[kViewKeyCount];
    fill_default_view_keys(defaults);
    CommandLabels labels;
    update_command_labels(defaults, &labels, &program.rows);
    std::set<std::u16string> texts;
    for (int i = 0; i < kViewKeyCount; ++i) {
        // Labels keep the default table's order: row i carries the same command as key i.
        EXPECT_EQ(labels.rows[i].cmd, defaults[i].cmd);
        EXPECT_NE(labels.rows[i].text[0], u'\0') << defaults[i].cmd;
        texts.insert(labels.rows[i].text);
    }
    // Commands share no text, so no menu line is ambiguous.
    EXPECT_EQ(texts.size(), static_cast<size_t>(kViewKeyCount));

    struct Case {
        uint16_t cmd;
        const char16_t* text;
    } cases[] = {{8010, u"先頭へ"},
                 {8012, u"戻る"},
                 {8013, u"進む"},
                 {8011, u"末尾へ"},
                 {8031, u"名前を付けて保存"},
                 {8032, u"上書き保存(&S)"},
                 {8040, u"右回転保存(JEPGロスレス)(&R)"},
                 {8050, u"削除(&D)"},
                 {8060, u"コメント表示/編集(&E)..."}};
    // The texts must match exactly, accelerator markers and ellipses included.
    for (const Case& c : cases) EXPECT_EQ(std::u16string(command_text(c.cmd)), c.text) << c.cmd;
    // 7311 has no text and no label: command_text gives an empty string and find_command_label
    // gives null.
    EXPECT_EQ(std::u16string(command_text(7311)), u"");
    EXPECT_EQ(find_command_label(labels, 7311), nullptr);
}

// The whole program's tools in the running edit window.
class ProgramToolMenus : public EditToolHarness {
protected:
    // Replaces the harness table wholesale with the program's, so the menus below are built from
    // exactly the registered rows and nothing else.
    void fill_tools(EditToolTable* tools) override { *tools = program_tool_table(); }
};

// The four tool-group menus, built from the tools' rows and the window's own items: every item
// in its place with its text, and the separators between the groups of items.
TEST_F(ProgramToolMenus, TheToolGroupMenusHoldEveryItemInItsPlace) {
    // A file must be open for the edit window to exist; the sync lets the window's thread finish
    // what it was sent before the menus are read.
    write_fixture(L"menus.bmp", harness_ramp24(6, 4));
    ASSERT_TRUE(open_in_edit_window(L"menus.bmp"));
    sync();
    // Stands in for separators in the expected lists; the id check at each position also applies
    // to separators, so draw_menu_items must report this same id for them.
    constexpr UINT kSep = 9900;
    const struct {
        int menu;
        std::vector<std::pair<UINT, const wchar_t*>> items;
    } want[] = {
        {kEditMenuEdit,
         {{8404, L"領域選択(&S)..."},
          {8405, L"選択解除(&D)"},
          {kSep, nullptr},
          {8406, L"ペイント(&P)..."},
          {8407, L"部分補正(&C)..."},
          {kSep, nullptr},
          {8408, L"テキスト挿入(&T)..."},
          {kSep, nullptr},
          {8403, L"変更履歴表示(&W)"}}},
        {kEditMenuTransform,
         {{8411, L"トリミング(&T)..."},
          {8412, L"リサイズ(&Z)..."},
          {kSep, nullptr},
          {8413, L"任意角度回転(&O)..."},
          {kSep, nullptr},
          {8414, L"90度回転(&R)"},
          {8415, L"180度回転(&B)"},
          {8416, L"270度回転(&L)"},
          {kSep, nullptr},
          {8417, L"左右反転(&M)"},
          {8418, L"上下反転(&F)"}}},
        {kEditMenuCorrect,
         {{8421, L"ヒストグラム補正(&H)..."},
          {8422, L"イコライズ(平均化)(&E)"},
          {kSep, nullptr},
          {8423, L"明暗域補正(&A)..."},
          {8424, L"ガンマ補正(&G)..."},
          {8425, L"明るさ補正(&L)..."},
          {8426, L"コントラスト(&C)..."},
          {kSep, nullptr},
          {8427, L"カラーバランス(&B)..."},
          {8428, L"色相/彩度(&V)..."},
          {8429, L"色の置き換え(&R)..."},
          {8430, L"階調反転(&N)"},
          {kSep, nullptr},
          {8431, L"アンシャープマスク(&U)..."},
          {8432, L"ぼかし(&S)..."},
          {8433, L"ソフトフォーカス(&F)..."},
          {8434, L"ノイズ除去(&D)..."}}},
        {kEditMenuProcess,
         {{8441, L"カラーフィルタ(&L)..."},
          {kSep, nullptr},
          {8442, L"モザイク(&M)..."},
          {8443, L"拡散(&J)..."},
          {kSep, nullptr},
          {8444, L"エンボス(浮き彫り)(&E)..."},
          {8445, L"輪郭抽出(&R)"},
          {kSep, nullptr},
          {8446, L"ポスタリゼーション(&P)..."},
          {8447, L"絵画調(&A)"}}},
    };
    for (const auto& group : want) {
        // Each menu is drawn against the live frame and compared position by position; for text
        // items, only the first drawn line is compared with the first line drawn_line makes of the
        // expected text.
        const std::vector<DrawnMenuItem> drawn = draw_menu_items(frame(), edit_menu(group.menu));
        // A wrong count ends this group at once, since the positions would no longer line up.
        ASSERT_EQ(drawn.size(), group.items.size()) << group.menu;
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(testing::Message() << group.menu << " " << i);
            EXPECT_EQ(drawn[i].id, group.items[i].first);
            EXPECT_EQ(drawn[i].separator, group.items[i].second == nullptr);
            if (!group.items[i].second) continue;
            ASSERT_FALSE(drawn[i].drawn.empty());
            EXPECT_EQ(drawn[i].drawn[0], drawn_line(group.items[i].second)[0]);
        }
    }
}

}  // namespace
