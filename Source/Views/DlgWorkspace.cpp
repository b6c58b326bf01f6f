/*
 * Both dialogs take the same path: a control's handler changes the workspace list in the
 * preferences, saves them and then brings the controls in line. A row of the list view, an entry
 * of either combo box and a workspace in the preferences share one index, so a rename or delete
 * has to be made in all of them. The manager raises FUpdating around its own writes, which keeps
 * the resulting notification from rebuilding controls that the handler is still working with.
 * Answers to questions and posted callbacks arrive after their handler has returned, so they carry
 * a copy of FAlive and test it before touching the dialog.
 */
#include "DlgWorkspace.h"

#include "ActnImages.h"
#include "DvActions.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "DvWorkspaceWindows.h"
#include "DvWorkspaces.h"
#include "UiActions.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiMenus.h"
#include "VtCocoaVirtKeys.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"
#include "ViewGeneral.h"

#include <memory>
#include <string>
#include <utility>

namespace {

// Gap to the dialog's edges at the design size: 313 - 2 * 8 = 297, the width of the controls that
// span a dialog.
constexpr int WsMargin = 8;

// The workspace names in list order.
void FillWorkspaceNames(TStrings& Items)
{
  // Entry i becomes workspace i; RenameSelected and DeleteSelected rely on this when they patch
  // single entries by index.
  const TWorkspaceList& list = GetDvPrefs().Workspaces();
  Items.BeginUpdate();
  Items.Clear();
  for (int i = 0; i < list.GetCount(); ++i) Items.Add(list.GetItems(i)->Name());
  Items.EndUpdate();
}

// Refills Combo's list keeping its text, without its change event.
void RefillNames(TUiComboBox& Combo)
{
  // The text is copied before the entries are cleared and put back afterwards, whether or not it
  // is among the new entries.
  const std::string text = Combo.Text();
  FillWorkspaceNames(Combo.Items());
  Combo.SetText2(text);
}

// Gives a menu caption as plain text for use inside a message: "&Save As..." becomes "Save As".
// Exactly three trailing dots are cut.
std::string CommandName(const TUiAction& Action)
{
  std::string name = VtStripAmpersand(Action.Caption());
  if (name.ends_with("...")) name.resize(name.size() - 3);
  return name;
}

// Whether the action has ShortCut as its key or one of its secondary keys.
bool ActionHasShortCut(TUiAction& Action, TShortCut ShortCut)
{
  // A ShortCut of 0 would match an action that has no key, so callers must rule it out first.
  if (Action.ShortCut() == ShortCut) return true;
  TShortCutList& secondary = Action.SecondaryShortCuts();
  for (int i = 0; i < secondary.Count(); ++i)
    if (static_cast<TShortCut>(secondary.Ints(i)) == ShortCut) return true;
  return false;
}

// The command of any view kind, open or not, whose key ShortCut is as the
// commands file has it; empty when none.
std::string StoredCommandOwner(TShortCut ShortCut)
{
  // Without a commands manager there are no stored keys to ask, which counts as no owner.
  if (!CommandsManager) return {};
  const TCommandsClassList& classes = GetCommandsClasses();
  // One ownerless action serves as a parser: it takes each command's stored keys in turn, so that
  // stored and live commands are compared by the same function.
  TUiAction probe(nullptr);
  for (int c = 0; c < classes.Count(); ++c) {
    auto* commands = dynamic_cast<TCommands*>(CommandsManager->GetInstances(classes.Items(c)));
    if (!commands) continue;
    for (int i = 0; i < commands->Count(); ++i) {
      const TCommandData& data = commands->Items(i).Data;
      probe.SetShortCut(data.ShortCut);
      // The probe is reused, so keys left from the command before would be credited to this one.
      probe.SecondaryShortCuts().Clear();
      // An empty text and "None", in either case of letters, both mean that there are no secondary
      // keys.
      if (!data.SecondaryShortCuts.empty() && !VtAsciiSameText(data.SecondaryShortCuts, "None"))
        probe.SetSecondaryShortCutStr(data.SecondaryShortCuts);
      if (!ActionHasShortCut(probe, ShortCut)) continue;
      const std::string& name = commands->Items(i).Name;
      // The stored data has no caption, so a module of the command's actions is made just to look
      // it up and is freed on return. When there is no module or it lacks the action, the stored
      // name is returned instead.
      std::unique_ptr<TActions> module = commands->ActionsClass() ? commands->ActionsClass()() : nullptr;
      TUiAction* action = module ? module->FindAction(name) : nullptr;
      return action ? CommandName(*action) : name;
    }
  }
  return {};
}

}  // namespace

