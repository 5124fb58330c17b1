// The dialogs' own texts: captions, labels, messages and file names (the error box's texts are
// the program's shared table).
#pragma once

// ---- Options, keys, cache information, display information, wallpaper, version

// ---- Comments, PNG text, Exif, rename, batch rename
constexpr char16_t kExifFieldLabels[12][16] = {u"メーカー",   u"機種",     u"シャッター", u"絞り値",
                                               u"露出制御",   u"ISO感度",  u"露出補正",   u"測光方式",
                                               u"フラッシュ", u"焦点距離", u"開放Ｆ値",   u"撮影日時"};
constexpr char16_t kExifExposurePrograms[8][16] = {
    u"マニュアル",       u"プログラムAE",     u"絞り優先AE",         u"シャッター速度優先AE",
    u"低速プログラムAE", u"高速プログラムAE", u"ポートレートモード", u"風景モード"};
constexpr char16_t kExifMeteringModes[6][16] = {u"平均測光",         u"中央重点測光", u"スポット測光",
                                                u"多点スポット測光", u"分割測光",     u"部分測光"};
constexpr char16_t kExifSecondsUnit[] = u"秒";
constexpr char16_t kExifMillimetres[] = u"mm";
constexpr char16_t kExifFlashOn[] = u"ON";
constexpr char16_t kExifFlashOff[] = u"OFF";
constexpr char16_t kExifColumnItem[] = u"項目";
constexpr char16_t kExifColumnData[] = u"データ";
constexpr char16_t kPngTextColumnKeyword[] = u"キーワード";
constexpr char16_t kPngTextColumnText[] = u"テキスト";
constexpr char16_t kRenameFileCaption[] = u"ファイル名変更";
constexpr char16_t kRenameFolderCaption[] = u"フォルダ名変更";
constexpr char16_t kCreateFolderCaption[] = u"フォルダ作成";
constexpr char16_t kCreateFolderSeparator[] = u"～";
constexpr char16_t kBatchRenameColumnCurrent[] = u"現ファイル名";
constexpr char16_t kBatchRenameColumnNew[] = u"新ファイル名";
constexpr char16_t kBatchRenameProgressTitle[] = u"ファイル名変更";
// Boxes of the name dialogs that are not the program's error table.
constexpr char16_t kInvalidNameMessage[] = u"この名前は使用できません。";
constexpr char16_t kBatchRenameFailedMessage[] = u"名前を変更できなかったファイルがあります:";
constexpr char16_t kFileDialogErrorCaption[] = u"Error";
constexpr char16_t kCommentTempPrefix[] = u"tmp";

// ---- Batch conversion

// ---- Printing
