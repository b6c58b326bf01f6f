// The settings window's Appearance page: the theme, and the colours and
// difference font styles of the file views with the syntax-element colours.
//
// - Colour and theme edits write and save only their own store at once (the
//   open views follow its change notice); the page's check boxes go through
//   the window's full apply.
// - The controls show and edit the dark palette while "Dark theme" is chosen,
//   or "Follow operating system" while the desktop is dark.
// - Working copies (loaded once at show): the user-edited file colour slots of
//   both palettes, the three difference styles, the element styles.
#include "DlgOptions.h"

#include "ActnGeneral.h"
#include "DvDirColorSlots.h"
#include "DvFileFormatManager.h"
#include "DvSyntaxElements.h"
#include "DvStdDialogs.h"
#include "DvThemes.h"
#include "FrameOptionsLayout.h"
#include "LclComCtrlsBars.h"
#include "UiColorWell.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiText.h"
#include "UiLinkLabel.h"
#include "UiTreeView.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

using namespace dvoptions;

// These selections live outside the dialog so that each load can select again what was chosen
// last. CurSyntaxElement counts only while CurFileElement is feSyntax; -1 then means the "Syntax
// highlighting" group itself and not one of its elements.
int CurFileElement = 0;
int CurDirElement = 0;
int CurSyntaxElement = -1;
int CurPixElement = 0;