// Looks in three places and stops at the first match: the actions of open views, the stored
// commands, then the other workspaces. The result is a phrase ready to be put into the "already
// the shortcut of" message.
std::string DvWorkspaceShortCutOwner(TShortCut ShortCut, int Except)
{
  // 0 stands for no shortcut, which any number of commands and workspaces may share; this also
  // lets a shortcut be removed without a conflict.
  if (ShortCut == 0) return {};
  for (TViewForm* form : OpenViewForms())
    for (int t = 0; t < form->GetTabCount(); ++t) {
      auto* view = dynamic_cast<TDvView*>(form->GetViews(t));
      // A tab may hold another kind of view or one without actions; neither can own a key here.
      if (!view || !view->Actions()) continue;
      for (TUiAction* action : view->Actions()->Actions())
        if (ActionHasShortCut(*action, ShortCut))
          return Format(VtLoadResString(SWorkspaceShortCutOfCommand), {CommandName(*action)});
    }
  if (const std::string command = StoredCommandOwner(ShortCut); !command.empty())
    return Format(VtLoadResString(SWorkspaceShortCutOfCommand), {command});
  const TWorkspaceList& list = GetDvPrefs().Workspaces();
  // Except is skipped so that giving a workspace the key it already has is no conflict.
  for (int i = 0; i < list.GetCount(); ++i)
    if (i != Except && list.GetItems(i)->ShortCut() == ShortCut)
      return Format(VtLoadResString(SWorkspaceShortCutOfWorkspace), {list.GetItems(i)->Name()});
  return {};
}

// ---------------------------------------------------------------------------
// TWorkspaceSaveAsDialog

TWorkspaceSaveAsDialog::TWorkspaceSaveAsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("WorkspaceSaveAsDialog");
    SetPixelsPerInch(96);
    SetClientWidth(313);
    SetClientHeight(85);
    EditLbl = new TUiLabel(this);
    EditLbl->SetName("EditLbl");
    EditLbl->SetParent(this);
    EditLbl->SetBounds(WsMargin, WsMargin, 297, 16);
    EditLbl->SetCaption(VtLoadResString(SWorkspaceSaveAsLabel));
    Edit = new TUiComboBox(this);
    Edit->SetName("Edit");
    Edit->SetParent(this);
    Edit->SetAutoComplete(false);
    Edit->SetBounds(WsMargin, 26, 297, 24);
    Edit->SetAnchors({akLeft, akTop, akRight});
    Edit->OnChange = VtMethod<&TWorkspaceSaveAsDialog::EditChange>(this);
    Edit->OnSelect = VtMethod<&TWorkspaceSaveAsDialog::EditSelect>(this);
    Edit->OnKeyPress = VtMethod<&TWorkspaceSaveAsDialog::EditKeyPress>(this);
    EditLbl->SetFocusControl(Edit);
    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    // OK must not close the dialog by itself, because OkClick may first have to ask; StoreInto
    // sets mrOK once the workspace is stored.
    OkBtn->SetModalResult(mrNone);
    OkBtn->OnClick = VtMethod<&TWorkspaceSaveAsDialog::OkClick>(this);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
  });
  SetCaption(VtLoadResString(SWorkspaceSaveAsCaption));
  // Each handler added here must be removed in the destructor, or a later change of the
  // preferences would call into a destroyed dialog.
  GetDvPrefs().OnPropChanged.Add(VtMethod<&TWorkspaceSaveAsDialog::PrefsPropChanged>(this));
  GetDvPrefs().OnPropsChanged.Add(VtMethod<&TWorkspaceSaveAsDialog::PrefsChanged>(this));
}

