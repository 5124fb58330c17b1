// The dialogs' own texts: captions, labels, messages and file names (the error box's texts are
// the program's shared table).
#pragma once

// ---- Options, keys, cache information, display information, wallpaper, version

// The options dialog.
inline constexpr const char16_t* kOptionsTabTexts[6] = {u"全般",   u"表示",   u"ズーム",
                                                        u"マウス", u"ツール", u"プラグイン"};
// Fourteen entries, the same count as the item-to-code table in options_rules.cpp. Entries 6 to 13
// are the eight numbered tool slots, in order.
inline constexpr const char16_t* kActionItemTexts[14] = {u"シングルビュー(ウィンドウ)",
                                                         u"シングルビュー(全画面)",
                                                         u"Qelvoビューア(多重展開用)",
                                                         u"編集/保存",
                                                         u"ファイル名変更",
                                                         u"関連付け起動",
                                                         u"登録ツール1",
                                                         u"登録ツール2",
                                                         u"登録ツール3",
                                                         u"登録ツール4",
                                                         u"登録ツール5",
                                                         u"登録ツール6",
                                                         u"登録ツール7",
                                                         u"登録ツール8"};
// The angle brackets are part of the text.
inline constexpr const char16_t* kToolUnregisteredText = u"<未登録>";
inline constexpr const char16_t* kToolPathTitle = u"パス設定";
// The filter of the program chooser: its name, then its pattern, each ending with a zero.
inline constexpr char16_t kToolPathFilter[] = u"すべて (*.*)\0*.*\0";
inline constexpr const char16_t* kPluginFolderTitle = u"プラグインフォルダ設定";
// Three plugin column headers. kPluginColumnWidths below gives one width per header in the same
// order, so a new column needs an entry in both arrays.
inline constexpr const char16_t* kPluginColumnTexts[3] = {u"ファイル名", u"対応拡張子", u"対応形式"};
// Width i belongs to kPluginColumnTexts[i].
inline constexpr int kPluginColumnWidths[3] = {80, 120, 176};

// Key customisation.
inline constexpr const char16_t* kKeyColumnTexts[2] = {u"コマンド", u"設定キー"};
// Two widths, one for each key column header above, in the same order.
inline constexpr int kKeyColumnWidths[2] = {211, 80};
// Caption and message texts for the key dialog's boxes. Each caption constant is followed by its
// message text.
inline constexpr const char16_t* kKeyUnselectedCaption = u"未選択";
inline constexpr const char16_t* kKeyNoCommandText = u"コマンドが選択されていません。";
inline constexpr const char16_t* kKeyNoKeyText = u"キーが選択されていません。";
inline constexpr const char16_t* kKeyTakenCaption = u"登録済み";
// The embedded \n splits the message into two lines.
inline constexpr const char16_t* kKeyTakenText =
    u"選択されたキーは既に登録済みです。\n別のキーを選択してください。";
