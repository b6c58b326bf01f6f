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
// its tree's work (TDirTreeWork::PropChangingEx).
//
// Stored form, besides the published properties (the two format lists are
// left out while the session holds its class's defaults, and so are the
// three elements below):
//   Specs / Left, Right, Center, Output    base pair 0 of a single-pair
//                                          session (Output only for a merge
//                                          to the output)
//   MultiBaseSpecs / _0, _1, ...           every pair of a multi-base session,
//                                          each holding Left, Right, ...
//   NoEdit / Left, Right                   compare kinds only; true flags only
//
// The tree is made last in the constructor by the kind's tree class (a
// factory, since a constructor cannot ask a virtual); a kind whose answers
// change the tree's layout (sync memory) calls Tree().SetDataSizes() in its
// own constructor.
//
// Its filters are made before the tree and freed after it; notices its parts
// give while the session is being made reach nobody. The tree reports to the
// session: the first background context makes the job status jcsRunning, the
// last one's completion gives the tree's job status (so rows with failed work
// end jcsError). The folder model never links text: dirtext_tests links both
// to run real text comparisons and merges against folder rows.
#pragma once

#include "DirTree.h"
#include "DvDirSession.h"
#include "DvSessions.h"
#include "VtClasses.h"

#include "DvFileSessionHelpers.h"
#include "VtPersistentList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TComponent;
class TDirRules;
class TDirSessionState;
class TDirFilters;
class TFileSession;

// File formats a folder session switches off or on for its comparisons:
// sorted (format class name, format code) pairs, found by both. The owning
// session hands every list its format lock, which each reload through the
// settings takes, so a job thread testing a format never sees a list halfway
// through a change.
class TDirFileFormatList : public TVtPersistentOf<TDirFileFormatList, TVtPersistentStrList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool CheckVals() const override { return true; }
  bool Exists(const std::string& ClassName, const std::string& Code) const;
  // Inserts the pair in order, or deletes it; nothing when it already is as
  // asked (so no change notice either).
  void SetExists(const std::string& ClassName, const std::string& Code, bool Value);
  void AssignEx(const TVtPersistentList& Source) override;
  void SetLock(std::recursive_mutex* Lock) { FLock = Lock; }

private:
  std::recursive_mutex* FLock = nullptr;
};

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

  // --- file formats of this session (any thread) ---
  TDirFileFormatList& FileFormatDisabled() const { return *FFileFormatDisabled; }
  TDirFileFormatList& FileFormatEnabled() const { return *FFileFormatEnabled; }
  // False when format Index of the file-format store is switched off here,
  // else true when it is switched on here, else the store's own flag.
  bool GetFileFormatEnabled(int Index) const override;
  // Whether format Index is listed; the setters add or remove it (main
  // thread).
  bool GetFileFormatDisabledExists(int Index) const;
  void SetFileFormatDisabledExists(int Index, bool Value);
  bool GetFileFormatEnabledExists(int Index) const;
  void SetFileFormatEnabledExists(int Index, bool Value);
  // The lists are stored unless the session holds its class's defaults.
  bool IsFileFormatStored() const { return !DefaultsMode(); }

  // --- status of the tree's work ---
  TJobContextStatus GetJobStatus() const { return FJobStatus; }
  // Stores the status and calls OnJobStatusChanged, changed or not.
  virtual void SetJobStatus(TJobContextStatus Value);
  bool ProgressVisible() const { return FProgressVisible; }
  void SetProgressVisible(bool Value);
  // The base folders are loaded: a side whose stored spec is a URL that the
  // connection completed with a user name takes the connection's spec (its
  // password never), then OnLoadDone.
  void LoadDone();
  // A single-pair session whose root could not be opened on Side, or whose
  // built root has no entry there although the spec is set.
  bool GetSpecError(TDirSide Side) const;

  TNotifyEvent OnJobStatusChanged;
  TNotifyEvent OnLoadDone;
  TNotifyEvent OnProgressVisibleChanged;

  // --- rows and child sessions ---
  // The spec for file side Side of a file session opened from a row where
  // the file is missing: the row's parent folder there and the name the file
  // has on another side; empty when either is unknown.
  std::string GetChildSpec(TSession* Child, TFileSide Side) const override;
  // Where the row goes on the side MergeSide names: its entry's spec there,
  // else the nearest ancestor's spec there with the row's path below it on
  // its first input side; empty when the merge side has no root or the row
  // no input entry.
  std::string GetMergeSpec(PVtNode Node) const;
  // The input entries (left, right, center) of every selected file row, in
  // row order.
  std::vector<TFileInEntryArray> GetSelectedEntryArrays() const;

  // --- job contexts ---
  // A context for a folder operation, counted among the tree's contexts
  // while it lives (Owner nullptr: the session's view).
  std::unique_ptr<TJobContext> CreateOpContext(TComponent* Owner) override;
  bool GetHasOpContexts() const override;
  // The tree's context for work without a view (snapshot writing): it then
  // replaces the background contexts; nullptr: none.
  TJobContext* GetStaticContext() const;
  void SetStaticContext(TJobContext* Context);

  // --- overrides ---
  // Clears the tree, reads the saved session and has the file system reread
  // every folder, so a reopened session sees the folders as they are now.
  void Open(TVtXMLElement* Node) override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  // The inherited placeholders and two pairs in each format list.
  void PropsDummy(int DummyIndex) override;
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
  // The store's class name and code of format Index.
  static std::pair<std::string, std::string> FileFormatKey(int Index);
  bool FileFormatListed(const TDirFileFormatList& List, int Index) const;
  void SetFileFormatListed(TDirFileFormatList& List, int Index, bool Value);
  // The sides the stored "Specs" of a single pair hold.
  bool SpecStored(TDirSide Side) const;
  // The element Name below the filer's level with one child per side.
  TDirStringArray ReadSpecElement(TVtSettingsFiler& Filer, const std::string& Name) const;
  void WriteSpecElement(TVtSettingsFiler& Filer, const std::string& Name, const TDirStringArray& Specs) const;

  const TSessionClassRec& FMadeClass;
  std::vector<TDirStringArray> FBaseSpecs;  // never empty
  std::array<bool, 4> FNoEdit{};
  TDirStringArray FTitles;
  TDirStringArray FVcsSpecs;
  mutable std::recursive_mutex FFormatLock;
  std::unique_ptr<TDirFileFormatList> FFileFormatDisabled;
  std::unique_ptr<TDirFileFormatList> FFileFormatEnabled;
  std::unique_ptr<TDirFilters> FFilters;
  TJobContextStatus FJobStatus = jcsNew;
  bool FProgressVisible = false;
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
