// Folder sessions: the abstract base of the folder comparison kinds (compare,
// merge, sync). It adds to TSession what every folder kind shares:
//   - the per-side specs, titles, version-control specs and read-only flags,
//     which the kinds keep and store themselves (abstract here);
//   - the settings that file comparisons opened from the folder view take:
//     per file-session class ("Defaults") and per file pair ("Items");
//   - the file sessions currently opened from the folder view;
//   - a short caption built from the sides, and the exit code 0 reported to
//     a waiting launcher once the folders change or the session goes.
// The unit also keeps the history of folder spec sets behind the folder
// view's back and forward commands (TDirSpecsStack) and fills the record
// that describes a folder comparison to open (TDirSessionData).
//
// Property indices, continuing TSession's 0 to 4: 5 to 8 NoEdit of dsLeft to
// dsOutput, 9 to 12 Specs, 13 to 16 Titles, 17 to 20 VcsSpecs, 21 Defaults,
// 22 Items. Titles and version-control specs never make the session modified.
//
// Stored form, inside the folder session's element:
//   Defaults / TTextCompareSession, ...   one element per file-session class
//   Items / TTextCompareSession, ...      one element per file pair, holding
//                                         the pair's "Specs"
// Neither is stored while the session holds its class's defaults.
#pragma once

#include "DvFileSession.h"
#include "DvSessions.h"
#include "VtClasses.h"
#include "VtPersistentList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TComponent;
class TJobContext;
class TStringList;

// One text per folder side: left, right, center, output.
using TDirStringArray = std::array<std::string, 4>;

// ---------------------------------------------------------------------------
// Settings of the file comparisons opened from a folder session

// File sessions used only as settings holders (never opened), owned by the
// list. Sorted by class name (letter case ignored), then by the specs of the
// sides the item's class supports, fsLeft first, compared as file names;
// found by binary search.
class TDirChildSessionList : public TVtPersistentOf<TDirChildSessionList, TVtPersistentList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  ~TDirChildSessionList() override;

  int GetCount() const override { return static_cast<int>(FItems.size()); }
  // No range check.
  TFileSession* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }

  // The index of the pair's item, inserted (from the class's saved defaults,
  // or the program's with UseProgramDefaults) when missing.
  int Add(TFileSessionClass Class, const TFileStringArray& Specs, bool UseProgramDefaults);
  // The pair's item. When missing and Create: inserted, a copy of Source when
  // given, else from the class's saved defaults; otherwise nullptr.
  TFileSession* Get(TFileSessionClass Class, const TFileStringArray& Specs, const TFileSession* Source, bool Create);
  // Removes and frees the pair's item when there is one.
  void Delete(TFileSessionClass Class, const TFileStringArray& Specs);
  // Frees every item without notice.
  void ClearEx();

  void AssignEx(const TVtPersistentList& Source) override;
  // Each child element named after a registered file-session class becomes
  // an item: the class's saved defaults overlaid with the element's values.
  // Other elements are skipped.
  void PropsReadEx(TVtSettingsFiler& Filer) override;
  // One element per item, named after its class, written even when the item
  // holds only defaults.
  void PropsWriteEx(TVtSettingsFiler& Filer) const override;
  // The inherited placeholders, then one text and one hex comparison item
  // (when those kinds exist) with the spec "Dummy" on every side.
  void PropsDummy() override;

  // This is the defaults list: items hold class defaults and carry no specs.
  virtual bool IsDefaults() const { return false; }

protected:
  // Binary search; not found: Index is where the pair belongs.
  bool Find(TFileSessionClass Class, const TFileStringArray& Specs, int& Index) const;
  // Inserts a new item of Class at Index (see Get), between change notices.
  TFileSession* InsertEx(int Index, TFileSessionClass Class, const TFileStringArray& Specs, const TFileSession* Source,
                         bool UseProgramDefaults);

private:
  // <0, 0, >0: Item against the pair (Class, Specs).
  int CompareItem(const TFileSession& Item, TFileSessionClass Class, const TFileStringArray& Specs) const;

  std::vector<std::unique_ptr<TFileSession>> FItems;
};

// The settings per file-session class: at most one item per class, in
// DefaultsMode, without specs, ordered by class name only.
class TDirChildSessionDefaultList : public TVtPersistentOf<TDirChildSessionDefaultList, TDirChildSessionList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool IsDefaults() const override { return true; }
  // The class's item, made from the class's saved defaults when missing and
  // Create; else nullptr.
  TFileSession* Get(TFileSessionClass Class, bool Create);
  using TDirChildSessionList::Get;
};

// ---------------------------------------------------------------------------
// Folder sessions

class TDirBaseSession : public TVtPersistentOf<TDirBaseSession, TSession> {
public:
  static const TSessionClassRec ClassRec;
  // Reports exit code 0, frees the child settings and detaches the open file
  // sessions, last first.
  ~TDirBaseSession() override;

  // Each of the four first ones plus a TDirSide; integers rather than an
  // enumeration, so that "ipSpecs + side" needs no cast.
  static constexpr std::int32_t ipNoEdit = 5, ipSpecs = 9, ipTitles = 13, ipVcsSpecs = 17, ipDefaults = 21,
                                ipItems = 22, ipDirSessionLast = ipItems;

