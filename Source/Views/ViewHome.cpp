#include "ViewHome.h"

#include "ActnHome.h"
#include "DlgCheckForUpdates.h"
#include "DlgSession.h"
#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvSessionManager.h"
#include "FrameFormattedSpec.h"
#include "LclExtCtrls.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclMenus.h"
#include "LclStdCtrls.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "ViewClock.h"
#include "VtFormat.h"
#include "VtStringLists.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr int TaskBtnWidth = 120;
constexpr int TaskLargeHeight = 100;
constexpr int TaskMediumHeight = 70;
constexpr int TaskSmallHeight = 30;
constexpr int TaskGroupGap = 24;
constexpr int SmallTaskImageBase = 222;
constexpr int ImgNew = 37;
constexpr int ImgFolder = 38;
constexpr int ImgUnsupported = 56;

// The trimmed (codes below 33 at both ends), ASCII-lower-cased text.
std::string FilterText(const std::string& Text)
{
  std::size_t b = 0;
  std::size_t e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) < 33) --e;
  std::string result = Text.substr(b, e - b);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Filter occurs in an attribute value of Node or of an element inside it.
bool CanShow(const TVtXMLElement* Node, const std::string& Filter)
{
  if (Filter.empty()) return true;
  for (int i = 0; i < Node->AttrCount(); ++i)
    if (FilterText(Node->Attrs(i)->Val()).find(Filter) != std::string::npos) return true;
  for (int i = 0; i < Node->ChildCount(); ++i)
    if (auto* child = dynamic_cast<const TVtXMLElement*>(Node->Child(i)); child && CanShow(child, Filter)) return true;
  return false;
}

TVtXMLElement* StoredOf(const TUiTreeNode* Node)
{
  return Node ? static_cast<TVtXMLElement*>(Node->Data()) : nullptr;
}

bool IsDirClass(TSessionClass Class) { return Class && Class->InheritsFrom(&TDirBaseSession::ClassRec); }
bool IsFileClass(TSessionClass Class) { return Class && Class->InheritsFrom(&TFileSession::ClassRec); }

// Font grows by Delta points from the size it shows in (a default size
// reads as 0).
void GrowFont(TFont& Font, int Delta)
{
  int size = Font.Size();
  if (size <= 0) size = Font.QtFont().pointSize();
  if (size <= 0) size = QApplication::font().pointSize();
  Font.SetSize(size + Delta);
}

TMenuItem* MenuLine(TComponent* Owner)
{
  auto* line = new TMenuItem(Owner);
  line->SetCaption("-");
  return line;
}

const THomeSessionNodeKinds OpenableKinds{sesAutoSavedNamed, sesDefault, sesNamed, sesSharedNamed};
const THomeSessionNodeKinds SessionKinds{sesAutoSavedNamed, sesNamed, sesSharedNamed};

}  // namespace

const std::array<TVtResourceString, 8> SHomeDayGroups{{
    {"viewhome.sday0", "Today"},
    {"viewhome.sday1", "Yesterday"},
    {"viewhome.sday2", "2 days ago"},
    {"viewhome.sday3", "3 days ago"},
    {"viewhome.sday4", "4 days ago"},
    {"viewhome.sday5", "5 days ago"},
    {"viewhome.sday6", "6 days ago"},
    {"viewhome.sday7", "More than 6 days ago"},
}};

// ---------------------------------------------------------------------------
// THomeState

constinit const TVtPersistentClassRec THomeState::ClassRec = VtClassRec<THomeState>("THomeState", [] {
  return VtProps(VtBoolsProp("MaximizeManage", ipMaximizeManage).Default(true),
                 VtBoolsProp("NewExpanded", ipNewExpanded).Default(false),
                 VtBoolsProp("ShowManage", ipShowManage).Default(false),
                 VtBoolsProp("ShowWeb", ipShowWeb).Default(true),
                 VtBoolsProp("DirCompareIsAlt", ipIsAlt0 + int{taskDir}).Default(false),
                 VtBoolsProp("DirMergeIsAlt", ipIsAlt0 + int{taskDirMerge}).Default(false),
                 VtBoolsProp("DirSyncIsAlt", ipIsAlt0 + int{taskDirSync}).Default(false),
                 VtBoolsProp("HexCompareIsAlt", ipIsAlt0 + int{taskHex}).Default(true),
                 VtBoolsProp("MediaCompareIsAlt", ipIsAlt0 + int{taskMedia}).Default(true),
                 VtBoolsProp("PixCompareIsAlt", ipIsAlt0 + int{taskPix}).Default(true),
                 VtBoolsProp("RegCompareIsAlt", ipIsAlt0 + int{taskReg}).Default(true),
                 VtBoolsProp("TableCompareIsAlt", ipIsAlt0 + int{taskTable}).Default(true),
                 VtBoolsProp("TextCompareIsAlt", ipIsAlt0 + int{taskText}).Default(false),
                 VtBoolsProp("TextEditIsAlt", ipIsAlt0 + int{taskTextEdit}).Default(false),
                 VtBoolsProp("TextMergeIsAlt", ipIsAlt0 + int{taskTextMerge}).Default(false),
                 VtBoolsProp("VerCompareIsAlt", ipIsAlt0 + int{taskVer}).Default(true),
                 VtIntsProp("SessionsRatio", ipSessionsRatio).Default(200),
                 VtIntsProp("EditHeight", ipEditHeight).Default(450),
                 VtIntsProp("EditWidth", ipEditWidth).Default(435), VtStrsProp("SessionName", ipSessionName),
                 VtStrsProp("SessionType", ipSessionType));
});

namespace {
const TPrefsClassRegistration<THomeState> HomeStateRegistration(GetStateClasses());
}  // namespace

THomeState::THomeState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(ipIsAlt0 + HomeTaskCount, 0, 3, 2);
}

THomeState* HomeState()
{
  return StateManager ? &GetInstance<THomeState>(*StateManager) : nullptr;
}

void SetMRUSessionEx(const std::string& SessionType, const std::string& SessionName)
{
  THomeState* state = HomeState();
  if (!state) return;
  state->SetSessionType(SessionType);
  state->SetSessionName(SessionName);
  state->Save(true);
}

namespace {
[[maybe_unused]] const bool HomeMRUHookSet = (DvSetMRUSessionEx = &SetMRUSessionEx, true);

bool HomeMRUSessionOnly() { return PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipHomeMRUSessionOnly); }
}  // namespace

// ---------------------------------------------------------------------------
// THomeTaskBtn

void THomeTaskBtn::DrawItem(TCanvas& ACanvas, bool AFocused, bool ASelected)
{
  (void)AFocused;
  const TRect r{1, 1, Width() - 1, Height() - 1};
  const bool pressed = ASelected;
  const bool hot = Flat() && Hot() && !pressed;
  if (pressed) {
    ACanvas.Brush().SetColor(clBtnFace);
    ACanvas.FillRect(r);
  }
  ACanvas.Font().Assign(&Font());
  TCustomImageList* images = Images();
  const bool small = images && ImageManager && images == ImageManager->MainImages;
  if (images && !small) GrowFont(ACanvas.Font(), 1);
  const int iw = images && ImageIndex() >= 0 ? images->Width() : 0;
  const int ih = images && ImageIndex() >= 0 ? images->Height() : 0;
  const std::string caption = Caption();
  const int tw = caption.empty() ? 0 : ACanvas.TextWidth(caption);
  const int th = caption.empty() ? 0 : ACanvas.TextHeight(caption);
  const int shift = pressed || hot ? 1 : 0;
  int ix = 0;
  int iy = 0;
  int tx = 0;
  int ty = 0;
  if (Layout() == blImageLeftFlush) {
    ix = r.Left + 10;
    iy = r.Top + (r.Height() - ih) / 2;
    tx = r.Left + iw + 14;
    ty = r.Top + (r.Height() - th) / 2;
  } else {
    const int gap = iw > 0 && tw > 0 ? 1 : 0;
    const int total = ih + gap + th;
    ix = r.Left + (r.Width() - iw) / 2;
    iy = r.Top + (r.Height() - total) / 2;
    tx = r.Left + (r.Width() - tw) / 2;
    ty = iy + ih + gap;
  }
  if (iw > 0) images->Draw(ACanvas, ix + shift, iy + shift, ImageIndex(), Enabled());
  ACanvas.Brush().SetStyle(bsClear);
  if (Enabled()) {
    ACanvas.Font().SetColor(clBtnText);
    ACanvas.TextOut(tx + shift, ty + shift, caption);
  } else {
    ACanvas.Font().SetColor(clBtnHighlight);
    ACanvas.TextOut(tx + 1, ty + 1, caption);
    ACanvas.Font().SetColor(clGrayText);
    ACanvas.TextOut(tx, ty, caption);
  }
}

// ---------------------------------------------------------------------------
// THomeView: construction

const TViewClassRec THomeView::ClassRec = ViewClassRecOf<THomeView>("THomeView", nullptr);

namespace {
const TDvViewHandler HomeHandlerItems[] = {DvHandler<&THomeView::FindExecute>("Find"),
                                           DvHandler<&THomeView::ShowManageExecute>("ShowManage"),
                                           DvHandler<&THomeView::MaximizeManageExecute>("MaximizeManage"),
                                           DvHandler<&THomeView::ShowWebExecute>("ShowWeb")};
}  // namespace

const TDvViewHandlers THomeView::Handlers{&TDvView::Handlers, HomeHandlerItems};

TVtPersistentClass THomeView::ViewCommandsClass() const { return &THomeCommands::ClassRec; }

void THomeView::FindExecute(void* /*Sender*/)
{
  if (!SessionsSearchEdit->CanFocus()) return;
  SessionsSearchEdit->SetFocus();
  SessionsSearchEdit->SelectAll();
}

THomeView::THomeView(TComponent* AOwner) : TDvView(AOwner)
{
  // The hook is set at start-up too; this holds whatever order the units'
  // globals were made in.
  if (!DvSetMRUSessionEx) DvSetMRUSessionEx = &SetMRUSessionEx;
  SetCaption(VtLoadResString(SHomeCaption));
  BuildDesign();
}

