/*
 * Edits one item of a text grammar, whose class follows from the chosen category. Five panels
 * share the same place, and EnableControls shows the one whose radio button is checked, so the
 * fields of the other categories keep their contents while hidden. LoadItem fills the panel that
 * fits the item's class, and WriteItem reads the panel of the current category and gives the
 * target item the matching class. The grammar is changed only after a confirmed close. Before
 * that, EnableControls holds OK back while input is incomplete and OKClick refuses expressions
 * that fail their check.
 */
#include "DlgTextGrammarItem.h"

#include "DlgTextFindItem.h"
#include "DvMsgDlgs.h"
#include "DvSyntaxElements.h"
#include "FrameFileFind.h"
#include "TextFormat.h"
#include "TextRegex.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtUtf8.h"

#include <utility>

namespace {

// The left column with the element and the categories ends at 188. Inside a panel, a field of 316,
// a gap of 4 and the button of 31 take 351 of the 356.
constexpr int PanelLeft = 200;
constexpr int PanelWidth = 356;
constexpr int PanelHeight = 204;
constexpr int FieldWidth = 316;
constexpr int GrammarRowHeight = 23;

// Indexed by TCategory, like CategoryNames below and the class table in WriteItem; a category
// added or moved in the enumeration has to change in each of them.
constexpr TVtResourceString CategoryCaptions[] = {STextGrammarItemBasic, STextGrammarItemDelimited,
                                                  STextGrammarItemList, STextGrammarItemColumns,
                                                  STextGrammarItemLines};
// Prefixes for component names, not shown to the user: "Basic" gives BasicBtn, BasicPanel and
// BasicREExamplesBtn.
constexpr const char* CategoryNames[] = {"Basic", "Delimited", "List", "Columns", "Lines"};

// The non-empty lines of a list field.
std::vector<std::string> ListLines(const TUiMemo& Memo)
{
  // Blank lines don't count as entries, so a memo holding nothing else leaves OK disabled and has
  // no expression to check.
  std::vector<std::string> lines;
  for (int i = 0; i < Memo.Lines().Count(); ++i)
    if (std::string line = Memo.Lines().Strings(i); !line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

TTextGrammarItemDialog::TTextGrammarItemDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TextGrammarItemDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(PanelLeft + PanelWidth + 8);
    SetHelpKeyword("DlgTextGrammarItem");
    OnShow = VtMethod<&TTextGrammarItemDialog::FormShow>(this);
    const TNotifyEvent changed = VtMethod<&TTextGrammarItemDialog::SomethingChanged>(this);
    const auto label = [this](TWinControl* Parent, const char* Name, int X, int Y, int W) {
      auto* l = new TUiLabel(this);
      l->SetName(Name);
      l->SetBounds(X, Y, W, 15);
      l->SetParent(Parent);
      return l;
    };
    ElementLbl = label(this, "ElementLbl", 8, 12, 180);
    ElementEdit = new TUiComboBox(this);
    ElementEdit->SetName("ElementEdit");
    ElementEdit->SetStyle(csDropDown);
    ElementEdit->SetBounds(8, 30, 180, GrammarRowHeight);
    ElementEdit->OnChange = changed;
    ElementEdit->SetParent(this);
    ElementLbl->SetFocusControl(ElementEdit);
    CategoryLbl = label(this, "CategoryLbl", 8, 66, 180);
    // Button and panel of a category are made together, so the panels exist before the fields
    // below are placed on them. The buttons are 22 apart, from 86 for the first to 174 for the
    // fifth.
    for (int c = catBasic; c <= catLines; ++c) {
      auto* radio = new TUiRadioButton(this);
      radio->SetName(std::string(CategoryNames[c]) + "Btn");
      radio->SetBounds(16, 86 + 22 * c, 170, 20);
      radio->OnClick = changed;
      radio->SetParent(this);
      CategoryEdits[static_cast<std::size_t>(c)] = radio;
      CategoryPanels[static_cast<std::size_t>(c)] = AddPanel(static_cast<TCategory>(c));
    }

    TUiPanel* p = CategoryPanels[catBasic];
    // The last argument of AddField is the number of the REItemClick instance that inserts into
    // this field. 3 is left out of these calls because it belongs to the list memo, which is built
    // by hand.
    BasicEdit = AddField(p, "BasicEdit", STextGrammarItemMatching, 4, 0);
    BasicCaseSensitiveEdit = AddBox(p, "BasicCaseSensitiveEdit", STextFindItemCase, 58);
    BasicIsRegExpEdit = AddBox(p, "BasicIsRegExpEdit", STextFindItemRegExp, 80);
    AddExamples(p, catBasic, 76);

    p = CategoryPanels[catDelimited];
    DelimitedEdit = AddField(p, "DelimitedEdit", STextGrammarItemFrom, 4, 1);
    DelimitedStopEdit = AddField(p, "DelimitedStopEdit", STextGrammarItemTo, 52, 2);
    // AddField returns only the edit, so its button is found by the name built there from the
    // field's name and "REBtn". Changing either name leaves this null, and EnableControls would
    // then skip the button without a sign.
    DelimitedStopREBtn = static_cast<TUiSpeedButton*>(FindComponent("DelimitedStopEditREBtn"));
    DelimitedEscapeLbl = label(p, "DelimitedEscapeLbl", 0, 104, 120);
    DelimitedEscapeEdit = new TUiEdit(this);
    DelimitedEscapeEdit->SetName("DelimitedEscapeEdit");
    // The item stores the escape as a single UTF-16 unit, so one character is the most the field
    // takes.
    DelimitedEscapeEdit->SetMaxLength(1);
    DelimitedEscapeEdit->SetBounds(124, 100, 32, GrammarRowHeight);
    DelimitedEscapeEdit->OnChange = changed;
    DelimitedEscapeEdit->SetParent(p);
    DelimitedEscapeLbl->SetFocusControl(DelimitedEscapeEdit);
    DelimitedStopEOLEdit = AddBox(p, "DelimitedStopEOLEdit", STextGrammarItemStopEOL, 130);
    DelimitedCaseSensitiveEdit = AddBox(p, "DelimitedCaseSensitiveEdit", STextFindItemCase, 152);
    DelimitedIsRegExpEdit = AddBox(p, "DelimitedIsRegExpEdit", STextGrammarItemRegExps, 174);
    AddExamples(p, catDelimited, 170);

    p = CategoryPanels[catList];
    TUiLabel* listLbl = label(p, "ListItemsLbl", 0, 4, FieldWidth);
    listLbl->SetCaption(VtLoadResString(STextGrammarItemInList));
    ListItemsEdit = new TUiMemo(this);
    ListItemsEdit->SetName("ListItemsEdit");
    ListItemsEdit->SetBounds(0, 22, FieldWidth, 104);
    ListItemsEdit->SetScrollBars(ssVertical);
    ListItemsEdit->SetWordWrap(false);
    ListItemsEdit->OnChange = changed;
    ListItemsEdit->SetParent(p);
    listLbl->SetFocusControl(ListItemsEdit);
    {
      // The same button as in AddField, repeated because that method makes a single-line edit with
      // a label, while the list needs a memo.
      auto* button = new TUiSpeedButton(this);
      button->SetName("ListItemsEditREBtn");
      button->SetBounds(FieldWidth + 4, 22, 31, GrammarRowHeight);
      button->SetCaption("(.*)");
      button->SetHint(VtLoadResString(STextFindItemInsertRE));
      button->SetShowHint(true);
      button->SetDropDown(true);
      button->SetDropDownOnClick(true);
      button->SetPopupMenu(FileFindCreateREPopup(this, "ListItemsEditREPopup",
                                                 VtMethod<&TTextGrammarItemDialog::REItemClick<3>>(this),
                                                 TFileFindREMenu::Grammar));
      button->SetParent(p);
    }
    ListCaseSensitiveEdit = AddBox(p, "ListCaseSensitiveEdit", STextFindItemCase, 134);
    ListIsRegExpEdit = AddBox(p, "ListIsRegExpEdit", STextGrammarItemRegExps, 156);
    AddExamples(p, catList, 152);

    p = CategoryPanels[catColumns];
    // The handler is assigned after the limit and the starting value, so setting these cannot call
    // EnableControls while controls it uses are still missing.
    const auto number = [this, &changed](TUiPanel* Parent, const char* Name, int Y, int Min) {
      auto* edit = new TUiNumEdit(this);
      edit->SetName(Name);
      edit->SetMinIntValue(Min);
      edit->SetIntValue(1);
      edit->SetBounds(132, Y, 64, GrammarRowHeight);
      edit->OnChange = changed;
      edit->SetParent(Parent);
      return edit;
    };
    TUiLabel* colLbl = label(p, "ColumnsLbl", 0, 8, 128);
    colLbl->SetCaption(VtLoadResString(STextGrammarItemFromColumn));
    ColumnsEdit = number(p, "ColumnsEdit", 4, 1);
    colLbl->SetFocusControl(ColumnsEdit);
    ColumnsStopLbl = label(p, "ColumnsStopLbl", 0, 38, 128);
    ColumnsStopEdit = number(p, "ColumnsStopEdit", 34, 1);
    ColumnsStopLbl->SetFocusControl(ColumnsStopEdit);
    ColumnsStopEOLEdit = AddBox(p, "ColumnsStopEOLEdit", STextGrammarItemToEOL, 64);

    p = CategoryPanels[catLines];
    LinesEdit = AddField(p, "LinesEdit", STextGrammarItemMatching, 4, 4);
    LinesItem1Edit = AddBox(p, "LinesItem1Edit", STextGrammarItemLine1, 54);
    TUiLabel* nextLbl = label(p, "LinesCountLbl", 0, 84, 70);
    nextLbl->SetCaption(VtLoadResString(STextGrammarItemNext));
    // The minimum is 0 here, unlike the column boxes, which start at 1; the box still opens with
    // 1.
    LinesCountEdit = number(p, "LinesCountEdit", 80, 0);
    // Moves the box from the common 132 to 74, so that it ends at 138 and leaves room for the word
    // at 144.
    LinesCountEdit->SetLeft(74);
    nextLbl->SetFocusControl(LinesCountEdit);
    label(p, "LinesWordLbl", 144, 84, 60)->SetCaption(VtLoadResString(STextGrammarItemLinesWord));
    LinesCaseSensitiveEdit = AddBox(p, "LinesCaseSensitiveEdit", STextFindItemCase, 110);
    LinesIsRegExpEdit = AddBox(p, "LinesIsRegExpEdit", STextFindItemRegExp, 132);
    // The columns panel gets no such button because it has no expression box; its entry in
    // REExamplesBtns is what EnableControls tests before use.
    AddExamples(p, catLines, 128);

    ElementCaseSigEdit = new TUiCheckBox(this);
    ElementCaseSigEdit->SetName("ElementCaseSigEdit");
    ElementCaseSigEdit->SetBounds(8, 8 + PanelHeight + 8, 300, 20);
    ElementCaseSigEdit->SetParent(this);
    // Panel top, panel height and gap put the box above at 220; its height of 20 and another gap
    // of 8 put the button row at 248.
    const int top = 8 + PanelHeight + 8 + 20 + 8;
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, top);
    HelpBtn = new TUiHelpBtn(this);
    HelpBtn->SetName("HelpBtn");
    HelpBtn->SetParent(BtnPanel);
    OkBtn->OnClick = VtMethod<&TTextGrammarItemDialog::OKClick>(this);
    SetClientHeight(top + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(STextGrammarItemCaption));
  ElementLbl->SetCaption(VtLoadResString(STextGrammarItemElement));
  CategoryLbl->SetCaption(VtLoadResString(STextGrammarItemCategory));
  for (int c = catBasic; c <= catLines; ++c)
    CategoryEdits[static_cast<std::size_t>(c)]->SetCaption(VtLoadResString(CategoryCaptions[c]));
  DelimitedEscapeLbl->SetCaption(VtLoadResString(STextGrammarItemEscape));
  ColumnsStopLbl->SetCaption(VtLoadResString(STextGrammarItemToColumn));
  ElementCaseSigEdit->SetCaption(VtLoadResString(STextGrammarItemElementCase));

  TSyntaxElementList& elements = GetSyntaxElements();
  // The element's number is stored with its name, so that LoadItem can select the entry by number.
  for (std::int32_t e = 0; e < elements.GetCount(); ++e)
    ElementEdit->Items().AddInt(elements.GetName(e), e);
  // The starting name for a new item; LoadItem replaces it when an existing one is edited.
  ElementEdit->SetText2(elements.NameUnique());
  // The items' own defaults: matching letter case.
  for (TUiCheckBox* box : {BasicCaseSensitiveEdit, DelimitedCaseSensitiveEdit, ListCaseSensitiveEdit,
                           LinesCaseSensitiveEdit})
    box->SetChecked(true);
  // This calls EnableControls, which reads controls of several panels, so it has to come after the
  // whole design step.
  SetCategory(catBasic);
  ElementCaseSigEdit->SetChecked(true);
}

TUiPanel* TTextGrammarItemDialog::AddPanel(TCategory Category)
{
  auto* panel = new TUiPanel(this);
  panel->SetName(std::string(CategoryNames[Category]) + "Panel");
  panel->SetCaption({});
  panel->SetBevelOuter(bvNone);
  panel->SetBounds(PanelLeft, 8, PanelWidth, PanelHeight);
  panel->SetParent(this);
  return panel;
}

TUiCheckBox* TTextGrammarItemDialog::AddBox(TUiPanel* Panel, const char* AName, const TVtResourceString& Caption,
                                            int Top)
{
  auto* box = new TUiCheckBox(this);
  box->SetName(AName);
  // A width of 220 stays clear of the examples button, which starts at 356 - 120 = 236.
  box->SetBounds(0, Top, 220, 20);
  box->SetCaption(VtLoadResString(Caption));
  box->OnClick = VtMethod<&TTextGrammarItemDialog::SomethingChanged>(this);
  box->SetParent(Panel);
  return box;
}

TUiButton* TTextGrammarItemDialog::AddExamples(TUiPanel* Panel, TCategory Category, int Top)
{
  auto* button = new TUiButton(this);
  button->SetName(std::string(CategoryNames[Category]) + "REExamplesBtn");
  button->SetBounds(PanelWidth - 120, Top, 120, 25);
  button->SetCaption(VtLoadResString(STextFindItemREExamples));
  button->SetHelpKeyword(TextREExamplesHelp);
  button->SetParent(Panel);
  REExamplesBtns[static_cast<std::size_t>(Category)] = button;
  return button;
}

// Places a label, the edit 18 below it and the expression button to its right. The group is 41
// high, so a field at 4 ends at 45 and the next one can start at 52. Field picks the click handler
// for the button's menu.
TUiEdit* TTextGrammarItemDialog::AddField(TUiPanel* Panel, const char* AName, const TVtResourceString& Caption,
                                          int Top, int Field)
{
  auto* label = new TUiLabel(this);
  label->SetName(std::string(AName) + "Lbl");
  label->SetBounds(0, Top, FieldWidth, 15);
  label->SetCaption(VtLoadResString(Caption));
  label->SetParent(Panel);
  auto* edit = new TUiEdit(this);
  edit->SetName(AName);
  edit->SetBounds(0, Top + 18, FieldWidth, GrammarRowHeight);
  edit->OnChange = VtMethod<&TTextGrammarItemDialog::SomethingChanged>(this);
  edit->SetParent(Panel);
  label->SetFocusControl(edit);
  TNotifyEvent handler;
  // The field number is a template argument of the handler and must be known at compile time, so
  // the run-time value is mapped case by case. The default stands for 4, the lines field; another
  // number would insert there as well.
  switch (Field) {
  case 0: handler = VtMethod<&TTextGrammarItemDialog::REItemClick<0>>(this); break;
  case 1: handler = VtMethod<&TTextGrammarItemDialog::REItemClick<1>>(this); break;
  case 2: handler = VtMethod<&TTextGrammarItemDialog::REItemClick<2>>(this); break;
  default: handler = VtMethod<&TTextGrammarItemDialog::REItemClick<4>>(this); break;
  }

  auto* button = new TUiSpeedButton(this);
  button->SetName(std::string(AName) + "REBtn");
  button->SetBounds(FieldWidth + 4, Top + 18, 31, GrammarRowHeight);
  button->SetCaption("(.*)");
  button->SetHint(VtLoadResString(STextFindItemInsertRE));
  button->SetShowHint(true);
  button->SetDropDown(true);
  button->SetDropDownOnClick(true);
  button->SetPopupMenu(FileFindCreateREPopup(this, (std::string(AName) + "REPopup").c_str(), handler,
                                             TFileFindREMenu::Grammar));
  button->SetParent(Panel);
  return edit;
}

// ---------------------------------------------------------------------------
// Values

TTextGrammarItemDialog::TCategory TTextGrammarItemDialog::Category() const
{
  for (int c = catBasic; c <= catLines; ++c)
    if (CategoryEdits[static_cast<std::size_t>(c)]->Checked()) return static_cast<TCategory>(c);
  // With no button checked the answer is still a valid index for the panel and class tables.
  return catBasic;
}

void TTextGrammarItemDialog::SetCategory(TCategory Value)
{
  CategoryEdits[static_cast<std::size_t>(Value)]->SetChecked(true);
  // Called directly, so the right panel shows whether or not setting the button raised a click.
  EnableControls();
}

// Null for columns. REItemClick tests for that, while EnableControls only asks for categories that
// have an examples button, and these have a box too.
TUiCheckBox* TTextGrammarItemDialog::IsRegExpEdit(TCategory Category) const
{
  switch (Category) {
  case catBasic: return BasicIsRegExpEdit;
  case catDelimited: return DelimitedIsRegExpEdit;
  case catList: return ListIsRegExpEdit;
  case catLines: return LinesIsRegExpEdit;
  case catColumns: break;
  }
  return nullptr;
}

// Fills the panel for the item's class; the other panels keep their defaults. Index must be valid,
// which ShowModalAsyncEx checks before calling.
void TTextGrammarItemDialog::LoadItem(const TTextGrammar& Grammar, int Index)
{
  const TTextGrammarItem* item = Grammar.GetItems(Index);
  // An element that is not among the listed entries gives a negative index, and its name is then
  // put into the box as text.
  const int element = ElementEdit->Items().IndexOfInt(item->Element());
  if (element >= 0) ElementEdit->SetItemIndex(element);
  else ElementEdit->SetText2(GetSyntaxElements().GetName(item->Element()));
  // The order of these tests matters wherever one item class derives from another: a cast to the
  // base succeeds for the derived class too, so the derived one has to be asked for first or it
  // would load as its base.
  if (const auto* lines = dynamic_cast<const TLinesTextGrammarItem*>(item)) {
    SetCategory(catLines);
    LinesEdit->SetText(lines->Str());
    LinesItem1Edit->SetChecked(lines->Item1());
    LinesCountEdit->SetIntValue(lines->Count());
    LinesCaseSensitiveEdit->SetChecked(lines->CaseSensitive());
    LinesIsRegExpEdit->SetChecked(lines->IsRegExp());
  } else if (const auto* delimited = dynamic_cast<const TDelimitedTextGrammarItem*>(item)) {
    SetCategory(catDelimited);
    DelimitedEdit->SetText(delimited->Str());
    DelimitedIsRegExpEdit->SetChecked(delimited->IsRegExp());
    // A stored 0 stands for no escape character and shows as an empty field; WriteItem turns an
    // empty field back into 0.
    DelimitedEscapeEdit->SetText(delimited->Escape() ? VtUtf16ToUtf8(std::u16string(1, delimited->Escape())) : "");
    // Setting the box and the escape above may already have run EnableControls and cut the closing
    // text that stood there before. Dropping that state and the length limit first lets the item's
    // own text go in whole; EnableControls then applies the cut anew if it is due, keeping this
    // text aside.
    FStopCut = false;
    DelimitedStopEdit->SetMaxLength(0);
    DelimitedStopEdit->SetText(delimited->StopStr());
    DelimitedStopEOLEdit->SetChecked(delimited->StopEOL());
    DelimitedCaseSensitiveEdit->SetChecked(delimited->CaseSensitive());
  } else if (const auto* basic = dynamic_cast<const TBasicTextGrammarItem*>(item)) {
    SetCategory(catBasic);
    BasicEdit->SetText(basic->Str());
    BasicCaseSensitiveEdit->SetChecked(basic->CaseSensitive());
    BasicIsRegExpEdit->SetChecked(basic->IsRegExp());
  } else if (const auto* list = dynamic_cast<const TListTextGrammarItem*>(item)) {
    SetCategory(catList);
    std::string text;
    // The break goes before each entry but the first, so "a" and "b" become two lines with no
    // empty one after them.
    for (int i = 0; i < list->ItemList().Count(); ++i) text += (i ? "\n" : "") + list->ItemList().Strings(i);
    ListItemsEdit->Lines().SetText(text);
    ListCaseSensitiveEdit->SetChecked(list->CaseSensitive());
    ListIsRegExpEdit->SetChecked(list->IsRegExp());
  } else if (const auto* columns = dynamic_cast<const TColumnTextGrammarItem*>(item)) {
    SetCategory(catColumns);
    ColumnsEdit->SetIntValue(columns->Col());
    ColumnsStopEOLEdit->SetChecked(columns->StopCol() == 0);
    // A stop column of 0 means up to the end of the line and is shown by the box alone. The number
    // then repeats the start: for columns 5 to 0 it shows 5, so clearing the box gives the valid
    // range 5 to 5.
    ColumnsStopEdit->SetIntValue(columns->StopCol() == 0 ? columns->Col() : columns->StopCol());
  }
  EnableControls();
}

// Index may be the item count, which appends, or that of an existing item, whose class is changed
// to suit the category. The caller has to check the range.
void TTextGrammarItemDialog::WriteItem(TTextGrammar& Grammar, int Index) const
{
  // In the order of TCategory, since the category is the index. The casts below rely on it: a
  // class in the wrong place would have them treat the item as a type it isn't.
  static constexpr const TVtPersistentClassRec* classes[] = {
      &TBasicTextGrammarItem::ClassRec, &TDelimitedTextGrammarItem::ClassRec, &TListTextGrammarItem::ClassRec,
      &TColumnTextGrammarItem::ClassRec, &TLinesTextGrammarItem::ClassRec};
  const TCategory category = Category();
  if (Index == Grammar.Count()) Grammar.Add(classes[category]);
  else Grammar.SetItemClass(Index, classes[category]);
  // Fetched only after the class is settled, because the casts below need the item as it is after
  // Add or SetItemClass.
  TTextGrammarItem& item = *Grammar.GetItems(Index);
  // Goes by the text in the box, not by the selected entry, so a typed name counts as well.
  item.SetElement(GetSyntaxElements().NameToElement(ElementEdit->Text()));
  switch (category) {
  case catBasic: {
    auto& basic = static_cast<TBasicTextGrammarItem&>(item);
    basic.SetStr(BasicEdit->Text());
    basic.SetCaseSensitive(BasicCaseSensitiveEdit->Checked());
    basic.SetIsRegExp(BasicIsRegExpEdit->Checked());
    break;
  }
  case catDelimited: {
    auto& delimited = static_cast<TDelimitedTextGrammarItem&>(item);
    delimited.SetStr(DelimitedEdit->Text());
    delimited.SetStopStr(DelimitedStopEdit->Text());
    const std::u16string escape = VtUtf8ToUtf16(DelimitedEscapeEdit->Text());
    delimited.SetEscape(escape.empty() ? 0 : escape[0]);
    delimited.SetStopEOL(DelimitedStopEOLEdit->Checked());
    delimited.SetCaseSensitive(DelimitedCaseSensitiveEdit->Checked());
    delimited.SetIsRegExp(DelimitedIsRegExpEdit->Checked());
    break;
  }
  case catList: {
    auto& list = static_cast<TListTextGrammarItem&>(item);
    // An item that already was a list can still hold its old entries, and the new ones would be
    // added behind them.
    list.ItemList().Clear();
    for (int i = 0; i < ListItemsEdit->Lines().Count(); ++i) list.ItemList().Add(ListItemsEdit->Lines().Strings(i));
    list.SetCaseSensitive(ListCaseSensitiveEdit->Checked());
    list.SetIsRegExp(ListIsRegExpEdit->Checked());
    break;
  }
  case catColumns: {
    auto& columns = static_cast<TColumnTextGrammarItem&>(item);
    columns.SetCol(ColumnsEdit->IntValue());
    // The number in the disabled box is ignored when the end of the line is chosen; 0 is what
    // LoadItem recognises as that choice.
    columns.SetStopCol(ColumnsStopEOLEdit->Checked() ? 0 : ColumnsStopEdit->IntValue());
    break;
  }
  case catLines: {
    auto& lines = static_cast<TLinesTextGrammarItem&>(item);
    lines.SetStr(LinesEdit->Text());
    lines.SetItem1(LinesItem1Edit->Checked());
    lines.SetCount(LinesCountEdit->IntValue());
    lines.SetCaseSensitive(LinesCaseSensitiveEdit->Checked());
    lines.SetIsRegExp(LinesIsRegExpEdit->Checked());
    break;
  }
  }
}

// Answers the first error found in the expressions of the current category, or an empty string
// when there is none. Text not marked as an expression isn't checked, and neither are the hidden
// panels, whose contents won't be written.
std::string TTextGrammarItemDialog::CheckExpressions() const
{
  switch (Category()) {
  case catBasic: return BasicIsRegExpEdit->Checked() ? CheckRESpec(BasicEdit->Text()) : std::string();
  case catDelimited: {
    if (!DelimitedIsRegExpEdit->Checked()) return {};
    std::string error = CheckRESpec(DelimitedEdit->Text());
    // The closing expression may be empty when the item stops at the end of the line, so it is
    // checked only when there is one, and only once the opening one has passed.
    if (error.empty() && !DelimitedStopEdit->Text().empty()) error = CheckRESpec(DelimitedStopEdit->Text());
    return error;
  }
  case catList:
    if (ListIsRegExpEdit->Checked())
      for (const std::string& line : ListLines(*ListItemsEdit))
        if (std::string error = CheckRESpec(line); !error.empty()) return error;
    return {};
  case catLines: return LinesIsRegExpEdit->Checked() ? CheckRESpec(LinesEdit->Text()) : std::string();
  case catColumns: break;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Enabling

void TTextGrammarItemDialog::EnableControls()
{
  const TCategory category = Category();
  for (int c = catBasic; c <= catLines; ++c) CategoryPanels[static_cast<std::size_t>(c)]->SetVisible(c == category);
  for (int c = catBasic; c <= catLines; ++c)
    if (TUiButton* examples = REExamplesBtns[static_cast<std::size_t>(c)])
      examples->SetEnabled(IsRegExpEdit(static_cast<TCategory>(c))->Checked());

  // A plain closing text after an escape character is one character: the
  // rest is kept aside and comes back when the restriction ends.
  const bool plainStop = !DelimitedIsRegExpEdit->Checked() && !DelimitedEscapeEdit->Text().empty();
  if (plainStop && !FStopCut) {
    FStopCut = true;
    FStopFull = DelimitedStopEdit->Text();
    // Cut in UTF-16 so that one character remains rather than one byte: "é;" becomes "é", although
    // that letter takes two bytes in UTF-8.
    const std::u16string full = VtUtf8ToUtf16(FStopFull);
    DelimitedStopEdit->SetText(full.empty() ? std::string() : VtUtf16ToUtf8(full.substr(0, 1)));
    DelimitedStopEdit->SetMaxLength(1);
  } else if (!plainStop && FStopCut) {
    FStopCut = false;
    // The limit of 1 has to go before the full text returns, or it could apply to that text.
    DelimitedStopEdit->SetMaxLength(0);
    DelimitedStopEdit->SetText(FStopFull);
  }
  // An inserted expression element would not fit a closing text limited to one character.
  if (DelimitedStopREBtn) DelimitedStopREBtn->SetEnabled(!plainStop);
  DelimitedEscapeLbl->SetEnabled(!DelimitedIsRegExpEdit->Checked());
  DelimitedEscapeEdit->SetEnabled(!DelimitedIsRegExpEdit->Checked());
  ColumnsStopLbl->SetEnabled(!ColumnsStopEOLEdit->Checked());
  ColumnsStopEdit->SetEnabled(!ColumnsStopEOLEdit->Checked());

  // The element name is needed in each category; the switch adds what the chosen one requires.
  bool ok = !ElementEdit->Text().empty();
  switch (category) {
  case catBasic: ok = ok && !BasicEdit->Text().empty(); break;
  case catDelimited:
    // An opening text is required, and so is some way to stop: a closing text, the end of the
    // line, or both.
    ok = ok && !DelimitedEdit->Text().empty() &&
         (!DelimitedStopEdit->Text().empty() || DelimitedStopEOLEdit->Checked());
    break;
  case catList: ok = ok && !ListLines(*ListItemsEdit).empty(); break;
  case catColumns:
    // Start and stop may be equal, so 5 to 5 covers one column, while 5 to 4 keeps OK disabled.
    // The comparison is dropped when the range runs to the end of the line.
    ok = ok && (ColumnsStopEOLEdit->Checked() || ColumnsStopEdit->IntValue() >= ColumnsEdit->IntValue());
    break;
  case catLines: ok = ok && (!LinesEdit->Text().empty() || LinesItem1Edit->Checked()); break;
  }
  if (OkBtn) OkBtn->SetEnabled(ok);
}

void TTextGrammarItemDialog::SomethingChanged(void* /*Sender*/) { EnableControls(); }

void TTextGrammarItemDialog::FormShow(void* /*Sender*/) { EnableControls(); }

// The menu item's tag says what to insert but not where, so the target field is part of the
// handler: 0 basic, 1 and 2 the delimiters, 3 the list and the rest the lines field. AddField and
// the list button in the constructor have to use the same numbers.
template <int Field>
void TTextGrammarItemDialog::REItemClick(void* Sender)
{
  const std::intptr_t tag = static_cast<TUiMenuItem*>(Sender)->Tag();
  switch (Field) {
  case 0: FileFindInsertRE(*BasicEdit, tag); break;
  case 1: FileFindInsertRE(*DelimitedEdit, tag); break;
  case 2: FileFindInsertRE(*DelimitedStopEdit, tag); break;
  case 3: FileFindInsertRE(*ListItemsEdit, tag); break;
  default: FileFindInsertRE(*LinesEdit, tag); break;
  }
  // The field belongs to the visible panel, so the current category names the right box. For
  // delimited items, ticking it also lifts the one-character limit on the closing text.
  if (TUiCheckBox* box = IsRegExpEdit(Category())) box->SetChecked(true);
  EnableControls();
}

// Only expressions are checked here, as EnableControls has already held OK back for missing input.
// On an error, mrNone withdraws the OK result, so the dialog stays open under the message.
void TTextGrammarItemDialog::OKClick(void* /*Sender*/)
{
  const std::string error = CheckExpressions();
  if (error.empty()) return;
  SetModalResult(mrNone);
  DvMessageDlgAsync(this, error, mtError, {mbOK}, TVtModalResultProc());
}

// SourceIndex names the item to start from and TargetIndex the place to write, and they may
// differ. In a grammar of 5, source 2 with target 5 appends an edited copy of item 2, source -1
// with target 5 appends a new item, and 2 with 2 edits in place. The returned dialog frees itself
// after closing, so the pointer must not be kept beyond that.
TTextGrammarItemDialog* TTextGrammarItemDialog::ShowModalAsyncEx(TComponent* AOwner, TTextGrammar& Grammar,
                                                                 int SourceIndex, int TargetIndex, bool ElementCaseSig,
                                                                 TTextGrammarItemModalDoneProc Done)
{
  auto* dialog = new TTextGrammarItemDialog(AOwner);
  dialog->Autorelease();
  if (SourceIndex >= 0 && SourceIndex < Grammar.Count()) dialog->LoadItem(Grammar, SourceIndex);
  dialog->ElementCaseSigEdit->SetChecked(ElementCaseSig);
  dialog->EnableControls();
  // The grammar outlives the dialog: its page waits for the answer.
  TTextGrammar* grammar = &Grammar;
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, grammar, TargetIndex, Done = std::move(Done)](bool Ok) {
    // The range is tested against the count at closing time. Writing comes before Done, so the
    // procedure already sees the changed grammar.
    if (Ok && TargetIndex >= 0 && TargetIndex <= grammar->Count()) dialog->WriteItem(*grammar, TargetIndex);
    // Also runs after a cancel, with the box as the user left it, so the caller should take over
    // the letter case setting only when Ok is true.
    if (Done) Done(Ok, dialog->ElementCaseSigEdit->Checked());
  }));
  return dialog;
}
