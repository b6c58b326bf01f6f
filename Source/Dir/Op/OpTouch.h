// The metadata operations: TOpTouch sets the last-modified time of the
// selected items on the chosen sides, to one time or to the time of the same
// item on the other side, optionally with everything inside selected
// folders; TOpUnixAttrib sets, clears or leaves each of the nine permission
// bits and can change owner and group. Both make one counted job per item
// and side. TOpTouchDialogModel and TOpUnixAttribDialogModel are their
// dialogs, TOpTouchState the touch dialog's remembered choices.
//
// Times are local wall-clock times: the typed time is what the file shows,
// whatever daylight-saving difference lies between now and the chosen date
// (a file time takes the offset of its own date, VtTimeToTimespec).
#pragma once

#include "DvPrefs.h"
#include "OpBase.h"
#include "OpDialogModels.h"
#include "VtTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr TVtResourceString SOpTouchProgress{"optouch.soptouchprogress", "Touching %0:s of %1:s"};
inline constexpr TVtResourceString SOpTouchFailed{"optouch.soptouchfailed", "Failed to touch %s items."};
inline constexpr TVtResourceString SOpTouchSucceeded{"optouch.soptouchsucceeded", "Successfully touched %s items."};
inline constexpr TVtResourceString SOpAttribProgress{"optouch.sopattribprogress", "Setting attributes %0:s of %1:s"};
inline constexpr TVtResourceString SOpAttribFailed{"optouch.sopattribfailed", "Failed to set attributes on %s items."};
inline constexpr TVtResourceString SOpAttribSucceeded{"optouch.sopattribsucceeded",
                                                      "Successfully set attributes on %s items."};
inline constexpr TVtResourceString SOpUnknownOwner{"optouch.sopunknownowner", "Unknown owner \"%s\"."};
inline constexpr TVtResourceString SOpUnknownGroup{"optouch.sopunknowngroup", "Unknown group \"%s\"."};
inline constexpr TVtResourceString SOpTouchCaption{"optouch.soptouchcaption", "Touch"};
inline constexpr TVtResourceString SOpAttribCaption{"optouch.sopattribcaption", "Attributes"};

class TOpTouch : public TOpBase {
public:
  TOpTouch(TComponent* AOwner, TDirSession& ASession);

  // The time set on every item without UseOtherSide.
  TVtTime TouchTime = 0;
  // Everything inside selected folders too (ooAffectsFolderContents).
  bool Recursive() const { return Options().Contains(ooAffectsFolderContents); }
  void SetRecursive(bool Value);
  // One target side taking the other side's times (selSingleTarget).
  bool UseOtherSide() const { return SelectionStyle() == selSingleTarget; }
  void SetUseOtherSide(bool Value) { SetSelectionStyle(Value ? selSingleTarget : selMultiTarget); }
  TDirSide TargetSide() const { return FTargetSide; }
  TDirSide SourceSide() const { return FSourceSide; }

protected:
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;

private:
  void CreateTouchJob(IVfsEntry* Entry, TVtTime Time, PVtNode Node);
  TDirSide FTargetSide = dsLeft, FSourceSide = dsRight;
};

enum TOpUnixPermission : std::uint8_t { upRUsr, upWUsr, upXUsr, upRGrp, upWGrp, upXGrp, upROth, upWOth, upXOth };
inline constexpr std::array<TOpUnixPermission, 9> AllUnixPermissions{upRUsr, upWUsr, upXUsr, upRGrp, upWGrp,
                                                                     upXGrp, upROth, upWOth, upXOth};
enum TOpUnixPermissionChange : std::uint8_t { upcLeaveAlone, upcClear, upcSet };

// 0400 for upRUsr down to 01 for upXOth.
constexpr std::uint16_t PermissionToMode(TOpUnixPermission P) { return static_cast<std::uint16_t>(0400 >> P); }

class TOpUnixAttrib : public TOpBase {
public:
  TOpUnixAttrib(TComponent* AOwner, TDirSession& ASession);

  TOpUnixPermissionChange Changes(TOpUnixPermission P) const { return FChanges[P]; }
  void SetChanges(TOpUnixPermission P, TOpUnixPermissionChange Value) { FChanges[P] = Value; }
  // Empty: leave as is.
  std::string OwnerName, GroupName;
  // Resolved from the names when the jobs are made; VFS_UNKNOWN_ID leaves
  // as is.
  std::uint32_t OwnerId() const { return FOwnerId; }
  std::uint32_t GroupId() const { return FGroupId; }
  std::uint16_t SetMask() const { return FSetMask; }
  std::uint16_t ClearMask() const { return FClearMask; }

protected:
  // A name the system does not know (and no number) stops the operation
  // before any job, with an error naming it.
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;

private:
  std::array<TOpUnixPermissionChange, 9> FChanges{};
  std::uint32_t FOwnerId = 0xFFFFFFFF, FGroupId = 0xFFFFFFFF;
  std::uint16_t FSetMask = 0, FClearMask = 0;
};