THomeView::~THomeView()
{
  *FHomeAlive = false;
  if (TCheckForUpdatesState* state = FWebListening ? CheckForUpdatesState() : nullptr)
    state->OnPropChanged.Remove(VtMethod<&THomeView::UpdateStatePropChanged>(this));
  if (FListening && SessionManagerAssigned())
    SessionManager().ChangeListeners.Remove(VtMethod<&THomeView::SessionManagerChanged>(this));
  FDefaultsSession.reset();
  FAutoSavedNode.reset();
  ManageDrop();
  FSessionFrames.reset();
}

THomeState* THomeView::State() const { return HomeState(); }

void THomeView::BuildDesign()
{
  auto label = [](TWinControl* Parent, const std::string& Text) {
    auto* l = new TLabel(Parent->Owner());
    l->SetParent(Parent);
    l->SetShowAccelChar(false);
    l->SetCaption(Text);
    return l;
  };
  MainPanel = new TUiPanel(this);
  MainPanel->SetParent(this);
  MainPanel->SetAlign(alClient);
  MainPanel->SetBevelOuter(bvNone);
  MainPanel->OnResize = VtMethod<&THomeView::MainPanelResize>(this);

  SessionsPanel = new TUiPanel(this);
  SessionsPanel->SetParent(MainPanel);
  SessionsPanel->SetAlign(alLeft);
  SessionsPanel->SetBevelOuter(bvNone);
  SessionsPanel->SetWidth(220);
  SessionsPanel->OnResize = VtMethod<&THomeView::SessionsPanelResize>(this);
  SessionsLbl = label(SessionsPanel, VtLoadResString(SHomeSessions));
  SessionsLbl->SetBounds(6, 4, 200, 16);

  SessionsTreeView = new TUiTreeView(this);
  SessionsTreeView->SetParent(SessionsPanel);
  SessionsTreeView->SetMultiSelect(true);
  SessionsTreeView->SetMultiSelectStyle({msControlSelect, msShiftSelect});
  SessionsTreeView->SetAllowUnselected(true);
  SessionsTreeView->SetDragMode(dmAutomatic);
  SessionsTreeView->SetImages(ImageManager ? ImageManager->MainImages : nullptr);
  SessionsTreeView->OnChange = VtMethod<&THomeView::SessionsTreeViewChange>(this);
  SessionsTreeView->OnEditing = VtMethod<&THomeView::SessionsTreeViewEditing>(this);
  SessionsTreeView->OnEdited = VtMethod<&THomeView::SessionsTreeViewEdited>(this);
  SessionsTreeView->OnCancelEdit = VtMethod<&THomeView::SessionsTreeViewCancelEdit>(this);
  SessionsTreeView->OnExpanded = VtMethod<&THomeView::SessionsTreeViewExpanded>(this);
  SessionsTreeView->OnCollapsed = VtMethod<&THomeView::SessionsTreeViewCollapsed>(this);
  SessionsTreeView->OnDblClick = VtMethod<&THomeView::SessionsTreeViewDblClick>(this);
  SessionsTreeView->OnDragOver = VtMethod<&THomeView::SessionsTreeViewDragOver>(this);
  SessionsTreeView->OnDragDrop = VtMethod<&THomeView::SessionsTreeViewDragDrop>(this);
  SessionsTreeView->OnKeyDown = VtMethod<&THomeView::SessionsTreeViewKeyDown>(this);
  SessionsTreeView->OnKeyPress = VtMethod<&THomeView::SessionsTreeViewKeyPress>(this);

  SessionsNewBtn = new TUiBitBtn(this);
  SessionsNewBtn->SetParent(SessionsPanel);
  SessionsNewBtn->SetCaption("+");
  SessionsNewBtn->SetHint(VtLoadResString(SHomeNew));
  SessionsNewBtn->SetWidth(18);
  SessionsNewBtn->OnClick = VtMethod<&THomeView::SessionsNewBtnClick>(this);
  SessionsDeleteBtn = new TUiBitBtn(this);
  SessionsDeleteBtn->SetParent(SessionsPanel);
  SessionsDeleteBtn->SetCaption("-");
  SessionsDeleteBtn->SetHint(VtLoadResString(SHomeDelete));
  SessionsDeleteBtn->SetWidth(18);
  SessionsDeleteBtn->OnClick = VtMethod<&THomeView::SessionsDeleteClick>(this);
  SessionsSearchEdit = new TEdit(this);
  SessionsSearchEdit->SetParent(SessionsPanel);
  SessionsSearchEdit->OnChange = VtMethod<&THomeView::SessionsSearchEditChange>(this);

  SessionsSplitter = new TUiSplitter(this);
  SessionsSplitter->SetParent(MainPanel);
  SessionsSplitter->SetAlign(alLeft);
  SessionsSplitter->SetLeft(SessionsPanel->Width() + 1);
  SessionsSplitter->OnMoved = VtMethod<&THomeView::SessionsSplitterMoved>(this);

  RightPanel = new TUiPanel(this);
  RightPanel->SetParent(MainPanel);
  RightPanel->SetAlign(alClient);
  RightPanel->SetBevelOuter(bvNone);
  RightPanel->OnResize = VtMethod<&THomeView::RightPanelResize>(this);

  SpecPanel = new TUiPanel(this);
  SpecPanel->SetParent(RightPanel);
  SpecPanel->SetBevelOuter(bvNone);
  SpecPanel->SetHeight(119);
  SpecPanel->OnResize = VtMethod<&THomeView::SpecPanelResize>(this);
  SpecImage = new TUiImage(this);
  SpecImage->SetParent(SpecPanel);
  SpecImage->SetImages(ImageManager ? ImageManager->MainImages : nullptr);
  SpecImage->SetBounds(4, 4, 16, 16);
  SpecLbl = label(SpecPanel, "");
  SpecLbl->SetBounds(24, 4, 600, 18);
  GrowFont(SpecLbl->Font(), 2);
  TFormattedSpecFrame** frames[] = {&SpecLeftFrame, &SpecRightFrame, &SpecCenterFrame};
  for (int i = 0; i < 3; ++i) {
    *frames[i] = new TFormattedSpecFrame(this);
    (*frames[i])->SetParent(SpecPanel);
    (*frames[i])->SetColor(clBtnFace);  // the panel's own face
    (*frames[i])->SetBounds(4, 24 + 20 * i, 600, 18);
  }
  SpecOpenBtn = new TUiButton(this);
  SpecOpenBtn->SetParent(SpecPanel);
  SpecOpenBtn->SetCaption(VtLoadResString(SHomeOpen));
  SpecOpenBtn->SetBounds(4, 88, 90, 24);
  SpecOpenBtn->OnClick = VtMethod<&THomeView::ManageOpenClick>(this);
  SpecEditDefaultBtn = new TUiButton(this);
  SpecEditDefaultBtn->SetParent(SpecPanel);
  SpecEditDefaultBtn->SetCaption(VtLoadResString(SHomeEditDefaults));
  SpecEditDefaultBtn->SetBounds(4, 88, 110, 24);
  SpecEditDefaultBtn->SetVisible(false);
  SpecEditDefaultBtn->OnClick = VtMethod<&THomeView::SessionsEditClick>(this);
  SpecEditBtn = new TUiButton(this);
  SpecEditBtn->SetParent(SpecPanel);
  SpecEditBtn->SetCaption(VtLoadResString(SHomeEdit));
  SpecEditBtn->SetBounds(102, 88, 90, 24);
  SpecEditBtn->OnClick = VtMethod<&THomeView::SessionsEditClick>(this);

  TaskPanel = new TUiPanel(this);
  TaskPanel->SetParent(RightPanel);
  TaskPanel->SetBevelOuter(bvNone);
  TaskPanel->OnDragOver = VtMethod<&THomeView::TaskDragOver>(this);
  TaskPanel->OnDragDrop = VtMethod<&THomeView::TaskDragDrop>(this);
  TaskTipLbl = label(TaskPanel, VtLoadResString(SHomeTaskTip));
  GrowFont(TaskTipLbl->Font(), 3);
  TaskTipLbl->SetAutoSize(true);
  TaskTipDescLbl = label(TaskPanel, VtLoadResString(SHomeTaskTipDesc));
  TaskTipDescLbl->SetAutoSize(true);

  auto item = [this](TMenu* Menu, const std::string& Name, const std::string& Caption, TNotifyEvent Click) {
    auto* i = new TMenuItem(this);
    i->SetName(Name);
    i->SetCaption(Caption);
    i->OnClick = Click;
    Menu->Items()->Add(i);
    return i;
  };
  SessionsPopup = new TUiPopupMenu(this);
  SessionsOpenItem = item(SessionsPopup, "SessionsOpenItem", VtLoadResString(SHomeOpen),
                          VtMethod<&THomeView::ManageOpenClick>(this));
  SessionsOpenAsListItem = item(SessionsPopup, "SessionsOpenAsListItem", VtLoadResString(SHomeOpenAsNew), {});
  SessionsFolderOpenItem = item(SessionsPopup, "SessionsFolderOpenItem", "Open Sessions",
                                VtMethod<&THomeView::SessionsFolderOpenClick>(this));
  SessionsPopup->Items()->Add(MenuLine(this));
  SessionsNewListItem = item(SessionsPopup, "SessionsNewListItem", VtLoadResString(SHomeNew),
                             VtMethod<&THomeView::SessionsNewListClick>(this));
  SessionsClearItem = item(SessionsPopup, "SessionsClearItem", "Clear Contents",
                           VtMethod<&THomeView::SessionsClearClick>(this));
  SessionsDeleteItem = item(SessionsPopup, "SessionsDeleteItem", VtLoadResString(SHomeDelete),
                            VtMethod<&THomeView::SessionsDeleteClick>(this));
  SessionsDeleteItem->SetShortCut(ShortCut(VK_DELETE, {}));
  SessionsSaveAsItem = item(SessionsPopup, "SessionsSaveAsItem", VtLoadResString(SHomeSaveAs),
                            VtMethod<&THomeView::ManageSaveAsClick>(this));
  SessionsLockItem = item(SessionsPopup, "SessionsLockItem", "Lock", VtMethod<&THomeView::ManageLockClick>(this));
  SessionsRenameItem = item(SessionsPopup, "SessionsRenameItem", "Rename",
                            VtMethod<&THomeView::SessionsRenameClick>(this));
  SessionsRenameItem->SetShortCut(ShortCut(VK_F1 + 1, {}));
  SessionsEditItem = item(SessionsPopup, "SessionsEditItem", VtLoadResString(SHomeEdit),
                          VtMethod<&THomeView::SessionsEditClick>(this));
  SessionsPopup->Items()->Add(MenuLine(this));
  SessionsExpandAllItem = item(SessionsPopup, "SessionsExpandAllItem", "Expand All",
                               VtMethod<&THomeView::SessionsExpandAllClick>(this));
  SessionsCollapseAllItem = item(SessionsPopup, "SessionsCollapseAllItem", "Collapse All",
                                 VtMethod<&THomeView::SessionsCollapseAllClick>(this));
  SessionsTreeView->SetPopupMenu(SessionsPopup);
  SessionsPopup->OnPopup = VtMethod<&THomeView::SessionsNewListClick>(this);
  SessionsNewPopup = new TUiPopupMenu(this);
  SessionsNewPopup->OnPopup = VtMethod<&THomeView::SessionsNewListClick>(this);
  TaskPopup = new TUiPopupMenu(this);
  TaskPopup->OnPopup = VtMethod<&THomeView::TaskPopupPopup>(this);
  TaskIsFavItem = item(TaskPopup, "TaskIsFavItem", VtLoadResString(SHomeFavorite),
                       VtMethod<&THomeView::TaskIsFavClick>(this));
  WebBuild();
  ManageBuild();
}

