// The command modules name main-list pictures by index, without the GUI's
// image names: the indexes must be the names' slots.
#include "ActnImages.h"
#include "DvImageNames.h"

#include <gtest/gtest.h>

// Pairs each picture index the command modules use with the GUI's constant of the same name and
// expects the two numbers to be equal. The pairs sit in a local table that a single loop walks, so
// a picture is compared only if it has a row there. When a slot moves on one side alone, the row
// for that picture fails.
TEST(ActnImages, IndexesAreTheImageNamesSlots)
{
  // Rows are filled by position, so the order of these members must match the order of the values
  // in the table: text, module index, GUI index.
  struct TCase {
    // Points at a string literal, so nothing has to be freed; it serves only to label a failure.
    const char* Name;
    TImageIndex Module;
    // A plain int, so the GUI's constant is held as a bare number for the comparison.
    int Gui;
  };
  // The qualified name is the modules' index and the bare one the GUI's. An index added to the
  // modules needs its own row here to be covered.
  const TCase cases[] = {
      {"imgUndo", ActnImg::imgUndo, imgUndo},
      {"imgRedo", ActnImg::imgRedo, imgRedo},
      {"imgCut", ActnImg::imgCut, imgCut},
      {"imgCopy", ActnImg::imgCopy, imgCopy},
      {"imgPaste", ActnImg::imgPaste, imgPaste},
      {"imgOptions", ActnImg::imgOptions, imgOptions},
      {"imgFileFormatManager", ActnImg::imgFileFormatManager, imgFileFormatManager},
      {"imgSaveSnapshot", ActnImg::imgSaveSnapshot, imgSaveSnapshot},
      {"imgTextEditSession", ActnImg::imgTextEditSession, imgTextEditSession},
      {"imgTextPatchSession", ActnImg::imgTextPatchSession, imgTextPatchSession},
      {"imgHelpContents", ActnImg::imgHelpContents, imgHelpContents},
      {"imgSessionHome", ActnImg::imgSessionHome, imgSessionHome},
      {"imgSessionsCombo", ActnImg::imgSessionsCombo, imgSessionsCombo},
      {"imgSessionSave", ActnImg::imgSessionSave, imgSessionSave},
      {"imgSessionSaveAs", ActnImg::imgSessionSaveAs, imgSessionSaveAs},
      {"imgSessionEdit", ActnImg::imgSessionEdit, imgSessionEdit},
      {"imgSessionLocked", ActnImg::imgSessionLocked, imgSessionLocked},
      {"imgRules", ActnImg::imgRules, imgRules},
      {"imgSwap", ActnImg::imgSwap, imgSwap},
      {"imgReport", ActnImg::imgReport, imgReport},
      {"imgInfo", ActnImg::imgInfo, imgInfo},
      {"imgInsigIgnored", ActnImg::imgInsigIgnored, imgInsigIgnored},
      {"imgRefresh", ActnImg::imgRefresh, imgRefresh},
      {"imgRecompare", ActnImg::imgRecompare, imgRecompare},
      {"imgBrowse", ActnImg::imgBrowse, imgBrowse},
      {"imgTableFormatEdit", ActnImg::imgTableFormatEdit, imgTableFormatEdit},
      {"imgSave", ActnImg::imgSave, imgSave},
      {"imgDown", ActnImg::imgDown, imgDown},
      {"imgUp", ActnImg::imgUp, imgUp},
      {"imgDiffFileNext", ActnImg::imgDiffFileNext, imgDiffFileNext},
      {"imgDiffFilePrev", ActnImg::imgDiffFilePrev, imgDiffFilePrev},
      {"imgCopyFileRight", ActnImg::imgCopyFileRight, imgCopyFileRight},
      {"imgCopyFileLeft", ActnImg::imgCopyFileLeft, imgCopyFileLeft},
      {"imgFind", ActnImg::imgFind, imgFind},
      {"imgFindNext", ActnImg::imgFindNext, imgFindNext},
      {"imgFindPrev", ActnImg::imgFindPrev, imgFindPrev},
      {"imgFavAll", ActnImg::imgFavAll, imgFavAll},
      {"imgFavDiff", ActnImg::imgFavDiff, imgFavDiff},
      {"imgFavSame", ActnImg::imgFavSame, imgFavSame},
      {"imgFavNone", ActnImg::imgFavNone, imgFavNone},
      {"imgShowWS", ActnImg::imgShowWS, imgShowWS},
      {"imgDisplayFont", ActnImg::imgDisplayFont, imgDisplayFont},
      {"imgDisplayFontIncrease", ActnImg::imgDisplayFontIncrease, imgDisplayFontIncrease},
      {"imgDisplayFontDecrease", ActnImg::imgDisplayFontDecrease, imgDisplayFontDecrease},
      {"imgDisplayFontReset", ActnImg::imgDisplayFontReset, imgDisplayFontReset},
      {"imgSideBySide", ActnImg::imgSideBySide, imgSideBySide},
      {"imgOverUnder", ActnImg::imgOverUnder, imgOverUnder},
  };
  // EXPECT_EQ does not stop the test, so one run reports every row that differs. The name is
  // streamed because the values alone, say 5 against 6, would not tell which picture moved.
  for (const TCase& c : cases) EXPECT_EQ(c.Module, c.Gui) << c.Name;
}
