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

// ---- Brushes

// ---- Text insertion
