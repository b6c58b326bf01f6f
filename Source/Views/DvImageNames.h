// The pictures of the image sets: the twelve lists, their names and where
// each picture comes from.
//
// The name enumerations are the indexes (imgSave is the same slot whatever
// the installed icon theme holds). A source is either an icon name of the
// Breeze theme (looked up in the fixed theme folders, "breeze" for the light
// set and "breeze-dark" for the dark set) or, ending in ".svg", one of our
// own pictures compiled into the library (Images/, ":/duvessa/dv/" at run
// time); our pictures serve both sets. The model pictures paint their marker
// areas in a pure red hue (#AA0000: hue 0, full saturation, lightness 85),
// which DvReplaceBitmap recolours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

enum TDvImageList : std::uint8_t {
  dilContentImages, dilContentModels, dilGutterImages, dilGutterModels, dilHeaderImages, dilHeaderModels,
  dilHomeImages, dilHomeMediumImages, dilMainImages, dilMainModels, dilNavImages, dilPrefsImages,
};
inline constexpr int DvImageListCount = dilPrefsImages + 1;

// A list's component name, picture size at 96 pixels per inch, and the blank
// slots appended after its named pictures.
struct TDvImageListInfo {
  std::string_view Name;
  int Width;
  int Height;
  int Blanks;
};
inline constexpr std::array<TDvImageListInfo, DvImageListCount> DvImageLists{{
    {"ContentImages", 28, 16, 10},
    {"ContentModels", 28, 16, 0},
    {"GutterImages", 14, 10, 8},
    {"GutterModels", 14, 10, 0},
    {"HeaderImages", 10, 10, 14},
    {"HeaderModels", 10, 10, 0},
    {"HomeImages", 64, 64, 0},
    {"HomeMediumImages", 32, 32, 0},
    {"MainImages", 16, 16, 124},
    {"MainModels", 16, 16, 0},
    {"NavImages", 7, 9, 0},
    {"PrefsImages", 24, 24, 0},
}};

struct TDvImageEntry {
  TDvImageList List;
  std::string_view Name;
  std::string_view Source;  // a Breeze icon name, or our "....svg"
};
// Every named picture, list by list, each list in index order.
std::span<const TDvImageEntry> DvImageTable();
// True when Source names one of our pictures.
constexpr bool DvIsOwnImage(std::string_view Source) { return Source.ends_with(".svg"); }