void THomeView::Parented()
{
  TDvView::Parented();
  FParented = true;
  SessionsNewBtn->HintShortcut(VK_INSERT, {});
  SessionsDeleteBtn->HintShortcut(VK_DELETE, {});
  const TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i)
    if (classes.Items(i) != TextEditSessionClass && classes.Items(i)->HomeImageIndex() >= 0)
      TaskBtnAdd(classes.Items(i));
  if (TextEditSessionClass) TaskBtnAdd(TextEditSessionClass);
  THomeState* state = State();
  for (int t = 0; t < HomeTaskCount; ++t) {
    const auto task = static_cast<THomeTask>(t);
    FTaskIsFav[t] = state ? !state->IsAlt(task) : true;
  }
  // "Open as New": one item per kind, shown by EnableControls.
  for (int i = 0; i < classes.Count(); ++i) {
    auto* openAs = new TMenuItem(this);
    openAs->SetCaption(classes.Items(i)->ClassTitle());
    openAs->SetImageIndex(classes.Items(i)->ImageIndex());
    openAs->SetTag(i);
    openAs->OnClick = VtMethod<&THomeView::SessionsOpenAsClick>(this);
    SessionsOpenAsListItem->Add(openAs);
  }
  if (state) FSessionsRatio = state->SessionsRatio();
  ManageUpdate(state && state->Bools(THomeState::ipShowManage), false);
  if (TUiAction* action = Actions() ? Actions()->FindAction("MaximizeManageAction") : nullptr)
    action->SetChecked(state ? state->Bools(THomeState::ipMaximizeManage) : true);
  WebUpdate(state ? state->ShowWeb() : true);

  // The most recently used session.
  TSessionClass mruClass = nullptr;
  TVtXMLElement* mruNode = nullptr;
  int index = -1;
  if (state && SessionManagerAssigned() && classes.Find(state->SessionType(), index)) {
    TSessionClass cls = classes.Items(index);
    const std::string& name = state->SessionName();
    if (name == std::string(1, '\x02')) mruClass = cls;
    else if (name.empty()) {
      if (TVtXMLElement* folder = SessionManager().AutoSavedFolderNode(false))
        if (SessionManager().GetChildCount(folder) > 0) mruNode = SessionManager().GetChild(folder, 0);
    } else
      mruNode = SessionManager().NodeOf(state->SessionType(), name, false);
  }
  SessionsInit(mruClass, mruNode, false);
  FManageLoading = true;
  ManageInit(nullptr);
  FManageLoading = false;
  EnableControls();
  ActivateControl(SessionsTreeView);
  if (SessionManagerAssigned()) {
    SessionManager().ChangeListeners.Add(VtMethod<&THomeView::SessionManagerChanged>(this));
    FListening = true;
  }
  SetAllowDropFiles(true);
  MainPanelResize(nullptr);
  RightPanelResize(nullptr);
}

void THomeView::Close()
{
  TDvView::Close();
  if (FListening && SessionManagerAssigned())
    SessionManager().ChangeListeners.Remove(VtMethod<&THomeView::SessionManagerChanged>(this));
  FListening = false;
}

void THomeView::ActivateEx()
{
  TDvView::ActivateEx();
  if (FParented && SessionManagerAssigned() && SessionManager().AutoSavedCapacity() > 0 &&
      DvViewToday() != FLastInitDate) {
    SessionsInit(nullptr, nullptr, true);
    EnableControls();
  }
  if (FManagedSession) {
    if (FManagedSession->GetNeedsDeletedReset()) {
      if (!FManageModified) {
        ManageInit(nullptr);
        EnableControls();
      }
    } else if (FManagedSession->GetNeedsReopenReset()) {
      if (FManageModified) {
        DvMessageDlgAsync(this, VtLoadResString(SHomeChangedOnDisk), mtWarning, {mbOK},
                          TVtModalResultProc([](TModalResult) {}));
        return;
      }
      ManageInit(nullptr);
      EnableControls();
    }
  }
  if (FSessionFrames) FSessionFrames->Activate();
}

template <class F>
auto THomeView::ManagerChange(F Change)
{
  FManagerChanging = true;
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FManagerChanging};
  return Change(SessionManager());
}

void THomeView::SessionManagerChanged(void* /*Sender*/)
{
  if (FManagerChanging) return;
  SessionsInit(nullptr, nullptr, true);
  EnableControls();
}

void THomeView::ErrorBox(const std::string& Text)
{
  DvMessageDlgAsync(this, Text, mtError, {mbOK}, TVtModalResultProc([](TModalResult) {}));
}

// ---------------------------------------------------------------------------
// The tree

THomeSessionNodeKind THomeView::SessionsNodeKindOf(TUiTreeNode* TreeNode) const
{
  if (!TreeNode) return sesUnsupported;
  TUiTreeNode* parent = TreeNode->GetParent();
  if (TreeNode->Data()) {
    if (parent && SessionsNodeKindOf(parent) == sesDefaultFolder) return sesDefault;
    TSessionManager& m = SessionManager();
    TVtXMLElement* node = StoredOf(TreeNode);
    if (m.GetIsShared(node)) return m.GetIsFolder(node) ? sesSharedFolder : sesSharedNamed;
    if (m.GetIsFolder(node)) return sesFolder;
    if (m.GetFolderNode(node) == m.AutoSavedFolderNode(false))
      return m.GetSessionClass(node) ? sesAutoSavedNamed : sesAutoSavedUnsupported;
    return m.GetSessionClass(node) ? sesNamed : sesUnsupported;
  }
  if (parent) return SessionsNodeKindOf(parent) == sesAutoSavedFolder ? sesAutoSavedSubfolder : sesUnsupported;
  if (FShowDefaults && TreeNode == SessionsTreeView->GetItems().GetFirstNode()) return sesDefaultFolder;
  return sesAutoSavedFolder;
}

TVtXMLElement* THomeView::SessionsNodeOf(TUiTreeNode* TreeNode) const
{
  return TreeNode ? StoredOf(TreeNode) : SessionManager().GetRoot();
}

void THomeView::SessionsNamedInit(TUiTreeNode* TreeNode)
{
  TSessionManager& m = SessionManager();
  TVtXMLElement* node = StoredOf(TreeNode);
  TreeNode->SetText(node == m.GetSharedRoot() ? VtLoadResString(SHomeShared) : m.GetShortNames(node));
  TreeNode->SetOverlayIndex(-1);
  int image = ImgFolder;
  if (!m.GetIsFolder(node)) {
    if (TSessionClass cls = m.GetSessionClass(node)) image = cls->ImageIndex();
    else {
      TreeNode->SetText(Format(VtLoadResString(SHomeUnsupported), {m.GetShortNames(node)}));
      image = ImgUnsupported;
    }
    if (m.GetLocked(node)) TreeNode->SetOverlayIndex(0);
  }
  if (m.GetIsShared(node)) TreeNode->SetOverlayIndex(2);
  TreeNode->SetImageIndex(image);
  TreeNode->SetSelectedIndex(image);
}

