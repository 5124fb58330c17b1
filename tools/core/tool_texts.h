// The edit tools' own texts: captions, labels and step names (the error box's texts are the
// program's shared table).
#pragma once

// ---- Shared by every tool

// ---- Colour tools

// ---- Filter tools

// ---- Transform tools
inline constexpr char16_t kTrimmingStep[] = u"トリミング";
inline constexpr char16_t kResizeStep[] = u"リサイズ";
inline constexpr char16_t kRotationStep[] = u"任意角度回転";
inline constexpr char16_t kTurn90Step[] = u"90度回転";
inline constexpr char16_t kTurn180Step[] = u"180度回転";
inline constexpr char16_t kTurn270Step[] = u"270度回転";
inline constexpr char16_t kMirrorStep[] = u"左右反転";
inline constexpr char16_t kFlipStep[] = u"上下反転";
inline constexpr char16_t kRatioDialogCaption[] = u"縦横比登録";
inline constexpr char16_t kSizeDialogCaption[] = u"サイズ登録";
inline constexpr char16_t kTrimmingNoRatio[] = u"-";
inline constexpr char16_t kResizePresetItem[] = u"プリセット";
inline constexpr char16_t kPresetRegisterItem[] = u"登録";
inline constexpr char16_t kTrimmingRatioLabel[] = u"比率(W:H)";
inline constexpr char16_t kResizeIgnoreAspect[] = u"縦横比無視";
inline constexpr char16_t kRotationAngleLabel[] = u"角度";
inline constexpr char16_t kRotationGrid[] = u"グリッド";
inline constexpr char16_t kRotationHorizontalLine[] = u"水平線指定";
inline constexpr char16_t kRotationVerticalLine[] = u"垂直線指定";
inline constexpr char16_t kRotationBackground[] = u"背景色";

// ---- Selection

// ---- Brushes

// ---- Text insertion
