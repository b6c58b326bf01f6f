/*
 * Builds constant session class records, puts them into the global session-class variables for the
 * length of a test, and turns a command module's action tree into strings a test can compare.
 * FileKind assembles the settings that the file kinds share, and some records chain further
 * setters onto its result. TActnTestKinds saves and empties the variables when it is constructed,
 * SetAll points them at the records, and the destructor writes the saved values back. The tree
 * helpers start at the root node and read the module without changing it.
 */
#include "ActnTestSupport.h"

#include "DvDirSessionTestSupport.h"
#include "DvFileFormats.h"

#include <gtest/gtest.h>

namespace {

constexpr TFileSides TwoSides{fsLeft, fsRight};
constexpr TFileSides MergeSides{fsLeft, fsRight, fsCenter, fsOutput};

// The verb alone decides the sides. A merge has all four file sides but edits only fsOutput; an
// edit keeps both file sides and edits only fsLeft; a patch edits none; a compare edits left and
// right. It must stay constexpr because the records built from it are constinit.
constexpr TSessionClassInfo FileKind(TVtResourceString Caption, std::string_view Title, TSessionNoun Noun, TSessionVerb Verb,
                           std::int32_t Image)
{
  return TSessionClassInfo()
      .SetCaption(Caption)
      .SetTitleEn(Title)
      .SetStateClass(&TSessionState::ClassRec)
      .SetFileSides(Verb == verbMerge ? MergeSides : TwoSides)
      .SetEditSides(Verb == verbMerge  ? TFileSides{fsOutput}
                    : Verb == verbEdit ? TFileSides{fsLeft}
                    : Verb == verbPatch ? TFileSides{}
                                        : TwoSides)
      .SetNoun(Noun)
      .SetVerb(Verb)
      .SetImageIndex(Image)
      .SetFormatClass(&TLineFileFormat::ClassRec);
}

}  // namespace

// clang-format off
constinit const TSessionClassRec ActnTextCompareClass{VtClassRecInit<TDirTestFileSession>("TActnTextCompareSession"),
    FileKind({"actntests.stext", "Te&xt Compare"}, "Text Compare", nounText, verbCompare, 230)};
// Taking the address of another namespace-scope record is a constant expression, so this link does
// not turn the initialisation into a run-time one.
constinit const TSessionClassRec ActnTextMergeClass{VtClassRecInit<TDirTestFileSession>("TActnTextMergeSession"),
    FileKind({"actntests.stextmerge", "Text &Merge"}, "Text Merge", nounText, verbMerge, 232)
        .SetCompareSessionClass(&ActnTextCompareClass)};
constinit const TSessionClassRec ActnTextEditClass{VtClassRecInit<TDirTestFileSession>("TActnTextEditSession"),
    FileKind({"actntests.stextedit", "Text &Edit"}, "Text Edit", nounText, verbEdit, 231)};
constinit const TSessionClassRec ActnTextPatchClass{VtClassRecInit<TDirTestFileSession>("TActnTextPatchSession"),
    FileKind({"actntests.stextpatch", "Text &Patch"}, "Text Patch", nounText, verbPatch, 233)};
constinit const TSessionClassRec ActnHexCompareClass{VtClassRecInit<TDirTestFileSession>("TActnHexCompareSession"),
    FileKind({"actntests.shex", "&Hex Compare"}, "Hex Compare", nounHex, verbCompare, 234)};
constinit const TSessionClassRec ActnMediaCompareClass{VtClassRecInit<TDirTestFileSession>("TActnMediaCompareSession"),
    FileKind({"actntests.smedia", "M&edia Compare"}, "Media Compare", nounOther, verbCompare, 235)};
constinit const TSessionClassRec ActnPixCompareClass{VtClassRecInit<TDirTestFileSession>("TActnPixCompareSession"),
    FileKind({"actntests.spix", "P&icture Compare"}, "Picture Compare", nounPix, verbCompare, 236)};
constinit const TSessionClassRec ActnRegCompareClass{VtClassRecInit<TDirTestFileSession>("TActnRegCompareSession"),
    FileKind({"actntests.sreg", "&Registry Compare"}, "Registry Compare", nounReg, verbCompare, 237)};
constinit const TSessionClassRec ActnTableCompareClass{VtClassRecInit<TDirTestFileSession>("TActnTableCompareSession"),
    FileKind({"actntests.stable", "T&able Compare"}, "Table Compare", nounTable, verbCompare, 238)};
constinit const TSessionClassRec ActnVerCompareClass{VtClassRecInit<TDirTestFileSession>("TActnVerCompareSession"),
    FileKind({"actntests.sver", "&Version Compare"}, "Version Compare", nounOther, verbCompare, 239)};
constinit const TSessionClassRec ActnXMLCompareClass{VtClassRecInit<TDirTestFileSession>("TActnXMLCompareSession"),
    FileKind({"actntests.sxml", "&XML Compare"}, "XML Compare", nounXML, verbCompare, 240)};
// The compare verb would make both sides editable, so the edit sides are emptied after FileKind
// returns. SetAll does not install this record; a test that wants it passes it to Set.
constinit const TSessionClassRec ActnBasicCompareClass{VtClassRecInit<TDirTestFileSession>("TActnBasicCompareSession"),
    FileKind({"actntests.sbasic", "&Basic Compare"}, "Basic Compare", nounOther, verbCompare, 241)
        .SetFormatClass(&TBasicFileFormat::ClassRec)
        .SetRulesClass(&TBasicSessionRules::ClassRec)
        .SetEditSides(TFileSides{})};