void THomeView::SessionsInit(TSessionClass SessionClass, TVtXMLElement* Node, bool ManageReset)
{
  const std::string filter = FilterText(SessionsSearchEdit->Text());
  const bool targeted = !filter.empty() || SessionClass || Node;
  THomeSessionNodeKind prevKind = sesNamed;
  TUiTreeView& tree = *SessionsTreeView;
  if (!SessionClass && !Node && FManagedSession) {
    // The managed session's entry is the one to keep.
    if (FManagedSession->IsDefault()) SessionClass = FManagedSession->SessionClass();
    else if (FManagedSession->GetUnnamed()) Node = static_cast<TVtXMLElement*>(FAutoSavedNode.get());
    else Node = FManagedSession->GetNode();
  } else if (!SessionClass && !Node) {
    if (TUiTreeNode* current = tree.GetSelected()) {
      prevKind = SessionsNodeKindOf(current);
      if (prevKind == sesDefault) SessionClass = static_cast<TSessionClass>(current->Data());
      else if (current->Data() && prevKind != sesSharedFolder && prevKind != sesSharedNamed) {
        TSessionManager& m = SessionManager();
        TVtXMLElement* n = StoredOf(current);
        Node = m.NodeOf(m.GetSessionClassNames(n), m.GetLongNames(n), false);
      } else if (current->Data())
        Node = StoredOf(current);
    }
  }
  TUiTreeNode* select = nullptr;
  tree.SetIgnoreChanges(true);
  tree.GetItems().BeginUpdate();
  tree.GetItems().Clear();
  FManagedNode = nullptr;
  FManagedClass = nullptr;
  TUiTreeNodes& items = tree.GetItems();
  FShowDefaults = filter.empty();
  if (FShowDefaults) {
    TUiTreeNode* newNode = items.AddNode(nullptr, VtLoadResString(SHomeNew), nullptr, naAdd);
    newNode->SetImageIndex(ImgNew);
    newNode->SetSelectedIndex(ImgNew);
    if (prevKind == sesDefaultFolder) select = newNode;
    const TSessionClassList& classes = GetSessionClasses();
    for (int i = 0; i < classes.Count(); ++i) {
      TSessionClass cls = classes.Items(i);
      TUiTreeNode* entry = items.AddNode(newNode, cls->ClassTitle(), const_cast<TSessionClassRec*>(cls), naAddChild);
      entry->SetImageIndex(cls->ImageIndex());
      entry->SetSelectedIndex(cls->ImageIndex());
      if (cls == SessionClass) select = entry;
    }
    if (State() && State()->NewExpanded()) newNode->Expand(false);
  }
  FHasAutoSaved = false;
  if (!SessionManagerAssigned()) {
    items.EndUpdate();
    tree.SetIgnoreChanges(false);
    return;
  }
  TSessionManager& m = SessionManager();
  if (m.AutoSavedCapacity() > 0) {
    const TDateTime today = DvViewToday();
    FLastInitDate = today;
    TUiTreeNode* autoNode = nullptr;
    TUiTreeNode* group = nullptr;
    bool firstGroup = true;
    int day = 0;
    if (TVtXMLElement* folder = m.AutoSavedFolderNode(false))
      for (int i = 0; i < m.GetChildCount(folder); ++i) {
        TVtXMLElement* child = m.GetChild(folder, i);
        if (!CanShow(child, filter)) continue;
        const TDateTime t = std::floor(m.GetLastModified(child));
        while (day < 7 && t < today - day) {
          ++day;
          group = nullptr;
        }
        if (!group) {
          if (!autoNode) {
            autoNode = items.AddNode(nullptr, VtLoadResString(SHomeAutoSaved), nullptr, naAdd);
            autoNode->SetImageIndex(ImgFolder);
            autoNode->SetSelectedIndex(ImgFolder);
            FHasAutoSaved = true;
            if (prevKind == sesAutoSavedFolder) select = autoNode;
          }
          group = items.AddNode(autoNode, VtLoadResString(SHomeDayGroups[day]), nullptr, naAddChild);
          group->SetImageIndex(ImgFolder);
          group->SetSelectedIndex(ImgFolder);
          if (firstGroup && prevKind == sesAutoSavedSubfolder && !select) select = group;
          firstGroup = false;
        }
        TUiTreeNode* n = items.AddNode(group, "", child, naAddChild);
        SessionsNamedInit(n);
        n->SetOverlayIndex(1);
        if ((!select && !filter.empty()) || child == Node ||
            (Node && Node == FAutoSavedNode.get() && TSessionManager::AutoSavedEqualNodes(child, Node)))
          select = n;
      }
  }
  std::function<void(TUiTreeNode*, TVtXMLElement*)> addNamedR = [&](TUiTreeNode* Parent, TVtXMLElement* Folder) {
    for (int i = 0; i < m.GetChildCount(Folder); ++i) {
      TVtXMLElement* child = m.GetChild(Folder, i);
      if (!CanShow(child, filter)) continue;
      TUiTreeNode* n = items.AddNode(Parent, "", child, Parent ? naAddChild : naAdd);
      SessionsNamedInit(n);
      const bool folder = m.GetIsFolder(child);
      if ((!select && !filter.empty() && !folder) || child == Node) select = n;
      if (folder) addNamedR(n, child);
    }
  };
  FHasShared = false;
  if (TVtXMLElement* shared = m.GetSharedRoot()) {
    TUiTreeNode* n = items.AddNode(nullptr, "", shared, naAdd);
    SessionsNamedInit(n);
    if (shared == Node) select = n;
    addNamedR(n, shared);
    if (n->Count() > 0) FHasShared = true;
    else {
      if (select == n) select = nullptr;
      n->Delete();
    }
  }
  addNamedR(nullptr, m.GetRoot());
  if (!filter.empty())
    for (TUiTreeNode* n = items.GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
  items.EndUpdate();
  tree.ClearSelection();
  if (select) {
    tree.SetSelected(select);
    select->MakeVisible();
  }
  tree.SetIgnoreChanges(false);
  // The pages keep pending edits; otherwise they follow the selection (a
  // kept kind only reloads their values).
  (void)targeted;
  (void)ManageReset;
  if (!FManageModified) ManageInit(nullptr);
}

int THomeView::SessionsToUiNodeIndex(TUiTreeNode* Parent, int StoreIndex) const
{
  int base = 0;
  if (!Parent) base = (FShowDefaults ? 1 : 0) + (FHasAutoSaved ? 1 : 0) + (FHasShared ? 1 : 0);
  if (FilterText(SessionsSearchEdit->Text()).empty()) return base + StoreIndex;
  TSessionManager& m = SessionManager();
  TVtXMLElement* folder = SessionsNodeOf(Parent);
  const int count = SessionsTreeView->GetChildCount(Parent);
  int pos = base;
  int store = 0;
  while (pos < count && store < StoreIndex) {
    TVtXMLElement* shown = StoredOf(SessionsTreeView->GetChild(Parent, pos));
    while (store < StoreIndex && m.GetChild(folder, store) != shown) ++store;
    if (store < StoreIndex) {
      ++store;
      ++pos;
    }
  }
  return pos;
}

TUiTreeNode* THomeView::FindNodeOf(const TVtXMLElement* Node) const
{
  for (TUiTreeNode* n = SessionsTreeView->GetItems().GetFirstNode(); n; n = n->GetNext())
    if (n->Data() == Node && SessionsNodeKindOf(n) != sesDefault) return n;
  return nullptr;
}

void THomeView::SelectOnly(TUiTreeNode* Node)
{
  SessionsTreeView->SetIgnoreChanges(true);
  SessionsTreeView->ClearSelection();
  SessionsTreeView->SetIgnoreChanges(false);
  if (Node) SessionsTreeView->ChangeSelected(Node);
}

void THomeView::SessionsTreeViewChange(void* /*Sender*/)
{
  ManageInit(nullptr);
  EnableControls();
}

void THomeView::SessionsSearchEditChange(void* /*Sender*/)
{
  SessionsInit(nullptr, nullptr, true);
  EnableControls();
}

void THomeView::SessionsTreeViewExpanded(void* /*Sender*/, TUiTreeNode* Node)
{
  if (FShowDefaults && Node == SessionsTreeView->GetItems().GetFirstNode() && State()) {
    State()->SetNewExpanded(true);
    State()->Save();
  }
}

void THomeView::SessionsTreeViewCollapsed(void* /*Sender*/, TUiTreeNode* Node)
{
  if (FShowDefaults && Node == SessionsTreeView->GetItems().GetFirstNode() && State()) {
    State()->SetNewExpanded(false);
    State()->Save();
  }
}

void THomeView::SessionsExpandAllClick(void* /*Sender*/)
{
  TUiTreeNode* n = SessionsTreeView->GetItems().GetFirstNode();
  if (FShowDefaults && n) n = n->GetNextSibling();
  for (; n; n = n->GetNextSibling()) n->Expand(true);
  ActivateControl(SessionsTreeView);
}

void THomeView::SessionsCollapseAllClick(void* /*Sender*/)
{
  TUiTreeView& tree = *SessionsTreeView;
  tree.SetIgnoreChanges(true);
  TUiTreeNode* current = tree.GetSelected();
  TUiTreeNode* first = tree.GetItems().GetFirstNode();
  if (FShowDefaults && first) first = first->GetNextSibling();
  for (TUiTreeNode* n = first; n; n = n->GetNext())
    if (n->GetParent()) n->SetSelected(false);
  for (TUiTreeNode* n = first; n; n = n->GetNextSibling()) n->Collapse(true);
  if (tree.GetSelCount() == 0 && current) {
    TUiTreeNode* n = current;
    while (n->GetParent() && !n->GetParent()->Expanded()) n = n->GetParent();
    tree.SetSelected(n);
  }
  tree.SetIgnoreChanges(false);
  ManageInit(nullptr);
  EnableControls();
  ActivateControl(SessionsTreeView);
}

// ---------------------------------------------------------------------------
// Editing

TUiTreeNode* THomeView::NewTarget() const
{
  TUiTreeNode* n = SessionsTreeView->GetSelFirstNode();
  if (!n) n = SessionsTreeView->GetSelected();
  if (!n) return nullptr;
  const THomeSessionNodeKind kind = SessionsNodeKindOf(n);
  if (kind == sesFolder) return n;
  if (kind == sesNamed || kind == sesUnsupported) return n->GetParent();
  return nullptr;
}

void THomeView::MoveTreeNodeTo(TUiTreeNode* Node, TUiTreeNode* Parent, int Pos)
{
  TUiTreeNode* before = SessionsTreeView->GetChild(Parent, Pos);
  if (before == Node) return;
  if (before) Node->MoveTo(before, naInsert);
  else if (Parent) Node->MoveTo(Parent, naAddChild);
  else Node->MoveTo(nullptr, naAdd);
}

void THomeView::SessionsNewFolderClick(void* /*Sender*/)
{
  TUiTreeNode* target = NewTarget();
  TVtXMLElement* storeParent = SessionsNodeOf(target);
  TVtXMLElement* created = nullptr;
  const int index = ManagerChange([&](TSessionManager& M) {
    const int i = M.AddChild(storeParent == M.GetRoot() ? nullptr : storeParent, nullptr, "");
    if (i >= 0) created = M.GetChild(storeParent, i);
    return i;
  });
  if (index < 0 || !created) return;
  const int pos = SessionsToUiNodeIndex(target, index);
  TUiTreeNode* before = SessionsTreeView->GetChild(target, pos);
  TUiTreeNodes& items = SessionsTreeView->GetItems();
  TUiTreeNode* node = before ? items.AddNode(before, "", created, naInsert)
                             : items.AddNode(target, "", created, target ? naAddChild : naAdd);
  SessionsNamedInit(node);
  SelectOnly(node);
  node->EditText();
}

void THomeView::SessionsRenameClick(void* /*Sender*/)
{
  if (TUiTreeNode* n = SessionsTreeView->GetSelFirstNode()) n->EditText();
}

void THomeView::SessionsTreeViewEditing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowEdit)
{
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  const THomeSessionNodeKind kind = SessionsNodeKindOf(Node);
  AllowEdit = sel.size() == 1 && sel[0] == Node && (kind == sesFolder || kind == sesNamed);
  if (AllowEdit) PostCallback([this] { EnableControls(); });
}

