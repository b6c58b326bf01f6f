/*
 * Shows a folder session's comparison rules as check boxes, radio buttons and a spin edit, and
 * writes them back. The constructor lays out the controls, Init fills them from the session's
 * TDirRules and fits the layout to the session, and Apply stores their states. Init has to run
 * before Apply, or Apply would store the controls' initial states over the rules. Both do nothing
 * without a session that has folder rules. For a merge session the two filename alignment boxes
 * are hidden and their rules are neither read nor written.
 */
#include "FrameDirSessionComparison.h"

#include "DirPageControls.h"
#include "DirRules.h"
#include "DvSessions.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtFormat.h"
#include "VtTime.h"
#include "VtTimeZone.h"

#include <algorithm>

// With constinit the record is set up at compile time, so it is ready before any dynamic
// initialisation that may use it.
constinit const TSettingsFrameClassRec TDirSessionComparisonFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSessionComparisonFrame>("TDirSessionComparisonFrame");
constinit const TSettingsFrameClassRec TDirMergeSessionComparisonFrame::ClassRec =
    SettingsFrameClassRecOf<TDirMergeSessionComparisonFrame>("TDirMergeSessionComparisonFrame");

namespace {
// An ampersand marks the accelerator key of a caption. The letters have to stay distinct among the
// controls visible together.
inline constexpr TVtResourceString SCmpQuick{"framedirsessioncomparison.squick", "Quick tests:"};
inline constexpr TVtResourceString SCmpSize{"framedirsessioncomparison.ssize", "Compare file si&ze"};
inline constexpr TVtResourceString SCmpTimestamp{"framedirsessioncomparison.stimestamp", "Compare &timestamps"};
inline constexpr TVtResourceString SCmpTolerance{"framedirsessioncomparison.stolerance", "second to&lerance"};
inline constexpr TVtResourceString SCmpDSTHour{"framedirsessioncomparison.sdsthour",
                                           "Ignore dayli&ght saving difference (1 hour)"};
// Replaces the caption above when the shift is not one hour. Both can use the same accelerator
// because one box shows either of them.
inline constexpr TVtResourceString SCmpDSTMinutes{"framedirsessioncomparison.sdstminutes",
                                              "Ignore dayli&ght saving difference (%d minutes)"};
inline constexpr TVtResourceString SCmpTimeZone{"framedirsessioncomparison.stimezone", "Ignore tim&ezone differences"};
inline constexpr TVtResourceString SCmpCase{"framedirsessioncomparison.scase", "Compare filename &case"};
inline constexpr TVtResourceString SCmpExts{"framedirsessioncomparison.sexts", "Align filenames with different e&xtensions"};
inline constexpr TVtResourceString SCmpNormalized{"framedirsessioncomparison.snormalized",
                                              "Align filenames with different Unicode normalization &forms"};
inline constexpr TVtResourceString SCmpUnix{"framedirsessioncomparison.sunix", "Compare Unix metadata:"};
inline constexpr TVtResourceString SCmpPermissions{"framedirsessioncomparison.spermissions", "Compare permissions"};
inline constexpr TVtResourceString SCmpOwner{"framedirsessioncomparison.sowner", "Compare owner"};
inline constexpr TVtResourceString SCmpGroup{"framedirsessioncomparison.sgroup", "Compare group"};
inline constexpr TVtResourceString SCmpFile{"framedirsessioncomparison.sfile", "Requires opening files:"};
inline constexpr TVtResourceString SCmpContents{"framedirsessioncomparison.scontents", "Compare co&ntents:"};
inline constexpr TVtResourceString SCmpCRC{"framedirsessioncomparison.scrc", "C&RC comparison"};
inline constexpr TVtResourceString SCmpBinary{"framedirsessioncomparison.sbinary", "Binar&y comparison"};
inline constexpr TVtResourceString SCmpRules{"framedirsessioncomparison.srules", "R&ules-based comparison"};
inline constexpr TVtResourceString SCmpSkipSame{"framedirsessioncomparison.sskipsame",
                                            "Ski&p if quick tests indicate files are the same"};
inline constexpr TVtResourceString SCmpOverrides{"framedirsessioncomparison.soverrides", "Override &quick test results"};

using CmpR = TDirRules;
}  // namespace

// Bias is in minutes: 60 picks the fixed one-hour text, while 30 gives "(30 minutes)" through the
// format.
std::string DirIgnoreDSTCaption(std::int32_t Bias)
{
  return Bias == 60 ? VtLoadResString(SCmpDSTHour) : Format(VtLoadResString(SCmpDSTMinutes), {Bias});
}

