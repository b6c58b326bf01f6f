/*
 * Shows the saved formats in store order, followed by one "Everything Else" row per format class
 * that has a default, and edits the selected one on pages beside the list. Selecting a row leads
 * to EditInit, which loads a private format instance into the frame list; an edit sets FModified,
 * which locks the list until EditSave or EditCancelClick clears it. Because row index and store
 * index are the same for saved formats, each change of order or number is made in both. FUpdating
 * mutes the store's notices during such changes, IgnoreChanges mutes the list's own events, and
 * EnableControls is run afterwards to bring the buttons and menus in line.
 */
#include "DlgFileFormatManager.h"

#include "ActnGeneral.h"
#include "ActnImages.h"
#include "DlgFileFormatSaveAs.h"
#include "DlgListPanes.h"
#include "DlgSession.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvState.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiListBox.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

constinit const TVtPersistentClassRec TFileFormatManagerState::ClassRec =
    ListWidthStateClassRec<TFileFormatManagerState>("TFileFormatManagerState");

namespace {
// Registers the state class during static initialization, before a dialog can ask for its State.
const TPrefsClassRegistration<TFileFormatManagerState> FileFormatManagerStateRegistration(GetStateClasses());

// Design sizes (pixels at 96 per inch): the client, less the bottom row the
// link replaces, and the space the pages keep at least.
constexpr int DesignWidth = 672;
// The client is 490 high; less the 8 pixel link panel this gives the listHeight of 482 used in the
// constructor.
constexpr int DesignHeight = 590 - 100;
constexpr int DesignMinWidth = 417;
constexpr int DesignMinHeight = 473 - 100;
constexpr int Margin = 8;
constexpr int BtnHeight = ListPanesBtnHeight;
constexpr int MinPageWidth = 281;
constexpr int ListDesignWidth = 200;

// The format classes with an "Everything Else" entry: all but the external
// kinds (which have no class default).
bool HasDefault(const TFileFormatClassRec* Class)
{
  return Class && !Class->InheritsFrom(&TBasicFileFormat::ClassRec);
}

// Creates a throwaway format just to ask for its image. A stored format whose class is unknown
// gets the delete image, and a class that cannot be instantiated gets -1 instead of letting the
// exception out.
TImageIndex ClassImage(const TFileFormatClassRec* Class)
{
  if (!Class) return ActnImg::imgDelete;
  try {
    return Class->CreateFormat()->ImageIndex();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TFileFormatManagerDialog::TFileFormatManagerDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // Everything in this block is in design pixels at 96 per inch. Sizes set after it, such as the
  // constraints and the stored list width, go through ScaleValue instead.
  Design([this] {
    SetName("FileFormatManagerDialog");
    SetPixelsPerInch(96);
    SetBorderIcons({biSystemMenu, biHelp});
    SetClientWidth(DesignWidth);
    SetClientHeight(DesignHeight);
    LinkPanel = new TUiPanel(this);
    LinkPanel->SetName("LinkPanel");
    LinkPanel->SetParent(this);
    LinkPanel->SetBevelOuter(bvNone);
    LinkPanel->SetHeight(Margin);
    LinkPanel->SetAlign(alBottom);
    ListPanel = ListPanesPanel(*this, this, "ListPanel", alLeft);
    ListPanel->SetWidth(ListDesignWidth);
    Splitter = ListPanesSplitter(*this, this, ListDesignWidth, Margin,
                                 VtMethod<&TFileFormatManagerDialog::SplitterCanResize>(this),
                                 VtMethod<&TFileFormatManagerDialog::SplitterMoved>(this));
    const int listHeight = DesignHeight - Margin;
    ListView = new TUiListView(this);
    ListView->SetName("ListView");
    ListView->SetParent(ListPanel);
    // The list ends one Margin above the button row: its bottom is listHeight - 8 - BtnHeight - 6,
    // and the buttons start at listHeight - 6 - BtnHeight.
    ListView->SetBounds(Margin, Margin, ListDesignWidth - Margin, listHeight - 2 * Margin - BtnHeight - 6);
    ListView->SetAnchors({akLeft, akTop, akRight, akBottom});
    ListView->SetCheckboxes(true);
    ListView->SetRowSelect(true);
    if (ImageManager) ListView->SetSmallImages(ImageManager->MainImages);
    ListView->Columns().Add()->SetCaption(VtLoadResString(SFileFormatName));
    ListView->Columns().Add()->SetCaption(VtLoadResString(SFileFormatMask));
    ListView->OnSelectItem = VtMethod<&TFileFormatManagerDialog::ListViewSelectItem>(this);
    ListView->OnChecked = VtMethod<&TFileFormatManagerDialog::ListViewChecked>(this);
    ListView->OnEditing = VtMethod<&TFileFormatManagerDialog::ListViewEditing>(this);
    ListView->OnEdited = VtMethod<&TFileFormatManagerDialog::ListViewEdited>(this);
    ListView->OnCustomDrawSubItem = VtMethod<&TFileFormatManagerDialog::ListViewCustomDrawSubItem>(this);
    ListView->SetDragMode(dmAutomatic);
    ListView->OnDragOver = VtMethod<&TFileFormatManagerDialog::ListViewDragOver>(this);
    ListView->OnDragDrop = VtMethod<&TFileFormatManagerDialog::ListViewDragDrop>(this);
    NewBtn = ListPanesBitBtn(*this, ListPanel, "NewBtn", "New (Insert)", -1, VtMethod<&TFileFormatManagerDialog::NewClick>(this));
    NewBtn->SetCaption("New");
    DeleteBtn = ListPanesBitBtn(*this, ListPanel, "DeleteBtn", "Delete (Delete)", ActnImg::imgDelete,
                          VtMethod<&TFileFormatManagerDialog::DeleteClick>(this));
    MoveUpBtn = ListPanesBitBtn(*this, ListPanel, "MoveUpBtn", "Move Up (Ctrl+Up)", ActnImg::imgUp,
                          VtMethod<&TFileFormatManagerDialog::MoveUpClick>(this));
    MoveDownBtn = ListPanesBitBtn(*this, ListPanel, "MoveDownBtn", "Move Down (Ctrl+Down)", ActnImg::imgDown,
                            VtMethod<&TFileFormatManagerDialog::MoveDownClick>(this));
    ListPopup = new TUiPopupMenu(this);
    ListPopup->SetName("ListPopup");
    // Makes a menu item owned by the dialog and appends it to Menu. A Key of 0 means no shortcut.
    const auto item = [this](TMenuItem* Menu, const char* Name, const char* Caption, TShortCut Key,
                             TNotifyEvent Click) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      menuItem->SetCaption(Caption);
      if (Key) menuItem->SetShortCut(Key);
      menuItem->OnClick = std::move(Click);
      Menu->Add(menuItem);
      return menuItem;
    };
    // Has no click handler of its own: FillNewItems below hangs the format classes under it as a
    // submenu.
    NewListItem = item(ListPopup->Items(), "NewListItem", "New", 0, {});
    MoveUpItem = item(ListPopup->Items(), "MoveUpItem", "Move Up", ShortCut(VK_UP, {ssCtrl}),
                      VtMethod<&TFileFormatManagerDialog::MoveUpClick>(this));
    MoveDownItem = item(ListPopup->Items(), "MoveDownItem", "Move Down", ShortCut(VK_DOWN, {ssCtrl}),
                        VtMethod<&TFileFormatManagerDialog::MoveDownClick>(this));
    DeleteItem = item(ListPopup->Items(), "DeleteItem", "Delete", ShortCut(VK_DELETE, {}),
                      VtMethod<&TFileFormatManagerDialog::DeleteClick>(this));
    // Function key codes are consecutive, so this is F2.
    RenameItem = item(ListPopup->Items(), "RenameItem", "Rename", ShortCut(VK_F1 + 1, {}),
                      VtMethod<&TFileFormatManagerDialog::RenameClick>(this));
    ListView->SetPopupMenu(ListPopup);
    FillNewItems(*NewListItem);
    // FillNewItems has just counted the classes that can be created. With two or more the New
    // button drops down a menu of them; with a single class there is no NewPopup and NewClick
    // creates the format directly.
    if (FNewClasses.size() >= 2) {
      NewPopup = new TUiPopupMenu(this);
      NewPopup->SetName("NewPopup");
      FillNewItems(*NewPopup->Items());
      NewBtn->SetPopupMenu(NewPopup);
      NewBtn->SetDropDown(true);
      NewBtn->SetDropDownOnClick(true);
    }
    {
      // Laid out from the left with gaps of 6: New is 60 wide at 8, so Delete starts at 74, and
      // the square buttons follow.
      int left = Margin;
      for (TUiBitBtn* b : {NewBtn, DeleteBtn, MoveUpBtn, MoveDownBtn}) {
        const int width = b == NewBtn ? 60 : BtnHeight;
        b->SetBounds(left, listHeight - 6 - BtnHeight, width, BtnHeight);
        b->SetAnchors({akLeft, akBottom});
        left += width + 6;
      }
    }
    EditPanel = ListPanesPanel(*this, this, "EditPanel", alClient);
    const int editWidth = DesignWidth - ListDesignWidth - Margin;
    EditPageControl = new TUiPageControl(this);
    EditPageControl->SetName("EditPageControl");
    EditPageControl->SetParent(EditPanel);
    EditPageControl->SetBounds(0, Margin, editWidth - Margin, listHeight - 2 * Margin - BtnHeight - 6);
    EditPageControl->SetAnchors({akLeft, akTop, akRight, akBottom});
    EditResBtn = ListPanesButton(*this, EditPanel, "EditResBtn", "Factory &Defaults",
                           VtMethod<&TFileFormatManagerDialog::EditResClick>(this));
    const TListPanesSaveBtns save = ListPanesSaveButtons(*this, EditPanel,
                                                         VtMethod<&TFileFormatManagerDialog::EditSaveClick>(this),
                                                         VtMethod<&TFileFormatManagerDialog::EditSaveAsClick>(this),
                                                         VtMethod<&TFileFormatManagerDialog::EditCancelClick>(this));
    EditSaveBtn = save.Save;
    EditSaveAsBtn = save.SaveAs;
    EditCancelBtn = save.Cancel;
    {
      const int top = listHeight - 6 - BtnHeight;
      EditResBtn->SetBounds(0, top, 120, BtnHeight);
      EditResBtn->SetAnchors({akLeft, akBottom});
      // Laid out from the right, hence the reversed order. With editWidth 464 the right edge is
      // 456: Cancel takes 366 to 456, Save As 268 to 358 and Save 170 to 260, clear of the
      // defaults button that ends at 120.
      int right = editWidth - Margin;
      for (TUiButton* b : {EditCancelBtn, EditSaveAsBtn, EditSaveBtn}) {
        right -= 90;
        b->SetBounds(right, top, 90, BtnHeight);
        b->SetAnchors({akRight, akBottom});
        right -= Margin;
      }
    }
    // Without a web address there is no label, and the link panel stays a plain margin of 8
    // pixels. With one it grows to the label's height plus 20, and to 30 at least.
    if (const std::string site = DvMakerWebAddress(); !site.empty()) {
      LinkLbl = new TUiLinkLabel(this);
      LinkLbl->SetName("LinkLbl");
      LinkLbl->SetParent(LinkPanel);
      LinkLbl->SetAutoSize(true);
      LinkLbl->SetCaption(::Format(VtLoadResString(SFileFormatMoreFormats), {site + "/formats_mac5"}));
      LinkLbl->SetLeft(38);
      LinkLbl->SetTop(10);
      LinkPanel->SetHeight(std::max(30, LinkLbl->Height() + 20));
    }
  });
  SetCaption(VtLoadResString(SFileFormatManagerCaption));
  SetHelpKeyword("DlgFileFormatManager");
  Constraints().SetMinWidth(ScaleValue(this, DesignMinWidth));
  Constraints().SetMinHeight(ScaleValue(this, DesignMinHeight));
  // Has to exist before Init, since EditInit and EnableControls both use it without a null check.
  FFrameList = std::make_unique<TFileFormatFrameList>(EditPageControl);
  FFrameList->OnSomethingChanged = VtMethod<&TFileFormatManagerDialog::EditSomethingChanged>(this);
  FileFormatManager().ChangeListeners.Add(VtMethod<&TFileFormatManagerDialog::FileFormatManagerChanged>(this));
  // The width is stored in design pixels, so it is scaled for the current display here.
  ListPanel->SetWidth(ScaleValue(this, State().ListWidth()));
  Init();
  EnableControls();
}

// FAlive is cleared so that message box and Save As callbacks that outlive the dialog do nothing.
// FreeFormat needs the frame list to clear the pages, so the list is destroyed after it.
TFileFormatManagerDialog::~TFileFormatManagerDialog()
{
  *FAlive = false;
  FileFormatManager().ChangeListeners.Remove(VtMethod<&TFileFormatManagerDialog::FileFormatManagerChanged>(this));
  FreeFormat();
  FFrameList.reset();
}

void TFileFormatManagerDialog::ShowModalAsyncEx(TComponent* AOwner, const TFileFormatClassRec* FormatClass,
                                                const std::string& Name)
{
  auto* dialog = new TFileFormatManagerDialog(AOwner);
  dialog->Autorelease();
  // Without a class the selection made by Init in the constructor stands.
  if (FormatClass) dialog->SelectFormat(FormatClass, Name);
  dialog->ShowModalAsync(TVtModalResultProc());
}

TFileFormatManagerState& TFileFormatManagerDialog::State() { return GetInstance<TFileFormatManagerState>(*StateManager); }

// Rows below this index are saved formats and share their index with the store; rows from it on
// are "Everything Else". With 5 rows of which 2 are defaults it is 3, so rows 0 to 2 are saved. It
// follows the list's row count, so it is already one lower right after a row is deleted.
int TFileFormatManagerDialog::SavedCount() const { return ListView->GetItems().Count() - FDefaultCount; }

// The default rows lie beyond the end of FUndetectable and so answer false. The enabled flag is
// read from the store at each call, while the undetectable flag comes from the cached copy.
bool TFileFormatManagerDialog::MaskInRed(int Index) const
{
  return Index >= 0 && Index < static_cast<int>(FUndetectable.size()) && FUndetectable[static_cast<std::size_t>(Index)] &&
         FileFormatManager().GetEnabled(Index);
}

// The order matters: the pages let go of the format, the frame list's plain pointer is cleared and
// the store forgets the instance, and only then is it destroyed. Does nothing when no format is
// loaded.
void TFileFormatManagerDialog::FreeFormat()
{
  if (!FFormat) return;
  FFrameList->Clear();
  FFrameList->Format = nullptr;
  FileFormatManager().InstanceRemove(FFormat.get());
  FFormat.reset();
}

// Selects the row of a saved format, or of the class's "Everything Else" when Name is empty, and
// loads it. Unsaved edits or a format that is not found leave the selection as it is.
void TFileFormatManagerDialog::SelectFormat(const TFileFormatClassRec* FormatClass, const std::string& Name)
{
  if (FModified || !FormatClass) return;
  int index = -1;
  if (!Name.empty()) {
    // The store's index serves directly as the row index.
    index = FileFormatManager().IndexOf(FormatClass->ClassName, Name, false);
  } else {
    TUiListItems& items = ListView->GetItems();
    for (int i = SavedCount(); i < items.Count(); ++i)
      if (items.GetItems(i)->Data() == FormatClass) index = i;
  }
  if (index < 0) return;
  {
    // The list's selection event is muted so that the pages are loaded once, by the EditInit
    // below.
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    ListView->SetItemIndex(index);
  }
  EditInit(nullptr);
  EnableControls();
}

// Copies the store's flags so that drawing a row needs just a lookup. It has to run after each
// change to the store's order, number or enabled flags, or the red masks would belong to other
// rows; the repaint is needed because the colour is only applied while drawing.
void TFileFormatManagerDialog::UndetectableChanged()
{
  TFileFormatManager& store = FileFormatManager();
  FUndetectable.assign(static_cast<std::size_t>(store.GetCount()), false);
  for (int i = 0; i < store.GetCount(); ++i) FUndetectable[static_cast<std::size_t>(i)] = store.GetUndetectable(i);
  ListView->Invalidate();
}

// Rebuilds the rows from the store and selects the same format again, recognised by class and name
// since its index may have changed. The pages are reloaded only when that format is gone and
// nothing is being edited; callers that need a fresh load call EditInit themselves.
void TFileFormatManagerDialog::Init()
{
  TFileFormatManager& store = FileFormatManager();
  // What to select again.
  std::string className, name;
  bool remembered = false;
  // The format on the pages takes precedence over the selected row.
  if (FFormat) {
    className = FFormat->ClassName();
    name = FFormat->Name();
    remembered = true;
  } else if (TUiListItem* item = ListView->GetSelected()) {
    const int index = item->Index();
    if (index < SavedCount()) {
      // The row's index may no longer match a store that has changed, so the format is looked up
      // by its element. A negative result means it was removed, and then nothing is remembered.
      const int stored = store.IndexOf(static_cast<const TVtXMLElement*>(item->Data()));
      if (stored >= 0) {
        className = store.GetFormatClassNames(stored);
        name = store.GetNames(stored);
        remembered = true;
      }
    } else {
      className = static_cast<const TFileFormatClassRec*>(item->Data())->ClassName;
      remembered = true;
    }
  }
  int selected = -1;
  TUiListItems& items = ListView->GetItems();
  {
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    items.BeginUpdate();
    auto end = VtOnScopeExit([&items] { items.EndUpdate(); });
    items.Clear();
    for (int i = 0; i < store.GetCount(); ++i) {
      TUiListItem* item = items.Add();
      const TFileFormatClassRec* cls = store.GetFormatClass(i);
      item->SetCaption(store.GetCaption(i));
      item->SubItems().Add(store.GetMask(i));
      item->SetChecked(store.GetEnabled(i));
      // A saved row carries its XML element, a default row its class record. SavedCount is what
      // tells them apart, so it has to be checked before Data is cast.
      item->SetData(store.GetItems(i));
      item->SetImageIndex(ClassImage(cls));
      if (remembered && selected < 0 && className == store.GetFormatClassNames(i) && name == store.GetNames(i))
        selected = i;
    }
    // The defaults are appended after the last saved row and counted as they are added; SavedCount
    // depends on both.
    FDefaultCount = 0;
    TFileFormatClassList& classes = GetFileFormatClasses();
    for (int c = 0; c < classes.Count(); ++c) {
      const TFileFormatClassRec* cls = classes.Items(c);
      if (!HasDefault(cls)) continue;
      TUiListItem* item = items.Add();
      item->SetCaption(VtLoadResString(SFileFormatEverythingElse));
      item->SubItems().Add("*.*");
      item->SetChecked(true);
      // The cast is only there because the list keeps a non-const pointer; every use casts it back
      // to const.
      item->SetData(const_cast<TFileFormatClassRec*>(cls));
      item->SetImageIndex(ClassImage(cls));
      ++FDefaultCount;
      // An empty name stands for the class default, so only such a remembered entry can match
      // here.
      if (remembered && selected < 0 && name.empty() && className == cls->ClassName) selected = item->Index();
    }
  }
  UndetectableChanged();
  {
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    // Falls back to the first row when the remembered format is gone or there was none.
    ListView->SetItemIndex(selected >= 0 ? selected : 0);
    ListView->ScrollToCur();
  }
  if (selected < 0 && !FModified) EditInit(nullptr);
}

// Loads the pages. A given FormatClass starts a new, unnamed format of that class; nullptr loads
// the selected row, either a saved format by name or a class default with an empty name. With no
// selection, or a row whose class is unknown, the pages are emptied.
void TFileFormatManagerDialog::EditInit(const TFileFormatClassRec* FormatClass)
{
  // Filling the controls raises change events; this flag makes EditSomethingChanged ignore them,
  // so that loading does not count as an edit.
  FEditIniting = true;
  auto done = VtOnScopeExit([this] { FEditIniting = false; });
  TFileFormatManager& store = FileFormatManager();
  const TFileFormatClassRec* cls = FormatClass;
  std::string name;
  bool hasRes = false;
  bool classDefault = false;
  if (!FormatClass) {
    if (TUiListItem* item = ListView->GetSelected()) {
      const int index = item->Index();
      if (index < SavedCount()) {
        cls = store.GetFormatClass(index);
        name = store.GetNames(index);
        hasRes = cls && store.ResNodeOf(index);
      } else {
        cls = static_cast<const TFileFormatClassRec*>(item->Data());
        classDefault = true;
        // A class default can always be set back to factory values; a saved format only when the
        // store has a factory node for it.
        hasRes = true;
      }
    }
  }
  // Pages are rebuilt only when the class differs. Moving between two formats of one class keeps
  // the frames and just reopens the instance with another name.
  const bool classChanged = !FFormat || FFormat->FormatClass() != cls;
  if (classChanged) {
    EditPageControl->BeginUpdate();
    auto end = VtOnScopeExit([this] { EditPageControl->EndUpdate(); });
    FreeFormat();
    if (cls) {
      FFormat = cls->CreateFormat();
      // Registered so that the store knows this instance; FreeFormat has to undo it before the
      // instance is destroyed.
      store.InstanceAdd(FFormat.get());
      FFrameList->Format = FFormat.get();
      FFrameList->FormatChanged(true);
    }
  }
  if (FFormat) {
    // The empty name of a class default is a real target for Open, whereas without classDefault an
    // empty name means a new format.
    if (!name.empty() || classDefault)
      FFormat->Open(name);
    else
      FFormat->New();
    FFrameList->Init();
    if (EditPageControl->ActivePageIndex() < 0 && EditPageControl->PageCount() > 0)
      EditPageControl->SetActivePageIndex(0);
  }
  // The factory copy is dropped when the entry has none or belongs to another class. Otherwise it
  // is kept and reopened only for a different name. Its presence is what makes the Factory
  // Defaults button visible.
  if (!hasRes || !FFormat || (FResFormat && FResFormat->FormatClass() != cls)) FResFormat.reset();
  if (hasRes && FFormat) {
    if (!FResFormat) {
      FResFormat = cls->CreateFormat();
      FResFormat->OpenRes(name);
    } else if (FResFormat->Name() != name) {
      FResFormat->OpenRes(name);
    }
  }
}

// Derives every button and menu state from FModified, the selected row and the pages, so it can be
// called again at any time. While there are unsaved edits the list and the buttons that change it
// are disabled, which keeps the edited format and the selected row together.
void TFileFormatManagerDialog::EnableControls()
{
  const int i = ListView->ItemIndex();
  const int n = SavedCount();
  ListView->SetEnabled(!FModified);
  NewBtn->SetEnabled(!FModified);
  DeleteBtn->SetEnabled(!FModified && i >= 0 && i < n);
  MoveUpBtn->SetEnabled(!FModified && i >= 1 && i < n);
  // The last saved row cannot move down, as the defaults follow it: with 3 saved formats, rows 0
  // and 1 can.
  MoveDownBtn->SetEnabled(!FModified && i >= 0 && i < n - 1);
  EditResBtn->SetVisible(FResFormat != nullptr);
  EditResBtn->SetEnabled(FResFormat && !FFrameList->Equals(*FResFormat));
  // A page refusing its controls keeps them from being saved.
  const bool refused = FFrameList->RefusingIndex() >= 0;
  EditSaveBtn->SetEnabled(FModified && !refused);
  // Enter triggers Save only while there is something to save.
  EditSaveBtn->SetDefault(FModified);
  EditSaveAsBtn->SetEnabled(FFormat != nullptr && !refused);
  EditCancelBtn->SetEnabled(FModified);
  const bool editing = ListView->TListView::IsEditing();
  // Items that do not apply are hidden. While a caption is being edited they stay visible but
  // disabled, so that their shortcuts, such as Delete, do not act on the entry instead of the
  // text.
  const auto show = [editing](TUiMenuItem* Item, bool Applies) {
    Item->SetVisible(Applies);
    Item->SetEnabled(Applies && !editing);
  };
  show(NewListItem, !FModified);
  show(MoveUpItem, !FModified && i >= 1 && i < n);
  show(MoveDownItem, !FModified && i >= 0 && i < n - 1);
  show(DeleteItem, !FModified && i >= 0 && i < n);
  RenameItem->SetVisible(FFormat && !FFormat->IsDefault() && i >= 0 && i < n);
  RenameItem->SetEnabled(RenameItem->Visible() && !FModified && !editing);
}

void TFileFormatManagerDialog::EditSomethingChanged(void* /*Sender*/)
{
  if (FEditIniting) return;
  FModified = true;
  EnableControls();
}

// Puts an empty format of the class on the pages without adding a row. The selected row stays
// selected, so Cancel returns to it.
void TFileFormatManagerDialog::NewFormat(const TFileFormatClassRec* Class)
{
  if (FModified || !Class) return;
  EditInit(Class);
  // Set by hand, because EditInit suppresses change events. It locks the list and enables Save
  // before anything has been typed.
  FModified = true;
  EnableControls();
  FFrameList->SetFocus();
}

// Adds one item per class that can be created. It runs once for the context menu and perhaps again
// for the button's menu; both runs skip the same classes, so the rebuilt FNewClasses fits both
// menus.
void TFileFormatManagerDialog::FillNewItems(TMenuItem& Menu)
{
  FNewClasses.clear();
  TFileFormatClassList& classes = GetFileFormatClasses();
  for (int c = 0; c < classes.Count(); ++c) {
    const TFileFormatClassRec* cls = classes.Items(c);
    std::string title;
    try {
      title = cls->ClassTitle();
    } catch (const std::exception&) {
      continue;  // an abstract class
    }
    FNewClasses.push_back(cls);
    auto* menuItem = new TUiMenuItem(this);
    menuItem->SetCaption(title);
    menuItem->SetImageIndex(ClassImage(cls));
    menuItem->OnClick = VtMethod<&TFileFormatManagerDialog::NewItemClick>(this);
    Menu.Add(menuItem);
  }
}

void TFileFormatManagerDialog::NewItemClick(void* Sender)
{
  auto* menuItem = static_cast<TMenuItem*>(Sender);
  // The position in the menu is the index into FNewClasses. An additional item or separator placed
  // before the classes in either menu would shift this mapping.
  const int index = menuItem ? menuItem->MenuIndex() : -1;
  if (index >= 0 && index < static_cast<int>(FNewClasses.size()))
    NewFormat(FNewClasses[static_cast<std::size_t>(index)]);
}

void TFileFormatManagerDialog::RenameClick(void* /*Sender*/)
{
  if (TUiListItem* item = ListView->GetSelected()) item->EditCaption();
}

void TFileFormatManagerDialog::NewClick(void* /*Sender*/)
{
  if (NewPopup) return;  // the drop-down offers the classes

  // The text kind when it is registered, else the first class with pages.
  const TFileFormatClassRec* cls = DefaultFileFormatClass();
  if (!cls && GetFileFormatClasses().Count() > 0) cls = GetFileFormatClasses().Items(0);
  NewFormat(cls);
}

// Applies the pages and saves the format, under its present name when Name is empty. False means
// that a page refused its controls or the save failed; FModified is then still set and the list
// stays locked.
bool TFileFormatManagerDialog::EditSave(const std::string& Name)
{
  if (!FFormat || !DvSettingsCanApply(*FFrameList)) return false;
  // Taken before Save, which may give the format a name.
  const bool hadName = !FFormat->Name().empty();
  try {
    if (FModified) FFrameList->Apply();
    FFormat->Save(Name);
  } catch (const std::exception& E) {
    // The store's file stays as it was; the pages keep what was typed.
    DvMessageDlgAsync(this, E.what(), mtError, {mbOK}, TVtModalResultProc());
    return false;
  }
  // Cleared before Init and EnableControls, both of which behave differently while edits are
  // pending.
  FModified = false;
  // A first name or a new name can mean another row, so the list is rebuilt and the pages are
  // loaded from the row selected then.
  if (!hadName || !Name.empty()) {
    Init();
    EditInit(nullptr);
  }
  EnableControls();
  if (ListView->CanFocus()) ListView->SetFocus();
  return true;
}

void TFileFormatManagerDialog::EditSaveClick(void* /*Sender*/) { EditSave({}); }

void TFileFormatManagerDialog::EditSaveAsClick(void* /*Sender*/)
{
  if (!FFormat) return;
  // The callback holds its own reference to the alive flag, so it can test it even after the
  // dialog has been destroyed.
  TFileFormatSaveAsDialog::ShowModalAsyncEx(this, *FFormat, [this, alive = FAlive](bool Ok, const std::string& Name) {
    if (*alive && Ok) EditSave(Name);
  });
}

void TFileFormatManagerDialog::EditCancelClick(void* /*Sender*/)
{
  // Edits are dropped by reloading the selected row over them; for a new format this also brings
  // back the pages of the entry selected before.
  FModified = false;
  EditInit(nullptr);
  EnableControls();
  if (ListView->CanFocus()) ListView->SetFocus();
}

// Puts the factory values on the pages and leaves saving to the Save button. EnableControls
// disables this button once the pages equal those values.
void TFileFormatManagerDialog::EditResClick(void* /*Sender*/)
{
  if (!FResFormat) return;
  FFrameList->Edit(*FResFormat);
}

// Changes the flag in the store and then the check box. Indexes outside the store and formats of
// an unknown class are ignored.
void TFileFormatManagerDialog::SetFormatEnabled(int Index, bool Value)
{
  TFileFormatManager& store = FileFormatManager();
  if (Index < 0 || Index >= store.GetCount() || !store.GetFormatClass(Index)) return;
  {
    // Without this the store's notice would reach FileFormatManagerChanged and rebuild the list in
    // the middle of the change.
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    store.SetEnabled(Index, Value);
  }
  if (Index < ListView->GetItems().Count()) {
    // Setting the box must not come back as a click through ListViewChecked.
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    ListView->GetItems().GetItems(Index)->SetChecked(Value);
  }
  UndetectableChanged();
}

void TFileFormatManagerDialog::ListViewChecked(void* /*Sender*/, TUiListItem* Item, bool Checked)
{
  const int index = Item->Index();
  TFileFormatManager& store = FileFormatManager();
  if (index >= SavedCount() || !store.GetFormatClass(index)) {
    // "Everything Else" stays on; an unsupported format keeps its flag.
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    // Puts the box back: on for a default row, otherwise to the flag the store holds.
    Item->SetChecked(index >= SavedCount() || store.GetEnabled(index));
    return;
  }
  SetFormatEnabled(index, Checked);
}

void TFileFormatManagerDialog::ListViewSelectItem(void* /*Sender*/, TUiListItem* /*Item*/, bool Selected)
{
  // A row that loses the selection is ignored; only the one gaining it loads the pages.
  if (!Selected || FModified) return;
  EditInit(nullptr);
  EnableControls();
}

// Moves a saved format so that it ends up at index To, in the store and in the list alike. Targets
// outside the saved rows are refused, which keeps the defaults at the end and lets MoveUpClick and
// MoveDownClick pass i - 1 and i + 1 unchecked.
void TFileFormatManagerDialog::Move(int From, int To)
{
  const int n = SavedCount();
  if (From < 0 || From >= n || To < 0 || To >= n || From == To) return;
  {
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    FileFormatManager().Move(From, To);
  }
  TUiListItems& items = ListView->GetItems();
  {
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    TUiListItem* moved = items.GetItems(From);
    // A copy at the new place, then the old one goes.
    TUiListItem* copy = items.AddItem(moved, To > From ? To + 1 : To);
    // Deleting the original closes the gap. From 1 to 3, the copy goes in at 4 and slides to 3
    // when row 1 is deleted; from 3 to 1, the copy goes in at 1 and the original, now at 4, is
    // removed.
    moved->Delete();
    ListView->SetSelected(copy);
    copy->MakeVisible(false);
  }
  UndetectableChanged();
  EnableControls();
}

void TFileFormatManagerDialog::ListViewDragOver(void* /*Sender*/, void* Source, int X, int Y, TDragState State,
                                                bool& Accept)
{
  Accept = false;
  if (Source != ListView) return;
  // The dragged row is noted on entry and used for all later tests and for the drop.
  if (State == dsDragEnter) FDragIndex = ListView->ItemIndex();
  // Below the last entry aims at it: refused when it is an "Everything Else".
  const int target = ListView->DropIndexAt(X, Y);
  const int n = SavedCount();
  Accept = FDragIndex >= 0 && FDragIndex < n && target >= 0 && target < n && target != FDragIndex;
}

void TFileFormatManagerDialog::ListViewDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source != ListView) return;
  // Taken and reset in one step, so a later drop cannot reuse an old index; Move rejects -1.
  const int from = std::exchange(FDragIndex, -1);
  Move(from, ListView->DropIndexAt(X, Y));
}