// ---------------------------------------------------------------------------
// The touch dialog's remembered choices: the element "TOpTouchState" of the
// state file.
class TOpTouchState : public TVtPersistentOf<TOpTouchState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOpTouchState(TVtPersistent* AOwner = nullptr);
  enum : std::int32_t { ipRecursive, ipUseLast, ipUseOtherSide };

  // The last time set, 0 for none.
  TDateTime Last() const { return FLast; }
  void SetLast(TDateTime Value);
  bool Recursive() const { return Bools(ipRecursive); }
  // The dialog starts from Last rather than the current time.
  bool UseLast() const { return Bools(ipUseLast); }
  bool UseOtherSide() const { return Bools(ipUseOtherSide); }

private:
  TDateTime FLast = 0;
};

// The state manager's instance; nullptr without a state manager (a headless
// run).
TOpTouchState* GetOpTouchState();

// ---------------------------------------------------------------------------
// Dialogs

// The touch dialog: the recursive box, the two modes (other side's time or
// a chosen one), the default of the chosen one (now or the last touch) and
// the date controls (month, year, calendar date, time of day).
class TOpTouchDialogModel : public TOpBaseDialogModel {
public:
  explicit TOpTouchDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);
  std::string Caption() const { return VtLoadResString(SOpTouchCaption); }
  TOpTouch& Touch() const { return static_cast<TOpTouch&>(Op()); }

  // The current time; tests replace it.
  std::function<TVtTime()> Now = [] { return VtNow(); };

  // --- the user's input ---
  void RecursiveClick(bool Checked);
  void UseOtherSideClick(bool UseOtherSide);
  void DefaultTypeClick(bool UseLast);
  void MonthEditChange(int MonthIndex);
  void YearEditChange(int Year);
  void CalendarChange(TVtTime Date);
  void TimeEditChange(TVtTime TimeOfDay) { FTime = TimeOfDay; }

  // --- the controls ---
  const TOpDlgControl& RecursiveEdit() const { return FRecursiveEdit; }
  const TOpDlgControl& UseOtherSideEdit() const { return FUseOtherSideEdit; }
  const TOpDlgControl& UseDateTimeEdit() const { return FUseDateTimeEdit; }
  const TOpDlgControl& DefaultLastEdit() const { return FDefaultLastEdit; }
  const TOpDlgControl& DefaultNowEdit() const { return FDefaultNowEdit; }
  // The date controls and the default panel.
  bool DateTimeEnabled() const { return FDateTimeEnabled; }
  int MonthIndex() const { return FMonthIndex; }
  int Year() const { return FYear; }
  TVtTime CalendarDate() const { return FDate; }
  TVtTime TimeOfDay() const { return FTime; }
  // The picture's center image (97 arrow left, 96 arrow right) and whether
  // it shows.
  int CenterImage() const { return FCenterImage; }
  bool CenterImageShown() const { return FCenterImageShown; }

  // Calendar date and time of day; the date controls follow.
  void SetDateTime(TVtTime T);

protected:
  void EnableControls() override;
  void InitControls() override;
  void InitSelectionEdits() override;
  void RunOperation() override;

private:
  void SetCalendarDay(int Year, int Month, int Day);
  TOpDlgControl FRecursiveEdit, FUseOtherSideEdit, FUseDateTimeEdit, FDefaultLastEdit, FDefaultNowEdit;
  bool FDateTimeEnabled = true;
  bool FInRecursiveClick = false;
  int FMonthIndex = 0, FYear = 0;
  TVtTime FDate = 0, FTime = 0;
  int FCenterImage = 96;
  bool FCenterImageShown = false;
  // Used without a state manager.
  TDateTime FLast = 0;
  bool FUseLast = false;
};

// A check box that may show the grayed state.
struct TOpDlgTriBox {
  TOpUnixPermissionChange State = upcLeaveAlone;  // unchecked, checked or grayed
  bool AllowGrayed = false;
};

// The attributes dialog: nine permission boxes, the three-octal-digit
// field, owner and group.
class TOpUnixAttribDialogModel : public TOpBaseDialogModel {
public:
  explicit TOpUnixAttribDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);
  std::string Caption() const { return VtLoadResString(SOpAttribCaption); }
  TOpUnixAttrib& Attrib() const { return static_cast<TOpUnixAttrib&>(Op()); }

  // --- the user's input ---
  // A box was clicked: unchecked, checked, then grayed where allowed.
  void PermissionClick(TOpUnixPermission P);
  void PermissionsEditChange(const std::string& Text);
  void OwnerEditChange(const std::string& Text) { FOwnerEdit.Text = Text; }
  void GroupEditChange(const std::string& Text) { FGroupEdit.Text = Text; }

  // --- the controls ---
  const TOpDlgTriBox& PermissionBox(TOpUnixPermission P) const { return FBoxes[P]; }
  const std::string& PermissionsText() const { return FPermissionsText; }
  const TOpDlgLabel& OwnerEdit() const { return FOwnerEdit; }
  const TOpDlgLabel& GroupEdit() const { return FGroupEdit; }

protected:
  void SidesChangedClick() override;
  void RunOperation() override;

private:
  void PermissionsChangedClick();
  std::array<TOpDlgTriBox, 9> FBoxes{};
  std::string FPermissionsText;
  TOpDlgLabel FOwnerEdit, FGroupEdit;
};