// The folder records bypass FileKind, since they have folder sides in place of file sides and no
// line format. No verb is set here, so the default of TSessionClassInfo applies.
constinit const TSessionClassRec ActnDirCompareClass{VtClassRecInit<TDirTestDirSession>("TActnDirCompareSession"),
    TSessionClassInfo().SetCaption({"actntests.sdir", "&Folder Compare"}).SetTitleEn("Folder Compare")
        .SetStateClass(&TSessionState::ClassRec).SetDirSides({dsLeft, dsRight}).SetImageIndex(222)};
constinit const TSessionClassRec ActnDirMergeClass{VtClassRecInit<TDirTestDirSession>("TActnDirMergeSession"),
    TSessionClassInfo().SetCaption({"actntests.sdirmerge", "Folder &Merge"}).SetTitleEn("Folder Merge")
        .SetStateClass(&TSessionState::ClassRec).SetDirSides({dsLeft, dsRight, dsCenter, dsOutput})
        .SetVerb(verbMerge).SetImageIndex(223)};
// Has the same two sides as the folder compare; verbSync is what sets it apart.
constinit const TSessionClassRec ActnDirSyncClass{VtClassRecInit<TDirTestDirSession>("TActnDirSyncSession"),
    TSessionClassInfo().SetCaption({"actntests.sdirsync", "Folder &Sync"}).SetTitleEn("Folder Sync")
        .SetStateClass(&TSessionState::ClassRec).SetDirSides({dsLeft, dsRight}).SetVerb(verbSync)
        .SetImageIndex(224)};
// clang-format on

namespace {

// Holds the addresses of the variables, not their values, so that one table serves saving,
// clearing and restoring. It has to list every variable SetAll assigns: one left out would keep
// its test class after the guard is gone.
TSessionClass* const KindVars[] = {
    &DirCompareSessionClass,  &DirMergeSessionClass,   &DirSyncSessionClass,   &TextCompareSessionClass,
    &TextEditSessionClass,    &TextMergeSessionClass,  &TextPatchSessionClass, &HexCompareSessionClass,
    &MediaCompareSessionClass, &PixCompareSessionClass, &RegCompareSessionClass, &TableCompareSessionClass,
    &VerCompareSessionClass,  &XmlCompareSessionClass,
};

std::string NodeText(const TUiActionNode& Node)
{
  return UiActionNodeToStr(Node.Name, Node.Kind);
}

// Walks depth first and checks the children of Node, not Node itself, so the root is exempt. A
// child whose action name is empty passes, but its own children are still visited. The first bad
// node records a non-fatal failure with its text, and false then ends the walk at every level.
bool NoDangling(const TActions& Actions, const TUiActionNode& Node)
{
  for (const std::unique_ptr<TUiActionNode>& child : Node.Children) {
    const std::string name = Actions.ActionName(*child);
    if (!name.empty() && !Actions.FindAction(name)) {
      ADD_FAILURE() << "node " << NodeText(*child) << " names no action of the module";
      return false;
    }
    if (!NoDangling(Actions, *child)) return false;
  }
  return true;
}

}  // namespace

TActnTestKinds::TActnTestKinds()
{
  for (TSessionClass* var : KindVars) {
    // The old value has to be stored before the variable is cleared, or the destructor would
    // restore null.
    FSaved.emplace_back(var, *var);
    *var = nullptr;
  }
}

// Guards may nest: an inner one saves what the outer one had set, and scoped objects are destroyed
// in reverse order, so each layer is undone in turn.
TActnTestKinds::~TActnTestKinds()
{
  for (const auto& [var, value] : FSaved) *var = value;
}

void TActnTestKinds::SetAll()
{
  DirCompareSessionClass = &ActnDirCompareClass;
  DirMergeSessionClass = &ActnDirMergeClass;
  DirSyncSessionClass = &ActnDirSyncClass;
  TextCompareSessionClass = &ActnTextCompareClass;
  TextEditSessionClass = &ActnTextEditClass;
  TextMergeSessionClass = &ActnTextMergeClass;
  TextPatchSessionClass = &ActnTextPatchClass;
  HexCompareSessionClass = &ActnHexCompareClass;
  MediaCompareSessionClass = &ActnMediaCompareClass;
  PixCompareSessionClass = &ActnPixCompareClass;
  RegCompareSessionClass = &ActnRegCompareClass;
  TableCompareSessionClass = &ActnTableCompareClass;
  VerCompareSessionClass = &ActnVerCompareClass;
  XmlCompareSessionClass = &ActnXMLCompareClass;
}

// Descends one level for each name in Path, then lists the children of the node it reached. For
// TTestActions in DvActionsTest.cpp the path {"MainMenu", "File"} gives Save, Sep1, Close and
// Recent, in layout order.
std::vector<std::string> ActnTestChildNodes(const TActions& Actions, std::initializer_list<const char*> Path)
{
  const TUiActionNode* node = &Actions.Tree.Root;
  for (const char* name : Path) {
    const TUiActionNode* next = nullptr;
    for (const std::unique_ptr<TUiActionNode>& child : node->Children)
      if (child->Name == name) {
        next = child.get();
        break;
      }
    // A missing step yields one text that names it, so the caller's comparison fails and shows
    // where the path broke off.
    if (!next) return {"(no node " + std::string(name) + ")"};
    node = next;
  }
  std::vector<std::string> result;
  for (const std::unique_ptr<TUiActionNode>& child : node->Children) result.push_back(NodeText(*child));
  return result;
}

// With an empty path the loop never runs and the root's own children are listed.
std::vector<std::string> ActnTestTopNodes(const TActions& Actions)
{
  return ActnTestChildNodes(Actions, {});
}

bool ActnTestTreeHasNoDanglingNodes(const TActions& Actions)
{
  return NoDangling(Actions, Actions.Tree.Root);
}
