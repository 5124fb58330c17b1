// The edit tools' own texts: captions, labels and step names (the error box's texts are the
// program's shared table).
#pragma once

// ---- Shared by every tool

// The edit window's caption while a tool ends (rebuilt once it has).
inline constexpr char16_t kToolWaitCaption[] = u"wait...";

// ---- Colour tools

// Captions and undo step names of the tone tools, by kind 0 gamma, 1 brightness, 2 contrast.
inline constexpr const char16_t* kToneToolNames[3] = {u"ガンマ補正", u"明るさ補正", u"コントラスト"};
inline constexpr char16_t kToneSyncLabel[] = u"同期";
inline constexpr char16_t kInvertTonesStep[] = u"階調反転";
inline constexpr char16_t kHistogramToolName[] = u"ヒストグラム補正";
inline constexpr char16_t kHistogramAutoLabel[] = u"自動設定";
inline constexpr char16_t kHistogramWindowLabel[] = u"ウィンドウ";
inline constexpr char16_t kLuminanceHistogramCaption[] = u"ヒストグラム(輝度)";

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