void THomeView::SessionsTreeViewEdited(void* /*Sender*/, TUiTreeNode* Node, std::string& S)
{
  TVtXMLElement* stored = StoredOf(Node);
  if (S.empty()) {
    S = SessionManager().GetShortNames(stored);
  } else {
    const int index = ManagerChange([&](TSessionManager& M) { return M.Rename(stored, S); });
    if (index < 0) {
      // Taken, or refused for its characters: the old name stays.
      S = SessionManager().GetShortNames(stored);
      ErrorBox(VtLoadResString(SessionManager().GetIsFolder(stored) ? SHomeFolderExists : SHomeSessionExists));
    } else {
      TUiTreeNode* parent = Node->GetParent();
      int newPos = SessionsToUiNodeIndex(parent, index);
      if (newPos != Node->Index()) {
        if (Node->Index() < newPos) ++newPos;
        MoveTreeNodeTo(Node, parent, newPos);
      }
      ManageInit(nullptr);
    }
  }
  PostCallback([this] { EnableControls(); });
}

void THomeView::SessionsTreeViewCancelEdit(void* /*Sender*/, TUiTreeNode* /*Node*/)
{
  PostCallback([this] { EnableControls(); });
}

int THomeView::CountSessions(TUiTreeNode* Node, int Limit) const
{
  TSessionManager& m = SessionManager();
  std::function<int(const TVtXMLElement*, int)> count = [&](const TVtXMLElement* N, int Sum) {
    if (!m.GetIsFolder(N)) return Sum + 1;
    for (int i = 0; i < m.GetChildCount(N) && Sum <= Limit; ++i) Sum = count(m.GetChild(N, i), Sum);
    return Sum;
  };
  return count(StoredOf(Node), 0);
}

void THomeView::AskDelete(int Count, std::function<void()> Proceed)
{
  if (Count == 0) {
    Proceed();
    return;
  }
  DvMessageDlgAsync(this, VtLoadResString(Count == 1 ? SHomeDeleteSession : SHomeDeleteSessions), mtConfirmation,
                    {mbYes, mbNo}, TVtModalDoneProc([Proceed, alive = FHomeAlive](bool Done) {
                      if (Done && *alive) Proceed();
                    }));
}

void THomeView::RemoveEmptiedDayGroup(TUiTreeNode* DayGroup)
{
  if (!DayGroup || DayGroup->Count() > 0) return;
  TUiTreeNode* autoNode = DayGroup->GetParent();
  SessionsTreeView->SetIgnoreChanges(true);
  if (autoNode && autoNode->Count() == 1) {
    autoNode->Delete();
    FHasAutoSaved = false;
  } else
    DayGroup->Delete();
  SessionsTreeView->SetIgnoreChanges(false);
}

void THomeView::SessionsDeleteClick(void* /*Sender*/)
{
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  if (sel.empty()) return;
  int count = 0;
  for (TUiTreeNode* n : sel) {
    count = count + CountSessions(n, 1 - count);
    if (count > 1) break;
  }
  std::vector<TVtXMLElement*> nodes;
  for (TUiTreeNode* n : sel) nodes.push_back(StoredOf(n));
  AskDelete(count, [this, nodes] {
    if (FManagedSession) FManagedSession->Close();
    for (TVtXMLElement* stored : nodes) {
      TUiTreeNode* n = FindNodeOf(stored);
      if (!n) continue;
      const THomeSessionNodeKind kind = SessionsNodeKindOf(n);
      TUiTreeNode* group = kind == sesAutoSavedNamed || kind == sesAutoSavedUnsupported ? n->GetParent() : nullptr;
      if (kind == sesAutoSavedNamed) FAutoSavedNode.reset();
      ManagerChange([&](TSessionManager& M) { M.DeleteNode(stored); });
      SessionsTreeView->SetIgnoreChanges(true);
      n->Delete();
      SessionsTreeView->SetIgnoreChanges(false);
      RemoveEmptiedDayGroup(group);
    }
    ManageInit(nullptr);
    EnableControls();
    ActivateControl(SessionsTreeView);
  });
}

void THomeView::SessionsClearClick(void* /*Sender*/)
{
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  if (sel.size() != 1) return;
  TUiTreeNode* node = sel[0];
  THomeSessionNodeKind kind = SessionsNodeKindOf(node);
  if (kind != sesAutoSavedFolder && kind != sesAutoSavedSubfolder) return;
  TSessionManager& m = SessionManager();
  TVtXMLElement* folder = m.AutoSavedFolderNode(false);
  if (!folder) return;
  const int count = kind == sesAutoSavedFolder ? m.GetChildCount(folder) : node->Count();
  AskDelete(count, [this, node, kind]() mutable {
    if (kind == sesAutoSavedSubfolder && node->GetParent()->Count() == 1) {
      node = node->GetParent();
      kind = sesAutoSavedFolder;
    }
    if (kind == sesAutoSavedFolder) {
      ManagerChange([](TSessionManager& M) { M.DeleteNode(M.AutoSavedFolderNode(false)); });
      FHasAutoSaved = false;
    } else {
      std::vector<TVtXMLElement*> stored;
      for (int i = node->Count() - 1; i >= 0; --i) stored.push_back(StoredOf(node->GetItems(i)));
      ManagerChange([&](TSessionManager& M) {
        for (TVtXMLElement* s : stored) M.DeleteNode(s);
      });
    }
    SessionsTreeView->SetIgnoreChanges(true);
    node->Delete();
    SessionsTreeView->SetIgnoreChanges(false);
    ManageInit(nullptr);
    EnableControls();
    ActivateControl(SessionsTreeView);
  });
}

void THomeView::ManageLockClick(void* /*Sender*/)
{
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  if (sel.empty()) return;
  const bool lock = !SessionManager().GetLocked(StoredOf(sel[0]));
  for (TUiTreeNode* n : sel) {
    if (SessionsNodeKindOf(n) != sesNamed) continue;
    ManagerChange([&](TSessionManager& M) { M.SetLocked(StoredOf(n), lock); });
    SessionsNamedInit(n);
  }
  EnableControls();
}

bool THomeView::SessionsDragAccepted(TUiTreeNode* Destination) const
{
  TUiTreeNode* dest = Destination;
  if (dest) {
    const THomeSessionNodeKind kind = SessionsNodeKindOf(dest);
    if (kind == sesNamed || kind == sesUnsupported) dest = dest->GetParent();
    else if (kind != sesFolder) return false;
  }
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  if (sel.empty()) return false;
  TVtXMLElement* destStored = SessionsNodeOf(dest);
  TSessionManager& m = SessionManager();
  for (TUiTreeNode* n : sel) {
    if (n->GetParent() == dest) return false;
    switch (SessionsNodeKindOf(n)) {
      case sesAutoSavedNamed:
      case sesAutoSavedUnsupported:
      case sesNamed:
      case sesUnsupported:
        break;
      case sesFolder:
        // Not into itself or one of its own subfolders.
        for (const TVtXMLElement* p = destStored; p; p = p == m.GetRoot() ? nullptr : m.GetFolderNode(p))
          if (p == StoredOf(n)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

void THomeView::SessionsTreeViewDragOver(void* /*Sender*/, void* Source, int X, int Y, TDragState /*State*/,
                                         bool& Accept)
{
  Accept = Source == SessionsTreeView && SessionsDragAccepted(SessionsTreeView->GetNodeAt(X, Y));
}

void THomeView::SessionsTreeViewDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source == SessionsTreeView) SessionsDropOn(SessionsTreeView->GetNodeAt(X, Y));
}

void THomeView::SessionsDropOn(TUiTreeNode* Destination)
{
  TUiTreeNode* dest = Destination;
  if (dest && SessionsNodeKindOf(dest) != sesFolder) dest = dest->GetParent();
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  bool moved = false;
  bool refused = false;
  for (TUiTreeNode* n : sel) {
    const THomeSessionNodeKind kind = SessionsNodeKindOf(n);
    TVtXMLElement* folder = SessionsNodeOf(dest);
    const int index = ManagerChange([&](TSessionManager& M) { return M.MoveNode(StoredOf(n), folder); });
    if (index < 0) {
      refused = true;
      continue;
    }
    moved = true;
    TUiTreeNode* oldGroup = kind == sesAutoSavedNamed || kind == sesAutoSavedUnsupported ? n->GetParent() : nullptr;
    SessionsTreeView->SetIgnoreChanges(true);
    MoveTreeNodeTo(n, dest, SessionsToUiNodeIndex(dest, index));
    SessionsTreeView->SetIgnoreChanges(false);
    if (oldGroup) {
      SessionsNamedInit(n);
      RemoveEmptiedDayGroup(oldGroup);
    }
  }
  if (moved) {
    ManageInit(nullptr);
    EnableControls();
  }
  if (refused) ErrorBox(VtLoadResString(SHomeMoveClash));
}

void THomeView::SessionsTreeViewKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  if (Key == VK_INSERT && Shift.Empty() && !SessionsTreeView->IsEditing() && SessionsNewBtn->Enabled()) {
    SessionsNewBtn->Click();
    Key = 0;
  }
}

void THomeView::SessionsTreeViewKeyPress(void* /*Sender*/, char& Key)
{
  if (Key != '\r' || SessionsTreeView->GetSelCount() != 1) return;
  TUiTreeNode* n = SessionsTreeView->GetSelFirstNode();
  const THomeSessionNodeKind kind = SessionsNodeKindOf(n);
  if (kind == sesAutoSavedFolder || kind == sesAutoSavedSubfolder || kind == sesDefaultFolder || kind == sesFolder) {
    n->SetExpanded(!n->Expanded());
    Key = 0;
  }
}

void THomeView::SessionsNewBtnClick(void* /*Sender*/)
{
  SessionsNewListClick(SessionsNewPopup);
  const TPoint p = SessionsNewBtn->ClientToScreen(TPoint{0, SessionsNewBtn->Height()});
  SessionsNewPopup->Popup(p.X, p.Y);
}

void THomeView::SessionsNewListClick(void* Sender)
{
  if (Sender == SessionsNewPopup) SessionsTreeView->ForceEndEdit();
  // The button's menu or the tree menu's "New" submenu.
  TMenuItem* items = Sender == SessionsNewPopup ? SessionsNewPopup->Items() : SessionsNewListItem;
  while (items->Count() > 0) delete items->Items(0);
  auto* folder = new TMenuItem(this);
  folder->SetCaption(VtLoadResString(SHomeFolder));
  folder->SetImageIndex(ImgFolder);
  folder->OnClick = VtMethod<&THomeView::SessionsNewFolderClick>(this);
  items->Add(folder);
  items->Add(MenuLine(this));
  const TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i) {
    auto* kind = new TMenuItem(this);
    kind->SetCaption(classes.Items(i)->ClassTitle());
    kind->SetImageIndex(classes.Items(i)->ImageIndex());
    kind->SetTag(i);
    kind->OnClick = VtMethod<&THomeView::SessionsNewItemClick>(this);
    items->Add(kind);
  }
}