// Clearing the flag tells a question still open that the dialog is gone; its callback shares
// ownership of the flag and can read it after the dialog is freed.
TWorkspaceSaveAsDialog::~TWorkspaceSaveAsDialog()
{
  *FAlive = false;
  if (!PrefsManager) return;  // the preferences went first, at the program's end
  GetDvPrefs().OnPropChanged.Remove(VtMethod<&TWorkspaceSaveAsDialog::PrefsPropChanged>(this));
  GetDvPrefs().OnPropsChanged.Remove(VtMethod<&TWorkspaceSaveAsDialog::PrefsChanged>(this));
}

void TWorkspaceSaveAsDialog::FillNames() { RefillNames(*Edit); }

void TWorkspaceSaveAsDialog::DoShow()
{
  TDvDialog::DoShow();
  // The names come before the button state, which depends on the text that the refill puts back.
  FillNames();
  EnableControls();
}

void TWorkspaceSaveAsDialog::PrefsPropChanged(void* /*Sender*/, std::int32_t Index)
{
  if (Index == TDvPrefs::ipWorkspaces) FillNames();
}

// This event does not say what changed, so the names are refilled each time.
void TWorkspaceSaveAsDialog::PrefsChanged(void* /*Sender*/) { FillNames(); }

void TWorkspaceSaveAsDialog::EnableControls() { OkBtn->SetEnabled(!Edit->Text().empty()); }

void TWorkspaceSaveAsDialog::EditChange(void* /*Sender*/) { EnableControls(); }

void TWorkspaceSaveAsDialog::EditSelect(void* /*Sender*/)
{
  // The box also selects the entry matching a typed text when it loses the
  // focus (to OK, or to the question): that name was typed, not picked.
  if (!Edit->Focused()) return;
  // A name picked from the list counts as a decision to replace that workspace, so OkClick stores
  // into it without asking.
  FEditClicked = true;
  EnableControls();
}

// A key press after a pick makes the name count as typed again, so an existing workspace is not
// replaced without the question.
void TWorkspaceSaveAsDialog::EditKeyPress(void* /*Sender*/, char& /*Key*/) { FEditClicked = false; }

void TWorkspaceSaveAsDialog::StoreInto(const std::string& Name)
{
  TDvPrefs& prefs = GetDvPrefs();
  TWorkspaceList& list = prefs.Workspaces();
  int index = 0;
  // Find sets index in both cases: to the match, or to the place where the name belongs. With
  // "Alpha" and "Gamma" in the list, "Beta" gives 1 and is inserted between them, so index names
  // the right item below either way.
  if (!list.Find(Name, index)) {
    auto item = std::make_unique<TWorkspaceItem>();
    item->SetName(Name);
    list.Insert(index, std::move(item));
  }
  WorkspaceStore(*list.GetItems(index));
  prefs.Save(true);
  SetModalResult(mrOK);
}

void TWorkspaceSaveAsDialog::OkClick(void* /*Sender*/)
{
  // Keeps the dialog open while the question is up, and for good if the answer is no.
  SetModalResult(mrNone);
  const std::string name = Edit->Text();
  if (name.empty()) return;
  int index = 0;
  // A new name and a picked one are stored at once; only a typed name that already exists goes on
  // to the question.
  if (!GetDvPrefs().Workspaces().Find(name, index) || FEditClicked) {
    StoreInto(name);
    return;
  }
  // The call returns before the user answers. The name is captured by value, so the answer applies
  // to the name that was asked about and not to what the box holds by then.
  DvMessageDlgAsync(this, VtLoadResString(SWorkspaceReplace), mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([this, name, alive = FAlive](TModalResult Result) {
                      if (!*alive) return;
                      if (Result == mrYes)
                        StoreInto(name);
                      else if (Edit->CanFocus())
                        SetActiveControl(Edit);
                    }));
}

