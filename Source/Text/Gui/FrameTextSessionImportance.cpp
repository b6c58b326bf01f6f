/*
 * Edits what counts as a difference, on a private list of unimportant text and on check marks that
 * reach the session's rules through Apply. The check list has two parts: FElementCount element
 * rows, then a fixed set of rows for the default classes. A row's integer is an element number in
 * the first part and a TTextDefaultSig in the second, so code must compare the row index with
 * FElementCount before using it. Init forgets earlier checks and loads from the rules, while
 * Activate calls InitFormats again to follow the Format page and keeps them.
 */
#include "FrameTextSessionImportance.h"

#include "DlgFileFormat.h"
#include "DlgTextInsigItem.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "FrameRuleTable.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvSyntaxElements.h"
#include "FrameFileSession.h"
#include "FrameTextFormatGrammar.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiUtils.h"

#include <algorithm>
#include <map>

constinit const TSettingsFrameClassRec TTextSessionImportanceFrame::ClassRec =
    SettingsFrameClassRecOf<TTextSessionImportanceFrame>("TTextSessionImportanceFrame");

TTextSessionImportanceFrame::TTextSessionImportanceFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), FInsigs(std::make_unique<TTextInsigList>())
{
  SetCaption(VtLoadResString(STextImportanceCaption));
  SetHelpKeyword("SessionTextImportance");
  const auto label = [this](const char* Name, const TVtResourceString& Caption, int Y) {
    auto* l = new TUiLabel(this);
    l->SetName(Name);
    l->SetBounds(8, Y, 400, 16);
    l->SetCaption(VtLoadResString(Caption));
    l->SetParent(this);
    return l;
  };
  InsigsLbl = label("InsigsLbl", STextImportanceInsigs, 8);
  TRuleList::TEvents insigs;
  insigs.GetText = [this](int Index) { return FInsigs->GetItems(Index)->FindText(); };
  insigs.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TTextInsigItemDialog::ShowModalAsyncEx(this, *FInsigs, Source, Target, std::move(Done));
  };
  insigs.Changed = [this] { SomethingChanged(); };
  // The rule list works on the page's own list object. Init refills that object with Assign rather
  // than replacing it, so the list and the callbacks above keep referring to the same one.
  InsigsList = new TRuleList(this, "Insigs", *FInsigs, false, std::move(insigs));
  InsigsListBox = InsigsList->List;
  InsigsListBox->SetBounds(8, 26, 408, 90);
  InsigsLbl->SetFocusControl(InsigsListBox);

  SigsLbl = label("SigsLbl", STextImportanceSigs, 156);
  SigsListBox = new TUiCheckListBox(this);
  SigsListBox->SetName("SigsListBox");
  SigsListBox->SetBounds(8, 176, 280, 170);
  SigsListBox->OnClickCheck = VtMethod<&TTextSessionImportanceFrame::SigsClickCheck>(this);
  SigsListBox->OnClick = VtMethod<&TTextSessionImportanceFrame::Changed>(this);
  SigsListBox->SetParent(this);
  SigsLbl->SetFocusControl(SigsListBox);
  // Tag does two jobs: it places the pair, with Tag 1 putting the label at 176 + 64 = 240 and the
  // button at 260, and it later tells GrammarClick which side was pressed.
  const auto grammar = [this](const char* LblName, const char* BtnName, const TVtResourceString& Caption, int Tag) {
    auto* l = new TUiLabel(this);
    l->SetName(LblName);
    l->SetBounds(296, 176 + Tag * 64, 120, 16);
    l->SetParent(this);
    auto* b = new TUiButton(this);
    b->SetName(BtnName);
    b->SetBounds(296, 196 + Tag * 64, 120, 25);
    b->SetCaption(VtLoadResString(Caption));
    b->SetTag(Tag);
    b->OnClick = VtMethod<&TTextSessionImportanceFrame::GrammarClick>(this);
    b->SetParent(this);
    return std::pair{l, b};
  };
  std::tie(LeftFormatLbl, LeftGrammarBtn) = grammar("LeftFormatLbl", "LeftGrammarBtn", STextImportanceLeftGrammar, 0);
  std::tie(RightFormatLbl, RightGrammarBtn) =
      grammar("RightFormatLbl", "RightGrammarBtn", STextImportanceRightGrammar, 1);
  const auto box = [this](const char* Name, const TVtResourceString& Caption, int Y) {
    auto* b = new TUiCheckBox(this);
    b->SetName(Name);
    b->SetBounds(8, Y, 400, 20);
    b->SetCaption(VtLoadResString(Caption));
    b->OnClick = VtMethod<&TTextSessionImportanceFrame::Changed>(this);
    b->SetParent(this);
    return b;
  };
  OrphansAlwaysSigEdit = box("OrphansAlwaysSigEdit", STextImportanceOrphans, 352);
  CompareEndingsEdit = box("CompareEndingsEdit", STextImportanceEndings, 376);
}

