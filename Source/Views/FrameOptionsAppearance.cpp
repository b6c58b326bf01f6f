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
#include "DvFileFormatManager.h"
#include "DvSyntaxElements.h"
#include "DvStdDialogs.h"
#include "DvThemes.h"
#include "FrameOptionsLayout.h"
#include "LclComCtrlsBars.h"
#include "UiColorWell.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiLinkLabel.h"
#include "UiTreeView.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <cstdint>

using namespace dvoptions;

int CurFileElement = 0;
int CurSyntaxElement = -1;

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

// The view fonts of the File Views tab: button, sample and font index.
struct TFileFontDef {
  const char* Name;
  const TVtResourceString* Caption;
  std::int32_t Index;
};
constexpr TFileFontDef FileFonts[] = {
    {"FileEditorFont", &SEditorFont, TFileColors::ipEditorFont},
    {"FileListFont", &SListFont, TFileColors::ipListFont},
    {"FileHexFont", &SHexFont, TFileColors::ipHexFont},
    {"FileItemNumFont", &SItemNumFont, TFileColors::ipItemNumFont},
};

// The file elements: the tree's nodes carry them.
enum TFileElement : std::uint8_t {
  feDefault, feGutter, feWhitespace, feCur, feSel, feFind, feCompare, feSigDiff, feInsigDiff, feReplacedDiff,
  feHasOrphan, feMerge, feHasLeft, feHasRight, feHasConflict, feOutput, feSyntax,
};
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
  if (Element > feCompare && Element < feMerge) return feCompare;
  if (Element > feMerge && Element < feSyntax) return feMerge;
  return Element;
}

bool IsDefaultAllowed(int Element, bool Background)
{
  if (Element == feDefault || Element == feGutter) return false;
  return !(Background && (Element == feSel || Element == feSigDiff || Element == feInsigDiff));
}

void* NodeData(int Element, int Syntax)
{
  // Syntax elements carry their number above the file elements.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(Syntax >= 0 ? 1000 + Syntax : Element));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

void TProgOptionsDialog::BuildColorPage(TUiActivePanel* Page)
{
  TRows rows{Page};
  rows.Line("ColorGroupLbl", SColorGroup, true);
  rows.Label("ThemeModeLbl", VtLoadResString(SThemeLbl), PageLeft, rows.Y, 80);
  ThemeModeEdit = rows.Add<TUiComboBox>("ThemeModeEdit", PageLeft + 84, rows.Y, 240, RowHeight);
  ThemeModeEdit->SetStyle(csDropDownList);
  ThemeModeEdit->Items().Add(ThemeModeSystemStr());
  ThemeModeEdit->Items().Add(VtLoadResString(SThemeLight));
  ThemeModeEdit->Items().Add(VtLoadResString(SThemeDark));
  ThemeModeEdit->OnChange = VtMethod<&TProgOptionsDialog::ThemeModeEditChange>(this);
  rows.Y += RowHeight + 8;

  ColorPageControl = rows.Add<TPageControl>("ColorPageControl", PageLeft, rows.Y, PageWidth, 400);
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
  TUiTreeNode* group = nullptr;
  for (int e = feDefault; e <= feSyntax; ++e) {
    const auto element = static_cast<TFileElement>(e);
    TUiTreeNode* parent = FileElementGroup(element) != element ? group : nullptr;
    TUiTreeNode* node = FileElementTreeView->GetItems().AddNode(parent, defs[e].Caption, NodeData(e, -1),
                                                                 parent ? naAddChild : naAdd);
    if (defs[e].Group) group = node;
  }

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
  for (int i = 0; i < 3; ++i) {
    TUiLabel* label = nullptr;
    color("FileMoreEdit" + std::to_string(i), SBackground, label);
  }
  FileFontStyleLbl = tab.Label("FileFontStyleEditLbl", VtLoadResString(SStyle), x, tab.Y, 150);
  FileFontStyleEdit = tab.Add<TUiComboBox>("FileFontStyleEdit", x + 154, tab.Y, w - 154, RowHeight);
  FileFontStyleEdit->SetStyle(csDropDownList);
  for (const TVtResourceString* text : {&SStyleDefault, &SStylePlain, &SStyleBold, &SStyleItalic, &SStyleBoldItalic})
    FileFontStyleEdit->Items().Add(VtLoadResString(*text));
  FileFontStyleEdit->OnChange = edit;
  FileFontStyleLbl->SetFocusControl(FileFontStyleEdit);
  tab.Y += RowHeight + 6;
  tab.X = x;
  const TNotifyEvent changed = VtMethod<&TProgOptionsDialog::SomethingChangedClick>(this);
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
    if (font.Index == TFileColors::ipHexFont) tab.Y = tab.Y - 60;
  }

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
  const bool dark = ThemeManager ? ThemeManager->IsSystemThemeDark() : FSystemDark;
  return Format(VtLoadResString(SThemeSystem), {VtLoadResString(dark ? SThemeDarkWord : SThemeLightWord)});
}