TDirSessionComparisonFrame::TDirSessionComparisonFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SDirSessionComparisonCaption));
  SetHelpKeyword("SessionDirComparison");
  // The check boxes, the radio buttons and the spin edit all report a change through this one
  // handler.
  const TNotifyEvent changed = VtMethod<&TDirSessionComparisonFrame::SomethingChangedClick>(this);
  // Takes the parent separately because some boxes sit on FilePanel, where Left and Top count from
  // the panel's corner.
  const auto check = [&](TWinControl* Parent, const char* Name, int Left, int Top, int Width,
                         const TVtResourceString& Text) {
    auto* c = DirPageMake<TUiCheckBox>(Parent, this, Name, Left, Top, Width, 20);
    c->SetCaption(VtLoadResString(Text));
    c->OnClick = changed;
    return c;
  };
  QuickLbl = DirPageMake<TUiLabel>(this, this, "QuickLbl", 8, 8, 300, 16);
  QuickLbl->SetCaption(VtLoadResString(SCmpQuick));
  UseSizeComparisonEdit = check(this, "UseSizeComparisonEdit", 16, 26, 300, SCmpSize);
  UseTimestampComparisonEdit = check(this, "UseTimestampComparisonEdit", 16, 46, 160, SCmpTimestamp);
  TimestampToleranceEdit = DirPageMake<TUiSpinEdit>(this, this, "TimestampToleranceEdit", 180, 44, 64, 24);
  TimestampToleranceEdit->SetMax(32767);
  // Five characters are just enough for the maximum, 32767.
  TimestampToleranceEdit->SetMaxLength(5);
  TimestampToleranceEdit->OnChange = changed;
  TimestampToleranceLbl = DirPageMake<TUiLabel>(this, this, "TimestampToleranceLbl", 250, 48, 160, 16);
  TimestampToleranceLbl->SetCaption(VtLoadResString(SCmpTolerance));
  // The spin edit has no caption of its own, so the label's accelerator moves the focus to it.
  TimestampToleranceLbl->SetFocusControl(TimestampToleranceEdit);
  // The hour caption is only a start; Init replaces it with the one for the local time zone.
  IgnoreDSTEdit = check(this, "IgnoreDSTEdit", 32, 68, 380, SCmpDSTHour);
  IgnoreTimeZoneEdit = check(this, "IgnoreTimeZoneEdit", 32, 88, 380, SCmpTimeZone);
  UseCaseSensitiveComparisonEdit = check(this, "UseCaseSensitiveComparisonEdit", 16, 108, 380, SCmpCase);
  IgnoreFileExtsEdit = check(this, "IgnoreFileExtsEdit", 16, 128, 395, SCmpExts);
  NormalizedAlignmentEdit = check(this, "NormalizedAlignmentEdit", 16, 148, 395, SCmpNormalized);
  UseUnixAttrComparisonLbl = DirPageMake<TUiLabel>(this, this, "UseUnixAttrComparisonLbl", 16, 172, 150, 16);
  UseUnixAttrComparisonLbl->SetCaption(VtLoadResString(SCmpUnix));
  UsePermissionsComparisonEdit = check(this, "UsePermissionsComparisonEdit", 32, 190, 150, SCmpPermissions);
  UseOwnerComparisonEdit = check(this, "UseOwnerComparisonEdit", 188, 190, 115, SCmpOwner);
  UseGroupComparisonEdit = check(this, "UseGroupComparisonEdit", 306, 190, 110, SCmpGroup);
  // Groups the rows that need file contents, so that Init can move them all by setting one top.
  // Its last box ends at 120 + 20 = 140, within the height of 142.
  FilePanel = DirPageMake<TUiPanel>(this, this, "FilePanel", 0, 214, 425, 142);
  FilePanel->SetBevelOuter(bvNone);
  // Kept unscaled, because Init scales it each time it places the panel.
  FFilePanelTop = 214;
  FileBevel = DirPageMake<TUiBevel>(FilePanel, this, "FileBevel", 8, 0, 409, 2);
  FileBevel->SetShape(bsTopLine);
  FileLbl = DirPageMake<TUiLabel>(FilePanel, this, "FileLbl", 8, 6, 300, 16);
  FileLbl->SetCaption(VtLoadResString(SCmpFile));
  // At 24 on the panel, this box appears at 214 + 24 = 238 on the frame.
  UseContentComparisonEdit = check(FilePanel, "UseContentComparisonEdit", 16, 24, 300, SCmpContents);
  // The three radio buttons share FilePanel as parent, which makes them one group where checking
  // one clears the others.
  const auto radio = [&](const char* Name, int Top, const TVtResourceString& Text) {
    auto* r = DirPageMake<TUiRadioButton>(FilePanel, this, Name, 32, Top, 300, 20);
    r->SetCaption(VtLoadResString(Text));
    r->OnClick = changed;
    return r;
  };
  CRC32Edit = radio("CRC32Edit", 44, SCmpCRC);
  BinaryEdit = radio("BinaryEdit", 62, SCmpBinary);
  RulesBasedEdit = radio("RulesBasedEdit", 80, SCmpRules);
  ContentCompareSkipSameEdit = check(FilePanel, "ContentCompareSkipSameEdit", 16, 100, 395, SCmpSkipSame);
  ContentCompareOverridesEdit = check(FilePanel, "ContentCompareOverridesEdit", 16, 120, 395, SCmpOverrides);
  FilePanel->SetHeight(142);
}

