// Small real session kinds for the tests of sessions, the session manager and
// the folder sessions (the comparison kinds come later). Each is registered in
// GetSessionClasses().
//
// TTestCompareSession: a two-sided compare kind (verb compare) whose specs
// are two stored strings, Left and Right (not stored while DefaultsMode);
// its rules hold one stored integer, Tolerance. TTestMergeSession adds the
// output side, so its verb is merge. Both answer the short name "LEFT |
// RIGHT", are empty while both specs are, and lie in the temporary folder
// when a spec starts with TempFolder.
#pragma once

#include "DvSessions.h"
#include "VtXML.h"

#include <string>
#include <string_view>

// The "Value" of Node's child element Name; "<none>" when there is none.
inline std::string SessionStoredValue(TVtXMLElement* Node, std::string_view Name)
{
  TVtXMLElement* element = Node ? Node->ElementOf(Name) : nullptr;
  return element ? element->AttrStr("Value") : "<none>";
}

class TTestSessionRules : public TVtPersistentOf<TTestSessionRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTestSessionRules(TVtPersistent* AOwner = nullptr);
  enum : std::int32_t { ipTolerance };
  std::int32_t Tolerance() const { return Ints(ipTolerance); }
  void SetTolerance(std::int32_t Value) { SetInts(ipTolerance, Value); }
  void Swap() override { ++SwapCount; }
  int SwapCount = 0;
};

class TTestCompareSession : public TVtPersistentOf<TTestCompareSession, TSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTestCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  enum : std::int32_t { ipLeft = ipSessionLast + 1, ipRight };

  std::string GetAutoShortNameEx() const override { return FLeft + " | " + FRight; }
  bool GetIsEmpty() const override { return FLeft.empty() && FRight.empty(); }
  bool GetIsTemp() const override;
  bool GetNeedsSave() const override { return NeedsSave; }
  void Swap() override { std::swap(FLeft, FRight); }

  const std::string& Left() const { return FLeft; }
  const std::string& Right() const { return FRight; }
  void SetLeft(const std::string& Value) { SetSpec(ipLeft, FLeft, Value); }
  void SetRight(const std::string& Value) { SetSpec(ipRight, FRight, Value); }
  TTestSessionRules& TestRules() const { return static_cast<TTestSessionRules&>(Rules()); }

  // GetNeedsSave answers it.
  bool NeedsSave = false;
  // GetIsTemp's temporary folder.
  static std::string TempFolder;

protected:
  using TVtPersistentOf::TVtPersistentOf;

private:
  void SetSpec(std::int32_t Index, std::string& Field, const std::string& Value);
  bool SpecsStored() const { return !DefaultsMode(); }

  std::string FLeft;
  std::string FRight;
  friend struct TTestSessionProps;
};

class TTestMergeSession : public TVtPersistentOf<TTestMergeSession, TTestCompareSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTestMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