namespace {

inline constexpr TVtResourceString SColorGroup{"dlgoptions.scolorgroup", "Theme, Colors, Fonts"};
inline constexpr TVtResourceString SThemeLbl{"dlgoptions.sthemelbl", "&Theme:"};
inline constexpr TVtResourceString SThemeSystem{"dlgoptions.sthemesystem", "Follow operating system (%s)"};
inline constexpr TVtResourceString SThemeDarkWord{"dlgoptions.sthemedarkword", "Dark"};
inline constexpr TVtResourceString SThemeLightWord{"dlgoptions.sthemelightword", "Light"};
inline constexpr TVtResourceString SThemeLight{"dlgoptions.sthemelight", "Light theme"};
inline constexpr TVtResourceString SThemeDark{"dlgoptions.sthemedark", "Dark theme"};
inline constexpr TVtResourceString SFileViewsTab{"dlgoptions.sfileviewstab", "File Views"};
inline constexpr TVtResourceString STextColor{"dlgoptions.stextcolor", "Te&xt color:"};
inline constexpr TVtResourceString SBackground{"dlgoptions.sbackground", "Bac&kground:"};
inline constexpr TVtResourceString SStyle{"dlgoptions.sstyle", "&Style:"};
inline constexpr TVtResourceString SUseStripes{"dlgoptions.susestripes", "Use st&ripes"};
inline constexpr TVtResourceString SCurOverUnder{"dlgoptions.scuroverunder", "Only in &over/under layout"};
inline constexpr TVtResourceString SUseSystem{"dlgoptions.susesystem", "Use syste&m"};
inline constexpr TVtResourceString SColorSchemes{
    "dlgoptions.scolorschemes", "Additional color schemes available on <a href=\"%s\">Veltrano's web site</a>."};
inline constexpr TVtResourceString SStyleDefault{"dlgoptions.sstyledefault", "Default"};
inline constexpr TVtResourceString SStylePlain{"dlgoptions.sstyleplain", "Plain"};
inline constexpr TVtResourceString SStyleBold{"dlgoptions.sstylebold", "Bold"};
inline constexpr TVtResourceString SStyleItalic{"dlgoptions.sstyleitalic", "Italic"};
inline constexpr TVtResourceString SStyleBoldItalic{"dlgoptions.sstylebolditalic", "Bold Italic"};
inline constexpr TVtResourceString SStripeColor{"dlgoptions.sstripecolor", "Stripe color:"};
inline constexpr TVtResourceString SEdited{"dlgoptions.sedited", "Ed&ited:"};
inline constexpr TVtResourceString SSaved{"dlgoptions.ssaved", "Sa&ved:"};
inline constexpr TVtResourceString SIgnored{"dlgoptions.signored", "I&gnored section:"};
inline constexpr TVtResourceString SInactiveBG{"dlgoptions.sinactivebg", "&Inactive background:"};
inline constexpr TVtResourceString STextBG{"dlgoptions.stextbg", "Te&xt background:"};
inline constexpr TVtResourceString SImportantBG{"dlgoptions.simportantbg", "&Important background:"};
inline constexpr TVtResourceString SUnimportantBG{"dlgoptions.sunimportantbg", "&Unimportant background:"};
inline constexpr TVtResourceString SOutputBG{"dlgoptions.soutputbg", "Ed&ited background:"};
inline constexpr TVtResourceString SEditorFont{"dlgoptions.seditorfont", "E&ditor Font..."};
inline constexpr TVtResourceString SListFont{"dlgoptions.slistfont", "&Listing Font..."};
inline constexpr TVtResourceString SHexFont{"dlgoptions.shexfont", "&Hex Font..."};
inline constexpr TVtResourceString SItemNumFont{"dlgoptions.sitemnumfont", "&Font..."};
inline constexpr TVtResourceString SFontSample{"dlgoptions.sfontsample", "Sample Text"};
inline constexpr TVtResourceString SDirViewsTab{"dlgoptions.sdirviewstab", "Folder Views"};
inline constexpr TVtResourceString SFolderInfo{"dlgoptions.sfolderinfo", "F&older info:"};
inline constexpr TVtResourceString SColoredFolders{"dlgoptions.scoloredfolders", "&Color folders to reflect content"};
inline constexpr TVtResourceString SCenterGradient{"dlgoptions.scentergradient", "Use &gradient for center background"};
inline constexpr TVtResourceString SDirFont{"dlgoptions.sdirfont", "&Font..."};
inline constexpr TVtResourceString SUseSystemFont{"dlgoptions.susesystemfont", "Use &system font"};
inline constexpr TVtResourceString SPixViewsTab{"dlgoptions.spixviewstab", "Picture Compare"};
inline constexpr TVtResourceString SShowCheckerboard{"dlgoptions.sshowcheckerboard",
                                                     "Show &transparency as checkerboarding"};

// The view fonts of the File Views tab: button, sample and font index.
struct TFileFontDef {
  // A stem from which control names are built: "FileHexFont" gives the button "FileHexFontBtn" and
  // the sample "FileHexFontLbl". FileFontClick and ColorEnableControls find the controls by these
  // names, so a changed stem must stay unique in the dialog.
  const char* Name;
  const TVtResourceString* Caption;
  std::int32_t Index;
};
// The order matters twice. FFileFontDefs holds its definitions by position in this table, and the
// layout loop in BuildColorPage expects the hex font third and the line-number font directly after
// it.
constexpr TFileFontDef FileFonts[] = {
    {"FileEditorFont", &SEditorFont, TFileColors::ipEditorFont},
    {"FileListFont", &SListFont, TFileColors::ipListFont},
    {"FileHexFont", &SHexFont, TFileColors::ipHexFont},
    {"FileItemNumFont", &SItemNumFont, TFileColors::ipItemNumFont},
};

// The file elements: the tree's nodes carry them.
enum TFileElement : std::uint8_t {
  // The numbers index the rows of FileElementDefs, so a new element needs a row at the same
  // position. Members of a group have to stand between that group and the next one, because
  // FileElementGroup tests ranges. feSyntax must stay last: feSyntax + 1 is used as the element
  // count.
  feDefault, feGutter, feWhitespace, feCur, feSel, feFind, feCompare, feSigDiff, feInsigDiff, feReplacedDiff,
  feHasOrphan, feMerge, feHasLeft, feHasRight, feHasConflict, feOutput, feSyntax,
};
// Marks a main colour that an element lacks. It has to be tested before a working copy is indexed,
// since -1 would point in front of the light palette, or at its last entry when the dark offset is
// added.
constexpr int NoSlot = -1;

struct TFileElementDef {
  const char* Caption;
  int FG;
  int BG;
  // Further colours: caption and slot (no caption: none).
  std::array<std::pair<const TVtResourceString*, int>, 3> More;
  int FontStyle;  // a property index, 0 for none
  bool Group;
};

// One row per TFileElement, in the same order, built on the first call and kept from then on. A
// row with {} for its further colours gets null captions but slot number 0, not NoSlot, so code
// that reads More has to test the caption and not the slot.
const TFileElementDef* FileElementDefs()
{
  static const TFileElementDef defs[] = {
      {"Default text", fiFG, fiBG, {{{&SStripeColor, fiStripeBG}, {nullptr, NoSlot}, {nullptr, NoSlot}}}, 0, false},
      {"Gutter", fiGutterFG, fiGutterBG, {{{&SEdited, fiEdited}, {&SSaved, fiSaved}, {&SIgnored, fiIgnored}}}, 0,
       false},
      {"Visible whitespace", fiWhitespaceFG, fiWhitespaceBG, {}, 0, false},
      {"Current", fiCurFG, fiCurBG, {}, 0, false},
      {"Selection", fiSelFG, fiSelBG, {{{&SInactiveBG, fiSelUnfocusedBG}, {nullptr, NoSlot}, {nullptr, NoSlot}}}, 0,
       false},
      {"Find highlight", fiFindFG, fiFindBG, {}, 0, false},
      {"Compare colors", NoSlot, NoSlot, {}, 0, true},
      {"Important difference", fiSigDiffFG, fiHasSigDiffBG,
       {{{&STextBG, fiSigDiffBG}, {nullptr, NoSlot}, {nullptr, NoSlot}}}, TFileColors::ipSigDiffFontStyle, false},
      {"Unimportant difference", fiInsigDiffFG, fiHasInsigDiffBG,
       {{{&STextBG, fiInsigDiffBG}, {nullptr, NoSlot}, {nullptr, NoSlot}}}, TFileColors::ipInsigDiffFontStyle, false},
      {"Replacement", fiReplacedDiffFG, fiReplacedDiffBG, {}, TFileColors::ipReplacedDiffFontStyle, false},
      {"Orphan", NoSlot, NoSlot,
       {{{&SImportantBG, fiHasSigOrphanBG}, {&SUnimportantBG, fiHasInsigOrphanBG}, {nullptr, NoSlot}}}, 0, false},
      {"Merge colors", NoSlot, NoSlot, {}, 0, true},
      {"Left change", NoSlot, NoSlot,
       {{{&SImportantBG, fiHasSigLeftBG}, {&SUnimportantBG, fiHasInsigLeftBG}, {nullptr, NoSlot}}}, 0, false},
      {"Right change", NoSlot, NoSlot,
       {{{&SImportantBG, fiHasSigRightBG}, {&SUnimportantBG, fiHasInsigRightBG}, {nullptr, NoSlot}}}, 0, false},
      {"Conflict", NoSlot, NoSlot,
       {{{&SImportantBG, fiHasSigConflictBG}, {&SUnimportantBG, fiHasInsigConflictBG}, {nullptr, NoSlot}}}, 0,
       false},
      {"Output", NoSlot, NoSlot, {{{&SOutputBG, fiOutputBG}, {nullptr, NoSlot}, {nullptr, NoSlot}}}, 0, false},
      {"Syntax highlighting", NoSlot, NoSlot, {}, 0, true},
  };
  return defs;
}

// The parent group of each element (feDefault: none).
TFileElement FileElementGroup(TFileElement Element)
{
  // feSigDiff lies between feCompare and feMerge and gives feCompare; feOutput gives feMerge. An
  // element outside both ranges, or a group itself, gives itself, which BuildColorPage takes to
  // mean a node at the top level.
  if (Element > feCompare && Element < feMerge) return feCompare;
  if (Element > feMerge && Element < feSyntax) return feMerge;
  return Element;
}

bool IsDefaultAllowed(int Element, bool Background)
{
  // Tells whether a main colour field may offer "default". Default text and gutter need both
  // colours. The selection and the important and unimportant differences need a background but may
  // leave the text colour open.
  if (Element == feDefault || Element == feGutter) return false;
  return !(Background && (Element == feSel || Element == feSigDiff || Element == feInsigDiff));
}

// The data of an element tree's node: the element's number (the syntax
// elements carry theirs above the file elements).
void* NodeData(int Element, int Syntax = -1)
{
  // A number stored in the pointer field, not an address, so it must not be dereferenced. File
  // element 4 is stored as 4 and syntax element 7 as 1007, in which case Element is ignored. File
  // elements have to stay below 1000 for FileElementTreeViewChange to tell the two apart.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(Syntax >= 0 ? 1000 + Syntax : Element));
}

int NodeElement(const TUiTreeNode& Node) { return static_cast<int>(reinterpret_cast<std::intptr_t>(Node.Data())); }

// Count element nodes, captioned Caption(e); an element InGroup(e) goes
// under the last element IsGroup(e) before it.
template <class FCaption, class FInGroup, class FIsGroup>
void AddElementNodes(TUiTreeView& Tree, int Count, FCaption&& Caption, FInGroup&& InGroup, FIsGroup&& IsGroup)
{
  TUiTreeNode* group = nullptr;
  for (int e = 0; e < Count; ++e) {
    // InGroup is asked before IsGroup, so a group that answers true to both would be placed under
    // the group before it. The callers' InGroup functions return false for group elements for this
    // reason. Before the first group the parent is null and the node goes to the top level.
    TUiTreeNode* parent = InGroup(e) ? group : nullptr;
    TUiTreeNode* node = Tree.GetItems().AddNode(parent, Caption(e), NodeData(e), parent ? naAddChild : naAdd);
    if (IsGroup(e)) group = node;
  }
}

// The node of Tree (none: nullptr) whose data is Data, or nullptr.
TUiTreeNode* ElementNodeOf(TUiTreeView* Tree, const void* Data)
{
  if (!Tree) return nullptr;
  // GetNext walks into child nodes too, so elements inside groups are found. If two nodes held the
  // same data, the first one would win.
  for (TUiTreeNode* node = Tree->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == Data) return node;
  return nullptr;
}

// Expands the top nodes and selects Node without a change notice.
void ShowElementTree(TUiTreeView& Tree, TUiTreeNode* Node)
{
  for (TUiTreeNode* node = Tree.GetItems().GetFirstNode(); node; node = node->GetNextSibling()) node->Expand(true);
  // The tree's OnChange would otherwise run the selection handler while a load is still in
  // progress. The callers fill the fields themselves afterwards. A null Node leaves the tree
  // without a selection.
  Tree.SetIgnoreChanges(true);
  Tree.SetSelected(Node);
  Tree.SetIgnoreChanges(false);
}

// The folder colours, reached through the colours file's class list
// (DvDirColorSlots.h numbers their slots and properties).
constexpr std::string_view DirColorsClassName = "TDirColors";

// The numbers index DirElementDefs, so both lists must keep the same order. Whatever follows
// deCompare and is no group itself goes under the nearest group before it: deSame under deCompare,
// deLeft under deMerge.
enum TDirElement : std::uint8_t {
  deDefault, deLog, deSel, deFiltered, deCompare, deUnknown, deSame, deOrphan, deOlder, deNewer, deDiff, deMerge,
  deLeft, deRight, deMergeable, deConflict,
};
struct TDirElementDef {
  const char* Caption;
  std::int8_t FG;
  std::int8_t BG;
  const TVtResourceString* MoreCaption;  // the further colour, if any
  std::int8_t More;
  bool Group;
};
constexpr TDirElementDef DirElementDefs[] = {
    {"Default text", diFG, diBG, &SFolderInfo, diFolderInfoFG, false},
    {"Log panel", DirNoSlot, DirNoSlot, &SBackground, diLog, false},
    {"Selection", diSelFG, diSelBG, &SInactiveBG, diSelUnfocusedBG, false},
    {"Filtered out", diFilteredFG, diFilteredBG, nullptr, DirNoSlot, false},
    {"Compare colors", DirNoSlot, DirNoSlot, nullptr, DirNoSlot, true},
    {"Unknown", diUnknownFG, diUnknownBG, nullptr, DirNoSlot, false},
    {"Same", diSameFG, diSameBG, nullptr, DirNoSlot, false},
    {"Orphan", diOrphanFG, diOrphanBG, nullptr, DirNoSlot, false},
    {"Older", diOlderFG, diOlderBG, nullptr, DirNoSlot, false},
    {"Newer", diNewerFG, diNewerBG, nullptr, DirNoSlot, false},
    {"Different", diDiffFG, diDiffBG, nullptr, DirNoSlot, false},
    {"Merge colors", DirNoSlot, DirNoSlot, nullptr, DirNoSlot, true},
    {"Left change", diLeftFG, diLeftBG, nullptr, DirNoSlot, false},
    {"Right change", diRightFG, diRightBG, nullptr, DirNoSlot, false},
    {"Mergeable", diMergeableFG, diMergeableBG, nullptr, DirNoSlot, false},
    {"Conflict", diConflictFG, diConflictBG, nullptr, DirNoSlot, false},
};
constexpr int DirElementCount = static_cast<int>(std::size(DirElementDefs));

const TDirElementDef& DirElementDefOf(int Element)
{
  // The clamp keeps a selection number outside the table from reading past it: -1 gives "Default
  // text" and 99 gives "Conflict".
  return DirElementDefs[std::clamp(Element, 0, DirElementCount - 1)];
}

// The picture colours, reached through the colours file's class list:
// property index 0 is the checkerboard flag, 1 to 4 the colours.
constexpr std::string_view PixColorsClassName = "TPixColors";
// The order is that of the tree and not of the stored properties. peSame is 2, for example, while
// its row in PixElementDefs names property 3, so its colour sits at FPixColors[2], one below the
// property number.
enum TPixElement : std::uint8_t { peDefault, peTolerance, peSame, peDiff, peSimilar };
constexpr std::int32_t PixShowCheckerboardIndex = 0;
constexpr std::int32_t PixFirstColorIndex = 1;
struct TPixElementDef {
  const char* Caption;
  std::int32_t Index;  // the colour's property index, 0 for a group
};
// An index of 0 means that the element has no colour. That number is also the checkerboard
// property, so code that reads a colour has to test for an index above 0 first.
constexpr TPixElementDef PixElementDefs[] = {
    {"General", 1}, {"Tolerance mode colors", 0}, {"Same pixels", 3}, {"Different pixels", 2}, {"Similar pixels", 4},
};
constexpr int PixElementCount = static_cast<int>(std::size(PixElementDefs));

const TPixElementDef& PixElementDefOf(int Element) { return PixElementDefs[std::clamp(Element, 0, PixElementCount - 1)]; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TColors* TProgOptionsDialog::ColorsSetNamed(std::string_view ClassName)
{
  // Gives nullptr without a colours manager, for a class name that is not registered, and for an
  // instance that is no TColors. The search ends at the first class with the name. The callers
  // look the set up again each time they need it and treat nullptr as a tab without a store.
  if (!ColorsManager) return nullptr;
  const TColorsClassList& classes = GetColorsClasses();
  for (int i = 0; i < classes.Count(); ++i)
    if (classes.Items(i)->ClassName == ClassName)
      return dynamic_cast<TColors*>(ColorsManager->GetInstances(classes.Items(i)));
  return nullptr;
}

TColors* TProgOptionsDialog::DirColorsSet() { return ColorsSetNamed(DirColorsClassName); }

// BuildColorPage calls this when the folder colour set exists. Otherwise the tab is left out, and
// the folder methods that can still be reached test DirElementTreeView or the colour set before
// they touch a control.
void TProgOptionsDialog::BuildDirColorSheet()
{
  DirColorSheet = new TTabSheet(this);
  DirColorSheet->SetName("DirColorSheet");
  DirColorSheet->SetCaption(VtLoadResString(SDirViewsTab));
  DirColorSheet->SetHelpKeyword("OptionsDirColor");
  DirColorSheet->SetPageControl(ColorPageControl);
  DirColorSheet->OnShow = VtMethod<&TProgOptionsDialog::ColorTabSheetShow>(this);

  TRows tab{DirColorSheet, 8, 8};
  DirElementTreeView = tab.Add<TUiTreeView>("DirElementTreeView", 8, 8, 200, 330);
  DirElementTreeView->SetReadOnly(true);
  DirElementTreeView->OnChange = VtMethod<&TProgOptionsDialog::DirElementTreeViewChange>(this);
  AddElementNodes(
      *DirElementTreeView, DirElementCount, [](int e) { return DirElementDefs[e].Caption; },
      [](int e) { return !DirElementDefs[e].Group && e > deCompare; }, [](int e) { return DirElementDefs[e].Group; });

  const int x = 220, w = 300 - 8;
  const TNotifyEvent edit = VtMethod<&TProgOptionsDialog::DirElementEditChange>(this);
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // Builds one labelled colour row and moves tab.Y to the next. The rows share one handler, which
  // reads back the fields of the current element whichever one was changed. The label's name is
  // the field's name plus "Lbl", which later lookups depend on.
  const auto color = [&](const std::string& Name, const TVtResourceString& Caption, TUiLabel*& Label) {
    Label = tab.Label(Name + "Lbl", VtLoadResString(Caption), x, tab.Y, 150);
    auto* field = tab.Add<TUiColorEdit>(Name, x + 154, tab.Y, w - 154, RowHeight);
    field->OnSelect = edit;
    Label->SetFocusControl(field);
    tab.Y += RowHeight + 6;
    return field;
  };
  DirFGEdit = color("DirFGEdit", STextColor, DirFGLbl);
  DirBGEdit = color("DirBGEdit", SBackground, DirBGLbl);
  // The further colour and the stripe colour are not kept in members. DirElementInit,
  // DirElementEditChange and DirEnableControls find them by the names given here, so a renamed
  // field must be renamed there too.
  TUiLabel* label = nullptr;
  color("DirMoreEdit", SBackground, label);
  color("DirStripeEdit", SStripeColor, label);
  tab.X = x;
  // The next three check boxes share one row, because DirEnableControls shows each for a different
  // element: default text, log panel and selection. tab.Y is set back before the second and the
  // third, and the boxes after them continue below.
  const int checkTop = tab.Y;
  DirUseStripesEdit = tab.Check("DirUseStripesEdit", SUseStripes, changed);
  tab.Y = checkTop;
  DirLogSystemEdit = tab.Check("DirLogSystemEdit", SUseSystem, changed);
  tab.Y = checkTop;
  DirSelSystemEdit = tab.Check("DirSelSystemEdit", SUseSystem, changed);
  DirColoredFoldersEdit = tab.Check("DirColoredFoldersEdit", SColoredFolders, changed);
  DirCenterGradientEdit = tab.Check("DirCenterGradientEdit", SCenterGradient, changed);
  for (TUiCheckBox* box :
       {DirUseStripesEdit, DirLogSystemEdit, DirSelSystemEdit, DirColoredFoldersEdit, DirCenterGradientEdit})
    box->SetWidth(w);
  tab.Y += 8;
  DirFontBtn = tab.Add<TUiButton>("DirFontBtn", x, tab.Y, 130, 26);
  DirFontBtn->SetCaption(VtLoadResString(SDirFont));
  DirFontBtn->OnClick = VtMethod<&TProgOptionsDialog::DirFontClick>(this);
  DirFontLbl = tab.Label("DirFontLbl", VtLoadResString(SFontSample), x + 138, tab.Y, w - 138);
  DirFontLbl->SetShowAccelChar(false);
  DirFontLbl->SetAutoSize(false);
  DirFontLbl->SetBounds(x + 138, tab.Y, w - 138, 26);
  tab.Y += 30;
  DirUseSystemFontEdit = tab.Check("DirUseSystemFontEdit", SUseSystemFont, changed);
  DirUseSystemFontEdit->SetWidth(w);

  // The first function fills the tab from the store, the second writes it back when the window
  // applies. DirPreview has already stored the colour edits, so what can still be new at that
  // point is a check box or a font changed since the last one.
  AddBinding([this] { DirColorLoad(); },
             [this] {
               DirApply();
               if (TColors* colors = DirColorsSet()) colors->Save(colors->Modified());
             });
}

void TProgOptionsDialog::BuildColorPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  rows.Line("ColorGroupLbl", SColorGroup, true);
  rows.Label("ThemeModeLbl", VtLoadResString(SThemeLbl), PageLeft, rows.Y, 80);
  ThemeModeEdit = rows.Add<TUiComboBox>("ThemeModeEdit", PageLeft + 84, rows.Y, 240, RowHeight);
  ThemeModeEdit->SetStyle(csDropDownList);
  // The positions of these three items must match the values of TDvThemeMode. ColorLoad uses the
  // mode as item index, and ThemeModePreview casts the index back to a mode.
  ThemeModeEdit->Items().Add(ThemeModeSystemStr());
  ThemeModeEdit->Items().Add(VtLoadResString(SThemeLight));
  ThemeModeEdit->Items().Add(VtLoadResString(SThemeDark));
  ThemeModeEdit->OnChange = VtMethod<&TProgOptionsDialog::ThemeModeEditChange>(this);
  rows.Y += RowHeight + 8;

  ColorPageControl = rows.Add<TPageControl>("ColorPageControl", PageLeft, rows.Y, PageWidth, 400);
  // A colour set whose class is not registered has no tab.
  if (DirColorsSet()) BuildDirColorSheet();
  // This tab has no condition, unlike the folder and picture tabs, which is why ColorLoad can fall
  // back to it when the remembered tab does not exist.
  FileColorSheet = new TTabSheet(this);
  FileColorSheet->SetName("FileColorSheet");
  FileColorSheet->SetCaption(VtLoadResString(SFileViewsTab));
  FileColorSheet->SetHelpKeyword("OptionsFileColor");
  FileColorSheet->SetPageControl(ColorPageControl);
  FileColorSheet->OnShow = VtMethod<&TProgOptionsDialog::ColorTabSheetShow>(this);

  TRows tab{FileColorSheet, 8, 8};
  FileElementTreeView = tab.Add<TUiTreeView>("FileElementTreeView", 8, 8, 200, 330);
  FileElementTreeView->SetReadOnly(true);
  FileElementTreeView->OnChange = VtMethod<&TProgOptionsDialog::FileElementTreeViewChange>(this);
  const TFileElementDef* defs = FileElementDefs();
  // Creates the fixed elements, including an empty "Syntax highlighting" group. The children of
  // that group depend on the stored file formats and are added by ColorLoad.
  AddElementNodes(
      *FileElementTreeView, feSyntax + 1, [defs](int e) { return defs[e].Caption; },
      [](int e) { return FileElementGroup(static_cast<TFileElement>(e)) != static_cast<TFileElement>(e); },
      [defs](int e) { return defs[e].Group; });

  const int x = 220, w = 300 - 8;
  const TNotifyEvent edit = VtMethod<&TProgOptionsDialog::FileElementEditChange>(this);
  const auto color = [&](const std::string& Name, const TVtResourceString& Caption, TUiLabel*& Label) {
    Label = tab.Label(Name + "Lbl", VtLoadResString(Caption), x, tab.Y, 150);
    auto* field = tab.Add<TUiColorEdit>(Name, x + 154, tab.Y, w - 154, RowHeight);
    field->OnSelect = edit;
    Label->SetFocusControl(field);
    tab.Y += RowHeight + 6;
    return field;
  };
  FileFGEdit = color("FileFGEdit", STextColor, FileFGLbl);
  FileBGEdit = color("FileBGEdit", SBackground, FileBGLbl);
  // Three spare rows, "FileMoreEdit0" to "FileMoreEdit2", one for each entry of an element's More
  // array. The caption given here is a placeholder that FileElementInit replaces for the rows an
  // element uses.
  for (int i = 0; i < 3; ++i) {
    TUiLabel* label = nullptr;
    color("FileMoreEdit" + std::to_string(i), SBackground, label);
  }
  FileFontStyleLbl = tab.Label("FileFontStyleEditLbl", VtLoadResString(SStyle), x, tab.Y, 150);
  FileFontStyleEdit = tab.Add<TUiComboBox>("FileFontStyleEdit", x + 154, tab.Y, w - 154, RowHeight);
  FileFontStyleEdit->SetStyle(csDropDownList);
  // The item's position is cast to TVtFontStyle when an edit is read back, so the five entries
  // must keep the order of that type.
  for (const TVtResourceString* text : {&SStyleDefault, &SStylePlain, &SStyleBold, &SStyleItalic, &SStyleBoldItalic})
    FileFontStyleEdit->Items().Add(VtLoadResString(*text));
  FileFontStyleEdit->OnChange = edit;
  FileFontStyleLbl->SetFocusControl(FileFontStyleEdit);
  tab.Y += RowHeight + 6;
  tab.X = x;
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
  // One row is shared again: ColorEnableControls shows the first box for default text, the second
  // for the current line and the third for the selection.
  const int checkTop = tab.Y;
  FileUseStripesEdit = tab.Check("FileUseStripesEdit", SUseStripes, changed);
  tab.Y = checkTop;
  FileCurOverUnderOnlyEdit = tab.Check("FileCurOverUnderOnlyEdit", SCurOverUnder, changed);
  tab.Y = checkTop;
  FileSelSystemEdit = tab.Check("FileSelSystemEdit", SUseSystem, changed);
  for (TUiCheckBox* box : {FileUseStripesEdit, FileCurOverUnderOnlyEdit, FileSelSystemEdit}) box->SetWidth(w);
  // The view fonts: a button each, its sample 8 pixels to its right.
  tab.Y += 8;
  for (const TFileFontDef& font : FileFonts) {
    auto* button = tab.Add<TUiButton>(std::string(font.Name) + "Btn", x, tab.Y, 130, 26);
    button->SetCaption(VtLoadResString(*font.Caption));
    button->OnClick = VtMethod<&TProgOptionsDialog::FileFontClick>(this);
    TUiLabel* sample = tab.Label(std::string(font.Name) + "Lbl",
                                 font.Index == TFileColors::ipItemNumFont ? "123" : VtLoadResString(SFontSample),
                                 x + 138, tab.Y, w - 138);
    sample->SetShowAccelChar(false);
    // Sized for the sample's own font, not its caption's first width.
    sample->SetAutoSize(false);
    sample->SetBounds(x + 138, tab.Y, w - 138, 26);
    // The line-number font shares the row of the first font: it shows for the gutter only.
    if (font.Index != TFileColors::ipHexFont) tab.Y += 30;
    // If the first font stands at Y = 300, the next two stand at 330 and 360. The hex font skips
    // the step of 30 and goes back 60, which puts the line-number font at 300 again, on the row of
    // the editor font.
    if (font.Index == TFileColors::ipHexFont) tab.Y = tab.Y - 60;
  }

  if (ColorsSetNamed(PixColorsClassName)) BuildPixColorSheet();

  rows.Y += 404;
  // The link shows only when the build names the maker's site.
  if (const std::string site = DvMakerWebAddress(); !site.empty()) {
    ColorSchemesLbl = rows.Add<TUiLinkLabel>("ColorSchemesLbl", PageLeft, rows.Y, PageWidth, 20);
    ColorSchemesLbl->SetCaption(Format(VtLoadResString(SColorSchemes), {site + "/colors_mac5"}));
  }

  AddBinding([this] { ColorLoad(); },
             [this] {
               // The check boxes and fonts; the colours went to the store at once.
               TFileColors& colors = GetFileColors();
               // The definitions as loaded or as the font panel gave them (a
               // sample's font read back would not round-trip exactly).
               for (std::size_t i = 0; i < std::size(FileFonts); ++i)
                 colors.SetFontDefs(FileFonts[i].Index, FFileFontDefs[i]);
               colors.SetBools(TFileColors::ipUseStripes, FileUseStripesEdit->Checked());
               colors.SetBools(TFileColors::ipCurOverUnderOnly, FileCurOverUnderOnlyEdit->Checked());
               colors.SetBools(TFileColors::ipSelSystem, FileSelSystemEdit->Checked());
               // The views hear of it only when something changed.
               colors.Save(colors.Modified());
             });
  if (ThemeManager) ThemeManager->OnChange.Add(VtMethod<&TProgOptionsDialog::SystemThemeChanged>(this));
}

std::string TProgOptionsDialog::ThemeModeSystemStr() const
{
  // Without a theme manager the last known value of FSystemDark decides the word in brackets.
  const bool dark = ThemeManager ? ThemeManager->IsSystemThemeDark() : FSystemDark;
  return Format(VtLoadResString(SThemeSystem), {VtLoadResString(dark ? SThemeDarkWord : SThemeLightWord)});
}

// Reads the store into the working copies and the controls, rebuilds the syntax nodes, and then
// restores the selection, the palette and the tab. The tree has to be complete before a node is
// selected, and UpdateDarkColors has to follow the selection because it fills the fields for a
// selected element.
void TProgOptionsDialog::ColorLoad()
{
  ThemeModeEdit->SetItemIndex(GetDvColors().ThemeMode());
  const TFileColors& colors = GetFileColors();
  // Both palettes lie in one array, the light one first. With a FileColorCount of 50, slot 3 would
  // be at 3 for light and at 53 for dark. fiAligned and the slots from FileUserColorCount on stay
  // clDefault here, and FileApply skips the same ones, so this placeholder does not reach the
  // store.
  FFileColors.assign(2 * FileColorCount, clDefault);
  for (int dark = 0; dark < 2; ++dark)
    for (int slot = 0; slot < FileUserColorCount; ++slot)
      if (slot != fiAligned)
        FFileColors[static_cast<std::size_t>(dark * FileColorCount + slot)] =
            colors.GetColorsEx(static_cast<TFileColorIndex>(slot), dark != 0);
  // Works as long as the three difference font styles have consecutive property numbers that begin
  // with ipInsigDiffFontStyle. FileElementInit and FileElementEditChange subtract the same base to
  // find an element's entry.
  for (int i = 0; i < 3; ++i)
    FFileFontStyles[static_cast<std::size_t>(i)] = colors.GetFontStyles(TFileColors::ipInsigDiffFontStyle + i);
  // A copy of its own, so that an edit changes this list first and reaches the store when
  // FileApply assigns it back.
  FFileElements = std::make_unique<TFileElementColorStyleList>();
  FFileElements->Assign(colors.ElementPSs());
  FileUseStripesEdit->SetChecked(colors.UseStripes());
  FileCurOverUnderOnlyEdit->SetChecked(colors.CurOverUnderOnly());
  FileSelSystemEdit->SetChecked(colors.SelSystem());
  for (std::size_t i = 0; i < std::size(FileFonts); ++i) {
    // The definition is kept beside the sample because the apply step stores it and not the
    // sample's font. The sample has to have its font before FontUpdate can measure the text
    // height.
    FFileFontDefs[i] = colors.GetFontDefs(FileFonts[i].Index);
    auto* sample = Find<TUiLabel>(std::string(FileFonts[i].Name) + "Lbl");
    VtFontDefToFont(FFileFontDefs[i], sample->Font(), PixelsPerInch());
    FontUpdate(sample);
  }

  // The syntax elements the stored formats use.
  TUiTreeNode* syntax = FileElementNode(feSyntax);
  FileElementTreeView->GetItems().BeginUpdate();
  while (syntax->GetFirstChild()) delete syntax->GetFirstChild();
  const TSyntaxElementList& names = GetSyntaxElements();
  for (const std::int32_t element : FileFormatManager().GetDefinedElements().Items)
    FileElementTreeView->GetItems().AddNode(syntax, names.GetName(element), NodeData(feSyntax, element), naAddChild);
  FileElementTreeView->GetItems().EndUpdate();

  TUiTreeNode* select = nullptr;
  // A remembered syntax element may no longer be used by a stored format and then has no node. The
  // selection falls back to the group, and CurSyntaxElement is reset so that the fields do not
  // show a style for a node that is not there.
  if (CurFileElement == feSyntax && CurSyntaxElement >= 0) select = FileElementNode(feSyntax, CurSyntaxElement);
  if (!select) {
    if (CurFileElement == feSyntax) CurSyntaxElement = -1;
    select = FileElementNode(std::clamp(CurFileElement, 0, static_cast<int>(feSyntax)));
  }
  ShowElementTree(*FileElementTreeView, select);
  UpdateDarkColors();
  if (CurColorCategory == catPrefsDirColor && DirColorSheet) ColorPageControl->SetActivePage(DirColorSheet);
  else if (CurColorCategory == catPrefsPixColor && PixColorSheet) ColorPageControl->SetActivePage(PixColorSheet);
  else ColorPageControl->SetActivePage(FileColorSheet);
  // Called directly so that the remembered category and the help keyword match the chosen tab
  // without relying on its OnShow event.
  ColorTabSheetShow(ColorPageControl->ActivePage());
}

TUiTreeNode* TProgOptionsDialog::FileElementNode(int Element, int Syntax) const
{
  return ElementNodeOf(FileElementTreeView, NodeData(Element, Syntax));
}

TColor TProgOptionsDialog::FileWorkingColor(TFileColorIndex Slot) const
{
  return FFileColors[static_cast<std::size_t>((FDarkPalette ? FileColorCount : 0) + Slot)];
}

// ---------------------------------------------------------------------------
// Theme

void TProgOptionsDialog::UpdateDarkColors()
{
  // The dark palette is chosen by the mode "dark", or by "system" on a dark desktop; the light
  // mode on a dark desktop gives the light palette. The working copies hold both palettes, so a
  // switch refills the fields and loses no edits.
  FSystemDark = ThemeManager ? ThemeManager->IsSystemThemeDark() : FSystemDark;
  const int mode = ThemeModeEdit->ItemIndex();
  FDarkPalette = mode == tmDark || (mode == tmSystem && FSystemDark);
  // Field contents first, then visibility. The folder and picture trees are tested for existence
  // because their tabs can be left out.
  if (FileElementTreeView->GetSelected()) FileElementInit();
  if (DirElementTreeView && DirElementTreeView->GetSelected()) DirElementInit();
  if (PixElementTreeView && PixElementTreeView->GetSelected()) PixElementInit();
  ColorEnableControls();
}

void TProgOptionsDialog::ThemeModeEditChange(void* /*Sender*/)
{
  // The fields switch to the new palette before the mode is stored, so they match the chosen mode
  // when the change notice goes out.
  UpdateDarkColors();
  ThemeModePreview();
}

void TProgOptionsDialog::ThemeModePreview()
{
  // Values set while the window loads, or before it is shown, are not the user's edits and must
  // not be saved.
  if (FLoading || !FShown) return;
  // Stays on while Save sends its change notice. The scope guard switches it off even when Save
  // throws, so the dialog cannot remain in this state.
  FApplying = true;
  const auto done = VtOnScopeExit([this] { FApplying = false; });
  // With nothing selected the index is -1, which becomes 0, the first item.
  GetDvColors().SetThemeMode(static_cast<TDvThemeMode>(std::max(0, ThemeModeEdit->ItemIndex())));
  GetDvColors().Save(true);
}

void TProgOptionsDialog::SystemThemeChanged(void* /*Sender*/)
{
  if (!ThemeModeEdit) return;
  // The first item names the desktop's present appearance, so its text has to be renewed. The
  // selection is taken before and set again after, in case replacing the text disturbs it. Nothing
  // is saved here, as the chosen mode itself has not changed.
  const int selected = ThemeModeEdit->ItemIndex();
  ThemeModeEdit->Items().SetStrings(0, ThemeModeSystemStr());
  ThemeModeEdit->SetItemIndex(selected);
  UpdateDarkColors();
}

void TProgOptionsDialog::ColorTabSheetShow(void* Sender)
{
  if (Sender == FileColorSheet) CurColorCategory = catPrefsFileColor;
  // The second test matters for a null Sender, which would otherwise match a tab that was not
  // built and change the remembered category.
  if (Sender == DirColorSheet && DirColorSheet) CurColorCategory = catPrefsDirColor;
  if (Sender == PixColorSheet && PixColorSheet) CurColorCategory = catPrefsPixColor;
  if (auto* sheet = static_cast<TTabSheet*>(Sender); sheet && PageOf(catPrefsColor)) {
    PageOf(catPrefsColor)->SetHelpKeyword(sheet->HelpKeyword());
    // The dialog's own help keyword is changed while this page is showing; behind another page,
    // the keyword waits on the page object.
    if (PageOf(catPrefsColor)->Visible()) SetHelpKeyword(sheet->HelpKeyword());
  }
}

// ---------------------------------------------------------------------------
// File elements

void TProgOptionsDialog::FileElementTreeViewChange(void* /*Sender*/)
{
  TUiTreeNode* node = FileElementTreeView->GetSelected();
  if (!node) return;
  const int data = NodeElement(*node);
  // Reset first, so that moving from a syntax element to a file element leaves no old number
  // behind. A node value of 1007 then gives feSyntax with syntax element 7, and a value of 4 gives
  // file element 4.
  CurSyntaxElement = -1;
  if (data >= 1000) {
    CurFileElement = feSyntax;
    CurSyntaxElement = data - 1000;
  } else {
    CurFileElement = data;
  }
  // Fills the fields for the new element before EnableControls decides which of them are seen, so
  // a field does not appear with the colour of the element before.
  FileElementInit();
  EnableControls();
}

// Fills the fields from the working copies, for the current element and palette. A field that the
// element does not use keeps its old value; ColorEnableControls hides it, and
// FileElementEditChange does not read it.
void TProgOptionsDialog::FileElementInit()
{
  const TFileElementDef& def = FileElementDefs()[std::clamp(CurFileElement, 0, static_cast<int>(feSyntax))];
  const bool syntax = CurFileElement == feSyntax && CurSyntaxElement >= 0;
  FileFGEdit->SetAllowDefault(syntax || IsDefaultAllowed(CurFileElement, false));
  FileBGEdit->SetAllowDefault(syntax || IsDefaultAllowed(CurFileElement, true));
  if (syntax) {
    const TFileColorStyle style = FFileElements->GetItems(CurSyntaxElement);
    // The palette flag serves as array index: false gives entry 0, the light colour, and true
    // gives entry 1, the dark one.
    FileFGEdit->SetSelected(style.FG[FDarkPalette]);
    FileBGEdit->SetSelected(style.BG[FDarkPalette]);
    FileFontStyleEdit->SetItemIndex(style.FontStyle);
  } else {
    if (def.FG != NoSlot) FileFGEdit->SetSelected(FileWorkingColor(static_cast<TFileColorIndex>(def.FG)));
    if (def.BG != NoSlot) FileBGEdit->SetSelected(FileWorkingColor(static_cast<TFileColorIndex>(def.BG)));
    if (def.FontStyle)
      FileFontStyleEdit->SetItemIndex(
          FFileFontStyles[static_cast<std::size_t>(def.FontStyle - TFileColors::ipInsigDiffFontStyle)]);
  }
  for (int i = 0; i < 3; ++i) {
    auto* label = Find<TUiLabel>("FileMoreEdit" + std::to_string(i) + "Lbl");
    auto* field = Find<TUiColorEdit>("FileMoreEdit" + std::to_string(i));
    const auto& [caption, slot] = def.More[static_cast<std::size_t>(i)];
    // Syntax elements have two colours and a style but no further colours, so their rows are left
    // alone, as are rows without a caption.
    if (syntax || !caption) continue;
    label->SetCaption(VtLoadResString(*caption));
    field->SetAllowDefault(false);
    field->SetSelected(FileWorkingColor(static_cast<TFileColorIndex>(slot)));
  }
}

void TProgOptionsDialog::FileElementEditChange(void* /*Sender*/)
{
  // Colours that the program sets during a load are not edits. Without this test a load could save
  // half-filled working copies.
  if (FLoading || !FShown) return;
  const TFileElementDef& def = FileElementDefs()[std::clamp(CurFileElement, 0, static_cast<int>(feSyntax))];
  const int palette = FDarkPalette ? FileColorCount : 0;
  if (CurFileElement == feSyntax && CurSyntaxElement >= 0) {
    TFileColorStyle style;
    style.FG[FDarkPalette] = FileFGEdit->Selected();
    style.BG[FDarkPalette] = FileBGEdit->Selected();
    style.FG[!FDarkPalette] = clDefault;
    style.BG[!FDarkPalette] = clDefault;
    style.FontStyle = static_cast<TVtFontStyle>(std::max(0, FileFontStyleEdit->ItemIndex()));
    FFileElements->SetItems(CurSyntaxElement, style);
  } else {
    // The fields that belong to the element are read back together, not just the one that changed.
    // This works because FileElementInit has filled them from the same working copy, so an
    // unchanged field writes back the value it came from.
    if (def.FG != NoSlot) FFileColors[static_cast<std::size_t>(palette + def.FG)] = FileFGEdit->Selected();
    if (def.BG != NoSlot) FFileColors[static_cast<std::size_t>(palette + def.BG)] = FileBGEdit->Selected();
    for (int i = 0; i < 3; ++i)
      if (const auto& [caption, slot] = def.More[static_cast<std::size_t>(i)]; caption)
        FFileColors[static_cast<std::size_t>(palette + slot)] =
            Find<TUiColorEdit>("FileMoreEdit" + std::to_string(i))->Selected();
    if (def.FontStyle)
      FFileFontStyles[static_cast<std::size_t>(def.FontStyle - TFileColors::ipInsigDiffFontStyle)] =
          static_cast<TVtFontStyle>(std::max(0, FileFontStyleEdit->ItemIndex()));
  }
  FilePreview();
}

// The counterpart of ColorLoad for colours, difference styles and syntax styles, for both
// palettes. Check boxes and view fonts are left out; the apply function in BuildColorPage writes
// those.
void TProgOptionsDialog::FileApply()
{
  TFileColors& colors = GetFileColors();
  for (int dark = 0; dark < 2; ++dark)
    for (int slot = 0; slot < FileUserColorCount; ++slot)
      if (slot != fiAligned)
        colors.SetColorsEx2(static_cast<TFileColorIndex>(slot), dark != 0,
                            FFileColors[static_cast<std::size_t>(dark * FileColorCount + slot)]);
  for (int i = 0; i < 3; ++i)
    colors.SetFontStyles(TFileColors::ipInsigDiffFontStyle + i, FFileFontStyles[static_cast<std::size_t>(i)]);
  colors.ElementPSs().Assign(*FFileElements);
}

void TProgOptionsDialog::FilePreview()
{
  // Set before FileApply and cleared by the guard on the way out, also after an exception. Saving
  // with true sends the change notice at once, so open views follow each edit.
  FApplying = true;
  const auto done = VtOnScopeExit([this] { FApplying = false; });
  FileApply();
  GetFileColors().Save(true);
}

void TProgOptionsDialog::ColorEnableControls()
{
  // The other two tabs come first because each checks for its own tree; the return below would
  // otherwise skip them.
  DirEnableControls();
  PixEnableControls();
  if (!FileElementTreeView) return;
  const int e = CurFileElement;
  const bool syntax = e == feSyntax && CurSyntaxElement >= 0;
  const TFileElementDef& def = FileElementDefs()[std::clamp(e, 0, static_cast<int>(feSyntax))];
  // The text colour decides for the background field too. This holds because each row of
  // FileElementDefs has either both main colours or neither.
  const bool fg = syntax || def.FG != NoSlot;
  const bool selSystem = e == feSel && FileSelSystemEdit->Checked();
  FileFGLbl->SetVisible(fg);
  FileFGEdit->SetVisible(fg);
  FileBGLbl->SetVisible(fg);
  FileBGEdit->SetVisible(fg);
  FileFGEdit->SetEnabled(!selSystem);
  FileBGEdit->SetEnabled(!selSystem);
  FileFGLbl->SetEnabled(!selSystem);
  FileBGLbl->SetEnabled(!selSystem);
  for (int i = 0; i < 3; ++i) {
    const auto& more = def.More[static_cast<std::size_t>(i)];
    const int slot = syntax || !more.first ? NoSlot : more.second;
    auto* label = Find<TUiLabel>("FileMoreEdit" + std::to_string(i) + "Lbl");
    auto* field = Find<TUiColorEdit>("FileMoreEdit" + std::to_string(i));
    bool shown = slot != NoSlot;
    // The stripe colour is shown while stripes are in use, although its element has the slot at
    // all times.
    if (slot == fiStripeBG) shown = FileUseStripesEdit->Checked();
    label->SetVisible(shown);
    field->SetVisible(shown);
    if (slot == fiSelUnfocusedBG) field->SetEnabled(!FileSelSystemEdit->Checked());
  }
  const bool style = syntax || def.FontStyle != 0;
  FileFontStyleLbl->SetVisible(style);
  FileFontStyleEdit->SetVisible(style);
  FileUseStripesEdit->SetVisible(e == feDefault);
  FileCurOverUnderOnlyEdit->SetVisible(e == feCur);
  FileSelSystemEdit->SetVisible(e == feSel);
  // The gutter shows its line-number font where the other fonts stand.
  for (const TFileFontDef& font : FileFonts) {
    // Both sides must agree. With the gutter selected, the line-number font shows and the other
    // three hide; with another element it is the other way round. The two groups overlap on the
    // page, so showing both would draw one over the other.
    const bool shown = (font.Index == TFileColors::ipItemNumFont) == (e == feGutter);
    Find<TUiButton>(std::string(font.Name) + "Btn")->SetVisible(shown);
    Find<TUiLabel>(std::string(font.Name) + "Lbl")->SetVisible(shown);
  }
}

void TProgOptionsDialog::FileFontClick(void* Sender)
{
  // "FileEditorFontBtn" opens the panel for "FileEditorFontLbl".
  const std::string name = static_cast<TComponent*>(Sender)->Name();
  FontDlg(Find<TUiLabel>(name.substr(0, name.size() - 3) + "Lbl"));
}

void TProgOptionsDialog::FileFontChosen(TUiLabel* Sample, const TFont& AFont)
{
  // Finds the table entry by its sample label and keeps the chosen font as a definition for the
  // next apply. A label from another page matches no entry and changes nothing.
  for (std::size_t i = 0; i < std::size(FileFonts); ++i)
    if (Find<TUiLabel>(std::string(FileFonts[i].Name) + "Lbl") == Sample)
      FFileFontDefs[i] = VtFontToFontDef(AFont, PixelsPerInch());
}

void TProgOptionsDialog::FontDlg(TUiLabel* Sample)
{
  // Show returns no font here, so the sample is remembered as the one that a later choice belongs
  // to. A null Sample clears the target and opens no panel.
  FFontTarget = Sample;
  if (Sample) TDvCocoaFontPanel::Show(Sample->Font());
}

void TProgOptionsDialog::FontUpdate(TUiLabel* Sample)
{
  // The line-number sample keeps the bounds it was built with.
  if (!Sample || Sample->Name() == "FileItemNumFontLbl") return;
  const int height = UiTextHeight(Sample->Font());
  // Sample is not null at this point, so a label that Find does not return cannot match by
  // accident. A sample without a button in this list keeps its top and changes its height.
  const TUiButton* button = Sample == DirFontLbl                              ? DirFontBtn
                            : Sample == Find<TUiLabel>("TextInputFontLbl") ? Find<TUiButton>("TextInputFontBtn")
                                                                            : nullptr;
  // Centres the text on its button: a button at 100 with height 26 and a text 16 high give 100 +
  // (26 - 16) / 2 = 105.
  const int top = button ? button->Top() + (button->Height() - height) / 2 : Sample->Top();
  Sample->SetBounds(Sample->Left(), top, Sample->Width(), height);
}

// ---------------------------------------------------------------------------
// Folder elements

void TProgOptionsDialog::DirColorLoad()
{
  TColors* colors = DirColorsSet();
  if (!colors || !DirElementTreeView) return;
  // Unlike the file colours, this array is indexed by property number, with slot and palette
  // already combined by DirColorPropIndex. The colour properties therefore have to lie below
  // dipFont. Entries without an editable colour stay clDefault, and DirApply skips them with the
  // same DirColorEditable test.
  FDirColors.assign(static_cast<std::size_t>(dipFont), clDefault);
  for (int dark = 0; dark < 2; ++dark)
    for (int slot = 0; slot < DirUserColorCount; ++slot)
      if (DirColorEditable(slot))
        FDirColors[static_cast<std::size_t>(DirColorPropIndex(slot, dark != 0))] =
            colors->Colors(DirColorPropIndex(slot, dark != 0));
  DirUseStripesEdit->SetChecked(colors->Bools(dipUseStripes));
  DirLogSystemEdit->SetChecked(colors->Bools(dipLogSystem));
  DirSelSystemEdit->SetChecked(colors->Bools(dipSelSystem));
  DirColoredFoldersEdit->SetChecked(colors->Bools(dipColoredFolders));
  DirCenterGradientEdit->SetChecked(colors->Bools(dipCenterGradient));
  const TVtFontDef* font = colors->FontDefAt(dipFont);
  // A set without a stored font uses the system's icon font, which also ticks "Use system font" in
  // DirFontSetDef.
  DirFontSetDef(font ? *font : VtIconFontDef());
  ShowElementTree(*DirElementTreeView, ElementNodeOf(DirElementTreeView, NodeData(std::clamp(CurDirElement, 0, DirElementCount - 1))));
  DirElementInit();
}

void TProgOptionsDialog::DirElementTreeViewChange(void* /*Sender*/)
{
  TUiTreeNode* node = DirElementTreeView->GetSelected();
  if (!node) return;
  CurDirElement = NodeElement(*node);
  DirElementInit();
  EnableControls();
}

void TProgOptionsDialog::DirElementInit()
{
  // UpdateDarkColors can call this as well, so it must not index a working copy that has not been
  // loaded.
  if (FDirColors.empty()) return;
  const TDirElementDef& def = DirElementDefOf(CurDirElement);
  const auto show = [this](TUiColorEdit* Field, int Slot) {
    if (Slot != DirNoSlot) Field->SetSelected(DirWorkingColor(DirColorPropIndex(Slot, FDarkPalette)));
  };
  // Default text has nothing to fall back on, so neither of its colours may be "default". The
  // selection may leave its text colour open but needs a background.
  DirFGEdit->SetAllowDefault(CurDirElement != deDefault);
  DirBGEdit->SetAllowDefault(CurDirElement != deDefault && CurDirElement != deSel);
  show(DirFGEdit, def.FG);
  show(DirBGEdit, def.BG);
  auto* more = Find<TUiColorEdit>("DirMoreEdit");
  more->SetAllowDefault(false);
  if (def.MoreCaption) Find<TUiLabel>("DirMoreEditLbl")->SetCaption(VtLoadResString(*def.MoreCaption));
  show(more, def.More);
  auto* stripe = Find<TUiColorEdit>("DirStripeEdit");
  stripe->SetAllowDefault(false);
  // Filled for each element although it is shown for default text alone. DirElementEditChange
  // reads it back under that same condition.
  show(stripe, diStripeBG);
}

void TProgOptionsDialog::DirElementEditChange(void* /*Sender*/)
{
  if (FLoading || !FShown || FDirColors.empty()) return;
  const TDirElementDef& def = DirElementDefOf(CurDirElement);
  // Takes one field into the working copy for the palette on show. A slot of DirNoSlot is skipped,
  // so a hidden field cannot overwrite a colour; for "Log panel", for example, the further colour
  // alone is taken.
  const auto take = [this](const TUiColorEdit* Field, int Slot) {
    if (Slot != DirNoSlot) FDirColors[static_cast<std::size_t>(DirColorPropIndex(Slot, FDarkPalette))] = Field->Selected();
  };
  take(DirFGEdit, def.FG);
  take(DirBGEdit, def.BG);
  take(Find<TUiColorEdit>("DirMoreEdit"), def.More);
  if (CurDirElement == deDefault) take(Find<TUiColorEdit>("DirStripeEdit"), diStripeBG);
  DirPreview();
}

void TProgOptionsDialog::DirApply()
{
  TColors* colors = DirColorsSet();
  // The window's apply may come without a loaded working copy. Indexing the empty array would then
  // read outside it.
  if (!colors || FDirColors.empty()) return;
  for (int dark = 0; dark < 2; ++dark)
    for (int slot = 0; slot < DirUserColorCount; ++slot)
      if (DirColorEditable(slot))
        colors->SetColors(DirColorPropIndex(slot, dark != 0), DirWorkingColor(DirColorPropIndex(slot, dark != 0)));
  colors->SetBools(dipUseStripes, DirUseStripesEdit->Checked());
  colors->SetBools(dipLogSystem, DirLogSystemEdit->Checked());
  colors->SetBools(dipSelSystem, DirSelSystemEdit->Checked());
  colors->SetFontDefAt(dipFont, DirFontGetDef());
  colors->SetBools(dipColoredFolders, DirColoredFoldersEdit->Checked());
  colors->SetBools(dipCenterGradient, DirCenterGradientEdit->Checked());
}

void TProgOptionsDialog::DirPreview()
{
  TColors* colors = DirColorsSet();
  if (!colors) return;
  FApplying = true;
  const auto done = VtOnScopeExit([this] { FApplying = false; });
  // DirApply writes the whole tab, so a colour edit also stores the check boxes and the font as
  // they stand. This differs from FilePreview, which leaves those to the window's apply.
  DirApply();
  colors->Save(true);
}

TVtFontDef TProgOptionsDialog::DirFontGetDef() const
{
  // FDirFontDef is left untouched while the box is ticked, so clearing the box brings back the
  // font held before.
  return DirUseSystemFontEdit->Checked() ? VtIconFontDef() : FDirFontDef;
}

void TProgOptionsDialog::DirFontSetDef(const TVtFontDef& Def)
{
  // There is no separate flag for the system font in the store; it is recognised by being equal to
  // the icon font. A user who picks exactly that font by hand therefore finds the box ticked.
  DirUseSystemFontEdit->SetChecked(Def == VtIconFontDef());
  FDirFontDef = Def;
  VtFontDefToFont(Def, DirFontLbl->Font(), PixelsPerInch());
  FontUpdate(DirFontLbl);
}

void TProgOptionsDialog::DirFontClick(void* /*Sender*/) { FontDlg(DirFontLbl); }

void TProgOptionsDialog::DirEnableControls()
{
  if (!DirElementTreeView) return;
  const int e = CurDirElement;
  const TDirElementDef& def = DirElementDefOf(e);
  // As with the file elements, each row has both main colours or neither, so one test serves the
  // four controls.
  const bool colors = def.FG != DirNoSlot;
  const bool selSystem = e == deSel && DirSelSystemEdit->Checked();
  for (TControl* control : std::initializer_list<TControl*>{DirFGLbl, DirFGEdit, DirBGLbl, DirBGEdit}) {
    control->SetVisible(colors);
    control->SetEnabled(!selSystem);
  }
  const bool more = def.More != DirNoSlot;
  auto* moreEdit = Find<TUiColorEdit>("DirMoreEdit");
  Find<TUiLabel>("DirMoreEditLbl")->SetVisible(more);
  moreEdit->SetVisible(more);
  // One field serves several elements, so its state is worked out again for each. It is disabled
  // for the log panel or the selection while that element's own "Use system" box is ticked, and
  // enabled again as soon as another element is selected.
  moreEdit->SetEnabled(!(e == deLog && DirLogSystemEdit->Checked()) && !(e == deSel && DirSelSystemEdit->Checked()));
  const bool stripe = e == deDefault && DirUseStripesEdit->Checked();
  Find<TUiLabel>("DirStripeEditLbl")->SetVisible(stripe);
  Find<TUiColorEdit>("DirStripeEdit")->SetVisible(stripe);
  DirUseStripesEdit->SetVisible(e == deDefault);
  DirLogSystemEdit->SetVisible(e == deLog);
  DirSelSystemEdit->SetVisible(e == deSel);
  // The button is merely disabled while the system font is in use, but the sample disappears,
  // because it would show the font that is not being used.
  DirFontBtn->SetEnabled(!DirUseSystemFontEdit->Checked());
  DirFontLbl->SetVisible(!DirUseSystemFontEdit->Checked());
}

// ---------------------------------------------------------------------------
// Picture elements

void TProgOptionsDialog::BuildPixColorSheet()
{
  PixColorSheet = new TTabSheet(this);
  PixColorSheet->SetName("PixColorSheet");
  PixColorSheet->SetCaption(VtLoadResString(SPixViewsTab));
  PixColorSheet->SetHelpKeyword("OptionsPixColor");
  PixColorSheet->SetPageControl(ColorPageControl);
  PixColorSheet->OnShow = VtMethod<&TProgOptionsDialog::ColorTabSheetShow>(this);

  TRows tab{PixColorSheet, 8, 8};
  PixElementTreeView = tab.Add<TUiTreeView>("PixElementTreeView", 8, 8, 200, 330);
  PixElementTreeView->SetReadOnly(true);
  PixElementTreeView->OnChange = VtMethod<&TProgOptionsDialog::PixElementTreeViewChange>(this);
  // "General" stands alone at the top level, and what follows the tolerance group goes under it.
  AddElementNodes(
      *PixElementTreeView, PixElementCount, [](int e) { return PixElementDefs[e].Caption; },
      [](int e) { return e > peTolerance; }, [](int e) { return e == peTolerance; });

  const int x = 220, w = 300 - 8;
  const TNotifyEvent edit = VtMethod<&TProgOptionsDialog::PixElementEditChange>(this);
  PixColorLbl = tab.Label("PixColorEditLbl", VtLoadResString(SBackground), x, tab.Y, 150);
  PixColorEdit = tab.Add<TUiColorEdit>("PixColorEdit", x + 154, tab.Y, w - 154, RowHeight);
  PixColorEdit->SetAllowDefault(false);
  PixColorEdit->OnSelect = edit;
  PixColorLbl->SetFocusControl(PixColorEdit);
  tab.Y += RowHeight + 6;
  tab.X = x;
  // Saved at once like the colours.
  PixShowCheckerboardEdit = tab.Check("PixShowCheckerboardEdit", SShowCheckerboard, edit);
  PixShowCheckerboardEdit->SetWidth(w);

  // The same pair of load and apply as on the other tabs. PixElementEditChange has stored the
  // edits at once, so the apply has something new to save only if the controls differ from the
  // store by then.
  AddBinding([this] { PixColorLoad(); },
             [this] {
               PixApply();
               if (TColors* colors = ColorsSetNamed(PixColorsClassName)) colors->Save(colors->Modified());
             });
}

void TProgOptionsDialog::PixColorLoad()
{
  TColors* colors = ColorsSetNamed(PixColorsClassName);
  // Goes back to true once the colours and the check box have been read. If the set is missing it
  // stays false, and PixElementInit, PixElementEditChange and PixApply then do nothing, so unread
  // colours are neither shown nor written.
  FPixLoaded = false;
  if (!colors || !PixElementTreeView) return;
  // Entry i belongs to property 1 + i, because property 0 is the checkerboard flag. PixApply uses
  // the same offset to write them back.
  for (std::size_t i = 0; i < FPixColors.size(); ++i)
    FPixColors[i] = colors->Colors(PixFirstColorIndex + static_cast<std::int32_t>(i));
  PixShowCheckerboardEdit->SetChecked(colors->Bools(PixShowCheckerboardIndex));
  FPixLoaded = true;
  ShowElementTree(*PixElementTreeView, ElementNodeOf(PixElementTreeView, NodeData(std::clamp(CurPixElement, 0, PixElementCount - 1))));
  PixElementInit();
}

void TProgOptionsDialog::PixElementTreeViewChange(void* /*Sender*/)
{
  TUiTreeNode* node = PixElementTreeView->GetSelected();
  if (!node) return;
  CurPixElement = NodeElement(*node);
  PixElementInit();
  EnableControls();
}

void TProgOptionsDialog::PixElementInit()
{
  if (!FPixLoaded) return;
  // One palette: the picture colours have no dark variant.
  if (const std::int32_t index = PixElementDefOf(CurPixElement).Index; index > 0)
    PixColorEdit->SetSelected(FPixColors[static_cast<std::size_t>(index - PixFirstColorIndex)]);
}

void TProgOptionsDialog::PixElementEditChange(void* /*Sender*/)
{
  // Both the colour field and the checkerboard box end up here. The box has no working copy and is
  // read by PixApply. On the tolerance group the index is 0, so no colour is taken.
  if (FLoading || !FShown || !FPixLoaded) return;
  if (const std::int32_t index = PixElementDefOf(CurPixElement).Index; index > 0)
    FPixColors[static_cast<std::size_t>(index - PixFirstColorIndex)] = PixColorEdit->Selected();
  PixPreview();
}

void TProgOptionsDialog::PixApply()
{
  TColors* colors = ColorsSetNamed(PixColorsClassName);
  // Without a completed load the array does not hold the stored colours, and writing it would
  // overwrite them.
  if (!colors || !FPixLoaded) return;
  for (std::size_t i = 0; i < FPixColors.size(); ++i)
    colors->SetColors(PixFirstColorIndex + static_cast<std::int32_t>(i), FPixColors[i]);
  colors->SetBools(PixShowCheckerboardIndex, PixShowCheckerboardEdit->Checked());
}

void TProgOptionsDialog::PixPreview()
{
  TColors* colors = ColorsSetNamed(PixColorsClassName);
  if (!colors) return;
  FApplying = true;
  const auto done = VtOnScopeExit([this] { FApplying = false; });
  // Writes the four colours and the checkerboard flag together; the save that follows sends the
  // change notice.
  PixApply();
  colors->Save(true);
}

void TProgOptionsDialog::PixEnableControls()
{
  if (!PixElementTreeView) return;
  // The tolerance group has no colour and is not "General", so with it selected the right side of
  // the tab is empty.
  const bool color = PixElementDefOf(CurPixElement).Index > 0;
  PixColorLbl->SetVisible(color);
  PixColorEdit->SetVisible(color);
  PixShowCheckerboardEdit->SetVisible(CurPixElement == peDefault);
}