inline constexpr const char16_t* kKeyResetCaption = u"初期化";
// The reset question ends with a full-width question mark.
inline constexpr const char16_t* kKeyResetText = u"すべての値を初期設定に戻しますか？";
// The image windows' commands in table order ("JEPG" is how the program spells it).
inline constexpr const char16_t* kViewKeyCommandNames[90] = {u"ファイル - ファイルリスト表示",
                                                             u"ファイル - 先頭へ",
                                                             u"ファイル - 戻る",
                                                             u"ファイル - 進む",
                                                             u"ファイル - 末尾へ",
                                                             u"ファイル - スライドショー",
                                                             u"ファイル - 開き直す",
                                                             u"ファイル - 名前を付けて保存",
                                                             u"ファイル - 上書き保存",
                                                             u"ファイル - 右回転保存(JEPGロスレス)",
                                                             u"ファイル - 左回転保存(JEPGロスレス)",
                                                             u"ファイル - 削除",
                                                             u"ファイル - コメント表示/編集",
                                                             u"ファイル - テキストデータ表示",
                                                             u"ファイル - 印刷(プレビュー)",
                                                             u"表示 - 左回転表示",
                                                             u"表示 - 右回転表示",
                                                             u"表示 - 倍率切替(等倍⇔画面サイズ)",
                                                             u"表示 - 画面に合わせて表示",
                                                             u"表示 - 等倍表示<100%>",
                                                             u"表示 - 1000%",
                                                             u"表示 - 400%",
                                                             u"表示 - 200%",
                                                             u"表示 - 50%",
                                                             u"表示 - 25%",
                                                             u"表示 - 10%",
                                                             u"表示 - 拡大表示",
                                                             u"表示 - 縮小表示",
                                                             u"表示 - 拡大表示(10%単位)",
                                                             u"表示 - 縮小表示(10%単位)",
                                                             u"表示 - 選択領域表示",
                                                             u"ウィンドウ - 全画面モード切替",
                                                             u"ウィンドウ - 編集/保存",
                                                             u"ウィンドウ - 閉じる",
                                                             u"ウィンドウ - 最小化",
                                                             u"ウィンドウ - 背景色 - 白",
                                                             u"ウィンドウ - 背景色 - ライトグレイ",
                                                             u"ウィンドウ - 背景色 - グレイ",
                                                             u"ウィンドウ - 背景色 - ダークグレイ",
                                                             u"ウィンドウ - 背景色 - 黒",
                                                             u"ウィンドウ - スクロールバー表示",
                                                             u"ウィンドウ - 並べて表示",
                                                             u"ウィンドウ - ファーストビュー(元の画像)",
                                                             u"ウィンドウ - エディットビュー(編集画像)",
                                                             u"イメージ - スクロール(左へ)",
                                                             u"イメージ - スクロール(右へ)",
                                                             u"イメージ - スクロール(上へ）",
                                                             u"イメージ - スクロール(下へ）",
                                                             u"イメージ - ヒストグラム表示",
                                                             u"イメージ - 使用色数確認",
                                                             u"イメージ - コピー(クリップボード)",
                                                             u"イメージ - 貼り付け(クリップボード)",
                                                             u"イメージ - 保存プレビュー",
                                                             u"編集 - 元に戻す",
                                                             u"編集 - やり直し",
                                                             u"編集 - 変更履歴表示",
                                                             u"編集 - 領域選択",
                                                             u"編集 - 選択解除",
                                                             u"編集 - ペイント",
                                                             u"編集 - 部分補正",
                                                             u"編集 - テキスト挿入",
                                                             u"変形 - トリミング",
                                                             u"変形 - リサイズ",
                                                             u"変形 - 任意角度回転",
                                                             u"変形 - 90度回転",
                                                             u"変形 - 180度回転",
                                                             u"変形 - 270度回転",
                                                             u"変形 - 左右反転",
                                                             u"変形 - 上下反転",
                                                             u"補正 - ヒストグラム補正",
                                                             u"補正 - イコライズ(平均化)",
                                                             u"補正 - 明暗域補正",
                                                             u"補正 - ガンマ補正",
                                                             u"補正 - 明るさ補正",
                                                             u"補正 - コントラスト",
                                                             u"補正 - カラーバランス",
                                                             u"補正 - 色相/彩度",
                                                             u"補正 - 色の置き換え",
                                                             u"補正 - 階調反転",
                                                             u"補正 - アンシャープマスク",
                                                             u"補正 - ぼかし",
                                                             u"補正 - ソフトフォーカス",
                                                             u"補正 - ノイズ除去",
                                                             u"加工 - カラーフィルタ",
                                                             u"加工 - モザイク",
                                                             u"加工 - 拡散",
                                                             u"加工 - エンボス(浮き彫り)",
                                                             u"加工 - 輪郭抽出",
                                                             u"加工 - ポスタリゼーション",
                                                             u"加工 - 絵画調"};

// Cache information.
inline constexpr const char16_t* kCacheColumnTexts[5] = {u"ファイル名", u"フォルダ", u"W x H", u"Count",
                                                         u"KB"};
// Five widths, one per cache column header above, in order. The folder column, at 360, is the
// widest.
inline constexpr int kCacheColumnWidths[5] = {80, 360, 60, 45, 50};

// Wallpaper.
inline constexpr const char16_t* kWallpaperFileName = u"save_wp.bmp";
// The doubled backslash is a single backslash at run time, separating the two key names.
inline constexpr const char16_t* kDesktopKey = u"Control Panel\\Desktop";
// A value name, looked up under kDesktopKey.
inline constexpr const char16_t* kTileWallpaperValue = u"TileWallpaper";
// A second value name under the same key.
inline constexpr const char16_t* kWallpaperStyleValue = u"WallpaperStyle";

