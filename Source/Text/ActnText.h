// The commands of the text views: one module for the four text kinds
// (compare, edit, merge and patch), each kind's module answering its session
// class, whose verb decides what validation keeps; and the four kinds'
// command stores, each a separate set of customised keys and toolbar items.
//
// The bookmark commands are made at validation, ten of each kind; the view
// reaches them by name (BookmarkToggle0Action, BookmarkGoTo0Action, ...).
// Handlers are bound by name as for every module: the command's name
// without "Action" followed by "Execute".
#pragma once

#include "ActnFile.h"
#include "DvSessions.h"
#include "VtStrProcs.h"

#include <string>
#include <string_view>

// The main list's images drawn in the file colours at run time.
inline constexpr TImageIndex DvImageFavConflict = 338;
inline constexpr TImageIndex DvImageFavLeft = 339;
inline constexpr TImageIndex DvImageFavRight = 340;
inline constexpr TImageIndex DvImageFavMergeable = 341;
inline constexpr TImageIndex DvImageTogNoMod = 346;
inline constexpr TImageIndex DvImageTogSameMod = 347;
inline constexpr TImageIndex DvImageTogLeftMod = 348;
inline constexpr TImageIndex DvImageTogRightMod = 349;
inline constexpr TImageIndex DvImageTogDiffMod = 350;
inline constexpr TImageIndex DvImageTogConflict = 351;
inline constexpr TImageIndex DvImageArrowSelLeft = 352;
inline constexpr TImageIndex DvImageArrowSelRight = 353;
inline constexpr TImageIndex DvImageTakeLeft = 357;
inline constexpr TImageIndex DvImageTakeCenter = 358;
inline constexpr TImageIndex DvImageTakeRight = 359;

// Texts with which the text view relabels commands and builds menu items.
inline constexpr TVtResourceString SAlignWithCancel{"actntext.salignwithcancel", "&Cancel \"Align With\""};
inline constexpr TVtResourceString SAlignWithCancelLongHint{"actntext.salignwithcancellonghint",
                                                            "Cancels setup of manual realignment."};
inline constexpr TVtResourceString SAlignWithMarked{"actntext.salignwithmarked", "&Align with Marked"};
inline constexpr TVtResourceString SAlignWithMarkedLongHint{"actntext.salignwithmarkedlonghint",
                                                            "Manually realigns selected lines with marked lines."};
inline constexpr TVtResourceString SBookmark{"actntext.sbookmark", "Bookmark &%d"};
inline constexpr TVtResourceString SBookmarkGoTo{"actntext.sbookmarkgoto", "Go to Bookmark %0:d"};
inline constexpr TVtResourceString SBookmarkGoToLongHint{"actntext.sbookmarkgotolonghint",
                                                         "Positions at bookmark %0:d."};
inline constexpr TVtResourceString SBookmarkToggle{"actntext.sbookmarktoggle", "Toggle Bookmark %0:d"};
inline constexpr TVtResourceString SBookmarkToggleLongHint{"actntext.sbookmarktogglelonghint",
                                                           "Sets or clears bookmark %0:d."};
inline constexpr TVtResourceString SCenterHide{"actntext.scenterhide", "Hide C&enter Pane"};
inline constexpr TVtResourceString SCenterHideLongHint{"actntext.scenterhidelonghint", "Hides center pane."};
inline constexpr TVtResourceString SDetailsAlign{"actntext.sdetailsalign", "&Alignment Details"};
inline constexpr TVtResourceString SDetailsAlignLongHint{"actntext.sdetailsalignlonghint",
                                                         "Shows alignment details panels."};
inline constexpr TVtResourceString SDetailsHex{"actntext.sdetailshex", "He&x Details"};
inline constexpr TVtResourceString SDetailsHexLongHint{"actntext.sdetailshexlonghint",
                                                       "Shows hexadecimal details panel."};
inline constexpr TVtResourceString SDetailsHide{"actntext.sdetailshide", "&Hide Details"};
inline constexpr TVtResourceString SDetailsHideLongHint{"actntext.sdetailshidelonghint", "Hides details panel."};
inline constexpr TVtResourceString SDetailsShowWS{"actntext.sdetailsshowws", "Lock Visible &Whitespace"};
inline constexpr TVtResourceString SDetailsShowWSLongHint{
    "actntext.sdetailsshowwslonghint", "Shows visible spaces in details panel, regardless of main editor setting."};
