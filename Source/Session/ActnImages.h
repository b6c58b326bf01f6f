// The main image list's pictures that the command modules name, by their
// index in the list (the GUI's image names give the same numbers).
#pragma once

#include "LclTypes.h"

namespace ActnImg {

// Being inline constexpr, these can stand in constant action tables, and all including files share
// one definition. The order is not numeric: 131 is followed by 198, and 201 by 70. Search the
// whole namespace, including the groups further down, before taking a number as unused.
inline constexpr TImageIndex imgUndo = 126;
inline constexpr TImageIndex imgRedo = 127;
// The step from 127 to 129 is no free slot: imgConflict, in the text views' group, has 128.
inline constexpr TImageIndex imgCut = 129;
inline constexpr TImageIndex imgCopy = 130;
inline constexpr TImageIndex imgPaste = 131;
inline constexpr TImageIndex imgOptions = 198;
inline constexpr TImageIndex imgFileFormatManager = 199;
inline constexpr TImageIndex imgSaveSnapshot = 200;
// 232 has no name here. A gap like this says only that no constant names the picture, not that the
// list lacks one.
inline constexpr TImageIndex imgTextEditSession = 231;
inline constexpr TImageIndex imgTextPatchSession = 233;
inline constexpr TImageIndex imgHelpContents = 201;
inline constexpr TImageIndex imgSessionHome = 70;
inline constexpr TImageIndex imgSessionsCombo = 71;
inline constexpr TImageIndex imgSessionSave = 72;
inline constexpr TImageIndex imgSessionSaveAs = 73;
inline constexpr TImageIndex imgSessionEdit = 74;
inline constexpr TImageIndex imgSessionLocked = 75;
inline constexpr TImageIndex imgRules = 76;
inline constexpr TImageIndex imgSwap = 82;
inline constexpr TImageIndex imgReport = 90;
inline constexpr TImageIndex imgInfo = 91;
inline constexpr TImageIndex imgInsigIgnored = 162;
// Refresh and recompare have pictures of their own, 124 and 89, so the two names are not
// interchangeable.
inline constexpr TImageIndex imgRefresh = 124;
inline constexpr TImageIndex imgRecompare = 89;
inline constexpr TImageIndex imgBrowse = 86;
inline constexpr TImageIndex imgSave = 118;
// Down is 2 and up is 53. Opposite directions are not always neighbours, so neither index can be
// computed from the other.
inline constexpr TImageIndex imgDown = 2;
inline constexpr TImageIndex imgUp = 53;
// Next comes before previous in this pair, and right before left in the next one (141, then 142).
inline constexpr TImageIndex imgDiffFileNext = 139;
inline constexpr TImageIndex imgDiffFilePrev = 140;
inline constexpr TImageIndex imgCopyFileRight = 141;
inline constexpr TImageIndex imgCopyFileLeft = 142;
// 144, between find and find next, is imgReplace in the text views' group.
inline constexpr TImageIndex imgFind = 143;
inline constexpr TImageIndex imgFindNext = 145;
inline constexpr TImageIndex imgFindPrev = 146;
inline constexpr TImageIndex imgFavAll = 149;
inline constexpr TImageIndex imgFavDiff = 150;
inline constexpr TImageIndex imgFavSame = 151;
inline constexpr TImageIndex imgFavNone = 152;
inline constexpr TImageIndex imgShowWS = 171;
inline constexpr TImageIndex imgDisplayFont = 175;
inline constexpr TImageIndex imgDisplayFontIncrease = 176;
inline constexpr TImageIndex imgDisplayFontDecrease = 177;
inline constexpr TImageIndex imgDisplayFontReset = 178;
inline constexpr TImageIndex imgSideBySide = 179;
inline constexpr TImageIndex imgOverUnder = 180;

// The text views' commands.
inline constexpr TImageIndex imgTextFormatEdit = 80;
// Distinct from imgCopyFileRight and imgCopyFileLeft (141 and 142), though the order, right before
// left, is the same.
inline constexpr TImageIndex imgCopyRight = 96;
inline constexpr TImageIndex imgCopyLeft = 97;
inline constexpr TImageIndex imgDelete = 106;
inline constexpr TImageIndex imgIgnored = 110;
inline constexpr TImageIndex imgConflict = 128;
// The three section pictures are 132, 133 and 135, so previous is two above next, not one.
inline constexpr TImageIndex imgConflictSectionOffNext = 132;
inline constexpr TImageIndex imgConflictSectionNext = 133;
inline constexpr TImageIndex imgConflictSectionPrev = 135;
inline constexpr TImageIndex imgReplace = 144;
inline constexpr TImageIndex imgFindInFiles = 147;
inline constexpr TImageIndex imgGoTo = 148;
inline constexpr TImageIndex imgShowContext = 161;
inline constexpr TImageIndex imgFavorLeft = 163;
inline constexpr TImageIndex imgFavorRight = 164;
inline constexpr TImageIndex imgShowItemNum = 172;
inline constexpr TImageIndex imgShowSyntaxHighlighting = 173;
inline constexpr TImageIndex imgWordWrap = 174;
inline constexpr TImageIndex imgOutputWindow = 181;
inline constexpr TImageIndex imgWebBrowser = 182;
inline constexpr TImageIndex imgShowThumbnail = 183;
inline constexpr TImageIndex imgShowCenter = 184;
inline constexpr TImageIndex imgShowTextDetails = 185;
// There are two play and pause pairs, 93 with 94 and 116 with 117. Within each, pause is play plus
// one; a toggle should take both pictures from the same pair.
inline constexpr TImageIndex imgMediaPlay2 = 93;
inline constexpr TImageIndex imgMediaPause2 = 94;
inline constexpr TImageIndex imgMediaPlay = 116;
inline constexpr TImageIndex imgMediaPause = 117;
inline constexpr TImageIndex imgShowHexDetails = 186;
inline constexpr TImageIndex imgShowAlignDetails = 187;
inline constexpr TImageIndex imgShowRuler = 188;
inline constexpr TImageIndex imgPixDiffTolerance = 157;
inline constexpr TImageIndex imgPixDiffRange = 158;
inline constexpr TImageIndex imgPixDiffBlend = 159;
inline constexpr TImageIndex imgPixAutoScale = 165;
inline constexpr TImageIndex imgPixRotateRight = 166;
inline constexpr TImageIndex imgPixRotateLeft = 167;
inline constexpr TImageIndex imgPixFlipHorz = 168;
inline constexpr TImageIndex imgPixFlipVert = 169;
inline constexpr TImageIndex imgPixCompareTags = 170;
inline constexpr TImageIndex imgPixBlendToggle = 189;
inline constexpr TImageIndex imgFullScreen = 193;
inline constexpr TImageIndex imgZoomIn = 68;
inline constexpr TImageIndex imgZoomOut = 69;
// Actual size is 194 and fit is 196, with 195 unnamed between them.
inline constexpr TImageIndex imgPixZoomActual = 194;
inline constexpr TImageIndex imgPixZoomFit = 196;
// The format editing pictures are consecutive although their constants lie in three places: 78
// here, 79 for tables and 80 for text.
inline constexpr TImageIndex imgPixFormatEdit = 78;

// The table views' commands.
inline constexpr TImageIndex imgTableFormatEdit = 79;

}  // namespace ActnImg
