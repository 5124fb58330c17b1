// The edit tools' own texts: captions, labels and step names (the error box's texts are the
// program's shared table).
#pragma once

// ---- Shared by every tool

// ---- Colour tools

// ---- Filter tools

// ---- Transform tools

// ---- Selection
inline constexpr char16_t kSelectionBandCaption[] = u"領域";
inline constexpr char16_t kSelectionMethodLabel[] = u"作成方法";
// The creation methods, then the two whole-image commands of the same list.
inline constexpr const char16_t* kSelectionMethodItems[] = {u"新規", u"追加", u"除外", u"全選択", u"全除外"};
inline constexpr const char16_t* kSelectionShapeLabels[] = {u"矩形", u"楕円", u"包囲", u"ブラシ", u"色域"};
inline constexpr char16_t kSelectionDash[] = u"-";
inline constexpr char16_t kSelectionRangeLabel[] = u"範囲";
inline constexpr char16_t kSelectionSizeLabel[] = u"サイズ";
inline constexpr char16_t kSelectionContiguous[] = u"隣接";
inline constexpr char16_t kSelectionInvert[] = u"反転";
inline constexpr char16_t kSelectionBlur[] = u"ぼかし";
inline constexpr char16_t kSelectionWaitCaption[] = u"wait...";

// ---- Brushes

// ---- Text insertion