// ---------------------------------------------------------------------------
// TWorkspaceManagerDialog

TWorkspaceManagerDialog::TWorkspaceManagerDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // The lower controls are anchored to the bottom and the list to all four sides, so extra height
  // goes to the list.
  Design([this] {
    SetName("WorkspaceManagerDialog");
    SetPixelsPerInch(96);
    SetBorderIcons({biSystemMenu, biHelp});
    SetClientWidth(313);
    SetClientHeight(403);
    ListView = new TUiListView(this);
    ListView->SetName("ListView");
    ListView->SetParent(this);
    ListView->SetBounds(WsMargin, WsMargin, 297, 192);
    ListView->SetAnchors({akLeft, akTop, akRight, akBottom});
    ListView->SetRowSelect(true);
    ListView->Columns().Add()->SetCaption(VtLoadResString(SWorkspaceColName));
    ListView->Columns().Items(0)->SetWidth(173);
    ListView->Columns().Add()->SetCaption(VtLoadResString(SWorkspaceColShortCut));
    ListView->Columns().Items(1)->SetWidth(104);
    ListView->OnSelectItem = VtMethod<&TWorkspaceManagerDialog::ListViewSelectItem>(this);
    ListView->OnEditing = VtMethod<&TWorkspaceManagerDialog::ListViewEditing>(this);
    ListView->OnEdited = VtMethod<&TWorkspaceManagerDialog::ListViewEdited>(this);
    DeleteBtn = new TUiBitBtn(this);
    DeleteBtn->SetName("DeleteBtn");
    DeleteBtn->SetParent(this);
    DeleteBtn->SetHint(VtHintShortcut("Delete", ShortCut(VK_DELETE, {})));
    DeleteBtn->SetShowHint(true);
    // Without an image manager the button is still made, just without a picture.
    if (ImageManager) DeleteBtn->SetImages(ImageManager->MainImages);
    DeleteBtn->SetImageIndex(ActnImg::imgDelete);
    DeleteBtn->SetBounds(WsMargin, 206, 24, 24);
    DeleteBtn->SetAnchors({akLeft, akBottom});
    DeleteBtn->OnClick = VtMethod<&TWorkspaceManagerDialog::DeleteClick>(this);
    ShortCutLbl = new TUiLabel(this);
    ShortCutLbl->SetName("ShortCutLbl");
    ShortCutLbl->SetParent(this);
    ShortCutLbl->SetCaption("&Shortcut:");
    ShortCutLbl->SetBounds(WsMargin, 238, 297, 16);
    ShortCutLbl->SetAnchors({akLeft, akBottom});
    ShortCutRemoveBtn = new TUiButton(this);
    ShortCutRemoveBtn->SetName("ShortCutRemoveBtn");
    ShortCutRemoveBtn->SetParent(this);
    ShortCutRemoveBtn->SetCaption("&Remove");
    // The button spans 225 to 305, ending flush with the list (8 + 297). The shortcut box starts
    // at 8 and is 209 wide, so it ends at 217, 8 before the button.
    ShortCutRemoveBtn->SetBounds(313 - WsMargin - 80, 255, 80, 25);
    ShortCutRemoveBtn->SetAnchors({akRight, akBottom});
    ShortCutRemoveBtn->OnClick = VtMethod<&TWorkspaceManagerDialog::ShortCutRemoveClick>(this);
    ShortCutEdit = new TUiShortCutEdit(this);
    ShortCutEdit->SetName("ShortCutEdit");
    ShortCutEdit->SetParent(this);
    ShortCutEdit->SetBounds(WsMargin, 256, 313 - 2 * WsMargin - 80 - 8, 24);
    ShortCutEdit->SetAnchors({akLeft, akRight, akBottom});
    ShortCutEdit->OnChange = VtMethod<&TWorkspaceManagerDialog::ShortCutEditChange>(this);
    ShortCutLbl->SetFocusControl(ShortCutEdit);
    // Builds one label and combo box pair; the label goes out through Lbl, the box is the result.
    // The label sits 4 lower because it is 16 high beside a box of 24. Both boxes share one change
    // handler.
    const auto combo = [this](const char* LblName, const char* Caption, const char* Name, int Top, TUiLabel*& Lbl) {
      Lbl = new TUiLabel(this);
      Lbl->SetName(LblName);
      Lbl->SetParent(this);
      Lbl->SetCaption(Caption);
      Lbl->SetBounds(WsMargin, Top + 4, 120, 16);
      Lbl->SetAnchors({akLeft, akBottom});
      auto* edit = new TUiComboBox(this);
      edit->SetName(Name);
      edit->SetParent(this);
      edit->SetAutoComplete(false);
      edit->SetBounds(132, Top, 313 - 132 - WsMargin, 24);
      edit->SetAnchors({akLeft, akRight, akBottom});
      edit->OnChange = VtMethod<&TWorkspaceManagerDialog::AutoNameEditChange>(this);
      Lbl->SetFocusControl(edit);
      return edit;
    };
    AutoLoadNameEdit = combo("AutoLoadNameLbl", "On s&tartup, load:", "AutoLoadNameEdit", 292, AutoLoadNameLbl);
    AutoSaveNameEdit = combo("AutoSaveNameLbl", "On &exit, save as:", "AutoSaveNameEdit", 322, AutoSaveNameLbl);
    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);
    ListPopup = new TUiPopupMenu(this);
    ListPopup->SetName("ListPopup");
    const auto item = [this](const char* Name, const char* Caption, TShortCut Key, TNotifyEvent Click) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      menuItem->SetCaption(Caption);
      menuItem->SetShortCut(Key);
      menuItem->OnClick = std::move(Click);
      ListPopup->Items()->Add(menuItem);
      return menuItem;
    };
    DeleteItem = item("DeleteItem", "Delete", ShortCut(VK_DELETE, {}),
                      VtMethod<&TWorkspaceManagerDialog::DeleteClick>(this));
    RenameItem = item("RenameItem", "Rename", ShortCut(VK_F1 + 1, {}),
                      VtMethod<&TWorkspaceManagerDialog::RenameClick>(this));
  });
  SetCaption(VtLoadResString(SWorkspaceManagerCaption));
  SetHelpKeyword("DlgWorkspaceManager");
  GetDvPrefs().OnPropChanged.Add(VtMethod<&TWorkspaceManagerDialog::PrefsPropChanged>(this));
}