void THomeView::SessionsNewItemClick(void* Sender)
{
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  const TSessionClassList& classes = GetSessionClasses();
  if (!item || item->Tag() < 0 || item->Tag() >= classes.Count() || !SessionManagerAssigned()) return;
  TVtXMLElement* storeParent = SessionsNodeOf(NewTarget());
  std::unique_ptr<TSession> session = classes.Items(static_cast<int>(item->Tag()))->CreateSession();
  session->New(storeParent == SessionManager().GetRoot() ? nullptr : storeParent);
  ManageInit(session.release());
  FManageModified = true;
  ManageUpdate(ManagePinned(), true);
  FSessionFrames->SetFocus();
}

// ---------------------------------------------------------------------------
// Opening

void THomeView::SessionsNew(TSessionClass SessionClass, bool Replace)
{
  if (HomeMRUSessionOnly()) SetMRUSessionEx(std::string(SessionClass->ClassName), std::string(1, '\x02'));
  FOpenLog.push_back("new " + std::string(SessionClass->ClassName) + (Replace ? " replace" : " tab"));
  SessionViewNew(SessionClass, this, Replace, !Replace);
}

void THomeView::SessionsOpen(TVtXMLElement* Node, bool Replace, TUiTreeNode* TreeNode)
{
  TSessionManager& m = SessionManager();
  const std::string longName = m.GetLongNames(Node);
  if (HomeMRUSessionOnly()) {
    const THomeSessionNodeKind kind = TreeNode ? SessionsNodeKindOf(TreeNode) : sesNamed;
    SetMRUSessionEx(m.GetSessionClassNames(Node), kind == sesNamed || kind == sesSharedNamed ? longName : "");
  }
  FOpenLog.push_back("open " + longName + (Replace ? " replace" : " tab"));
  SessionViewOpen(Node, this, Replace, !Replace);
}

void THomeView::SessionsClone(TSessionClass SessionClass)
{
  if (!FManagedSession) return;
  TSessionClass cls = SessionClass ? SessionClass : FManagedSession->SessionClass();
  if (HomeMRUSessionOnly()) SetMRUSessionEx(std::string(cls->ClassName), "");
  FOpenLog.push_back("clone " + std::string(cls->ClassName) + " replace");
  SessionViewClone(this, cls, FManagedSession.get());
}

void THomeView::SessionsOpenAsClick(void* Sender)
{
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  const TSessionClassList& classes = GetSessionClasses();
  if (item && item->Tag() >= 0 && item->Tag() < classes.Count())
    SessionsClone(classes.Items(static_cast<int>(item->Tag())));
}

void THomeView::ManageOpenClick(void* /*Sender*/)
{
  if (FManageModified && FManagedSession) {
    FSessionFrames->ConfirmApply(TVtModalDoneProc([this, alive = FHomeAlive](bool Go) {
      if (!Go || !*alive || !FManagedSession) return;
      FSessionFrames->Apply();
      SessionsClone(FManagedSession->SessionClass());
    }));
    return;
  }
  struct TItem {
    TSessionClass Class = nullptr;
    TVtXMLElement* Node = nullptr;
    TUiTreeNode* TreeNode = nullptr;
  };
  std::vector<TItem> list;
  for (TUiTreeNode* n : SessionsTreeView->GetSelNodes()) {
    const THomeSessionNodeKind kind = SessionsNodeKindOf(n);
    if (!OpenableKinds.Contains(kind)) return;
    if (kind == sesDefault) list.push_back({static_cast<TSessionClass>(n->Data()), nullptr, n});
    else list.push_back({nullptr, StoredOf(n), n});
  }
  if (list.empty()) return;
  if (list.size() == 1) {
    if (list[0].Class) SessionsNew(list[0].Class, true);
    else SessionsOpen(list[0].Node, true, list[0].TreeNode);
    return;
  }
  for (const TItem& item : list) {
    if (item.Class) SessionsNew(item.Class, false);
    else SessionsOpen(item.Node, false, item.TreeNode);
  }
  CloseTab();
}

void THomeView::SessionsFolderOpenClick(void* /*Sender*/)
{
  TSessionManager& m = SessionManager();
  std::vector<TVtXMLElement*> sessions;
  for (TUiTreeNode* n : SessionsTreeView->GetSelNodes()) {
    const THomeSessionNodeKind kind = SessionsNodeKindOf(n);
    if (kind != sesFolder && kind != sesSharedFolder) continue;
    TVtXMLElement* folder = StoredOf(n);
    for (int i = 0; i < m.GetChildCount(folder); ++i) {
      TVtXMLElement* child = m.GetChild(folder, i);
      if (!m.GetIsFolder(child) && m.GetSessionClass(child)) sessions.push_back(child);
    }
  }
  for (TVtXMLElement* s : sessions) SessionsOpen(s, false, nullptr);
}

void THomeView::SessionsTreeViewDblClick(void* /*Sender*/)
{
  if (SessionsOpenItem->Visible() && SessionsOpenItem->Enabled()) SessionsOpenItem->Click();
}

TControl* THomeView::DropControlAt(int X, int Y) const
{
  for (THomeTaskBtn* b : FTaskBtns) {
    const TPoint p = b->ScreenToClient(ClientToScreen(TPoint{X, Y}));
    if (b->Visible() && p.X >= 0 && p.Y >= 0 && p.X < b->Width() && p.Y < b->Height()) return b;
  }
  return nullptr;
}

void THomeView::DropFiles(int X, int Y, TStrings& Files, bool AreDirs)
{
  if (Files.Count() == 0) return;
  if (ManageDropFiles(DropFilesControl(X, Y), Files)) return;
  if (FManageModified) return;
  auto* btn = dynamic_cast<THomeTaskBtn*>(DropControlAt(X, Y));
  TSessionClass cls = btn ? btn->SessionClass : nullptr;
  TStringList list;
  for (int i = 0; i < Files.Count(); ++i) list.Add(Files.Strings(i));
  if (AreDirs || SpecsAreArchives(list)) {
    TDirSessionData data = StringsToDirData(list);
    if (IsDirClass(cls)) data.SessionClass = cls;
    if (HomeMRUSessionOnly()) {
      DirDataNew(data);
      if (data.SessionClass) SetMRUSessionEx(std::string(data.SessionClass->ClassName), "");
    }
    FOpenLog.push_back("dir " + std::string(data.SessionClass ? data.SessionClass->ClassName : "") + " replace");
    DirViewNew(data, this, true);
    return;
  }
  TFileSessionData data = StringsToFileData(list);
  if (IsFileClass(cls)) data.SessionClass = cls;
  if (HomeMRUSessionOnly()) {
    FileDataNew(data, nullptr);
    if (data.SessionClass) SetMRUSessionEx(std::string(data.SessionClass->ClassName), "");
  }
  FOpenLog.push_back("file " + std::string(data.SessionClass ? data.SessionClass->ClassName : "") + " replace");
  FileViewNew(data, this, nullptr, true);
}

// ---------------------------------------------------------------------------
// Keys

bool THomeView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  if (SessionsTreeView->IsEditing()) return false;
  if (Key == VK_ESCAPE && Shift.Empty()) {
    if (FManageModified) ManageClose(true, false);
    else if (ManagePinned() || !FManageTemporary) CloseTab();
    else ManageHide();
    return true;
  }
  if (Key == VK_RETURN && Shift.Empty() && SessionsTreeView->Focused()) {
    if (SessionsOpenItem->Visible() && SessionsOpenItem->Enabled()) {
      SessionsOpenItem->Click();
      return true;
    }
  }
  if (SessionsSearchEdit->Focused()) {
    TUiTreeView& tree = *SessionsTreeView;
    TUiTreeNode* target = nullptr;
    bool handled = true;
    TUiTreeNode* current = tree.GetSelected();
    if (Key == VK_END && Shift == TShiftState{ssCtrl}) {
      TUiTreeNode* n = tree.GetItems().GetFirstNode();
      while (n) {
        while (n->GetNextSibling()) n = n->GetNextSibling();
        target = n;
        n = n->GetFirstChild();
      }
    } else if (Key == VK_HOME && Shift == TShiftState{ssCtrl})
      target = tree.GetItems().GetFirstNode();
    else if (Key == VK_UP && Shift.Empty())
      target = current ? current->GetPrevVisible() : nullptr;
    else if (Key == VK_DOWN && Shift.Empty())
      target = current ? current->GetNextVisible() : tree.GetItems().GetFirstNode();
    else
      handled = false;
    if (handled) {
      if (target) {
        tree.SetIgnoreChanges(true);
        tree.ClearSelection();
        tree.SetSelected(target);
        target->MakeVisible();
        tree.SetIgnoreChanges(false);
      }
      ManageInit(nullptr);
      EnableControls();
      return true;
    }
  }
  if (Key == VK_RETURN && Shift.Empty() && KnowledgeBaseEdit->Focused()) {
    KnowledgeBaseSearchClick(nullptr);
    return true;
  }
  if (ManagePanel->Visible() && FSessionFrames->Count() > 0 && FSessionFrames->IsShortcut(Key, Shift)) return true;
  return TDvView::IsShortcut(Key, Shift);
}

// ---------------------------------------------------------------------------
// Enabling