void TFileFormatManagerDialog::MoveUpClick(void* /*Sender*/)
{
  const int i = ListView->ItemIndex();
  if (!FModified) Move(i, i - 1);
}

void TFileFormatManagerDialog::MoveDownClick(void* /*Sender*/)
{
  const int i = ListView->ItemIndex();
  if (!FModified) Move(i, i + 1);
}

void TFileFormatManagerDialog::ListViewEditing(void* /*Sender*/, TUiListItem* Item, bool& Allowed)
{
  const int index = Item->Index();
  // Defaults have no name to change, and formats of an unknown class are left alone.
  // ListViewEdited relies on this when it uses the row index in the store.
  Allowed = !FModified && index < SavedCount() && FileFormatManager().GetFormatClass(index);
}

// Renames the selected format in the store. An empty or unchanged name counts as success with
// nothing done; a name the store refuses restores the caption, shows an error and answers false.
bool TFileFormatManagerDialog::RenameSelected(const std::string& NewName)
{
  TUiListItem* item = ListView->GetSelected();
  TFileFormatManager& store = FileFormatManager();
  if (!item || item->Index() >= SavedCount()) return false;
  const int index = item->Index();
  const std::string old = store.GetNames(index);
  if (NewName.empty() || NewName == old) return true;
  bool renamed = false;
  {
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    renamed = store.Rename(index, NewName);
  }
  if (!renamed) {
    item->SetCaption(store.GetCaption(index));
    DvMessageDlgAsync(this, VtLoadResString(SFileFormatNameExists), mtError, {mbOK}, TVtModalResultProc());
    return false;
  }
  item->SetCaption(store.GetCaption(index));
  // The loaded instance still carries the old name, so it is opened again from the renamed row.
  EditInit(nullptr);
  EnableControls();
  return true;
}

