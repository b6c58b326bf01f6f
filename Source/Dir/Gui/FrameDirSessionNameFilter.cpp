/*
 * Turns one filter string into four memos of masks and back again. Init splits the session's
 * string into the memos, and GetNameFilter joins them afresh whenever Apply, ApplyProblem,
 * EnableControls or the preset button needs the current text, so the memos are the page's only
 * copy of an edit. The session's filters change in Apply alone. The memos report edits through
 * SomethingChangedClick, while the Clear button reports its own change.
 */
#include "FrameDirSessionNameFilter.h"

#include "DirFilters.h"
#include "DirNameFilter.h"
#include "DirPageControls.h"
#include "DirSession.h"
#include "DlgDirNameFilterPreset.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "VtStringLists.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TDirSessionNameFilterFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSessionNameFilterFrame>("TDirSessionNameFilterFrame");
constinit const TSettingsFrameClassRec TDirMergeSessionNameFilterFrame::ClassRec =
    SettingsFrameClassRecOf<TDirMergeSessionNameFilterFrame>("TDirMergeSessionNameFilterFrame");

namespace {
// The ampersand marks each caption's access key. The six keys (F, L, O, E, C, P) differ, so no two
// controls of the page answer to the same one.
inline constexpr TVtResourceString SNfIncludeFiles{"framedirsessionnamefilter.sincludefiles", "Include &files:"};
inline constexpr TVtResourceString SNfExcludeFiles{"framedirsessionnamefilter.sexcludefiles", "Exclude fi&les:"};
inline constexpr TVtResourceString SNfIncludeFolders{"framedirsessionnamefilter.sincludefolders", "Include f&olders:"};
inline constexpr TVtResourceString SNfExcludeFolders{"framedirsessionnamefilter.sexcludefolders", "Exclude fold&ers:"};
inline constexpr TVtResourceString SNfClear{"framedirsessionnamefilter.sclear", "&Clear"};
inline constexpr TVtResourceString SNfPresetsNew{"framedirsessionnamefilter.spresetsnew", "Add To &Presets..."};

// The memo's lines as masks, empty lines left out.
void MemoMasks(const TUiMemo& Memo, TStringList& Masks)
{
  // Appends to Masks without clearing it, so callers pass a fresh list. Only a line of no
  // characters is dropped; one holding just spaces still counts as a mask.
  const TStrings& lines = Memo.Lines();
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines.Strings(i).empty()) Masks.Add(lines.Strings(i));
}

TDirFilters* FiltersOf(TSession* Session)
{
  // The cast of a null session gives null too, so callers need one check for both "no session" and
  // "not a folder session".
  auto* dir = dynamic_cast<TDirSession*>(Session);
  return dir ? dir->GetFilters() : nullptr;
}
}  // namespace

