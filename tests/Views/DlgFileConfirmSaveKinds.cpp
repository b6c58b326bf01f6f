/*
 * Describes the three test session classes to the engine through constant records that name their
 * captions, sides, state, format and content classes. Being constinit, the records are ready
 * before any dynamic initialization runs.
 */
#include "DlgFileConfirmSaveKinds.h"

#include "Dv/DvFormatTestSupport.h"

constinit const TSessionClassRec TConfirmSession::ClassRec{
    VtClassRecInit<TConfirmSession>("TConfirmSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sconfirm", "Test Confirm Compare"})
        .SetTitleEn("Test Confirm Compare")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetEditSides({fsLeft, fsRight})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TConfirmContent>())};

// Has the same sides as the compare kind; verbEdit is what sets it apart, and the prompt then
// speaks of "file" without naming a side.
constinit const TSessionClassRec TConfirmEditSession::ClassRec{
    VtClassRecInit<TConfirmEditSession>("TConfirmEditSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sconfirmedit", "Test Confirm Edit"})
        .SetTitleEn("Test Confirm Edit")
        .SetNoun(nounText)
        .SetVerb(verbEdit)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetEditSides({fsLeft, fsRight})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TConfirmContent>())};

// The output has a content class of its own. TConfirmSession casts statically, Side() to
// TConfirmContent and Output() to TConfirmOutContent, so these two classes must keep matching
// those casts.
constinit const TSessionClassRec TConfirmMergeSession::ClassRec{
    VtClassRecInit<TConfirmMergeSession>("TConfirmMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sconfirmmerge", "Test Confirm Merge"})
        .SetTitleEn("Test Confirm Merge")
        .SetNoun(nounText)
        .SetStateClass(&TFileTestMergeState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetEditSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TConfirmContent>())
        .SetOutContentClass(FileContentClass<TConfirmOutContent>())};