// The version window.
inline constexpr const char16_t* kVersionCaption = u"バージョン情報";
// The two spaces before the version number are part of the title.
inline constexpr const char16_t* kVersionTitle = u"Pexaron  version 1.24";
inline constexpr const char16_t* kVersionLink = u"http://px.example/";
inline constexpr const char16_t* kVersionOk = u"OK";

// ---- Comments, PNG text, Exif, rename, batch rename
constexpr char16_t kExifFieldLabels[12][16] = {u"メーカー",   u"機種",     u"シャッター", u"絞り値",
                                               u"露出制御",   u"ISO感度",  u"露出補正",   u"測光方式",
                                               u"フラッシュ", u"焦点距離", u"開放Ｆ値",   u"撮影日時"};
// Eight entries of at most 16 units each, terminator included. exif_fields.cpp picks entry
// exposure_program - 1 for codes 1 to 8.
constexpr char16_t kExifExposurePrograms[8][16] = {
    u"マニュアル",       u"プログラムAE",     u"絞り優先AE",         u"シャッター速度優先AE",
    u"低速プログラムAE", u"高速プログラムAE", u"ポートレートモード", u"風景モード"};
// Six entries. exif_fields.cpp picks entry metering_mode - 1 for codes 1 to 6, so code 0 or 7
// leaves the row untouched.
constexpr char16_t kExifMeteringModes[6][16] = {u"平均測光",         u"中央重点測光", u"スポット測光",
                                                u"多点スポット測光", u"分割測光",     u"部分測光"};
// Appended to every exposure time, whole, decimal or fractional.
constexpr char16_t kExifSecondsUnit[] = u"秒";
// Appended to the focal length. With a zero denominator the focal row is this unit alone.
constexpr char16_t kExifMillimetres[] = u"mm";
// Chosen when bit 0 of the flash value is set. kExifFlashOff is chosen otherwise.
constexpr char16_t kExifFlashOn[] = u"ON";
constexpr char16_t kExifFlashOff[] = u"OFF";
// Header of the label column in the Exif list.
constexpr char16_t kExifColumnItem[] = u"項目";
// Header of the value column beside kExifColumnItem.
constexpr char16_t kExifColumnData[] = u"データ";
// The PNG text list's two column headers, keyword first.
constexpr char16_t kPngTextColumnKeyword[] = u"キーワード";
constexpr char16_t kPngTextColumnText[] = u"テキスト";
// The rename file, rename folder and create folder captions are three separate constants, although
// the first also equals kBatchRenameProgressTitle.
constexpr char16_t kRenameFileCaption[] = u"ファイル名変更";
constexpr char16_t kRenameFolderCaption[] = u"フォルダ名変更";
constexpr char16_t kCreateFolderCaption[] = u"フォルダ作成";
// A full-width wave dash character.
constexpr char16_t kCreateFolderSeparator[] = u"～";
constexpr char16_t kBatchRenameColumnCurrent[] = u"現ファイル名";
constexpr char16_t kBatchRenameColumnNew[] = u"新ファイル名";
// The same text as kRenameFileCaption, kept as its own constant.
constexpr char16_t kBatchRenameProgressTitle[] = u"ファイル名変更";
// Boxes of the name dialogs that are not the program's error table.
constexpr char16_t kInvalidNameMessage[] = u"この名前は使用できません。";
constexpr char16_t kBatchRenameFailedMessage[] = u"名前を変更できなかったファイルがあります:";
// ASCII, unlike the other captions here.
constexpr char16_t kFileDialogErrorCaption[] = u"Error";
constexpr char16_t kCommentTempPrefix[] = u"tmp";

