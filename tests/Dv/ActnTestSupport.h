// Command modules under test: session classes of each verb and noun, the
// session-class variables set for the life of a test, and the tree read as
// node texts.
#pragma once

#include "ActnGeneral.h"
#include "DvSessions.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// File kinds: text compare, merge (its compare kind the text compare), edit
// and patch; hex, media, picture, registry, table, version and XML compare;
// a compare kind with the basic format and the basic rules.
extern const TSessionClassRec ActnTextCompareClass;
extern const TSessionClassRec ActnTextMergeClass;
extern const TSessionClassRec ActnTextEditClass;
extern const TSessionClassRec ActnTextPatchClass;
extern const TSessionClassRec ActnHexCompareClass;
extern const TSessionClassRec ActnMediaCompareClass;
extern const TSessionClassRec ActnPixCompareClass;
extern const TSessionClassRec ActnRegCompareClass;
extern const TSessionClassRec ActnTableCompareClass;
extern const TSessionClassRec ActnVerCompareClass;
extern const TSessionClassRec ActnXMLCompareClass;
extern const TSessionClassRec ActnBasicCompareClass;
// Folder kinds: compare, merge and sync.
extern const TSessionClassRec ActnDirCompareClass;
extern const TSessionClassRec ActnDirMergeClass;
extern const TSessionClassRec ActnDirSyncClass;

// Empties every session-class variable a command module reads, restoring
// them at the end; Set gives one a class for the test.
class TActnTestKinds {
public:
  TActnTestKinds();
  ~TActnTestKinds();
  TActnTestKinds(const TActnTestKinds&) = delete;
  TActnTestKinds& operator=(const TActnTestKinds&) = delete;

  void Set(TSessionClass& Var, TSessionClass Value) { Var = Value; }
  // Every kind registered with the classes above.
  void SetAll();

private:
  std::vector<std::pair<TSessionClass*, TSessionClass>> FSaved;
};

// "Name: Kind" of the root's children, or of the node at Path (names of
// nested nodes, each the first of that name).
std::vector<std::string> ActnTestChildNodes(const TActions& Actions, std::initializer_list<const char*> Path);
std::vector<std::string> ActnTestTopNodes(const TActions& Actions);
// Whether every node that names an action names one the module has.
bool ActnTestTreeHasNoDanglingNodes(const TActions& Actions);
