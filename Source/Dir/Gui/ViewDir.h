// The folder compare and folder merge views: TDirBaseView over a folder
// comparison (left and right) or a folder merge (left, center, right and the
// output). Both register with the view classes when the unit is linked, so a
// folder session opens in them.
//
// TDirView adds the base-folder history (Back and Forward of a compare view,
// whose menus list up to 9 entries either way), the display-filter
// favourites and toggles, the folder handling, the center pane of a merge
// and the checked state of those commands (CheckedCommands; the commands of
// the view's module follow it when they exist).
#pragma once

#include "ViewDirBase.h"

#include <set>
#include <string>
#include <string_view>

class TUiSubmenuButton;

inline constexpr TVtResourceString SDirSpecsNone{"viewdir.sspecsnone", "<none>"};
inline constexpr TVtResourceString SDirSpecsChangeTo{"viewdir.sspecschangeto", "Changes to \"%s\"."};
inline constexpr TVtResourceString SDirSpecsBackHint{"viewdir.sspecsbackhint", "Back|Goes back to the previous base folders."};
inline constexpr TVtResourceString SDirSpecsForwardHint{"viewdir.sspecsforwardhint",
                                                        "Forward|Goes forward to the next base folders."};

// A history entry's text: "<none>" when every supported side is empty, else
// the supported sides' specs in side order joined by " <-> ".
std::string DirSpecsText(const TDirStringArray& Specs, TVtSides Supported);

// The first and last history entries the Back menu (down from ItemIndex - 1)
// and the Forward menu (up from ItemIndex + 1) list; First > Last: none.
struct TDirSpecsMenuRange {
  int First = 0, Last = -1;
};
TDirSpecsMenuRange DirSpecsBackRange(int ItemIndex);
TDirSpecsMenuRange DirSpecsForwardRange(int ItemIndex, int Count);

enum class TDirViewNeed : std::uint8_t { needViewDisplayFilterActions };
using TDirViewNeeds = TVtSet<TDirViewNeed>;

class TDirView : public TDirBaseView {
public:
  using TDirBaseView::TDirBaseView;

  TUiSubmenuButton* SpecsBackDropDownBtn = nullptr;
  TUiSubmenuButton* SpecsForwardDropDownBtn = nullptr;
  TDirViewNeeds ViewNeeds;
  // The favourite, toggle and folder-handling commands that show checked.
  std::set<std::string> CheckedCommands;
  bool SpecsBackEnabled = false;
  bool SpecsForwardEnabled = false;

  void Parented() override;
  void PropsChangedEx(void* Sender) override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SwapExecute(void* Sender) override;
  void UpdateTreeView() override;

  // --- Base-folder history
  void SpecsStackChange(void* Sender);
  // Puts the entry's specs into the edits and the session and loads.
  void SpecsStackSetItemIndex(int Index);
  void SpecsBackExecute(void* Sender);
  void SpecsForwardExecute(void* Sender);

  // --- Display filters
  void DisplayFilterFav(TDirCompareFavDisplayFilter Fav);
  void DisplayFilterFav(TDirMergeFavDisplayFilter Fav);
  void DisplayFilterTog(TDirShowCondition Condition);
  void DirHandling(TDirHandling Handling);
  void ShowCenter(bool Value);
  // The checked state of the favourites, toggles and folder handling.
  void DisplayFilterActionsUpdate();

private:
  void SpecsMenuClick(void* Sender);
  void SetDisplayFilter(TDirShowConditions Conditions);
  void SetChecked(std::string_view Name, bool Checked);
};

class TDirCompareView : public TDirView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirCompareView(TComponent* AOwner);
  TVtPersistentClass ViewStateClass() const override { return &TDirCompareState::ClassRec; }
};

class TDirMergeView : public TDirView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirMergeView(TComponent* AOwner);
  TVtPersistentClass ViewStateClass() const override { return &TDirMergeState::ClassRec; }
};