TDirSessionNameFilterFrame::TDirSessionNameFilterFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SDirSessionNameFilterCaption));
  SetHelpKeyword("SessionDirNameFilter");
  const TNotifyEvent changed = VtMethod<&TDirSessionNameFilterFrame::SomethingChangedClick>(this);
  // Builds one picture, label and memo group, named from Prefix: "IncludeFiles" gives
  // IncludeFilesImage, IncludeFilesLbl and IncludeFilesEdit. The bounds are the same for all four
  // groups and only hold until Resize places them. The label and picture come back through the
  // reference parameters, the memo as the result.
  const auto block = [&](const char* Prefix, const TVtResourceString& Text, TImageIndex Image, TUiLabel*& Label,
                         TUiImage*& Picture) {
    const std::string prefix = Prefix;
    Picture = DirPageMake<TUiImage>(this, this, (prefix + "Image").c_str(), 8, 8, 16, 16);
    if (ImageManager) Picture->SetImages(ImageManager->MainImages);
    Picture->SetImageIndex(Image);
    Label = DirPageMake<TUiLabel>(this, this, (prefix + "Lbl").c_str(), 28, 8, 180, 16);
    Label->SetCaption(VtLoadResString(Text));
    auto* memo = DirPageMake<TUiMemo>(this, this, (prefix + "Edit").c_str(), 8, 28, 200, 100);
    // One mask stands on each line, so a long mask must scroll sideways rather than wrap and look
    // like two.
    memo->SetWordWrap(false);
    memo->SetScrollBars(ssBoth);
    memo->OnChange = changed;
    Label->SetFocusControl(memo);
    return memo;
  };
  IncludeFilesEdit = block("IncludeFiles", SNfIncludeFiles, imgNameFilterIncludeFiles, IncludeFilesLbl, IncludeFilesImage);
  ExcludeFilesEdit = block("ExcludeFiles", SNfExcludeFiles, imgNameFilterExcludeFiles, ExcludeFilesLbl, ExcludeFilesImage);
  IncludeFoldersEdit =
      block("IncludeFolders", SNfIncludeFolders, imgNameFilterIncludeDirs, IncludeFoldersLbl, IncludeFoldersImage);
  ExcludeFoldersEdit =
      block("ExcludeFolders", SNfExcludeFolders, imgNameFilterExcludeDirs, ExcludeFoldersLbl, ExcludeFoldersImage);
  DefaultBtn = DirPageMake<TUiButton>(this, this, "DefaultBtn", 8, 326, 90, 26);
  DefaultBtn->SetCaption(VtLoadResString(SNfClear));
  DefaultBtn->OnClick = VtMethod<&TDirSessionNameFilterFrame::DefaultClick>(this);
  PresetsNewBtn = DirPageMake<TUiButton>(this, this, "PresetsNewBtn", 106, 326, 140, 26);
  PresetsNewBtn->SetCaption(VtLoadResString(SNfPresetsNew));
  PresetsNewBtn->OnClick = VtMethod<&TDirSessionNameFilterFrame::PresetsNewClick>(this);
  Resize();
}

std::string TDirSessionNameFilterFrame::GetNameFilter() const
{
  // DirNameFiltersToStr takes four lists of one type, the exclude lists first. Swapping two of
  // them would still compile but turn includes into excludes, so keep this order in step with
  // SetNameFilter.
  TStringList excludeFiles, excludeFolders, includeFiles, includeFolders;
  MemoMasks(*ExcludeFilesEdit, excludeFiles);
  MemoMasks(*ExcludeFoldersEdit, excludeFolders);
  MemoMasks(*IncludeFilesEdit, includeFiles);
  MemoMasks(*IncludeFoldersEdit, includeFolders);
  return DirNameFiltersToStr(excludeFiles, excludeFolders, includeFiles, includeFolders);
}

void TDirSessionNameFilterFrame::SetNameFilter(const std::string& Text)
{
  std::string excludeFiles, excludeFolders, includeFiles, includeFolders;
  StrToDirNameFilters(Text, excludeFiles, excludeFolders, includeFiles, includeFolders);
  IncludeFilesEdit->Lines().SetText(includeFiles);
  ExcludeFilesEdit->Lines().SetText(excludeFiles);
  IncludeFoldersEdit->Lines().SetText(includeFolders);
  ExcludeFoldersEdit->Lines().SetText(excludeFolders);
}

void TDirSessionNameFilterFrame::Init()
{
  // Without a folder session's filters the memos stay as they are.
  if (TDirFilters* filters = FiltersOf(GetSession())) SetNameFilter(filters->GetNameFilter());
}

void TDirSessionNameFilterFrame::Apply()
{
  TDirFilters* filters = FiltersOf(GetSession());
  if (!filters) return;
  const std::string text = GetNameFilter();
  // Compares the joined text, so opening the page and pressing OK without an edit does not set the
  // filter again.
  if (text != filters->GetNameFilter()) filters->SetNameFilter(text);
}

// Checks the same joined text that Apply would store, so what passes here is what gets written.
std::string TDirSessionNameFilterFrame::ApplyProblem() { return DirCheckNameFilter(GetNameFilter()); }

void TDirSessionNameFilterFrame::EnableControls()
{
  // "*.*" is the text DefaultClick sets, so Clear is off when there is nothing left to clear.
  DefaultBtn->SetEnabled(GetNameFilter() != "*.*");
  // The joined text is never empty ("*.*" stands for nothing typed): a
  // preset needs some mask in the lists.
  bool typed = false;
  for (TUiMemo* memo : {IncludeFilesEdit, ExcludeFilesEdit, IncludeFoldersEdit, ExcludeFoldersEdit}) {
    TStringList masks;
    MemoMasks(*memo, masks);
    typed = typed || masks.Count() > 0;
  }
  PresetsNewBtn->SetEnabled(typed);
}