void TProgOptionsDialog::ColorLoad()
{
  ThemeModeEdit->SetItemIndex(GetDvColors().ThemeMode());
  const TFileColors& colors = GetFileColors();
  FFileColors.assign(2 * FileColorCount, clDefault);
  for (int dark = 0; dark < 2; ++dark)
    for (int slot = 0; slot < FileUserColorCount; ++slot)
      if (slot != fiAligned)
        FFileColors[static_cast<std::size_t>(dark * FileColorCount + slot)] =
            colors.GetColorsEx(static_cast<TFileColorIndex>(slot), dark != 0);
  for (int i = 0; i < 3; ++i)
    FFileFontStyles[static_cast<std::size_t>(i)] = colors.GetFontStyles(TFileColors::ipInsigDiffFontStyle + i);
  FFileElements = std::make_unique<TFileElementColorStyleList>();
  FFileElements->Assign(colors.ElementPSs());
  FileUseStripesEdit->SetChecked(colors.UseStripes());
  FileCurOverUnderOnlyEdit->SetChecked(colors.CurOverUnderOnly());
  FileSelSystemEdit->SetChecked(colors.SelSystem());
  for (std::size_t i = 0; i < std::size(FileFonts); ++i) {
    FFileFontDefs[i] = colors.GetFontDefs(FileFonts[i].Index);
    VtFontDefToFont(FFileFontDefs[i], Find<TUiLabel>(std::string(FileFonts[i].Name) + "Lbl")->Font(),
                    PixelsPerInch());
  }

  // The syntax elements the stored formats use.
  TUiTreeNode* syntax = FileElementNode(feSyntax);
  FileElementTreeView->GetItems().BeginUpdate();
  while (syntax->GetFirstChild()) delete syntax->GetFirstChild();
  const TSyntaxElementList& names = GetSyntaxElements();
  for (const std::int32_t element : FileFormatManager().GetDefinedElements().Items)
    FileElementTreeView->GetItems().AddNode(syntax, names.GetName(element), NodeData(feSyntax, element), naAddChild);
  FileElementTreeView->GetItems().EndUpdate();
  for (TUiTreeNode* node = FileElementTreeView->GetItems().GetFirstNode(); node; node = node->GetNextSibling())
    node->Expand(true);

  TUiTreeNode* select = nullptr;
  if (CurFileElement == feSyntax && CurSyntaxElement >= 0) select = FileElementNode(feSyntax, CurSyntaxElement);
  if (!select) {
    if (CurFileElement == feSyntax) CurSyntaxElement = -1;
    select = FileElementNode(std::clamp(CurFileElement, 0, static_cast<int>(feSyntax)));
  }
  FileElementTreeView->SetIgnoreChanges(true);
  FileElementTreeView->SetSelected(select);
  FileElementTreeView->SetIgnoreChanges(false);
  UpdateDarkColors();
  if (CurColorCategory == catPrefsFileColor) ColorPageControl->SetActivePage(FileColorSheet);
}

TUiTreeNode* TProgOptionsDialog::FileElementNode(int Element, int Syntax) const
{
  void* data = NodeData(Element, Syntax);
  for (TUiTreeNode* node = FileElementTreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == data) return node;
  return nullptr;
}

TColor TProgOptionsDialog::FileWorkingColor(TFileColorIndex Slot) const
{
  return FFileColors[static_cast<std::size_t>((FDarkPalette ? FileColorCount : 0) + Slot)];
}

// ---------------------------------------------------------------------------
// Theme