// Returns nullptr both without a session and when the session's rules are of another type, so
// callers need just one test.
TDirRules* TDirSessionComparisonFrame::Rules() const
{
  TSession* session = GetSession();
  return session ? dynamic_cast<TDirRules*>(&session->Rules()) : nullptr;
}

// Goes by the session's verb and not by the frame's class. Without a session the answer is false.
bool TDirSessionComparisonFrame::IsMerge() const
{
  TSession* session = GetSession();
  return session && session->Verb() == verbMerge;
}

// Loads the rules into the controls. It can run again at any time, since every position is worked
// out from the design values and not from the current ones.
void TDirSessionComparisonFrame::Init()
{
  TDirRules* rules = Rules();
  if (!rules) return;
  const bool merge = IsMerge();
  UseSizeComparisonEdit->SetChecked2(rules->UseSizeComparison());
  UseTimestampComparisonEdit->SetChecked2(rules->UseTimestampComparison());
  TimestampToleranceEdit->SetPosition(rules->TimestampTolerance());
  IgnoreDSTEdit->SetChecked2(rules->IgnoreDST());
  IgnoreTimeZoneEdit->SetChecked2(rules->IgnoreTimeZone());
  UseCaseSensitiveComparisonEdit->SetChecked2(rules->UseCaseSensitiveComparison());
  // The boxes are hidden for a merge, so their rules are not loaded; Apply has the matching test.
  if (!merge) {
    IgnoreFileExtsEdit->SetChecked2(rules->IgnoreFileExts());
    NormalizedAlignmentEdit->SetChecked2(rules->NormalizedAlignment());
  }
  UsePermissionsComparisonEdit->SetChecked2(rules->UsePermissionsComparison());
  UseOwnerComparisonEdit->SetChecked2(rules->UseOwnerComparison());
  UseGroupComparisonEdit->SetChecked2(rules->UseGroupComparison());
  UseContentComparisonEdit->SetChecked2(rules->UseContentComparison());
  // Checking the one button is enough, as the group clears the other two.
  switch (rules->ContentCompareKind()) {
  case ccCRC32: CRC32Edit->SetChecked2(true); break;
  case ccBinary: BinaryEdit->SetChecked2(true); break;
  case ccRulesBased: RulesBasedEdit->SetChecked2(true); break;
  }
  ContentCompareSkipSameEdit->SetChecked2(rules->ContentCompareSkipSame());
  ContentCompareOverridesEdit->SetChecked2(rules->ContentCompareOverrides());
  // A zone without daylight saving gets the hour the comparison ignores.
  const std::int32_t bias = VtLocalDaylightBias();
  // The caption needs minutes but the constant is in seconds, hence the division by 60. A bias of
  // 30 is shown as it is; zero or less falls back to the constant.
  IgnoreDSTEdit->SetCaption(DirIgnoreDSTCaption(bias > 0 ? bias : DaylightBiasInSeconds / 60));
  IgnoreFileExtsEdit->SetVisible(!merge);
  NormalizedAlignmentEdit->SetVisible(!merge);
  // With both boxes 20 high and a scale of 1, a merge shifts by 20 + 20 + 2 * 4 = 48; otherwise
  // the shift is 0.
  const int shift = merge ? IgnoreFileExtsEdit->Height() + NormalizedAlignmentEdit->Height() + 2 * ScaleValue(this, 4) : 0;
  // The rows below the two boxes move up by their heights while they are hidden.
  for (TControl* c : std::initializer_list<TControl*>{UseUnixAttrComparisonLbl, UsePermissionsComparisonEdit,
                                                     UseOwnerComparisonEdit, UseGroupComparisonEdit})
    c->SetTop((c == UseUnixAttrComparisonLbl ? ScaleValue(this, 172) : ScaleValue(this, 190)) - shift);
  // In the same example the panel moves from 214 to 166 for a merge and returns to 214 for any
  // other session.
  FilePanel->SetTop(ScaleValue(this, FFilePanelTop) - shift);
}