void TDirSessionNameFilterFrame::DefaultClick(void* /*Sender*/)
{
  SetNameFilter("*.*");
  SomethingChanged();
}

void TDirSessionNameFilterFrame::PresetsNewClick(void* /*Sender*/)
{
  // The filter text is taken at the click. The completion captures nothing from the page, so it
  // does not depend on the page still existing when it runs.
  TDirNameFilterPresetDialog::ShowModalAsyncEx(
      this, "", GetNameFilter(), false, [](bool Ok, const std::string& Name, const std::string& Mask) {
        if (!Ok) return;
        TDvPrefs& prefs = GetDvPrefs();
        TStringList presets;
        // Works on a copy of the stored list, read when the dialog closes rather than when it
        // opens, and writes the whole list back. The new preset goes last and does not wait for
        // the page's Apply.
        presets.Assign(&prefs.FilterPresetList());
        presets.Add(FilterPresetOf(Name, Mask));
        prefs.SetFilterPresets(FilterPresetsToStored(presets.Text()));
        prefs.Save(true);
      });
}

void TDirSessionNameFilterFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // PresetsNewBtn is the last control the constructor makes, so once it is set all the others
  // exist. A control added after it would need this check moved.
  if (!PresetsNewBtn) return;
  const int m = ScaleValue(this, 8);
  const int width = ClientWidth();
  const int buttonTop = ClientHeight() - m - DefaultBtn->Height();
  DefaultBtn->SetTop(buttonTop);
  PresetsNewBtn->SetTop(buttonTop);
  const int labelHeight = IncludeFilesLbl->Height() + ScaleValue(this, 4);
  // Works from the bottom up: the buttons are fixed, and the space above them is shared 3 to 2
  // between files and folders. With a margin of 8, a client height of 400 and buttons 26 high,
  // buttonTop is 366, space 350 and filesHeight 210; the folders then start at 218 and get 140,
  // ending 8 above the buttons.
  const int space = std::max(0, buttonTop - m - m);
  const int filesHeight = space * 3 / 5;
  // The columns meet with one margin between them: at a width of 500 split is 254 and leftEnd 246,
  // so both are 238 wide.
  const int split = width / 2 + ScaleValue(this, 4);
  const auto place = [&](TUiImage* Picture, TUiLabel* Label, TUiMemo* Memo, int Left, int Right, int Top, int Height) {
    Picture->SetLeft(Left);
    Picture->SetTop(Top);
    Label->SetLeft(Left + Picture->Width() + ScaleValue(this, 4));
    Label->SetTop(Top);
    Label->SetWidth(std::max(0, Right - Label->Left()));
    // Top and Height cover label and memo together. The limits keep widths from going negative and
    // the memo at least 20 scaled units high in a very small window.
    Memo->SetBounds(Left, Top + labelHeight, std::max(0, Right - Left), std::max(ScaleValue(this, 20), Height - labelHeight));
  };
  const int leftEnd = split - m;
  place(IncludeFilesImage, IncludeFilesLbl, IncludeFilesEdit, m, leftEnd, m, filesHeight - m);
  place(ExcludeFilesImage, ExcludeFilesLbl, ExcludeFilesEdit, split, width - m, m, filesHeight - m);
  const int foldersTop = m + filesHeight;
  const int foldersHeight = buttonTop - m - foldersTop;
  place(IncludeFoldersImage, IncludeFoldersLbl, IncludeFoldersEdit, m, leftEnd, foldersTop, foldersHeight);
  place(ExcludeFoldersImage, ExcludeFoldersLbl, ExcludeFoldersEdit, split, width - m, foldersTop, foldersHeight);
}

TDirMergeSessionNameFilterFrame::TDirMergeSessionNameFilterFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // Runs after the base constructor has set its own keyword, so this one replaces it.
  SetHelpKeyword("SessionDirMergeNameFilter");
}
