// The edit tools' own texts: captions, labels and step names (the error box's texts are the
// program's shared table).
#pragma once

// ---- Shared by every tool

// The edit window's caption while a tool ends (rebuilt once it has).
inline constexpr char16_t kToolWaitCaption[] = u"wait...";

// ---- Colour tools

// Captions and undo step names of the tone tools, by kind 0 gamma, 1 brightness, 2 contrast.
inline constexpr const char16_t* kToneToolNames[3] = {u"ガンマ補正", u"明るさ補正", u"コントラスト"};
// Every text here is a UTF-16 literal; sizeof an array constant counts its terminating zero, so
// the character count is one less.
inline constexpr char16_t kToneSyncLabel[] = u"同期";
inline constexpr char16_t kInvertTonesStep[] = u"階調反転";
inline constexpr char16_t kHistogramToolName[] = u"ヒストグラム補正";
inline constexpr char16_t kHistogramAutoLabel[] = u"自動設定";
inline constexpr char16_t kHistogramWindowLabel[] = u"ウィンドウ";
inline constexpr char16_t kLuminanceHistogramCaption[] = u"ヒストグラム(輝度)";

// ---- Filter tools
constexpr char16_t kUnsharpName[] = u"アンシャープマスク";
// This section's arrays are constexpr without inline, which at namespace scope gives each
// including translation unit its own copy, so their addresses can differ between files, unlike the
// inline constants of the other sections.
constexpr char16_t kBlurName[] = u"ぼかし";
constexpr char16_t kSoftFocusName[] = u"ソフトフォーカス";
constexpr char16_t kNoiseName[] = u"ノイズ除去";
constexpr char16_t kMosaicName[] = u"モザイク";
constexpr char16_t kDiffuseName[] = u"拡散";
constexpr char16_t kEmbossBandName[] = u"エンボス";
// Longer than kEmbossBandName by a bracketed addition, so the emboss band and step texts are not
// interchangeable.
constexpr char16_t kEmbossStepName[] = u"エンボス(浮き彫り)";
constexpr char16_t kEdgeStepName[] = u"輪郭抽出";
constexpr char16_t kPaintingStepName[] = u"絵画調";
// Same text as kToolWaitCaption and kSelectionWaitCaption but a separate array, so captions have
// to be compared by content rather than by pointer.
constexpr char16_t kFilterWaitCaption[] = u"wait...";
constexpr char16_t kFilterStrengthLabel[] = u"強さ";
constexpr char16_t kFilterRangeLabel[] = u"範囲";
// Three blur mode labels, the same count as the 0-2 range slot 330 is held to.
constexpr char16_t kBlurMode3x3Label[] = u"3x3";
constexpr char16_t kBlurMode5x5Label[] = u"5x5";
constexpr char16_t kBlurModeGaussianLabel[] = u"ガウスぼかし";
constexpr char16_t kEmbossDirectionLabel[] = u"方向";
// Eight directions going clockwise from top-left, so entries i and i + 4 face each other; eight is
// also the count of the 0-7 range slot 334 is held to.
constexpr const char16_t* kEmbossDirectionItems[8] = {u"左上", u"上", u"右上", u"右",
                                                      u"右下", u"下", u"左下", u"左"};
constexpr char16_t kEmbossColourLabel[] = u"カラー";
constexpr char16_t kMosaicSquareLabel[] = u"正方形";
// Single-letter ASCII labels.
constexpr char16_t kMosaicWidthLabel[] = u"W";
constexpr char16_t kMosaicHeightLabel[] = u"H";
constexpr char16_t kMosaicShiftLabel[] = u"シフト";
constexpr char16_t kMosaicTileLabel[] = u"タイル状";
constexpr char16_t kDiffuseDensityLabel[] = u"濃さ";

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
// The same text that ratio_preset_text and size_preset_text return for an unset preset, though
// those functions write their own literal, so changing this one changes only its own users.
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
inline constexpr char16_t kPaintCaption[] = u"ペイント";
inline constexpr char16_t kCorrectionCaption[] = u"部分補正";
inline constexpr char16_t kBrushSizeLabel[] = u"サイズ";
inline constexpr char16_t kPaintColourLabel[] = u"描画色";
// Same text as kLabelPick, held as a separate array.
inline constexpr char16_t kPaintPickButton[] = u"Pic";
inline constexpr char16_t kPaintOpacityLabel[] = u"不透明度";
inline constexpr char16_t kPaintFillButton[] = u"塗りつぶし";
// Eight labels, one for each value of the 0-7 mode range slot 320 is held to, so a mode read
// through the slot table always indexes inside the array.
inline constexpr const char16_t* kCorrectionModeLabels[] = {
    u"明るく", u"暗く", u"鮮やか", u"淡く", u"シャープ", u"ぼかし", u"ノイズ除去", u"赤目補正"};