void THomeView::EnableControls()
{
  TDvView::EnableControls();
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  if (!SessionManagerAssigned()) return;
  TSessionManager& m = SessionManager();
  const bool modified = FManageModified;
  const bool single = modified || sel.size() == 1;
  THomeSessionNodeKind kind = sesUnsupported;
  if (modified) kind = ManageNodeKind();
  else if (!sel.empty()) kind = SessionsNodeKindOf(sel[0]);
  THomeSessionNodeKinds kinds;
  if (!modified)
    for (TUiTreeNode* n : sel) kinds.Include(SessionsNodeKindOf(n));
  const THomeSessionNodeKinds plain{sesFolder, sesNamed, sesUnsupported};
  bool hasTarget = false;
  if (modified) {
  } else if (!sel.empty()) {
    if ((kinds - plain).Empty()) {
      hasTarget = true;
      TVtXMLElement* folder = m.GetFolderNode(StoredOf(sel[0]));
      for (TUiTreeNode* n : sel)
        if (m.GetFolderNode(StoredOf(n)) != folder) hasTarget = false;
    }
  } else {
    TUiTreeNode* current = SessionsTreeView->GetSelected();
    hasTarget = !current || plain.Contains(SessionsNodeKindOf(current));
  }
  bool canDelete = !kinds.Empty() &&
                   (kinds - THomeSessionNodeKinds{sesAutoSavedNamed, sesAutoSavedUnsupported, sesFolder, sesNamed,
                                                  sesUnsupported})
                       .Empty();
  for (std::size_t i = 0; canDelete && i < sel.size(); ++i)
    for (std::size_t j = i + 1; canDelete && j < sel.size(); ++j)
      if (TSessionManager::SameLineage(StoredOf(sel[i]), StoredOf(sel[j]))) canDelete = false;
  const bool locked = !modified && kinds == THomeSessionNodeKinds{sesNamed} && m.GetLocked(StoredOf(sel[0]));
  const bool manageShown = ManagePanel->Visible() && FSessionFrames && FSessionFrames->Count() > 0;
  const bool specSession = SpecPanel->Visible() && single && SessionKinds.Contains(kind);
  const bool specDefault = SpecPanel->Visible() && single && kind == sesDefault;
  const bool openable = single && OpenableKinds.Contains(kind);

  SessionsTreeView->SetEnabled(!modified);
  UpdatePanelColors();
  SessionsNewBtn->SetEnabled(!modified);
  SessionsSearchEdit->SetEnabled(!modified);
  SessionsDeleteBtn->SetEnabled(canDelete);

  // The entry's picture and name: the managed session's when there is one.
  std::string caption;
  TImageIndex image = -1;
  TImageIndex overlay = -1;
  TSessionClass managedClass = FManagedSession ? FManagedSession->SessionClass() : FManagedClass;
  if (managedClass) image = managedClass->ImageIndex();
  if (kind == sesDefault && managedClass) caption = managedClass->ClassTitle();
  else if (FAutoSavedNode) caption = m.GetShortNames(AutoSavedNode());
  else if (FManagedSession) caption = ExtractSessionName(FManagedSession->LongName());
  else if (FManagedNode) caption = m.GetShortNames(FManagedNode);
  if (FAutoSavedNode) overlay = 1;
  else if (FManagedSession && FManagedSession->IsShared()) overlay = 2;
  else if (FManagedSession && FManagedSession->Locked()) overlay = 0;
  for (TUiImage* i : {SpecImage, ManageImage}) {
    if (!i) continue;
    i->SetImageIndex(image);
    i->SetOverlayIndex(overlay);
  }
  SpecImage->SetVisible(specSession || specDefault);
  SpecLbl->SetVisible(specSession || specDefault);
  SpecLbl->SetCaption(specSession || specDefault ? caption : std::string());
  const TSessionSpecArray specs = specSession && !modified ? m.GetSpecArray(StoredOf(sel[0])) : TSessionSpecArray{};
  TFormattedSpecFrame* frames[] = {SpecLeftFrame, SpecRightFrame, SpecCenterFrame};
  for (int i = 0; i < 3; ++i) {
    frames[i]->SetSpec(specs[i]);
    frames[i]->SetVisible(!specs[i].empty());
  }
  SpecEditDefaultBtn->SetVisible(specDefault);
  SpecOpenBtn->SetVisible(specSession);
  SpecOpenBtn->SetDefault(specSession);
  SpecEditBtn->SetVisible(specSession);

  ManageImage->SetVisible(manageShown);
  ManageLbl->SetVisible(manageShown);
  ManageLbl->SetCaption(caption);
  ManageCaptionLbl->SetVisible(!manageShown);
  const bool pinned = ManagePinned();
  ManagePinImage->SetHint(VtLoadResString(pinned ? SHomeManageUnpin : SHomeManagePin));
  ManagePinImage->SetImageIndex(pinned ? 52 : 31);
  const bool maximized = ManageMaximized();
  ManageMaximizeImage->SetHint(VtLoadResString(maximized ? SHomeManageRestore : SHomeManageMaximize));
  ManageMaximizeImage->SetImageIndex(maximized ? 35 : 20);
  ManagePageControl->SetVisible(manageShown);
  UiEnable(ManageOpenBtn, openable, true);
  ManageOpenBtn->SetDefault(openable);
  const bool defaultShown = single && kind == sesDefault && FDefaultsSession;
  ManageDefaultBtn->SetVisible(defaultShown);
  ManageDefaultBtn->SetEnabled(defaultShown && FManagedSession && !FSessionFrames->Equals(*FDefaultsSession));
  const bool lockShown = single && kind == sesNamed;
  ManageLockBtn->SetCaption(VtLoadResString(locked || (modified && FManagedSession && FManagedSession->Locked())
                                                ? SHomeUnlock
                                                : SHomeLock));
  ManageLockBtn->SetVisible(lockShown);
  ManageLockBtn->SetEnabled(lockShown && !modified);
  const bool saveKind = kind == sesNamed || kind == sesDefault;
  ManageSaveBtn->SetVisible(single && saveKind);
  ManageSaveBtn->SetEnabled(modified && saveKind);
  UiEnable(ManageSaveAsBtn, openable, true);
  ManageCancelBtn->SetVisible(openable);
  ManageCancelBtn->SetEnabled(modified);
  UiEnableControls(TaskPanel, !modified);

  const bool openShown = !kinds.Empty() && (kinds - OpenableKinds).Empty();
  UiEnable(SessionsOpenItem, openShown, true);
  SessionsOpenItem->SetDefault(openShown);
  const bool openAsShown = single && SessionKinds.Contains(kind);
  UiEnable(SessionsOpenAsListItem, openAsShown, true);
  TSessionClass firstClass = openAsShown && !modified ? m.GetSessionClass(StoredOf(sel[0])) : nullptr;
  const TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < SessionsOpenAsListItem->Count(); ++i) {
    TMenuItem* item = SessionsOpenAsListItem->Items(i);
    TSessionClass cls = item->Tag() < classes.Count() ? classes.Items(static_cast<int>(item->Tag())) : nullptr;
    item->SetVisible(firstClass && cls && cls != firstClass && IsDirClass(cls) == IsDirClass(firstClass) &&
                     IsFileClass(cls) == IsFileClass(firstClass));
  }
  bool folderOpen = !kinds.Empty() && (kinds - THomeSessionNodeKinds{sesFolder, sesSharedFolder}).Empty();
  if (folderOpen) {
    folderOpen = false;
    for (TUiTreeNode* n : sel) {
      TVtXMLElement* f = StoredOf(n);
      for (int i = 0; i < m.GetChildCount(f) && !folderOpen; ++i)
        folderOpen = !m.GetIsFolder(m.GetChild(f, i)) && m.GetSessionClass(m.GetChild(f, i));
    }
  }
  UiEnable(SessionsFolderOpenItem, folderOpen, true);
  UiEnable(SessionsNewListItem, hasTarget, true);
  UiEnable(SessionsClearItem,
           single && (kind == sesAutoSavedFolder || kind == sesAutoSavedSubfolder) && m.AutoSavedFolderNode(false),
           true);
  UiEnable(SessionsDeleteItem, canDelete && !SessionsTreeView->IsEditing(), true);
  UiEnable(SessionsSaveAsItem, single && SessionKinds.Contains(kind), true);
  std::string lockCaption = VtLoadResString(locked ? SHomeUnlock : SHomeLock);
  std::erase(lockCaption, '&');
  SessionsLockItem->SetCaption(lockCaption);
  UiEnable(SessionsLockItem, kinds == THomeSessionNodeKinds{sesNamed}, true);
  UiEnable(SessionsRenameItem, single && (kind == sesFolder || kind == sesNamed), true);
  UiEnable(SessionsEditItem, !pinned && !FManageTemporary && single && OpenableKinds.Contains(kind), true);
}

// ---------------------------------------------------------------------------
// Layout

void THomeView::MainPanelResize(void* /*Sender*/)
{
  const int width = MainPanel->ClientWidth() * FSessionsRatio / 1000;
  if (width > 0) SessionsPanel->SetWidth(width);
}

void THomeView::SessionsSplitterMoved(void* /*Sender*/)
{
  if (MainPanel->ClientWidth() <= 0) return;
  FSessionsRatio = SessionsPanel->Width() * 1000 / MainPanel->ClientWidth();
  if (THomeState* state = State()) {
    state->SetSessionsRatio(FSessionsRatio);
    state->Save();
  }
}

void THomeView::SessionsPanelResize(void* /*Sender*/)
{
  const int w = SessionsPanel->ClientWidth();
  const int h = SessionsPanel->ClientHeight();
  const int row = std::max(SessionsSearchEdit->Height(), SessionsNewBtn->Height()) + 8;
  const int top = 24;
  SessionsTreeView->SetBounds(0, top, std::max(w - 1, 0), std::max(h - row - top, 0));
  const int y = h - row;
  SessionsNewBtn->SetBounds(4, y + (row - SessionsNewBtn->Height()) / 2, 18, SessionsNewBtn->Height());
  SessionsDeleteBtn->SetBounds(24, y + (row - SessionsDeleteBtn->Height()) / 2, 18, SessionsDeleteBtn->Height());
  SessionsSearchEdit->SetBounds(46, y + (row - SessionsSearchEdit->Height()) / 2, std::max(w - 46 - 4, 0),
                                SessionsSearchEdit->Height());
}