// ---- Batch conversion
constexpr char16_t kBatchSummarySeparator[] = u", ";
// The summary words from here to kBatchSummaryTrimming repeat the detail page's labels, and four
// of them match kBatchAmountChecks entry for entry.
constexpr char16_t kBatchSummaryDepth[] = u"深度";
constexpr char16_t kBatchSummaryInterlace[] = u"インターレース";
constexpr char16_t kBatchSummaryProgressive[] = u"プログレッシブ";
constexpr char16_t kBatchSummaryComment[] = u"コメント";
constexpr char16_t kBatchSummaryAutoLevels[] = u"自動補正";
constexpr char16_t kBatchSummaryBrightness[] = u"明るさ";
constexpr char16_t kBatchSummaryContrast[] = u"コントラスト";
constexpr char16_t kBatchSummarySaturation[] = u"彩度";
constexpr char16_t kBatchSummaryHue[] = u"色相";
constexpr char16_t kBatchSummaryTrimming[] = u"トリミング";
// Used where a summary would otherwise have no items.
constexpr char16_t kBatchSummaryNone[] = u"設定なし";
// An ASCII folder name.
constexpr char16_t kBatchDefaultSubfolder[] = u"Output";
constexpr char16_t kBatchInputCountLabel[] = u"入力ファイル数";
constexpr char16_t kBatchOutputCountLabel[] = u"出力ファイル数";
constexpr char16_t kBatchDoneCaption[] = u"変換完了";
// The batch window, its base panel and tabs.
constexpr char16_t kBatchWindowTitle[] = u"一括変換";
// The title while a run is going also tells the user that the ESC key stops it.
constexpr char16_t kBatchRunningTitle[] = u"処理中... (ESCキーで中止)";
constexpr char16_t kBatchInputFolderLabel[] = u"入力フォルダ";
constexpr char16_t kBatchOutputFolderLabel[] = u"出力フォルダ";
constexpr char16_t kBatchBrowseButton[] = u"設定";
constexpr char16_t kBatchPreviewButton[] = u"出力プレビュー";
constexpr char16_t kBatchNameCheckButton[] = u"ファイル名確認/変換";
constexpr char16_t kBatchRunButton[] = u"変換";
// Labels of the batch window's buttons. kBatchStopButton and kBatchCloseButton are distinct texts.
constexpr char16_t kBatchStopButton[] = u"中止";
constexpr char16_t kBatchCloseButton[] = u"閉じる";
constexpr char16_t kBatchBrowseTitle[] = u"フォルダ設定";
// Ends with a full-width question mark, like the other questions here.
constexpr char16_t kBatchStopQuestion[] = u"変換処理を中止しますか？";
// Two tabs: general, then details.
inline constexpr const char16_t* kBatchTabTexts[2] = {u"全般", u"詳細設定"};
// The general page.
constexpr char16_t kBatchInOutGroup[] = u"入出力設定";
constexpr char16_t kBatchInputFilesLabel[] = u"入力ファイル";
// The two choices of input files: all files, or the selected ones.
constexpr char16_t kBatchInputAll[] = u"すべて";
constexpr char16_t kBatchInputSelected[] = u"選択済み";
constexpr char16_t kBatchFormatLabel[] = u"出力フォーマット";
// Six formats. The last is JPEG with a suffix and is distinct from the plain JPEG third entry.
inline constexpr const char16_t* kBatchFormatItems[6] = {u"BMP",  u"PNG", u"JPEG",
                                                         u"TIFF", u"GIF", u"JPEG変換"};