inline constexpr TVtResourceString SDetailsText{"actntext.sdetailstext", "T&ext Details"};
inline constexpr TVtResourceString SDetailsTextLongHint{"actntext.sdetailstextlonghint", "Shows text details panel."};
inline constexpr TVtResourceString SNavDiff{"actntext.snavdiff", "Browse by Difference"};
inline constexpr TVtResourceString SNavDiffLongHint{"actntext.snavdifflonghint",
                                                    "Browsing positions at difference text."};
inline constexpr TVtResourceString SNavDiffReplaced{"actntext.snavdiffreplaced", "Browse by Replacement"};
inline constexpr TVtResourceString SNavDiffReplacedLongHint{"actntext.snavdiffreplacedlonghint",
                                                            "Browsing positions at replacement text."};
inline constexpr TVtResourceString SNavDiffSection{"actntext.snavdiffsection", "Browse by Difference Section"};
inline constexpr TVtResourceString SNavDiffSectionLongHint{"actntext.snavdiffsectionlonghint",
                                                           "Browsing positions at unignored difference section."};
inline constexpr TVtResourceString SNavEdit{"actntext.snavedit", "Browse by Edit"};
inline constexpr TVtResourceString SNavEditLongHint{"actntext.snaveditlonghint", "Browsing positions at edited text."};
inline constexpr TVtResourceString SNavFind{"actntext.snavfind", "Browse by Find"};
inline constexpr TVtResourceString SNavFindLongHint{"actntext.snavfindlonghint",
                                                    "Browsing positions at occurrence of search string."};
inline constexpr TVtResourceString SNavTakenLeft{"actntext.snavtakenleft", "Browse by Left Taken"};
inline constexpr TVtResourceString SNavTakenLeftLongHint{"actntext.snavtakenleftlonghint",
                                                         "Browsing positions at range of lines where left was taken."};
inline constexpr TVtResourceString SNavTakenRight{"actntext.snavtakenright", "Browse by Right Taken"};
inline constexpr TVtResourceString SNavTakenRightLongHint{
    "actntext.snavtakenrightlonghint", "Browsing positions at range of lines where right was taken."};

// ---------------------------------------------------------------------------
// The modules

class TTextActions : public TFileActions {
public:
  TTextActions();

  // Edit commands and Ignored: hidden in menus while lines are marked for
  // manual realignment.
  bool DisjointHide(const TUiAction& Action) const override;
  // The file colours' editor font.
  int DisplayFontProp() const override;
  // The display-filters drop-down shows its checked item as well.
  bool DropdownBtnIsRadio(std::string_view Name) const override;
  // The Edit menu of compare and merge views is filled at run time.
  bool MenuDynVisible(std::string_view Name) const override;
  // Besides the inherited rules: the display-filters drop-down outside
  // merges, the merge pop-ups outside merges, the plain Edit pop-up in
  // merges, and the details and navigation pop-ups in editors.
  bool ValidateNeedsDel(const TUiActionNode& Node) const override;

  // The bookmark commands of a digit 0 to 9; nullptr for another digit.
  TUiAction* BookmarkToggleAction(int Digit) const;
  TUiAction* BookmarkGoToAction(int Digit) const;

protected:
  void ValidateList() override;

private:
  TSessionVerb Verb() const;
};

class TTextCompareActions : public TTextActions {
public:
  TSessionClass SessionClass() const override;
};

class TTextEditActions : public TTextActions {
public:
  TSessionClass SessionClass() const override;
};

class TTextMergeActions : public TTextActions {
public:
  TSessionClass SessionClass() const override;
};

class TTextPatchActions : public TTextActions {
public:
  TSessionClass SessionClass() const override;
};

// ---------------------------------------------------------------------------
// The command stores: each kind's own commands (those without a scope),
// titled and pictured by its session class. The compare and merge stores
// keep how the view offers its display filters ("DisplayFilterMode").

class TTextCompareCommands : public TVtPersistentOf<TTextCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  // The favourite buttons by default.
  explicit TTextCompareCommands(TVtPersistent* AOwner = nullptr);

  TActionsFactory ActionsClass() const override;
};

class TTextEditCommands : public TVtPersistentOf<TTextEditCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};

class TTextMergeCommands : public TVtPersistentOf<TTextMergeCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};

class TTextPatchCommands : public TVtPersistentOf<TTextPatchCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