  // --- operations of the folder kinds ---
  // A child file session's comparison result changed, respectively it merged.
  virtual void ChildCompareInfoChanged(TSession* Child) {}
  virtual void ChildMerged(TSession* Child) {}
  // The spec a child shows for a side; empty here.
  virtual std::string GetChildSpec(TSession* Child, TFileSide Side) const { return {}; }
  virtual TDvEntryRef GetEntry(TDirSide Side) const = 0;
  virtual void SetEntry(TDirSide Side, const TDvEntryRef& Entry) = 0;
  virtual void SetExpandAllOnLoad(bool Value) = 0;
  // The file-format store's enabled flag of format Index.
  virtual bool GetFileFormatEnabled(int Index) const;
  virtual bool GetHasOpContexts() const { return false; }
  virtual void SetNameFilter(const std::string& Value) = 0;
  virtual bool GetNoEdit(TDirSide Side) const = 0;
  virtual void SetNoEdit(TDirSide Side, bool Value) = 0;
  virtual std::string GetSpecs(TDirSide Side) const = 0;
  virtual void SetSpecs(TDirSide Side, const std::string& Value) = 0;
  virtual std::string GetTitles(TDirSide Side) const = 0;
  virtual void SetTitles(TDirSide Side, const std::string& Value) = 0;
  virtual std::string GetVcsSpecs(TDirSide Side) const = 0;
  virtual void SetVcsSpecs(TDirSide Side, const std::string& Value) = 0;
  // A job context for an operation of the folder view; none here.
  virtual std::unique_ptr<TJobContext> CreateOpContext(TComponent* Owner);

  // --- overrides of TSession ---
  // A merge: the first short spec of output, center, left, right; otherwise
  // "L <--> R", or one of them when the other is empty or the same.
  std::string GetAutoShortNameEx() const override;
  // No side the class supports has a spec.
  bool GetIsEmpty() const override;
  // A side the class supports lies in the temporary folder.
  bool GetIsTemp() const override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  std::int32_t PropIndexOf(const void* Child) const override;
  bool PropModified(std::int32_t Index) const override;

  // --- child settings ---
  TDirChildSessionDefaultList& Defaults() const { return *FDefaults; }
  TDirChildSessionList& ChildItems() const { return *FItems; }
  // The pair's item, else the class's default item, else nullptr; creates
  // nothing.
  TFileSession* GetChildSettings(TFileSessionClass Class, const TFileStringArray& Specs) const;
  // Defaults and Items are stored unless DefaultsMode.
  bool IsChildStored() const { return !DefaultsMode(); }

  // --- sides ---
  // The side's title, else the short form of its version-control spec, else
  // of its spec.
  std::string GetShortSpecs(TDirSide Side) const;
  // False for a side the class lacks; true when the side is marked NoEdit,
  // has no entry, or its entry's store is read-only.
  bool GetAnyNoEdit(TDirSide Side) const;

  // --- file sessions opened from this one (they add and remove themselves) ---
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TFileSession* Children(int Index) const { return FChildren[static_cast<std::size_t>(Index)]; }

protected:
  // Makes the empty child settings lists; Class is the record of the class
  // being made.
  explicit TDirBaseSession(const TSessionClassRec& Class, TVtPersistent* AOwner = nullptr);
  // The output follows the input side the merge side names.
  void OutputFollowMergeSide();

private:
  friend class TFileSession;
  void ChildAdd(TFileSession* Child);
  void ChildRemove(TFileSession* Child);

  std::unique_ptr<TDirChildSessionDefaultList> FDefaults;
  std::unique_ptr<TDirChildSessionList> FItems;
  std::vector<TFileSession*> FChildren;  // observers, in opening order
};

// ---------------------------------------------------------------------------
// History of folder spec sets (the folder view's back and forward)

class TDirSpecsStack {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // -1 while empty.
  int ItemIndex() const { return FItemIndex; }
  // Stores a different index and calls Change.
  void SetItemIndex(int Value);
  // A copy of the set at Index; EListError outside 0 .. Count - 1.
  TDirStringArray Items(int Index) const;
  // Puts a copy of Specs at the start (Reset) or after the current set,
  // dropping the sets after it, makes it current and calls Change.
  void Accept(const TDirStringArray& Specs, bool Reset);
  // Raises OnChange.
  void Change();

  TNotifyEvent OnChange;

private:
  std::vector<TDirStringArray> FItems;
  int FItemIndex = -1;
};

// ---------------------------------------------------------------------------
// Unit procedures

// Whether file format Index applies to Spec: the format is enabled (asked of
// DirSession when one is given, else of the file-format store) and Spec
// without its version-control decoration matches the format's masks as path
// masks. Safe on job threads.
bool DvMatchesMaskSet(int Index, const std::string& Spec, const TDirBaseSession* DirSession);
// The same for any non-empty spec of Specs, the flag and the masks read once.
bool DvMatchesMaskSetAny(int Index, std::span<const std::string> Specs, const TDirBaseSession* DirSession);

// Each side with an entry takes the entry's spec; without a class the folder
// merge kind is chosen when it exists and the center or output spec is set,
// else the folder compare kind.
void DirDataNew(TDirSessionData& Data);
// A cleared record whose specs are the first up to four strings (left, right,
// center, output).
TDirSessionData StringsToDirData(const TStringList& Specs);
// True and the side when Sides holds exactly one side.
bool DirSetToSide(TDirSides Sides, TDirSide& Side);

// Whether an entry's store is read-only; false for no entry.
bool DvEntryReadOnly(IVfsEntry* Entry);