void TProgOptionsDialog::UpdateDarkColors()
{
  FSystemDark = ThemeManager ? ThemeManager->IsSystemThemeDark() : FSystemDark;
  const int mode = ThemeModeEdit->ItemIndex();
  FDarkPalette = mode == tmDark || (mode == tmSystem && FSystemDark);
  if (FileElementTreeView->GetSelected()) FileElementInit();
  ColorEnableControls();
}

void TProgOptionsDialog::ThemeModeEditChange(void* /*Sender*/)
{
  UpdateDarkColors();
  ThemeModePreview();
}

void TProgOptionsDialog::ThemeModePreview()
{
  if (FLoading || !FShown) return;
  FApplying = true;
  const auto done = VtOnScopeExit([this] { FApplying = false; });
  GetDvColors().SetThemeMode(static_cast<TDvThemeMode>(std::max(0, ThemeModeEdit->ItemIndex())));
  GetDvColors().Save(true);
}

void TProgOptionsDialog::SystemThemeChanged(void* /*Sender*/)
{
  if (!ThemeModeEdit) return;
  const int selected = ThemeModeEdit->ItemIndex();
  ThemeModeEdit->Items().SetStrings(0, ThemeModeSystemStr());
  ThemeModeEdit->SetItemIndex(selected);
  UpdateDarkColors();
}

void TProgOptionsDialog::ColorTabSheetShow(void* Sender)
{
  if (Sender == FileColorSheet) CurColorCategory = catPrefsFileColor;
  if (auto* sheet = static_cast<TTabSheet*>(Sender); sheet && PageOf(catPrefsColor)) {
    PageOf(catPrefsColor)->SetHelpKeyword(sheet->HelpKeyword());
    if (PageOf(catPrefsColor)->Visible()) SetHelpKeyword(sheet->HelpKeyword());
  }
}

// ---------------------------------------------------------------------------
// File elements

void TProgOptionsDialog::FileElementTreeViewChange(void* /*Sender*/)
{
  TUiTreeNode* node = FileElementTreeView->GetSelected();
  if (!node) return;
  const auto data = reinterpret_cast<std::intptr_t>(node->Data());
  CurSyntaxElement = -1;
  if (data >= 1000) {
    CurFileElement = feSyntax;
    CurSyntaxElement = static_cast<int>(data - 1000);
  } else {
    CurFileElement = static_cast<int>(data);
  }
  FileElementInit();
  EnableControls();
}

void TProgOptionsDialog::FileElementInit()
{
  const TFileElementDef& def = FileElementDefs()[std::clamp(CurFileElement, 0, static_cast<int>(feSyntax))];
  const bool syntax = CurFileElement == feSyntax && CurSyntaxElement >= 0;
  FileFGEdit->SetAllowDefault(syntax || IsDefaultAllowed(CurFileElement, false));
  FileBGEdit->SetAllowDefault(syntax || IsDefaultAllowed(CurFileElement, true));
  if (syntax) {
    const TFileColorStyle style = FFileElements->GetItems(CurSyntaxElement);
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
    if (syntax || !caption) continue;
    label->SetCaption(VtLoadResString(*caption));
    field->SetAllowDefault(false);
    field->SetSelected(FileWorkingColor(static_cast<TFileColorIndex>(slot)));
  }
}

void TProgOptionsDialog::FileElementEditChange(void* /*Sender*/)
{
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
  FApplying = true;
  const auto done = VtOnScopeExit([this] { FApplying = false; });
  FileApply();
  GetFileColors().Save(true);
}

void TProgOptionsDialog::ColorEnableControls()
{
  if (!FileElementTreeView) return;
  const int e = CurFileElement;
  const bool syntax = e == feSyntax && CurSyntaxElement >= 0;
  const TFileElementDef& def = FileElementDefs()[std::clamp(e, 0, static_cast<int>(feSyntax))];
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
  for (std::size_t i = 0; i < std::size(FileFonts); ++i)
    if (Find<TUiLabel>(std::string(FileFonts[i].Name) + "Lbl") == Sample)
      FFileFontDefs[i] = VtFontToFontDef(AFont, PixelsPerInch());
}

void TProgOptionsDialog::FontDlg(TUiLabel* Sample)
{
  FFontTarget = Sample;
  if (Sample) TDvCocoaFontPanel::Show(Sample->Font());
}
