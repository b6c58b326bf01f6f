// Small real folder and file session kinds for the tests of folder sessions
// (the comparison kinds come later). Each is registered in
// GetSessionClasses().
//
// TDirTestFileSession: a two-sided file comparison with one stored integer
// of its own, Level. TDirTestMergeFileSession has all four sides.
// TDirTestDirSession: a two-sided folder comparison that keeps its sides'
// specs, titles, version-control specs, NoEdit flags and entries in arrays
// and stores the specs as "Specs"/"Left".."Output" (not in DefaultsMode).
// TDirTestDirMergeSession has all four sides, so its verb is merge.
//
// Entries of the virtual file system are stood in for by TDirTestEntry
// objects: DirTestEntry makes one, and DirTestInstallEntryHooks answers their
// spec and read-only flag to the session code.
#pragma once

#include "DvDirSession.h"
#include "VtXML.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDirTestFileSession : public TVtPersistentOf<TDirTestFileSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirTestFileSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  std::string GetAutoShortNameEx() const override { return GetSpecs(fsLeft) + " | " + GetSpecs(fsRight); }
  bool GetIsEmpty() const override { return GetSpecArray() == TFileStringArray(); }
  bool GetIsTemp() const override { return false; }
  void Swap() override {}

  std::int32_t Level = 0;

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

class TDirTestMergeFileSession : public TVtPersistentOf<TDirTestMergeFileSession, TDirTestFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirTestMergeFileSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TDirTestDirSession : public TVtPersistentOf<TDirTestDirSession, TDirBaseSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirTestDirSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  TDvEntryRef GetEntry(TDirSide Side) const override { return Entries[Side]; }
  void SetEntry(TDirSide Side, const TDvEntryRef& Entry) override { Entries[Side] = Entry; }
  void SetExpandAllOnLoad(bool Value) override { ExpandAllOnLoad = Value; }
  void SetNameFilter(const std::string& Value) override { NameFilter = Value; }
  bool GetNoEdit(TDirSide Side) const override { return FNoEdit[Side]; }
  void SetNoEdit(TDirSide Side, bool Value) override;
  std::string GetSpecs(TDirSide Side) const override { return FSpecs[Side]; }
  void SetSpecs(TDirSide Side, const std::string& Value) override { SetSideText(FSpecs, ipSpecs, Side, Value); }
  std::string GetTitles(TDirSide Side) const override { return FTitles[Side]; }
  void SetTitles(TDirSide Side, const std::string& Value) override { SetSideText(FTitles, ipTitles, Side, Value); }
  std::string GetVcsSpecs(TDirSide Side) const override { return FVcsSpecs[Side]; }
  void SetVcsSpecs(TDirSide Side, const std::string& Value) override { SetSideText(FVcsSpecs, ipVcsSpecs, Side, Value); }
  void Swap() override {}
  // FormatsEnabled when set, else the file-format store's flag.
  bool GetFileFormatEnabled(int Index) const override
  {
    return FormatsEnabled ? *FormatsEnabled : TDirBaseSession::GetFileFormatEnabled(Index);
  }

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

  std::array<TDvEntryRef, 4> Entries;
  bool ExpandAllOnLoad = false;
  std::string NameFilter;
  std::optional<bool> FormatsEnabled;

protected:
  using TVtPersistentOf::TVtPersistentOf;

private:
  void SetSideText(TDirStringArray& Texts, std::int32_t First, TDirSide Side, const std::string& Value);

  std::array<bool, 4> FNoEdit{};
  TDirStringArray FSpecs;
  TDirStringArray FTitles;
  TDirStringArray FVcsSpecs;
};

class TDirTestDirMergeSession : public TVtPersistentOf<TDirTestDirMergeSession, TDirTestDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirTestDirMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Entries of the virtual file system for the tests: files at the given specs
// (kept under one root per folder), on a store that may be read-only. The
// trees are taken apart when the object goes, so it must outlive the entries'
// users.
class TDirTestEntries {
public:
  TDirTestEntries();
  ~TDirTestEntries();
  TDirTestEntries(const TDirTestEntries&) = delete;
  TDirTestEntries& operator=(const TDirTestEntries&) = delete;

  // A file entry whose spec is Spec ("/folder/name").
  TDvEntryRef Entry(const std::string& Spec, bool ReadOnly = false);

private:
  struct TTree;
  std::vector<std::unique_ptr<TTree>> FTrees;
};

// Sets one of the session-class variables for the life of the object.
class TDirTestClassVar {
public:
  TDirTestClassVar(TSessionClass& Var, TSessionClass Value) : FVar(Var), FOld(Var) { Var = Value; }
  ~TDirTestClassVar() { FVar = FOld; }
  TDirTestClassVar(const TDirTestClassVar&) = delete;
  TDirTestClassVar& operator=(const TDirTestClassVar&) = delete;

private:
  TSessionClass& FVar;
  TSessionClass FOld;
};

// The specs of a two-sided file pair.
inline TFileStringArray DirTestPair(const std::string& Left, const std::string& Right) { return {Left, Right, "", ""}; }

// The element names of Node's child elements, in order.
inline std::vector<std::string> DirTestChildNames(TVtXMLElement* Node)
{
  std::vector<std::string> names;
  if (!Node) return names;
  for (int i = 0; i < Node->ChildCount(); ++i)
    if (Node->Child(i)->Kind() == xmlElement) names.push_back(Node->Child(i)->Id());
  return names;
}

// Records what a session announces.
struct TDirTestEventLog {
  std::vector<TVtIntegerDynArray> PropChanges;
  int PropsChanges = 0;
  void Attach(TSession& Session)
  {
    Session.OnPropChanged = VtMethod<&TDirTestEventLog::PropChanged>(this);
    Session.OnPropsChanged = VtMethod<&TDirTestEventLog::PropsChanged>(this);
  }
  void PropChanged(void*, const TVtIntegerDynArray& Path) { PropChanges.push_back(Path); }
  void PropsChanged(void*) { ++PropsChanges; }
};