void TFileFormatManagerDialog::ListViewEdited(void* /*Sender*/, TUiListItem* Item, std::string& Caption)
{
  // Read before the rename, so that an empty or refused text can be replaced by the previous
  // caption through the reference parameter.
  const std::string old = FileFormatManager().GetCaption(Item->Index());
  if (Caption.empty() || !RenameSelected(Caption)) Caption = old;
}

// Deletes without asking; DeleteClick puts the question first. The conditions are tested again
// here because the answer arrives later, when the selection or the edit state may have changed.
void TFileFormatManagerDialog::DeleteSelected()
{
  const int index = ListView->ItemIndex();
  if (FModified || index < 0 || index >= SavedCount()) return;
  // The loaded instance lets go of the entry before the store deletes it.
  if (FFormat) FFormat->Close();
  {
    FUpdating = true;
    auto restore = VtOnScopeExit([this] { FUpdating = false; });
    FileFormatManager().Delete(index);
  }
  {
    ListView->IgnoreChanges = true;
    auto restore = VtOnScopeExit([this] { ListView->IgnoreChanges = false; });
    ListView->GetItems().GetItems(index)->Delete();
    // The entry after it, or the one before when it was the last saved one.
    ListView->SetItemIndex(index < SavedCount() ? index : index - 1);
  }
  EditInit(nullptr);
  EnableControls();
  UndetectableChanged();
  if (ListView->CanFocus()) ListView->SetFocus();
}