// Defined here because the header only forward-declares TTextInsigList, and unique_ptr needs the
// complete type to delete it.
TTextSessionImportanceFrame::~TTextSessionImportanceFrame() = default;

TTextSession* TTextSessionImportanceFrame::TextSession() const { return dynamic_cast<TTextSession*>(GetSession()); }

TLineSessionFormatsFrame* TTextSessionImportanceFrame::FormatsPage() const
{
  TSettingsFrameList* list = List();
  // Null when the page is in no list or the list has no such page; InitFormats then falls back to
  // the elements of all formats.
  return list ? dynamic_cast<TLineSessionFormatsFrame*>(list->ItemOf(&TLineSessionFormatsFrame::ClassRec)) : nullptr;
}

// ---------------------------------------------------------------------------
// Loading and applying

void TTextSessionImportanceFrame::Init()
{
  TTextSession* session = TextSession();
  if (!session) return;
  const TTextRules& rules = session->GetRules();
  FInsigs->Assign(rules.Insigs());
  InsigsList->Reset();
  // Emptying the rows forces InitFormats to rebuild, and dropping the remembered checks and
  // selection makes it take the values from the rules. Without this, checks from an earlier load
  // would win over the rules just read.
  SigsListBox->Items().Clear();
  FElementCount = 0;
  FElementChecks.clear();
  FSelected.reset();
  FShownIndex = -1;
  InitFormats(FormatsPage());
  OrphansAlwaysSigEdit->SetChecked(rules.OrphansAlwaysSig());
  CompareEndingsEdit->SetChecked(rules.CompareEndings());
}

void TTextSessionImportanceFrame::Activate()
{
  TSessionFrame::Activate();
  TLineSessionFormatsFrame* formats = FormatsPage();
  // InitFormats reads the format names from this page, so it is activated first.
  if (formats) formats->Activate();
  InitFormats(formats);
}