TWorkspaceManagerDialog::~TWorkspaceManagerDialog()
{
  *FAlive = false;
  if (!PrefsManager) return;
  GetDvPrefs().OnPropChanged.Remove(VtMethod<&TWorkspaceManagerDialog::PrefsPropChanged>(this));
}

// Loads the controls by acting as if each preference had just changed. The workspaces go first,
// since they fill the lists of both combo boxes; the two texts are then set over them.
void TWorkspaceManagerDialog::DoShow()
{
  TDvDialog::DoShow();
  PrefsPropChanged(nullptr, TDvPrefs::ipWorkspaces);
  PrefsPropChanged(nullptr, TDvPrefs::ipWorkspaceAutoLoadName);
  PrefsPropChanged(nullptr, TDvPrefs::ipWorkspaceAutoSaveName);
}

// SetText2 raises no change event, and that matters: AutoNameEditChange writes both boxes, so an
// event while the first is being loaded would save the second one's not yet loaded text over its
// preference.
void TWorkspaceManagerDialog::SetComboText(TUiComboBox& Combo, const std::string& Text) { Combo.SetText2(Text); }

void TWorkspaceManagerDialog::FillAutoNames()
{
  RefillNames(*AutoLoadNameEdit);
  RefillNames(*AutoSaveNameEdit);
}