// ContentImages.
enum TDvContentImage : int {
  imgContentComparing, imgContentSameBinary, imgContentSame, imgContentSimilar, imgContentDifferent,
  imgContentDifferentBinary, imgContentConflict, imgContentError, imgContentMerged,
};
// ContentModels.
enum TDvContentModel : int {
  imgContentArrowDown, imgContentArrowDownLeft, imgContentArrowDownRight, imgContentArrowLeft, imgContentArrowRight,
  imgContentDelete, imgContentMergeableLeft, imgContentMergeableOutput, imgContentMergeableRight,
  imgContentSpotLeft, imgContentSpotRight,
};
// GutterImages.
enum TDvGutterImage : int {
  imgGutterCopySectionLeft, imgGutterCopySectionRight, imgGutterConflict, imgGutterConflictOff,
};
// GutterModels.
enum TDvGutterModel : int {
  imgGutterArrowSectionRight, imgGutterArrowSelLeft, imgGutterArrowSelRight,
};
// HeaderImages.
enum TDvHeaderImage : int {
  imgHeaderKey,
};
// HeaderModels.
enum TDvHeaderModel : int {
  imgHeaderArrowLeft, imgHeaderArrowRight, imgHeaderSpot,
};
// HomeImages and HomeMediumImages.
enum TDvHomeImage : int {
  imgHomeDirCompareSession, imgHomeDirMergeSession, imgHomeDirSyncSession, imgHomeHexCompareSession,
  imgHomeMediaCompareSession, imgHomePixCompareSession, imgHomeRegCompareSession, imgHomeTableCompareSession,
  imgHomeTextCompareSession, imgHomeTextEditSession, imgHomeTextMergeSession, imgHomeTextPatchSession,
  imgHomeVerCompareSession, imgHomeXMLCompareSession,
  // The sync view's run button.
  imgHomeSyncRun,
};
// MainImages.
enum TDvMainImage : int {
  imgCheckAll, imgCheckDiff, imgDown, imgError, imgFindCaseSensitive, imgFindCaseSensitiveTemplate, imgFindIsRegExp,
  imgFindIsRegExpTemplate, imgFindWholeWords, imgFindWholeWordsTemplate, imgFindWrap, imgFindWrapTemplate,
  imgFolderHollow0, imgFolderHollow1, imgKnowledgeBaseSearch, imgListAdd, imgListClone, imgListDelete, imgListEdit,
  imgLock, imgMaximize, imgNameFilterExcludeDirs, imgNameFilterExcludeFiles, imgNameFilterIncludeDirs,
  imgNameFilterIncludeFiles, imgNewSessionFolder, imgPageFirst, imgPageLast, imgPageNext, imgPagePrev, imgPeek,
  imgPin, imgPlus, imgRegStr, imgRegUInt, imgRestore, imgSearch, imgSessionDefaultFolder, imgSessionFolder,
  imgShared, imgStopRed, imgStopYellow, imgSyncCancel, imgSyncCopyDeleteLeft, imgSyncCopyDeleteRight,
  imgSyncCopyLeft, imgSyncCopyRight, imgSyncDelete, imgSyncPrompt, imgSyncRun, imgTriangleUp, imgUncheckAll,
  imgUnpin, imgUp, imgValidateSSLCertInvalid, imgValidateSSLCertValid, imgWarning, imgWebBrowserBack,
  imgWebBrowserForward, imgWebBrowserRefresh, imgXGray, imgXMLAttribute, imgXMLComment, imgXMLData, imgXMLDocType,
  imgXMLElement, imgXMLInstruction, imgXWhite, imgZoomIn, imgZoomOut, imgSessionHome, imgSessionsCombo,
  imgSessionSave, imgSessionSaveAs, imgSessionEdit, imgSessionLocked, imgRules, imgHexFormatEdit, imgPixFormatEdit,
  imgTableFormatEdit, imgTextFormatEdit, imgXMLFormatEdit, imgSwap, imgSpecsBack, imgSpecsForward, imgAccept,
  imgBrowse, imgUpOneLevel, imgUpOneLevelAll, imgRecompare, imgReport, imgInfo, imgFilters, imgMediaPlay2,
  imgMediaPause2, imgCompare, imgCopyRight, imgCopyLeft, imgCopyLeftOrRight, imgCopyToOutput, imgMoveRight,
  imgMoveLeft, imgMoveLeftOrRight, imgMoveBoth, imgCopyTo, imgMoveTo, imgDelete, imgRename, imgTouch, imgNewFolder,
  imgIgnored, imgUpdateRight, imgUpdateLeft, imgUpdateBoth, imgMirrorRight, imgMirrorLeft, imgMediaPlay,
  imgMediaPause, imgSave, imgSaveAs, imgExpandAll, imgCollapseAll, imgSelectAll, imgSelectAllFiles, imgRefresh,
  imgFullRefresh, imgUndo, imgRedo, imgConflict, imgCut, imgCopy, imgPaste, imgConflictSectionOffNext,
  imgConflictSectionNext, imgConflictSectionNextNone, imgConflictSectionPrev, imgConflictSectionPrevNone,
  imgDiffSectionNextNone, imgDiffSectionPrevNone, imgDiffFileNext, imgDiffFilePrev, imgCopyFileRight,
  imgCopyFileLeft, imgFind, imgReplace, imgFindNext, imgFindPrev, imgFindInFiles, imgGoTo, imgFavAll, imgFavDiff,
  imgFavSame, imgFavNone, imgDirShowAll, imgDirCompareStructure, imgDirCompareFilesOnly, imgDirFlatten,
  imgPixDiffTolerance, imgPixDiffRange, imgPixDiffBlend, imgSuppressFilters, imgShowContext, imgInsigIgnored,
  imgFavorLeft, imgFavorRight, imgPixAutoScale, imgPixRotateRight, imgPixRotateLeft, imgPixFlipHorz, imgPixFlipVert,
  imgPixCompareTags, imgShowWS, imgShowItemNum, imgShowSyntaxHighlighting, imgWordWrap, imgDisplayFont,
  imgDisplayFontIncrease, imgDisplayFontDecrease, imgDisplayFontReset, imgSideBySide, imgOverUnder, imgOutputWindow,
  imgWebBrowser, imgShowThumbnail, imgShowCenter, imgShowTextDetails, imgShowHexDetails, imgShowAlignDetails,
  imgShowRuler, imgPixBlendToggle, imgPixBlendToggleTemplate, imgPixToleranceGhost, imgPixToleranceGhostTemplate,
  imgFullScreen, imgPixZoomActual, imgPixZoomActualTemplate, imgPixZoomFit, imgPixZoomFitTemplate, imgOptions,
  imgFileFormatManager, imgSaveSnapshot, imgHelpContents, imgHexFormat, imgMediaFormat, imgPixFormat, imgRegFormat,
  imgTableFormat, imgTextFormat, imgVerFormat, imgXMLFormat, imgExternalFormat, imgLocalProfile, imgAmazonS3Profile,
  imgAzureProfile, imgBoxProfile, imgDropboxProfile, imgFtpProfile, imgGitProfile, imgGoogleDriveProfile,
  imgOneDriveProfile, imgSVNProfile, imgWebDAVProfile, imgDirCompareSession, imgDirMergeSession, imgDirSyncSession,
  imgHexCompareSession, imgMediaCompareSession, imgPixCompareSession, imgRegCompareSession, imgTableCompareSession,
  imgTextCompareSession, imgTextEditSession, imgTextMergeSession, imgTextPatchSession, imgVerCompareSession,
  imgXMLCompareSession, imgExternalCompareSession,
};
// MainModels.
enum TDvMainModel : int {
  imgArrowSectionRight, imgArrowSelLeft, imgArrowSelRight, imgDirMergeLeft, imgDirMergeOutput, imgDirMergeRight,
  imgFolderBottom0, imgFolderBottom1, imgFolderGhost0, imgFolderGhost1, imgFolderLink, imgFolderOpenError,
  imgFolderTop0, imgFolderTop1, imgFolderZip, imgSameModIgnored, imgSpot, imgSpot2x3DeleteLeft,
  imgSpot2x3DeleteRight, imgSpot2x3Left, imgSpot2x3LeftBottom, imgSpot2x3LeftTop, imgSpot2x3Right,
  imgSpot2x3RightBottom, imgSpot2x3RightTop,
};
// NavImages.
enum TDvNavImage : int {
  imgBookmark0, imgBookmark1, imgBookmark2, imgBookmark3, imgBookmark4, imgBookmark5, imgBookmark6, imgBookmark7,
  imgBookmark8, imgBookmark9, imgNavNext, imgNavPick, imgNavPrev,
};
// PrefsImages.
enum TDvPrefsImage : int {
  imgPrefsArchive, imgPrefsBackup, imgPrefsColor, imgPrefsCommand, imgPrefsNextDiff, imgPrefsOp, imgPrefsOpenWith,
  imgPrefsStartup, imgPrefsTab, imgPrefsText, imgPrefsTweak,
};

// The blank slots the composers fill.
inline constexpr int imgContentMergeable = 18;  // ContentImages
inline constexpr int imgDirMerge = 325;         // MainImages