void TTextSessionImportanceFrame::InitFormats(TLineSessionFormatsFrame* FormatsPage)
{
  TTextSession* session = TextSession();
  if (!session) return;
  const TTextRules& rules = session->GetRules();
  // A default session uses the general element list even if a Format page exists, and the format
  // labels and grammar buttons are then hidden.
  const bool sideFormats = FormatsPage && !session->IsDefault();
  TDefinedElementList defined;
  FFormatNames = {};
  if (sideFormats) {
    const TFileStringArray names = FormatsPage->GetNames();
    FFormatNames = {names[fsLeft], names[fsRight]};
    // The rows are the union over all supported sides, so an element defined only by the centre or
    // output format is listed too, although only left and right have a label and button.
    for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
      if (!session->Supports(side)) continue;
      std::unique_ptr<TFileFormat> format = session->FormatClass()->CreateFormat();
      try {
        format->Open(names[side]);
      } catch (const std::exception&) {
        continue;  // a name that opens no format defines nothing
      }
      if (const auto* text = dynamic_cast<const TTextFormat*>(format.get())) text->Grammar().DefinedElementsAdd(defined);
    }
  } else {
    defined = FileFormatManager().GetDefinedElements();
  }

  // The test for existing rows matters after Init: FElementCount is 0 then, and formats that
  // define no elements also give 0. The two would pass as equal, and the default class rows would
  // never be added.
  bool same = SigsListBox->Items().Count() > 0 && FElementCount == defined.Count();
  // Order counts as well: elements 3, 7 against 7, 3 lead to a rebuild.
  for (int i = 0; same && i < FElementCount; ++i)
    same = SigsListBox->Items().Ints(i) == defined.Items[static_cast<std::size_t>(i)];
  if (!same) {
    // The checks made so far win over the rules', also for elements the
    // formats shown meanwhile did not define.
    TSyntaxElementList& elements = GetSyntaxElements();
    // Starts from the rules; the loop below then overrides each class that already has a row, so
    // checks not yet applied survive the rebuild.
    std::array<bool, TextDefaultSigCount> defaults{};
    for (int k = 0; k < TextDefaultSigCount; ++k) defaults[static_cast<std::size_t>(k)] = rules.GetDefaultSigs(static_cast<TTextDefaultSig>(k));
    TStrings& items = SigsListBox->Items();
    for (int i = 0; i < items.Count(); ++i) {
      // FElementCount still describes the old rows here. It may change only after they have been
      // read, or element checks would be filed as class checks and the reverse.
      if (i < FElementCount) FElementChecks[items.Ints(i)] = SigsListBox->GetChecked(i);
      else if (const int k = items.Ints(i); k >= 0 && k < TextDefaultSigCount)
        defaults[static_cast<std::size_t>(k)] = SigsListBox->GetChecked(i);
    }
    // The row the user chose last; the stand-in shown while it is missing
    // does not replace it.
    const int selected = SigsListBox->ItemIndex();
    // Say the user chose element 7 and the new formats lack it: row 0 is shown and FShownIndex
    // becomes 0. On the next rebuild the selected row 0 equals FShownIndex, so 7 stays remembered
    // and is selected again if it is back. Had the user moved to row 2, that row would replace it.
    if (selected >= 0 && selected < items.Count() && (selected != FShownIndex || !FSelected))
      FSelected = TSelectedRow{selected < FElementCount, items.Ints(selected)};

    items.BeginUpdate();
    items.Clear();
    for (const std::int32_t e : defined.Items) items.AddInt(elements.GetName(e), e);
    FElementCount = defined.Count();
    // These integers are class indexes and can equal an element number, so only a row's position
    // tells the two kinds apart.
    for (int k = 0; k < TextDefaultSigCount; ++k) items.AddInt(VtLoadResString(SDefaultSigs[static_cast<std::size_t>(k)]), k);
    items.EndUpdate();
    int select = 0;
    if (FSelected) {
      // Only the part of the list that matches the remembered kind is searched, so element 3 is
      // not confused with class 3. If nothing matches, row 0 is selected.
      const int first = FSelected->Element ? 0 : FElementCount;
      const int last = FSelected->Element ? FElementCount : items.Count();
      for (int i = first; i < last; ++i)
        if (items.Ints(i) == FSelected->Value) select = i;
    }
    SigsListBox->SetItemIndex(select);
    FShownIndex = select;
    // The new rows need their marks set again. A class takes the value saved above; an element
    // takes its remembered check if it was listed before, and otherwise the rule's value.
    for (int i = 0; i < items.Count(); ++i) {
      const std::int32_t value = items.Ints(i);
      if (i >= FElementCount) SigsListBox->SetChecked(i, defaults[static_cast<std::size_t>(value)]);
      else if (const auto it = FElementChecks.find(value); it != FElementChecks.end()) SigsListBox->SetChecked(i, it->second);
      else SigsListBox->SetChecked(i, rules.ElementSigs().GetItems(value));
    }
  }

  LeftFormatLbl->SetCaption(FormatNameStr(FFormatNames[0]));
  RightFormatLbl->SetCaption(FormatNameStr(FFormatNames[1]));
  LeftFormatLbl->SetVisible(sideFormats);
  LeftGrammarBtn->SetVisible(sideFormats);
  // When both sides use the same format, one label and button are enough, as the second would open
  // the same grammar.
  const bool right = sideFormats && FFormatNames[1] != FFormatNames[0];
  RightFormatLbl->SetVisible(right);
  RightGrammarBtn->SetVisible(right);
  // Both calls must follow the rebuild: the row of "Character case" may have moved, and the
  // visible buttons decide how much width the list gets.
  EnableControls();
  Resize();
}

void TTextSessionImportanceFrame::Apply()
{
  TTextSession* session = TextSession();
  if (!session) return;
  TTextRules& rules = session->GetRules();
  rules.Insigs().Assign(*FInsigs);
  const TStrings& items = SigsListBox->Items();
  // Only listed rows are written. A check remembered for an element that the current formats do
  // not define stays on the page and leaves its rule alone.
  for (int i = 0; i < items.Count(); ++i) {
    if (i < FElementCount) rules.ElementSigs().SetItems(items.Ints(i), SigsListBox->GetChecked(i));
    else rules.SetDefaultSigs(static_cast<TTextDefaultSig>(items.Ints(i)), SigsListBox->GetChecked(i));
  }
  rules.SetOrphansAlwaysSig(OrphansAlwaysSigEdit->Checked());
  rules.SetCompareEndings(CompareEndingsEdit->Checked());
}

