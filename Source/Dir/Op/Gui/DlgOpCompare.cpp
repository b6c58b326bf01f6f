/*
 * Pairs a results window, which shows a model's flat item list as a tree of groups, with the
 * options dialog that picks how contents are compared. When the options dialog's model wants a
 * results window, GetResultsDlg asks the view for one and hands that window's model back. From
 * then on the results model's change event refills the tree, and the tree's cursor writes the
 * selection back to the model. Node and item are tied by the node's tag, which holds the item's
 * index. In the options dialog clicks go to the model, and binding copies its state into the
 * controls.
 */
#include "DlgOpCompare.h"

#include "DvImages.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSimpleTree.h"
#include "VtScopeGuard.h"

// ---------------------------------------------------------------------------
// The results window

TOpCompareResultsDialog::TOpCompareResultsDialog(TComponent* AOwner, TDirSession& ASession)
    : TDvDialog(AOwner), FModel(std::make_unique<TOpCompareResultsModel>(ASession))
{
  Design([this] {
    SetName("OpCompareResultsDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(420);
    SetClientHeight(320);
    TreeView = new TUiSimpleTreeView(this);
    TreeView->SetName("TreeView");
    TreeView->SetParent(this);
    TreeView->SetAlign(alClient);
    TreeView->SetShowLeafImage(true);
    TreeView->OnDblClick = VtMethod<&TOpCompareResultsDialog::TreeViewDblClick>(this);
    TreeView->OnCurChanged = VtMethod<&TOpCompareResultsDialog::TreeViewCurChanged>(this);
    StatusLbl = new TUiLabel(this);
    StatusLbl->SetName("StatusLbl");
    StatusLbl->SetParent(this);
    StatusLbl->SetAutoSize(false);
    StatusLbl->SetHeight(20);
    StatusLbl->SetAlign(alBottom);
    StatusLbl->SetLayout(LclGraphics::tlCenter);
  });
  Constraints().SetMinWidth(105);
  Constraints().SetMinHeight(75);
  // The status text is read once, here; ModelChanged renews only the caption and the tree.
  StatusLbl->SetCaption("  " + FModel->StatusText());
  if (TDvImages* images = DvGetOwnerImageManager(this)) TreeView->SetImages(images->ContentImages);
  FModel->OnChanged = VtMethod<&TOpCompareResultsDialog::ModelChanged>(this);
  OnClose = VtMethod<&TOpCompareResultsDialog::FormClose>(this);
}

// The model outlives this body by a moment, so its handler is cleared first: a change reported
// during destruction must not reach a tree that is going away.
TOpCompareResultsDialog::~TOpCompareResultsDialog() { FModel->OnChanged = {}; }

void TOpCompareResultsDialog::FormClose(void*, TCloseAction& Action) { Action = caFree; }

// A modal window leaves Escape to the base. Zeroing Key marks the key as used up.
void TOpCompareResultsDialog::KeyPress(char& Key)
{
  if (Key == 27 && !FormState().Contains(fsModal)) {
    Key = 0;
    Close();
    return;
  }
  TDvDialog::KeyPress(Key);
}

// Rebuilds the whole tree from the model. A heading becomes a top-level node and the items after
// it become its children, up to the next heading: heading, pair, pair, heading, pair gives two
// groups with two children and one. The tag is the index in the model's list, headings counted, so
// the last pair has tag 4.
void TOpCompareResultsDialog::ModelChanged(void*)
{
  SetCaption(FModel->Caption());
  TUiSimpleTree& items = TreeView->GetItems();
  TreeView->BeginUpdate();
  // Ends the update on every way out, an exception included; otherwise the tree would stay locked.
  const auto endUpdate = VtOnScopeExit([this] { TreeView->EndUpdate(); });
  items.Clear();
  PVtNode group = nullptr;
  for (int i = 0; i < FModel->ItemCount(); ++i) {
    const TOpCompareResultItem& item = FModel->Items(i);
    PVtNode node = items.AddNode(item.Heading ? nullptr : group, !item.Heading, item.Text, item.ImageIndex);
    items.SetTag(node, i);
    if (item.Heading) group = node;
  }
  items.ExpandAll(items.Root());
}

int TOpCompareResultsDialog::SelectedItem() const { return FModel->Selected(); }

void TOpCompareResultsDialog::TreeViewCurChanged(void*)
{
  // With the cursor on no node the model keeps the selection it had.
  if (PVtNode node = TreeView->Cur().Node) FModel->SetSelected(static_cast<int>(TreeView->GetItems().GetTag(node)));
}

// Sets the model's selection, then looks for the node whose tag is Index and moves the cursor
// there. If no node has that tag, the cursor stays where it is.
void TOpCompareResultsDialog::SelectItem(int Index)
{
  FModel->SetSelected(Index);
  const TUiSimpleTree& items = TreeView->GetItems();
  for (int g = 0; g < items.GetChildCount(nullptr); ++g) {
    PVtNode group = items.GetChild(nullptr, g);
    // Index -1 stands for the group node itself, so a group with two children is checked as -1, 0,
    // 1: heading first, then both children.
    for (int c = -1; c < items.GetChildCount(group); ++c) {
      PVtNode node = c < 0 ? group : items.GetChild(group, c);
      if (items.GetTag(node) != Index) continue;
      TreeView->CmdMoveToNode(node);
    }
  }
}

// The model does the search, starting from the selected item; its selection is then read again and
// the tree's cursor brought to it. When nothing is found the cursor isn't touched.
bool TOpCompareResultsDialog::MoveToDiff(bool Forward)
{
  PVtNode row = nullptr;
  if (!FModel->MoveToDiff(Forward, SelectedItem(), row)) return false;
  SelectItem(FModel->Selected());
  return true;
}

void TOpCompareResultsDialog::OpenSelected()
{
  TFileSessionData data;
  if (OnOpenRequest && FModel->OpenRequest(SelectedItem(), data)) OnOpenRequest(data);
}

void TOpCompareResultsDialog::TreeViewDblClick(void*) { OpenSelected(); }

// ---------------------------------------------------------------------------
// The dialog

TOpCompareDialog::TOpCompareDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialog(AOwner, std::make_unique<TOpCompareDialogModel>(ASession, AOwner))
{
  SetCaption(CompareModel().Caption());
  ActionDescLbl->SetCaption(CompareModel().ActionText());
  // Both arrays follow the order of TDirContentCompareKind, because Bind and KindClick cast the
  // index to that type.
  static constexpr const TVtResourceString* Kinds[] = {&SOpCompareCRC32, &SOpCompareBinary, &SOpCompareRulesBased};
  static constexpr const char* Names[] = {"CRC32Edit", "BinaryEdit", "RulesBasedEdit"};
  for (int k = 0; k < 3; ++k) {
    TUiPanel* row = AddActionRow(22);
    auto* radio = new TUiRadioButton(this);
    radio->SetName(Names[k]);
    radio->SetParent(row);
    radio->SetBounds(72, 0, 300, 19);
    radio->SetCaption(VtLoadResString(*Kinds[k]));
    radio->OnClick = VtMethod<&TOpCompareDialog::KindClick>(this);
    KindEdits[static_cast<std::size_t>(k)] = radio;
  }
  TUiPanel* row = AddActionRow(26);
  ShowResultsDlgEdit = new TUiCheckBox(this);
  ShowResultsDlgEdit->SetName("ShowResultsDlgEdit");
  ShowResultsDlgEdit->SetParent(row);
  ShowResultsDlgEdit->SetBounds(72, 4, 300, 19);
  ShowResultsDlgEdit->SetCaption(VtLoadResString(SOpCompareShowResults));
  ShowResultsDlgEdit->OnClick = VtMethod<&TOpCompareDialog::ShowResultsDlgClick>(this);
  CompareModel().OnGetResultsDlg = VtMethod<&TOpCompareDialog::GetResultsDlg>(this);
  // A bind during the base's constructor can only reach the base's Bind, so the controls made here
  // get their first state from this call.
  Rebind();
}

void TOpCompareDialog::Bind()
{
  TOpBaseDialog::Bind();
  // This box is made after the radio buttons, so once it is set all of KindEdits is filled too. An
  // earlier bind shows just the base part.
  if (!ShowResultsDlgEdit) return;
  for (int k = 0; k < 3; ++k) {
    const TOpDlgControl& kind = CompareModel().KindEdit(static_cast<TDirContentCompareKind>(k));
    KindEdits[static_cast<std::size_t>(k)]->SetEnabled(kind.Enabled);
    KindEdits[static_cast<std::size_t>(k)]->SetChecked2(kind.Checked);
  }
  ShowResultsDlgEdit->SetChecked2(CompareModel().ShowResultsDlgEdit().Checked);
}

// The sender's place in KindEdits gives the kind. Clicks raised while Bind sets the buttons are
// dropped, or they would write to the model and rebind in the middle of a bind.
void TOpCompareDialog::KindClick(void* Sender)
{
  if (Binding()) return;
  for (int k = 0; k < 3; ++k)
    if (Sender == KindEdits[static_cast<std::size_t>(k)]) CompareModel().KindClick(static_cast<TDirContentCompareKind>(k));
  Rebind();
}

void TOpCompareDialog::ShowResultsDlgClick(void*)
{
  if (Binding()) return;
  CompareModel().ShowResultsDlgClick(ShowResultsDlgEdit->Checked());
}

// Results stays null when the view set no handler or returns no window. The view owns the window,
// so the model handed out lives only as long as that window does.
void TOpCompareDialog::GetResultsDlg(void*, TOpCompareResultsModel*& Results)
{
  Results = nullptr;
  if (!OnGetResultsDlg) return;
  if (TOpCompareResultsDialog* dialog = OnGetResultsDlg()) {
    Results = &dialog->Model();
    dialog->Show();
  }
}