inline constexpr char16_t kCorrectionStrengthLabel[] = u"強さ";

// ---- Text insertion
inline constexpr char16_t kStepText[] = u"テキスト挿入";
inline constexpr char16_t kTextFontButton[] = u"フォント";
inline constexpr char16_t kTextColourLabel[] = u"文字色";
inline constexpr char16_t kTextOpacityLabel[] = u"不透明度";
inline constexpr char16_t kTextFontWindowCaption[] = u"フォント設定";
inline constexpr char16_t kTextWestern[] = u"英文";
inline constexpr char16_t kTextJapanese[] = u"日文";
inline constexpr char16_t kTextSizeLabel[] = u"サイズ";
inline constexpr char16_t kTextSpacingLabel[] = u"間隔";
inline constexpr char16_t kTextBold[] = u"太字";
inline constexpr char16_t kTextItalic[] = u"斜体";
inline constexpr char16_t kTextShadow[] = u"影";
inline constexpr char16_t kTextShadowColourLabel[] = u"影の色";

// ---- Colour adjustment tools
// Step names of the undo history.
inline constexpr char16_t kStepHueSaturation[] = u"色相/彩度";
inline constexpr char16_t kStepEqualize[] = u"イコライズ(平均化)";
inline constexpr char16_t kStepColourReplace[] = u"色の置き換え";
inline constexpr char16_t kStepShadowHighlight[] = u"明暗域補正";
inline constexpr char16_t kStepPosterize[] = u"ポスタリゼーション";
inline constexpr char16_t kStepColourFilter[] = u"カラーフィルタ";
inline constexpr char16_t kStepColourBalance[] = u"カラーバランス";
// Band captions.
inline constexpr char16_t kBandHueSaturation[] = u"色相/彩度";
inline constexpr char16_t kBandColourReplace[] = u"色置換";
inline constexpr char16_t kBandShadowHighlight[] = u"明暗域補正";
inline constexpr char16_t kBandPosterize[] = u"ポスタリゼーション";
inline constexpr char16_t kBandColourFilter[] = u"カラーフィルタ";
inline constexpr char16_t kBandColourBalance[] = u"バランス";
// Panel labels.
inline constexpr char16_t kLabelHue[] = u"色相";
inline constexpr char16_t kLabelSaturation[] = u"彩度";
inline constexpr char16_t kLabelLightness[] = u"輝度";
inline constexpr char16_t kLabelColourRange[] = u"色域指定";
inline constexpr char16_t kLabelPick[] = u"Pic";
inline constexpr char16_t kLabelReplaceIn[] = u"IN";
inline constexpr char16_t kLabelReplaceRange[] = u"範囲";
inline constexpr char16_t kLabelReplaceOut[] = u">>>  OUT";
inline constexpr char16_t kLabelReplaceStrength[] = u"強さ";
inline constexpr char16_t kLabelShadow[] = u"シャドウ";
inline constexpr char16_t kLabelHighlight[] = u"ハイライト";
inline constexpr char16_t kLabelFilterColour[] = u"カラー";
// Order B, G, R, then Y, M, C, so entries i and i + 3 are the complementary ends of one balance
// axis.
inline constexpr const char16_t* kLabelBalanceEnds[6] = {u"B", u"G", u"R",
                                                         u"Y", u"M", u"C"};  // ids 2900-2905