void TWorkspaceManagerDialog::PrefsPropChanged(void* /*Sender*/, std::int32_t Index)
{
  // The dialog's own writes end here; the handler that made them updates the controls itself.
  if (FUpdating) return;
  const TDvPrefs& prefs = GetDvPrefs();
  if (Index == TDvPrefs::ipWorkspaceAutoLoadName)
    SetComboText(*AutoLoadNameEdit, prefs.Strs(TDvPrefs::ipWorkspaceAutoLoadName));
  else if (Index == TDvPrefs::ipWorkspaceAutoSaveName)
    SetComboText(*AutoSaveNameEdit, prefs.Strs(TDvPrefs::ipWorkspaceAutoSaveName));
  else if (Index == TDvPrefs::ipWorkspaces) {
    TUiListItem* selected = ListView->GetSelected();
    FCurName = selected ? prefs.Workspaces().GetItems(selected->Index())->Name() : std::string();
    Init();
    FillAutoNames();
  }
}

void TWorkspaceManagerDialog::Init()
{
  const TWorkspaceList& list = GetDvPrefs().Workspaces();
  {
    // Held while the rows are replaced and the selection is set; the guard drops it even when an
    // exception leaves the block. CurChanged runs once afterwards, for the final selection.
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    TUiListItems& items = ListView->GetItems();
    items.BeginUpdate();
    items.Clear();
    for (int i = 0; i < list.GetCount(); ++i) {
      TUiListItem* item = items.Add();
      item->SetCaption(list.GetItems(i)->Name());
      item->SubItems().Add(VtShortcutToText(list.GetItems(i)->ShortCut()));
    }
    items.EndUpdate();
    int index = 0;
    // A failed Find leaves the insertion place in index, which can lie past the last row, so it is
    // set back to the first.
    if (!list.Find(FCurName, index)) index = 0;
    // An empty list has no row 0 to select, hence -1.
    ListView->SetItemIndex(list.GetCount() > 0 ? index : -1);
    ListView->ScrollToCur();
  }
  CurChanged();
}

// Shows the selected workspace's stored shortcut in its row and in the edit. As it reads the
// preferences and not the edit, it also serves to undo a shortcut that was refused.
void TWorkspaceManagerDialog::CurChanged()
{
  TUiListItem* selected = ListView->GetSelected();
  TShortCut shortcut = 0;
  if (selected) {
    shortcut = GetDvPrefs().Workspaces().GetItems(selected->Index())->ShortCut();
    // SetStrings needs an existing entry 0, the shortcut column.
    if (selected->SubItems().Count() == 0) selected->SubItems().Add({});
    selected->SubItems().SetStrings(0, VtShortcutToText(shortcut));
  }
  ShortCutEdit->SetValue(shortcut);
  EnableControls();
}

void TWorkspaceManagerDialog::EnableControls()
{
  const bool selected = ListView->GetSelected() != nullptr;
  ListView->SetPopupMenu(selected ? ListPopup : nullptr);
  DeleteBtn->SetEnabled(selected);
  ShortCutLbl->SetEnabled(selected);
  ShortCutEdit->SetEnabled(selected);
  ShortCutRemoveBtn->SetEnabled(selected && ShortCutEdit->Value() != 0);
  // Delete and Rename are withdrawn while a caption is being edited. Nothing else tracks that
  // state, so both ListViewEditing and ListViewEdited arrange a later call of this method.
  const bool items = selected && !ListView->IsEditing();
  DeleteItem->SetVisible(items);
  RenameItem->SetVisible(items);
}