void THomeView::TaskBtnAdd(TSessionClass SessionClass)
{
  auto* btn = new THomeTaskBtn(this);
  btn->SetParent(TaskPanel);
  btn->SetCaption(SessionClass->ClassShortCaption());
  btn->SetHint(SessionClass->ClassLongHint());
  btn->SetPopupMenu(TaskPopup);
  btn->SessionClass = SessionClass;
  btn->Task = static_cast<THomeTask>(std::clamp(SessionClass->HomeImageIndex(), 0, HomeTaskCount - 1));
  btn->SetWidth(TaskBtnWidth);
  btn->OnClick = VtMethod<&THomeView::TaskClick>(this);
  btn->OnDragOver = VtMethod<&THomeView::TaskDragOver>(this);
  btn->OnDragDrop = VtMethod<&THomeView::TaskDragDrop>(this);
  FTaskBtns.push_back(btn);
}

THomeTaskBtn* THomeView::TaskBtn(TSessionClass SessionClass) const
{
  for (THomeTaskBtn* b : FTaskBtns)
    if (b->SessionClass == SessionClass) return b;
  return nullptr;
}

int THomeView::TaskBtnWidthFor(const TUiImageList* Images) const
{
  if (!ImageManager || Images != ImageManager->MainImages) return TaskBtnWidth;
  // Small buttons put the caption beside the picture: wide enough for the
  // longest caption, never narrower than the others.
  int width = TaskBtnWidth;
  for (THomeTaskBtn* b : FTaskBtns) {
    const QFontMetrics metrics(b->Font().QtFont());
    const int text = metrics.horizontalAdvance(QString::fromStdString(b->Caption()));
    width = std::max(width, 1 + 10 + Images->Width() + 4 + text + 8);
  }
  return width;
}

void THomeView::CalcBtns(THomeTaskGroup& Group, int Height, TUiImageList* Images, int Count, int MinRows) const
{
  const int cols = std::max(std::min(Count, TaskPanel->ClientWidth() / TaskBtnWidthFor(Images)), 1);
  Group.Height = Height;
  Group.Images = Images;
  Group.RowCount = std::max((Count + cols - 1) / cols, MinRows);
  Group.PerRow = std::max((Count + Group.RowCount - 1) / Group.RowCount, 1);
  Group.Total = Height * Group.RowCount;
}

void THomeView::RepositionBtns(const std::vector<THomeTaskBtn*>& Btns, const THomeTaskGroup& Group, int PerRow,
                               int& Y)
{
  const int width = TaskBtnWidthFor(Group.Images);
  const int x0 = std::max((TaskPanel->ClientWidth() - width * PerRow) / 2, 0);
  int x = x0;
  int inRow = 0;
  const bool small = ImageManager && Group.Images == ImageManager->MainImages;
  for (THomeTaskBtn* b : Btns) {
    b->SetImages(Group.Images);
    b->SetImageIndex(small ? b->Task + SmallTaskImageBase : b->Task);
    b->SetLayout(small ? blImageLeftFlush : blImageTop);
    b->SetBounds(x, Y, width, Group.Height);
    x += width;
    if (++inRow == PerRow) {
      inRow = 0;
      x = x0;
      Y += Group.Height;
    }
  }
  if (inRow > 0) Y += Group.Height;
}

void THomeView::RightPanelResize(void* /*Sender*/)
{
  const int cw = RightPanel->ClientWidth();
  const int ch = RightPanel->ClientHeight();
  SpecPanel->SetBounds(0, 0, cw, SpecPanel->Height());
  const int top = SpecPanel->Visible() ? SpecPanel->Height() : 0;
  // The panels end above the web panel and its strip.
  int bottom = ch;
  for (TControl* c : {static_cast<TControl*>(WebPanel), static_cast<TControl*>(WebShowPanel)})
    if (c && c->Visible()) bottom -= c->Height();
  int left = 0;
  if (ManagePanel->Visible()) {
    const int width = std::max(ManageMaximized() ? cw : std::min(cw, 520), 0);
    ManagePanel->SetBounds(0, 0, width, std::max(bottom, 0));
    if (!SpecPanel->Visible()) left = width;
  }
  TaskPanel->SetBounds(left, top, std::max(cw - left, 0), std::max(bottom - top, 0));
  std::vector<THomeTaskBtn*> favs;
  std::vector<THomeTaskBtn*> others;
  for (THomeTaskBtn* b : FTaskBtns) (FTaskIsFav[b->Task] ? favs : others).push_back(b);
  int gap = !others.empty() && !favs.empty() ? TaskGroupGap : 0;
  int tips = TaskTipLbl->Height() + TaskTipDescLbl->Height() + 12;
  FTaskAllSmall = false;
  TUiImageList* large = ImageManager ? ImageManager->HomeImages : nullptr;
  TUiImageList* medium = ImageManager ? ImageManager->HomeMediumImages : nullptr;
  TUiImageList* small = ImageManager ? ImageManager->MainImages : nullptr;
  THomeTaskGroup& fav = FTaskGroups[0];
  THomeTaskGroup& other = FTaskGroups[1];
  CalcBtns(fav, TaskLargeHeight, large, static_cast<int>(favs.size()), 1);
  CalcBtns(other, TaskMediumHeight, medium, static_cast<int>(others.size()), 1);
  const int panelW = std::max(TaskPanel->ClientWidth(), 1);
  const int panelH = TaskPanel->ClientHeight();
  auto freeSpace = [&] { return panelH - tips - fav.Total - gap - other.Total; };
  auto split = [&](THomeTaskGroup& G, int Count) {
    if (G.RowCount == 1 && G.Height < freeSpace() && G.PerRow * TaskBtnWidth * 100 / panelW > 75)
      CalcBtns(G, G.Height, G.Images, Count, 2);
  };
  split(other, static_cast<int>(others.size()));
  split(fav, static_cast<int>(favs.size()));
  if (freeSpace() < 0) {
    CalcBtns(fav, TaskMediumHeight, medium, static_cast<int>(favs.size()), 1);
    CalcBtns(other, TaskSmallHeight, small, static_cast<int>(others.size()), 1);
  }
  if (freeSpace() < 0) {
    gap /= 3;
    tips = 0;
  }
  if (freeSpace() < 0) {
    CalcBtns(fav, TaskSmallHeight, small, static_cast<int>(favs.size()), 1);
    gap = 0;
    FTaskAllSmall = true;
  }
  const int y0 = std::max(freeSpace(), 0) / (SpecPanel->Visible() ? 6 : 3);
  const int tipW = std::max(TaskTipLbl->Width(), TaskTipDescLbl->Width());
  const bool showTips = !FTaskBtns.empty() && tips > 0 && (panelW - tipW) / 2 >= 8;
  TaskTipLbl->SetVisible(showTips);
  TaskTipDescLbl->SetVisible(showTips);
  TaskTipLbl->SetLeft((panelW - TaskTipLbl->Width()) / 2);
  TaskTipLbl->SetTop(y0);
  TaskTipDescLbl->SetLeft((panelW - TaskTipDescLbl->Width()) / 2);
  TaskTipDescLbl->SetTop(y0 + TaskTipLbl->Height() + 4);
  int y = y0 + tips;
  if (!FTaskAllSmall) {
    RepositionBtns(favs, fav, fav.PerRow, y);
    y += gap;
    RepositionBtns(others, other, other.PerRow, y);
  } else
    RepositionBtns(FTaskBtns, fav, std::max(fav.PerRow, other.PerRow), y);
  for (THomeTaskBtn* b : FTaskBtns) b->SetDragMode(FTaskAllSmall ? dmManual : dmAutomatic);
  FTaskFavBottom = y0 + tips + fav.Total + gap / 2;
  TaskUpdateTabOrder();
}

void THomeView::TaskUpdateTabOrder()
{
  int order = 0;
  if (FTaskAllSmall) {
    for (THomeTaskBtn* b : FTaskBtns) b->SetTabOrder(order++);
    return;
  }
  for (const bool fav : {true, false})
    for (THomeTaskBtn* b : FTaskBtns)
      if (FTaskIsFav[b->Task] == fav) b->SetTabOrder(order++);
}

void THomeView::TaskClick(void* Sender)
{
  if (auto* b = dynamic_cast<THomeTaskBtn*>(static_cast<TComponent*>(Sender))) SessionsNew(b->SessionClass, true);
}

bool THomeView::TaskDragAccepted(void* Sender, void* Source, int Y) const
{
  auto* source = dynamic_cast<THomeTaskBtn*>(static_cast<TComponent*>(Source));
  if (!source || std::ranges::find(FTaskBtns, source) == FTaskBtns.end()) return false;
  bool areaFav = Y < FTaskFavBottom;
  if (auto* over = dynamic_cast<THomeTaskBtn*>(static_cast<TComponent*>(Sender))) areaFav = FTaskIsFav[over->Task];
  return FTaskIsFav[source->Task] != areaFav;
}

void THomeView::TaskDragOver(void* Sender, void* Source, int /*X*/, int Y, TDragState /*State*/, bool& Accept)
{
  Accept = TaskDragAccepted(Sender, Source, Y);
}

void THomeView::TaskDragDrop(void* /*Sender*/, void* Source, int /*X*/, int /*Y*/)
{
  if (auto* source = dynamic_cast<THomeTaskBtn*>(static_cast<TComponent*>(Source))) TaskIsFavToggle(source);
}

void THomeView::TaskPopupPopup(void* /*Sender*/)
{
  auto* b = dynamic_cast<THomeTaskBtn*>(TaskPopup->PopupComponent());
  TaskIsFavItem->SetChecked(b && FTaskIsFav[b->Task]);
}

void THomeView::TaskIsFavClick(void* /*Sender*/)
{
  if (auto* b = dynamic_cast<THomeTaskBtn*>(TaskPopup->PopupComponent())) TaskIsFavToggle(b);
}

void THomeView::TaskIsFavToggle(THomeTaskBtn* Button)
{
  FTaskIsFav[Button->Task] = !FTaskIsFav[Button->Task];
  if (THomeState* state = State()) {
    for (int t = 0; t < HomeTaskCount; ++t) state->SetIsAlt(static_cast<THomeTask>(t), !FTaskIsFav[t]);
    state->Save();
  }
  RightPanelResize(nullptr);
}