constexpr char16_t kBatchFormatGroup[] = u"フォーマットオプション";
constexpr char16_t kBatchQualityLabel[] = u"画質";
constexpr char16_t kBatchSamplingLabel[] = u"サンプル比";
// The two sampling ratio texts, written with ASCII digits and a colon.
constexpr char16_t kBatchSampling41[] = u"4:1";
constexpr char16_t kBatchSampling11[] = u"1:1";
constexpr char16_t kBatchSizeTargetCheck[] = u"ファイルサイズ指定";
// Placed after the size field: the unit KB followed by a word for "or less".
constexpr char16_t kBatchSizeUnitLabel[] = u"KB 以下";
constexpr char16_t kBatchPngLevelLabel[] = u"圧縮レベル";
// The note gives the compression level range as 0 to 9, with a full-width wave dash between them.
constexpr char16_t kBatchPngLevelNote[] = u"※0(無圧縮)～9(高圧縮)";
constexpr char16_t kBatchMarkersLabel[] = u"セグメント";
// Three segment choices: discard all, keep only the comment, keep all.
inline constexpr const char16_t* kBatchMarkersItems[3] = {u"すべて破棄", u"コメントのみ保持", u"すべて保持"};
// Starts with a reference mark, like the other notes on the two pages.
constexpr char16_t kBatchFormatNote[] = u"※出力形式に対応するものが表示されます";
constexpr char16_t kBatchTransformGroup[] = u"変形オプション";
constexpr char16_t kBatchReduceLabel[] = u"縮小";
// Four reduce choices: none, width, height, and long side.
inline constexpr const char16_t* kBatchReduceItems[4] = {u"なし", u"横", u"縦", u"長辺"};
constexpr char16_t kBatchReduceSizeLabel[] = u"サイズ";
constexpr char16_t kBatchPixelsLabel[] = u"ピクセル";
constexpr char16_t kBatchAspectNote[] = u"※縦横比率は保持されます";
constexpr char16_t kBatchSharpenLabel[] = u"輪郭強調";
// Four sharpen strengths. The first is the same "none" word used by the reduce and rotation lists.
inline constexpr const char16_t* kBatchSharpenItems[4] = {u"なし", u"弱", u"中", u"強"};
constexpr char16_t kBatchRotationLabel[] = u"回転";
// Rotation in 90-degree steps: none, 90, 180 and 270.
inline constexpr const char16_t* kBatchRotationItems[4] = {u"なし", u"90度", u"180度", u"270度"};
constexpr char16_t kBatchOutputFileGroup[] = u"出力ファイル";
// Three naming modes: by input name, Exif date first, and serial number.
inline constexpr const char16_t* kBatchNamingItems[3] = {u"入力名基準", u"Exif 日付優先", u"連番"};
constexpr char16_t kBatchDigitsLabel[] = u"桁";
constexpr char16_t kBatchStartLabel[] = u"始番";
constexpr char16_t kBatchPrefixCheck[] = u"先頭文字";
constexpr char16_t kBatchSuffixCheck[] = u"末尾文字";
constexpr char16_t kBatchSubfolderCheck[] = u"サブフォルダ";
// The check's own text limits the HTML tags to output images of 400 px or less.
constexpr char16_t kBatchHtmlCheck[] = u"HTMLタグ出力（400px以下の出力画像）";
constexpr char16_t kBatchDeleteCheck[] = u"入力ファイル削除";
// A second check beside kBatchDeleteCheck, for moving to the recycle bin.
constexpr char16_t kBatchRecycleCheck[] = u"ごみ箱へ移動";
constexpr char16_t kBatchDetailLabel[] = u"詳細設定";
constexpr char16_t kBatchResetButton[] = u"リセット";
// The detail page.
constexpr char16_t kBatchDepthLabel[] = u"ビット深度";
// Seven depths. The first means unspecified, and the last is 8-bit grayscale.
inline constexpr const char16_t* kBatchDepthItems[7] = {
    u"指定なし", u"24bit", u"8bit", u"4bit", u"2bit", u"1bit", u"8bitグレイスケール"};
constexpr char16_t kBatchInterlaceCheck[] = u"インターレース";
constexpr char16_t kBatchProgressiveCheck[] = u"プログレッシブ";
constexpr char16_t kBatchCommentCheck[] = u"コメント挿入";
constexpr char16_t kBatchCommentButton[] = u"作成";
constexpr char16_t kBatchCorrectionGroup[] = u"補正オプション";
constexpr char16_t kBatchAutoLevelsCheck[] = u"ヒストグラム自動補正";
// Four checks in the order brightness, contrast, saturation, hue, the same order as
// kBatchSummaryBrightness to kBatchSummaryHue.
inline constexpr const char16_t* kBatchAmountChecks[4] = {u"明るさ", u"コントラスト", u"彩度", u"色相"};
constexpr char16_t kBatchTrimCheck[] = u"トリミング";
// The four trim edges in the order left, top, right, bottom.
inline constexpr const char16_t* kBatchTrimLabels[4] = {u"左端", u"上端", u"右端", u"下端"};
constexpr char16_t kBatchTrimNote[] = u"※カット値を入力";
constexpr char16_t kBatchCompletionCheck[] = u"変換完了メッセージ表示";
// The name check and the preview.
inline constexpr const char16_t* kBatchNameCheckColumns[2] = {u"入力ファイル名", u"出力ファイル名"};
// Two widths, one for each name check column header above.
inline constexpr int kBatchNameCheckWidths[2] = {135, 145};
// The two leading spaces are part of the text. The text lists the preview's keys and mouse clicks.
constexpr char16_t kBatchPreviewHelp[] = u"  (↓=進む,↑=戻る,←=先頭,→=末尾/左クリック=進む,右クリック=終了)";
// Asked before a file of the index's name that no run wrote goes to the recycle bin.
constexpr char16_t kBatchHtmlReplaceQuestion[] =
    u"同じ名前のファイルがあります。ごみ箱へ移動してHTMLタグを書き込みますか？";

// ---- Printing
// The face of the printed and previewed captions.
constexpr char16_t kPrintFontFace[] = u"MS UI Gothic";
