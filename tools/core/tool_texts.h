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
constexpr char16_t kUnsharpName[] = u"アンシャープマスク";
constexpr char16_t kBlurName[] = u"ぼかし";
constexpr char16_t kSoftFocusName[] = u"ソフトフォーカス";
constexpr char16_t kNoiseName[] = u"ノイズ除去";
constexpr char16_t kMosaicName[] = u"モザイク";
constexpr char16_t kDiffuseName[] = u"拡散";
constexpr char16_t kEmbossBandName[] = u"エンボス";
constexpr char16_t kEmbossStepName[] = u"エンボス(浮き彫り)";
constexpr char16_t kEdgeStepName[] = u"輪郭抽出";
constexpr char16_t kPaintingStepName[] = u"絵画調";
constexpr char16_t kFilterWaitCaption[] = u"wait...";
constexpr char16_t kFilterStrengthLabel[] = u"強さ";
constexpr char16_t kFilterRangeLabel[] = u"範囲";
constexpr char16_t kBlurMode3x3Label[] = u"3x3";
constexpr char16_t kBlurMode5x5Label[] = u"5x5";
constexpr char16_t kBlurModeGaussianLabel[] = u"ガウスぼかし";
constexpr char16_t kEmbossDirectionLabel[] = u"方向";
constexpr const char16_t* kEmbossDirectionItems[8] = {u"左上", u"上", u"右上", u"右",
                                                      u"右下", u"下", u"左下", u"左"};
constexpr char16_t kEmbossColourLabel[] = u"カラー";
constexpr char16_t kMosaicSquareLabel[] = u"正方形";
constexpr char16_t kMosaicWidthLabel[] = u"W";
constexpr char16_t kMosaicHeightLabel[] = u"H";
constexpr char16_t kMosaicShiftLabel[] = u"シフト";
constexpr char16_t kMosaicTileLabel[] = u"タイル状";
constexpr char16_t kDiffuseDensityLabel[] = u"濃さ";

// ---- Transform tools

// ---- Selection

// ---- Brushes

// ---- Text insertion