void TFileFormatManagerDialog::DeleteClick(void* /*Sender*/)
{
  if (FModified || ListView->ItemIndex() < 0 || ListView->ItemIndex() >= SavedCount()) return;
  DvMessageDlgAsync(this, VtLoadResString(SFileFormatDeleteConfirm), mtConfirmation, {mbYes, mbNo},
                    TVtModalDoneProc([this, alive = FAlive](bool Yes) {
                      if (*alive && Yes) DeleteSelected();
                    }));
}

void TFileFormatManagerDialog::ListViewCustomDrawSubItem(void* /*Sender*/, TUiListItem* Item, int SubItem,
                                                         TCustomDrawState State, bool& /*DefaultDraw*/)
{
  // Subitem 1 is the mask column. Selected rows keep their highlight colours, on which red would
  // be hard to read.
  if (SubItem == 1 && !State.Contains(cdsSelected) && MaskInRed(Item->Index())) ListView->Canvas().Font().SetColor(clRed);
}

void TFileFormatManagerDialog::FileFormatManagerChanged(void* /*Sender*/)
{
  // The dialog's own changes update the list directly; only changes made elsewhere need the full
  // rebuild.
  if (FUpdating) return;
  Init();
  EnableControls();
}

// Brings the pages up to date after the store changed while another window was active. Without
// edits the selected row is simply reloaded. With edits the typed values are kept and the user is
// warned that the stored format differs; a deleted format gives no warning.
void TFileFormatManagerDialog::Activate()
{
  TDvDialog::Activate();
  if (!FFormat) return;
  const bool deleted = FFormat->GetNeedsDeletedReset();
  const bool reopen = FFormat->GetNeedsReopenReset();
  if ((deleted || reopen) && !FModified) {
    EditInit(nullptr);
    EnableControls();
  } else if (reopen && FModified) {
    DvMessageDlgAsync(this, VtLoadResString(SFileFormatChangedOnDisk), mtWarning, {mbOK}, TVtModalResultProc());
    return;
  }
  FFrameList->Activate();
}

