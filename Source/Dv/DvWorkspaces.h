// Workspaces: named snapshots of the open windows, their tabs and each tab's
// session, kept in the general preferences. This unit holds their data and
// their stored form; capturing and rebuilding the windows belongs to the
// window framework.
//
// Stored form, inside the preferences' element "Workspaces":
//   Item Value=NAME          one per workspace, in list order
//     ShortCut               left out when 0
//     Windows / _0, _1, ...  PosStr, Tabs, ZOrder (left out when -1)
//       Tabs / _0, _1, ...   the class element, ZOrder, and for a file
//                            comparison opened from a folder comparison
//                            ParentTab and ParentWindow
// The class element is named after the tab's session class and always
// written: it holds the saved session's name in "Value" (U+0002, the folder
// separator of session names, written as a line feed), or for a child file
// comparison the "Specs" element with the Left, Right, Center and Output
// locations.
#pragma once

#include "DvFileMods.h"
#include "VtPersistentList.h"
#include "VtShortCuts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Session kinds a workspace tab may name. The session model registers its
// classes at start-up; until then no tab has a class, and a stored tab whose
// class element names no known kind reads as an empty tab.

// Adds a session class name (nothing for an empty or known name).
void DvRegisterSessionClassName(std::string_view Name);
// The text-edit and patch session classes, kept apart from the registered
// ones; empty until the session model sets them.
void DvSetTextSessionClassNames(std::string_view TextEdit, std::string_view TextPatch);
// Name is not empty and names the text-edit, the patch or a registered class.
bool DvIsSessionClassName(std::string_view Name);

// The session store has been loaded. Workspaces are read only from then on:
// the preferences load first and read them later (TDvPrefs::LoadWorkspaces).
extern std::atomic<bool> DvSessionStoreLoaded;

// ---------------------------------------------------------------------------
// Records

// One tab. At most one of a session name and the child comparison fields
// (ParentTab, ParentWindow, Specs) describes it.
struct TTabItem {
  // A file comparison opened from a folder comparison: the folder
  // comparison's tab and window; else -1.
  std::int32_t ParentTab = -1;
  std::int32_t ParentWindow = -1;
  // The class name of the tab's session; empty for a tab without session.
  std::string SessionClass;
  // The full name of a saved session (folder path and name joined by U+0002).
  std::string SessionName;
  TFileStringArray Specs;
  // Stacking rank of the tab's view in its window, 0 the back-most; -1 unknown.
  std::int32_t ZOrder = -1;

  friend bool operator==(const TTabItem&, const TTabItem&) = default;
};

struct TWindowItem {
  std::string PosStr;  // window position and state as a position text
  std::vector<TTabItem> Tabs;
  // Stacking rank among all windows, 0 the back-most; -1 unknown.
  std::int32_t ZOrder = -1;

  friend bool operator==(const TWindowItem&, const TWindowItem&) = default;
};

// ---------------------------------------------------------------------------
// TWorkspaceItem

class TWorkspaceItem : public TVtPersistentOf<TWorkspaceItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // Not a stored property: the "Value" of the workspace's element.
  const std::string& Name() const { return FName; }
  void SetName(std::string Value);
  // Written and read explicitly under "ShortCut".
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  const std::vector<TWindowItem>& Windows() const { return FWindows; }
  // Replaces the windows, between change notices when they differ.
  void SetWindows(std::vector<TWindowItem> Value);
  // Empties the windows without notice.
  void ClearEx() { FWindows.clear(); }

  // Reads into a temporary item and takes its short-cut and windows, within
  // one change, only when they differ from this item's.
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  void PropsDummy() override;

private:
  std::string FName;
  TShortCut FShortCut = 0;
  std::vector<TWindowItem> FWindows;
};

// ---------------------------------------------------------------------------
// TWorkspaceList: the workspaces sorted by name (collation of the root
// locale, case-sensitive).

class TWorkspaceList : public TVtPersistentOf<TWorkspaceList, TVtPersistentList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  int GetCount() const override { return static_cast<int>(FItems.size()); }
  // No range check.
  TWorkspaceItem* GetItems(int Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }

  // Binary search by name: whether found, and the index found or the index
  // where the name belongs.
  bool Find(const std::string& Name, int& Index) const;
  // A workspace of the item's name takes the item's contents (the item is
  // freed); otherwise the item goes in at its sorted place. Answers the index.
  int Add(std::unique_ptr<TWorkspaceItem> Item);
  // Puts the item at Index as given (the caller keeps the order).
  void Insert(int Index, std::unique_ptr<TWorkspaceItem> Item);
  void Delete(int Index);
  // Moves without re-sorting.
  void Move(int FromIndex, int ToIndex);
  // Frees all items without notice.
  void ClearEx();

  void AssignEx(const TVtPersistentList& Source) override;
  // Ignores the stored workspaces while the session store is not loaded; the
  // stored element is then also left as it is when written.
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  void PropsReadEx(TVtSettingsFiler& Filer) override;
  void PropsWriteEx(TVtSettingsFiler& Filer) const override;
  // After the inherited placeholders, one placeholder workspace.
  void PropsDummy() override;

private:
  void Put(int Index, std::unique_ptr<TWorkspaceItem> Item);

  std::vector<std::unique_ptr<TWorkspaceItem>> FItems;
  // The last read skipped the stored workspaces (no session store yet).
  bool FSkippedRead = false;
};