bool TTextSessionImportanceFrame::FileConfirmSaveOutput()
{
  if (TSessionFrame::FileConfirmSaveOutput()) return true;
  TTextSession* session = TextSession();
  if (!session) return false;
  const TTextRules& rules = session->GetRules();
  const TStrings& items = SigsListBox->Items();
  for (int i = 0; i < items.Count(); ++i) {
    // Reads the very rule that Apply would write for this row, so the first mismatch settles the
    // answer.
    const bool rule = i < FElementCount ? rules.ElementSigs().GetItems(items.Ints(i))
                                        : rules.GetDefaultSigs(static_cast<TTextDefaultSig>(items.Ints(i)));
    if (SigsListBox->GetChecked(i) != rule) return true;
  }
  return OrphansAlwaysSigEdit->Checked() != rules.OrphansAlwaysSig() ||
         CompareEndingsEdit->Checked() != rules.CompareEndings();
}

// ---------------------------------------------------------------------------
// Enabling and layout

void TTextSessionImportanceFrame::EnableControls()
{
  TSessionFrame::EnableControls();
  InsigsList->EnableControls();
  // "Character case" counts only while "Everything else" does.
  const TStrings& items = SigsListBox->Items();
  int nonWS = -1, caseRow = -1;
  // The search begins after the element rows, since an element number could equal sigNonWS or
  // sigCase.
  for (int i = FElementCount; i < items.Count(); ++i) {
    if (items.Ints(i) == sigNonWS) nonWS = i;
    if (items.Ints(i) == sigCase) caseRow = i;
  }
  if (nonWS >= 0 && caseRow >= 0) SigsListBox->SetItemEnabled(caseRow, SigsListBox->GetChecked(nonWS));
}

void TTextSessionImportanceFrame::Resize()
{
  TSessionFrame::Resize();
  // This box is the last control the constructor creates, so once it is set the other controls
  // used below exist too.
  if (!CompareEndingsEdit) return;
  const int gap = ScaleValue(this, 8), small = ScaleValue(this, 4);
  const int width = ClientWidth();
  InsigsListBox->SetWidth(std::max(1, width - InsigsListBox->Left() - gap));
  // Width kept free at the right for the widest visible label or button: 120 plus a gap of 8 gives
  // 128. With all four hidden it stays 0 and the list takes the full width.
  int column = 0;
  for (TControl* c : std::initializer_list<TControl*>{LeftFormatLbl, LeftGrammarBtn, RightFormatLbl, RightGrammarBtn})
    if (c->Visible()) column = std::max(column, c->Width() + gap);
  // The lower part is placed from the bottom up, each step using the one before. With height 400,
  // gap 8, small 4, boxes 20 high and a label of 16, the boxes land at 372 and 348, the label at
  // 184 and the list at 204 with a height of 136.
  CompareEndingsEdit->SetTop(ClientHeight() - gap - CompareEndingsEdit->Height());
  OrphansAlwaysSigEdit->SetTop(CompareEndingsEdit->Top() - small - OrphansAlwaysSigEdit->Height());
  SigsLbl->SetTop(ClientHeight() / 2 - SigsLbl->Height());
  const int listTop = SigsLbl->Top() + SigsLbl->Height() + small;
  SigsListBox->SetBounds(SigsListBox->Left(), listTop, std::max(1, width - SigsListBox->Left() - gap - column),
                         std::max(1, OrphansAlwaysSigEdit->Top() - gap - listTop));
  int y = listTop;
  for (TControl* c : std::initializer_list<TControl*>{LeftFormatLbl, LeftGrammarBtn, RightFormatLbl, RightGrammarBtn}) {
    if (!c->Visible()) continue;
    c->SetLeft(width - column);
    c->SetTop(y);
    // A label is followed by the small distance and a button by the larger one, so each label
    // stays close to its own button. Hidden controls take no space.
    y += c->Height() + (dynamic_cast<TUiButton*>(c) ? gap : small);
  }
  // Comes last because it needs the width set above and the label's final top. The last argument
  // is a vertical position, not a height.
  InsigsList->Place(InsigsListBox->Left(), InsigsListBox->Top(), InsigsListBox->Width(), SigsLbl->Top() - gap);
}

// ---------------------------------------------------------------------------
// Events

void TTextSessionImportanceFrame::Changed(void* /*Sender*/) { SomethingChanged(); }

void TTextSessionImportanceFrame::SigsClickCheck(void* /*Sender*/) { SomethingChanged(); }

void TTextSessionImportanceFrame::GrammarClick(void* Sender)
{
  TTextSession* session = TextSession();
  if (!session) return;
  // The cast relies on this handler being attached to components only. Tag 1 picks the right
  // format name, and any other value the left.
  const auto side = static_cast<std::size_t>(static_cast<TComponent*>(Sender)->Tag() == 1 ? 1 : 0);
  TFileFormatDialog::ShowModalAsyncEx(this, session->FormatClass(), FFormatNames[side], &TTextFormatGrammarFrame::ClassRec);
}
