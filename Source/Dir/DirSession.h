// Folder comparison sessions: TDirSession names the folders of each side and
// owns what compares them: its rules and view state (made by TSession from
// the class record), its filters and its folder tree. TDirCompareSession
// (two sides) and TDirMergeSession (left, right, center, output) differ only
// in their class answers; the unit publishes them as DirCompareSessionClass
// and DirMergeSessionClass.
//
// Property indices, continuing TDirBaseSession's: 23 base pair count, 24 a
// spec of a base pair other than 0, 25 FileFormatDisabled, 26
// FileFormatEnabled, 27 Filters. The session passes every change notice on to
// its tree (TDirTree::PropChangingEx).
//
// The tree is made last in the constructor by the kind's tree class (a
// factory, since a constructor cannot ask a virtual); a kind whose answers
// change the tree's layout (sync memory) calls Tree().SetDataSizes() in its
// own constructor.
#pragma once

#include "DirTree.h"
#include "DvDirSession.h"
#include "DvSessions.h"
#include "VtClasses.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDirRules;
class TDirSessionState;
class TDirFilters;
class TFileSession;

class TDirSession : public TVtPersistentOf<TDirSession, TDirBaseSession> {
public:
  static const TSessionClassRec ClassRec;
  // A two-sided folder session of this base class's record.
  explicit TDirSession(TVtPersistent* AOwner = nullptr) : TDirSession(ClassRec, AOwner) {}
  ~TDirSession() override;

  static constexpr std::int32_t ipBaseCount = 23, ipBaseSpecs = 24, ipFileFormatDisabled = 25,
                                ipFileFormatEnabled = 26, ipFilters = 27;

  // --- parts ---
  TDirRules& GetRules() const;
  TDirSessionState& GetState() const;
  TDirFilters* GetFilters() const { return FFilters.get(); }
  TDirTree& Tree() const { return *FTree; }
  // The record the session was made with: the class answers that hold
  // while its constructors run (ClassType answers the base's until then).
  const TSessionClassRec& MadeClass() const { return FMadeClass; }

  // --- base pairs ---
  int GetBaseCount() const { return static_cast<int>(FBaseSpecs.size()); }
  void SetBaseCount(int Value);
  virtual std::string GetBaseSpecs(int Index, TDirSide Side) const;
  virtual void SetBaseSpecs(int Index, TDirSide Side, const std::string& Value);

  // --- TDirBaseSession's sides ---
  // The tree's root entry on Side.
  TDvEntryRef GetEntry(TDirSide Side) const override;
  // SetSpecs(Side, EntryToSpec(Entry)).
  void SetEntry(TDirSide Side, const TDvEntryRef& Entry) override;
  // The load's way in: the root row's entry, announced as index 13 + Side.
  void SetEntryEx(TDirSide Side, IVfsEntry* Entry);
  void SetExpandAllOnLoad(bool Value) override;
  void SetNameFilter(const std::string& Value) override;
  // The side's flag, or (merges) any side but the one MergeSide names.
  bool GetNoEdit(TDirSide Side) const override;
  void SetNoEdit(TDirSide Side, bool Value) override;
  std::string GetSpecs(TDirSide Side) const override { return GetBaseSpecs(0, Side); }
  // Drops every base pair but the first, then sets its spec.
  void SetSpecs(TDirSide Side, const std::string& Value) override;
  std::string GetTitles(TDirSide Side) const override { return FTitles[Side]; }
  void SetTitles(TDirSide Side, const std::string& Value) override;
  std::string GetVcsSpecs(TDirSide Side) const override { return FVcsSpecs[Side]; }
  void SetVcsSpecs(TDirSide Side, const std::string& Value) override;

  // --- results of file sessions opened from the tree ---
  void ChildCompareInfoChanged(TSession* Child) override;
  void ChildMerged(TSession* Child) override;

  // --- overrides ---
  // The tree's background contexts.
  int GetJobContextCount() const override;
  TJobContext* GetJobContexts(int Index) const override;
  void ProcessChanges() override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  std::int32_t PropIndexOf(const void* Child) const override;
  // Exchanges the left and right specs, flags, rules, state, titles and the
  // tree's sides.
  void Swap() override;

protected:
  // Makes the base, then the filters and the tree (TreeClass).
  explicit TDirSession(const TSessionClassRec& Class, TVtPersistent* AOwner = nullptr,
                       TDirTreeClass TreeClass = DirTreeCreate);

private:
  void AnnounceAndSet(std::string& Field, const std::string& Value, std::int32_t Index);

  const TSessionClassRec& FMadeClass;
  std::vector<TDirStringArray> FBaseSpecs;  // never empty
  std::array<bool, 4> FNoEdit{};
  TDirStringArray FTitles;
  TDirStringArray FVcsSpecs;
  std::unique_ptr<TDirFilters> FFilters;
  std::unique_ptr<TDirTree> FTree;
};

class TDirCompareSession : public TVtPersistentOf<TDirCompareSession, TDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

class TDirMergeSession : public TVtPersistentOf<TDirMergeSession, TDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

protected:
  using TVtPersistentOf::TVtPersistentOf;
};