// Stores every control's state, including disabled ones, so switching off timestamps or contents
// does not lose the choices that depend on them.
void TDirSessionComparisonFrame::Apply()
{
  TDirRules* rules = Rules();
  if (!rules) return;
  rules->SetBools(CmpR::ipUseSizeComparison, UseSizeComparisonEdit->Checked());
  rules->SetBools(CmpR::ipUseTimestampComparison, UseTimestampComparisonEdit->Checked());
  rules->SetTimestampTolerance(TimestampToleranceEdit->Position());
  rules->SetBools(CmpR::ipIgnoreDST, IgnoreDSTEdit->Checked());
  rules->SetBools(CmpR::ipIgnoreTimeZone, IgnoreTimeZoneEdit->Checked());
  rules->SetBools(CmpR::ipUseCaseSensitiveComparison, UseCaseSensitiveComparisonEdit->Checked());
  // Init left these two boxes unloaded for a merge, so storing them would overwrite the rules with
  // states the user never saw.
  if (!IsMerge()) {
    rules->SetBools(CmpR::ipIgnoreFileExts, IgnoreFileExtsEdit->Checked());
    rules->SetBools(CmpR::ipNormalizedAlignment, NormalizedAlignmentEdit->Checked());
  }
  rules->SetBools(CmpR::ipUsePermissionsComparison, UsePermissionsComparisonEdit->Checked());
  rules->SetBools(CmpR::ipUseOwnerComparison, UseOwnerComparisonEdit->Checked());
  rules->SetBools(CmpR::ipUseGroupComparison, UseGroupComparisonEdit->Checked());
  rules->SetBools(CmpR::ipUseContentComparison, UseContentComparisonEdit->Checked());
  // Rules-based is the fallback, so a kind is stored even if no button is checked.
  rules->SetContentCompareKind(CRC32Edit->Checked() ? ccCRC32 : BinaryEdit->Checked() ? ccBinary : ccRulesBased);
  rules->SetBools(CmpR::ipContentCompareSkipSame, ContentCompareSkipSameEdit->Checked());
  rules->SetBools(CmpR::ipContentCompareOverrides, ContentCompareOverridesEdit->Checked());
}

// Enables the dependent controls from the two boxes that govern them. It changes no rule and has
// to run again whenever one of those boxes changes.
void TDirSessionComparisonFrame::EnableControls()
{
  const bool timestamps = UseTimestampComparisonEdit->Checked();
  // The tolerance and both ignore options only refine the timestamp test, so they follow its box.
  for (TControl* c : std::initializer_list<TControl*>{TimestampToleranceLbl, TimestampToleranceEdit, IgnoreDSTEdit,
                                                     IgnoreTimeZoneEdit})
    c->SetEnabled(timestamps);
  const bool contents = UseContentComparisonEdit->Checked();
  // The kind of content comparison and the skip option mean nothing while contents are not
  // compared.
  for (TControl* c :
       std::initializer_list<TControl*>{CRC32Edit, BinaryEdit, RulesBasedEdit, ContentCompareSkipSameEdit})
    c->SetEnabled(contents);
}

void TDirSessionComparisonFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // A resize can come before the constructor has made the panel, when there is nothing to fit yet.
  if (!FilePanel) return;
  FilePanel->SetWidth(ClientWidth());
  // Keeps a margin of 8 on the right to match the left: a client width of 425 gives 425 - 8 - 8 =
  // 409, the width set in the constructor. The lower limit stops a very narrow frame from giving a
  // negative width.
  FileBevel->SetWidth(std::max(0, ClientWidth() - ScaleValue(this, 8) - FileBevel->Left()));
}

// Sets only its own help keyword; the merge layout does not depend on this class, since IsMerge
// asks the session.
TDirMergeSessionComparisonFrame::TDirMergeSessionComparisonFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirMergeComparison");
}