// The question is asynchronous, so the close is refused at once and started again from the
// callback. Cancel or a failed save leaves the dialog open.
bool TFileFormatManagerDialog::CloseQuery()
{
  if (!FModified || FClosing) return TDvDialog::CloseQuery();
  DvMessageDlgAsync(this, VtLoadResString(SFileFormatSaveChanges), mtConfirmation, {mbYes, mbNo, mbCancel},
                    TVtModalResultProc([this, alive = FAlive](TModalResult Result) {
                      if (!*alive || Result == mrCancel) return;
                      if (Result == mrYes && !EditSave({})) return;
                      if (Result == mrNo) EditCancelClick(nullptr);
                      // Lets the second CloseQuery, raised by Close, pass without asking again.
                      FClosing = true;
                      Close();
                    }));
  return false;
}

bool TFileFormatManagerDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  // The pages get the key first. The list's keys apply only while it has the focus and no caption
  // is being edited, so that Delete and Insert keep working in text fields.
  if (FFrameList->IsShortcut(Key, Shift)) return true;
  if (ListView->Focused() && !ListView->TListView::IsEditing()) {
    if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
      if (Key == VK_UP)
        MoveUpClick(nullptr);
      else
        MoveDownClick(nullptr);
      // Ctrl+Up and Ctrl+Down count as handled even when the row cannot move, whereas Insert and
      // Delete are passed on when their button is disabled.
      return true;
    }
    if (Shift.Empty() && Key == VK_INSERT && NewBtn->Enabled()) {
      NewBtn->Click();
      return true;
    }
    if (Shift.Empty() && Key == VK_DELETE && DeleteBtn->Enabled()) {
      DeleteBtn->Click();
      return true;
    }
  }
  return TDvDialog::IsShortcutEx(Key, Shift);
}

void TFileFormatManagerDialog::DoShow()
{
  TDvDialog::DoShow();
  const int listWidth = ListPanel->Width();
  // The columns take 55 and 40 percent of the panel: at the design width of 200 that is 110 and
  // 80, which fits the 192 pixel list. Multiplying before dividing keeps the integer arithmetic
  // from rounding to zero.
  ListView->Columns().Items(0)->SetWidth(listWidth * 11 / 20);
  ListView->Columns().Items(1)->SetWidth(listWidth * 8 / 20);
}

void TFileFormatManagerDialog::SplitterCanResize(void* /*Sender*/, int& NewSize, bool& Accept)
{
  // The right edge of the last list button is passed as the left pane's limit and MinPageWidth as
  // that of the pages. NewSize is adjusted in place, so the move itself can always be accepted.
  ListPanesClamp(*this, *Splitter, MoveDownBtn->Left() + MoveDownBtn->Width(), MinPageWidth, NewSize);
  Accept = true;
}

void TFileFormatManagerDialog::SplitterMoved(void* /*Sender*/)
{
  ListPanesStoreWidth(*this, *ListPanel, State());
}