void TWorkspaceManagerDialog::ListViewSelectItem(void* /*Sender*/, TUiListItem* Item, bool /*Selected*/)
{
  // An event can concern a row that is not the current one; only the focused row's event refreshes
  // the controls.
  if (Item && Item == ListView->ItemFocused()) CurChanged();
}

void TWorkspaceManagerDialog::ListViewEditing(void* /*Sender*/, TUiListItem* /*Item*/, bool& Allowed)
{
  Allowed = true;
  // The edit can begin only after this handler returns with Allowed, so IsEditing is asked later,
  // from a posted call.
  PostCallback([this, alive = FAlive] {
    if (*alive) EnableControls();
  });
}

bool TWorkspaceManagerDialog::RenameSelected(const std::string& S)
{
  TUiListItem* item = ListView->GetSelected();
  if (!item) return false;
  TDvPrefs& prefs = GetDvPrefs();
  TWorkspaceList& list = prefs.Workspaces();
  // Taken before the move; the row and the combo entries are still found under this index.
  const int oldIndex = item->Index();
  TWorkspaceItem& workspace = *list.GetItems(oldIndex);
  if (S.empty() || S == workspace.Name()) {
    item->SetCaption(workspace.Name());
    return false;
  }
  int newIndex = 0;
  // When the name is free, newIndex is where it would go in the list as it stands, with the old
  // entry still in it.
  if (list.Find(S, newIndex)) {
    item->SetCaption(workspace.Name());
    DvMessageDlgAsync(this, VtLoadResString(SWorkspaceNameExists), mtError, {mbOK}, TVtModalResultProc());
    return false;
  }
  // Taking the entry out shifts the later ones down by one. With A, C, E, renaming A to D finds
  // place 2; without A that is 1, which gives C, D, E.
  if (newIndex > oldIndex) --newIndex;
  {
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    list.Move(oldIndex, newIndex);
    list.GetItems(newIndex)->SetName(S);
    prefs.Save(true);
  }
  // The same move is made in both combo boxes as a delete and an insert. Their texts are saved and
  // put back because changing the entries may disturb them.
  for (TUiComboBox* combo : {AutoLoadNameEdit, AutoSaveNameEdit}) {
    const std::string text = combo->Text();
    combo->Items().Delete(oldIndex);
    combo->Items().Insert(newIndex, S);
    combo->SetText2(text);
  }
  // Lets the posted Init select the workspace again under its new name.
  FCurName = S;
  // Init clears the rows, yet this method may be running inside ListViewEdited, where the list
  // view is still finishing the edit of one of them. The rebuild therefore waits until that is
  // over.
  PostCallback([this, alive = FAlive] {
    if (*alive) Init();
  });
  return true;
}

void TWorkspaceManagerDialog::ListViewEdited(void* /*Sender*/, TUiListItem* Item, std::string& Caption)
{
  // Copied before the rename, since the workspace's own name may change in the next line.
  const std::string old = GetDvPrefs().Workspaces().GetItems(Item->Index())->Name();
  // Caption goes back to the list view, so a refused name has to be replaced by the old one here
  // as well as in the row.
  if (!RenameSelected(Caption)) Caption = old;
  PostCallback([this, alive = FAlive] {
    if (*alive) EnableControls();
  });
}

void TWorkspaceManagerDialog::RenameClick(void* /*Sender*/)
{
  // Only opens the editor in the row; the rename itself happens in ListViewEdited when the edit
  // ends.
  if (TUiListItem* item = ListView->GetSelected()) item->EditCaption();
}

