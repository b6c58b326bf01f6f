// Small real sessions that own folder rules and state, for the tests of the
// rules and state: they record every change notice with its index path, so a
// test sees what a folder session would. Not registered as session classes.
#pragma once

#include "DirRules.h"
#include "DirState.h"
#include "DvSessions.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <string>
#include <utility>
#include <vector>

class TDirSettingsTestSession : public TVtPersistentOf<TDirSettingsTestSession, TSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirSettingsTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  std::string GetAutoShortNameEx() const override { return {}; }
  bool GetIsEmpty() const override { return true; }
  bool GetIsTemp() const override { return false; }
  void Swap() override
  {
    Rules().Swap();
    State().Swap();
  }
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;

  TDirRules& DirRules() const { return static_cast<TDirRules&>(Rules()); }
  TDirSessionState& DirState() const { return static_cast<TDirSessionState&>(State()); }

  // Every notice heard: (index path, before the change).
  std::vector<std::pair<TVtIntegerDynArray, bool>> Notices;
  // The notices since the last call, which clears them.
  std::vector<std::pair<TVtIntegerDynArray, bool>> TakeNotices() { return std::exchange(Notices, {}); }

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

// Merge rules and merge state.
class TDirSettingsTestMergeSession : public TVtPersistentOf<TDirSettingsTestMergeSession, TDirSettingsTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirSettingsTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Object saved without defaults as the element Name of a settings file in a
// temporary folder, and that file read back into Again; the element read,
// nullptr when the file lacks it (a failed save fails the test).
TVtXMLElement* DirSettingsSaveAndReload(const TVtPersistent& Object, const std::string& Name, TVtSettingsTree& Again);

// The names of the child elements of Node, in order.
std::vector<std::string> DirSettingsChildNames(const TVtXMLElement& Node);