void TWorkspaceManagerDialog::DeleteSelected()
{
  TUiListItem* item = ListView->GetSelected();
  if (!item) return;
  // Kept in a local because the row is freed below while the index is still needed for the combo
  // boxes.
  const int index = item->Index();
  TDvPrefs& prefs = GetDvPrefs();
  {
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    prefs.Workspaces().Delete(index);
    prefs.Save(true);
  }
  {
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    item->Delete();
    // The row after the deleted one has moved into its index and gets selected. Deleting the last
    // of three rows leaves index 2 with a count of 2, so nothing is selected.
    ListView->SetItemIndex(index < ListView->GetItems().Count() ? index : -1);
  }
  for (TUiComboBox* combo : {AutoLoadNameEdit, AutoSaveNameEdit}) {
    const std::string text = combo->Text();
    combo->Items().Delete(index);
    combo->SetText2(text);
  }
  // The selection was changed while IgnoreChanges was set, so the shortcut edit and the buttons
  // are brought up to date here.
  CurChanged();
}

void TWorkspaceManagerDialog::DeleteClick(void* /*Sender*/)
{
  TUiListItem* item = ListView->GetSelected();
  if (!item) return;
  const std::string name = GetDvPrefs().Workspaces().GetItems(item->Index())->Name();
  // The name is user text; VtAllowAmpersand keeps an "&" in it from being taken as an accelerator
  // mark.
  DvMessageDlgAsync(this, VtLoadResString(SWorkspaceDelete) + "\n\n" + VtAllowAmpersand(name), mtConfirmation,
                    {mbYes, mbNo}, TVtModalResultProc([this, name, alive = FAlive](TModalResult Result) {
                      if (!*alive || Result != mrYes) return;
                      // The list may have changed while the question was open.
                      TUiListItem* current = ListView->GetSelected();
                      // Deletes only if the row selected now still carries the name that was
                      // confirmed; otherwise the answer is dropped.
                      if (current && GetDvPrefs().Workspaces().GetItems(current->Index())->Name() == name)
                        DeleteSelected();
                    }));
}

void TWorkspaceManagerDialog::ShortCutEditChange(void* /*Sender*/)
{
  TUiListItem* item = ListView->GetSelected();
  if (!item) return;
  const int index = item->Index();
  TDvPrefs& prefs = GetDvPrefs();
  // Kept in a local: on a refusal CurChanged puts the stored key back into the edit, and the
  // message after it must still name the refused one.
  const TShortCut shortcut = ShortCutEdit->Value();
  if (const std::string owner = DvWorkspaceShortCutOwner(shortcut, index); !owner.empty()) {
    // One key, one command: the workspace keeps its shortcut.
    CurChanged();
    DvMessageDlgAsync(this, Format(VtLoadResString(SWorkspaceShortCutTaken), {VtShortcutToText(shortcut), owner}),
                      mtError, {mbOK}, TVtModalResultProc());
    return;
  }
  {
    // The new key is written without a rebuild of the list; CurChanged below updates the one row
    // it concerns.
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    prefs.Workspaces().GetItems(index)->SetShortCut(shortcut);
    prefs.Save(true);
  }
  CurChanged();
}

// Goes through the edit's change event, so ShortCutEditChange stores and saves the empty shortcut
// like any other; 0 never has an owner, so it is not refused.
void TWorkspaceManagerDialog::ShortCutRemoveClick(void* /*Sender*/) { ShortCutEdit->ChangeValue(0); }

void TWorkspaceManagerDialog::AutoNameEditChange(void* /*Sender*/)
{
  TDvPrefs& prefs = GetDvPrefs();
  FUpdating = true;
  auto restore = VtOnScopeExit([this] { FUpdating = false; });
  // Both names are written whichever box changed, so both boxes must already show their
  // preferences, which DoShow sees to.
  prefs.SetStrs(TDvPrefs::ipWorkspaceAutoLoadName, AutoLoadNameEdit->Text());
  prefs.SetStrs(TDvPrefs::ipWorkspaceAutoSaveName, AutoSaveNameEdit->Text());
  prefs.Save(true);
}

