// The file view's formats, encoding overrides, Open With tools and the
// commands that show the same files in another view.
//
// Every change first passes the save prompt for the sides it touches; a
// declined prompt changes nothing. Open With runs the tool's argument vector
// (never a shell text) in a job context the view owns, held as the session
// view's ChildContext while it runs so that a close asked meanwhile waits
// for it; the view is disabled during the run and enabled again whatever
// happens. The tool's error text is shown as plain text. Compare to Output
// writes the output to a temporary file of the private folder, which the
// new view owns and deletes when it goes (also when its session fails to
// load); a view that cannot be made deletes it here. The Format command and
// the list's "Edit..." item open the current side's format in the format
// dialog.
#include "ViewFile.h"

#include "DlgFileConfirmSave.h"
#include "DlgFileFormat.h"
#include "DvDirSession.h"
#include "DvExternalCmdJob.h"
#include "DvFileContent.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLineSession.h"
#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "DvSpecStrings.h"
#include "DvViews.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "VfsMain.h"
#include "VtCodePage.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <QString>

#include <memory>

namespace {

// Builds the file view's format, encoding and Open With menus and carries out the choices made in
// them, and opens the same files in other views. The menu builders store what a click needs in
// item tags: a side, a code page, a format kind or an index into the tool list; the click handlers
// read those tags back. Actions that touch files go through TFileConfirmSaveDialog and do their
// work in its callback, which first tests the FAlive flag because the view can go while the dialog
// is up. Callbacks that need the session fetch it again instead of keeping the earlier pointer.
// External tools run through OpenWithRun and OpenWithStart, which share ChildContext and
// FOpenWithJobs with the rest of the view.
inline constexpr TVtResourceString SFormatEdit{"viewfile.sformatedit", "Edit..."};
inline constexpr TVtResourceString SFormatEditHint{"viewfile.sformatedithint", "Edits current %s."};
inline constexpr TVtResourceString SFormatDetected{"viewfile.sformatdetected", "Detected (%s)"};
inline constexpr TVtResourceString SFormatAllPanesHint{"viewfile.sformatallpaneshint", "Uses \"%s\" in all panes."};
inline constexpr TVtResourceString SFormatPickedPaneHint{"viewfile.sformatpickedpanehint",
                                                         "Uses \"%s\" in picked pane."};
inline constexpr TVtResourceString SCodePageNone{"viewfile.scodepagenone", "Don't Override"};
inline constexpr TVtResourceString SCodePageNoneHint{"viewfile.scodepagenonehint",
                                                     "Removes encoding override from picked pane."};
inline constexpr TVtResourceString SCodePageHint{"viewfile.scodepagehint",
                                                 "Adds \"%s\" encoding override to picked pane."};
inline constexpr TVtResourceString SOpenWithExitCode{"viewfile.sopenwithexitcode",
                                                     "The tool ended with exit code %d."};
inline constexpr TVtResourceString SOpenWithHint{"viewfile.sopenwithhint", "Opens picked file with \"%s\"."};
// Indexed directly by TFileSide in CompareToOutput, so the order must stay left, right, center.
// There is no entry for fsOutput; CompareToOutput returns for that side before it reads the array.
inline constexpr TVtResourceString SMergeTitles[] = {
    {"viewfile.smergeleft", "Merge left"},
    {"viewfile.smergeright", "Merge right"},
    {"viewfile.smergecenter", "Merge center"},
};
inline constexpr TVtResourceString SMergeOutputTitle{"viewfile.smergeoutput", "Merge output"};

// Group names mark the items a fill added, so that UiClearDyn can remove just those before the
// next fill and leave the menu's fixed items alone.
inline constexpr std::string_view FileFormatGroup = "FileFormat";
inline constexpr std::string_view OpenWithGroup = "OpenWith";

// The input sides leave out the output because a view opened by ViewUsing receives inputs only.
// Loops that also have to reach a merge output use CmdAllSides.
constexpr TFileSide CmdInputSides[] = {fsLeft, fsRight, fsCenter};
constexpr TFileSide CmdAllSides[] = {fsLeft, fsRight, fsCenter, fsOutput};

// Callbacks hold a weak pointer to the view's flag, so both ways of being gone are tested: the
// flag itself destroyed, or still there but set to false. It must be called before any member of
// the view is touched.
bool CmdViewAlive(const std::weak_ptr<bool>& Alive) { return !Alive.expired() && *Alive.lock(); }

// The caption of a menu item without the ampersands added to show them.
std::string CmdPlainCaption(const std::string& Caption)
{
  std::string text;
  // A doubled ampersand is collapsed by stepping over its first half, so "R&&D" gives "R&D". A
  // single ampersand is kept, and one at the very end is copied without reading past the string.
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && i + 1 < Caption.size() && Caption[i + 1] == '&') ++i;
    text += Caption[i];
  }
  return text;
}

// A menu item's caption and long hint for Text (ampersands shown as such).
std::string CmdItemCaption(const std::string& Text) { return VtAllowAmpersand(Text); }

// Names equal ignoring letter case (any script).
bool CmdSameText(const std::string& A, const std::string& B)
{
  return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

// A session view holds File as its own temporary file.
bool CmdTempFileOwned(const std::string& File)
{
  for (TViewForm* form : ViewForms())
    for (int i = 0; i < form->GetTabCount(); ++i)
      if (auto* view = dynamic_cast<TSessionView*>(form->GetViews(i)); view && view->TempFileName == File)
        return true;
  return false;
}

// The code page is one of the system converter's.
bool CmdSysKnowsCodePage(TVtCodePage CodePage) { return VtSysCodePages().IndexOfUInt(CodePage) >= 0; }

// Whether a side's content asks for its save prompt when read with the
// format of that name (the detected one when Automatic).
bool CmdConfirmsFormat(TFileSession& Session, TFileSide Side, bool Automatic, const std::string& Name,
                       const TFileStringArray& Detected)
{
  const TFileFormatClassRec* formatClass = Session.FormatClass();
  const TFileContent* con = Session.GetCon(Side);
  if (!formatClass || !con) return false;
  const std::unique_ptr<TFileFormat> probe = formatClass->CreateFormat();
  probe->Open(Automatic ? Detected[Side] : Name);
  return con->ConfirmSave(*probe);
}

}  // namespace

// ---------------------------------------------------------------------------
// Formats

void TFileView::FileFormatExecute(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  TFileFormat* format = session ? session->GetFormats(CurSide) : nullptr;
  if (!format || !session->FormatClass()) return;
  // An automatic format is edited under the name detected for this side, since that is the format
  // actually in effect; otherwise the chosen name is used.
  const std::string name = format->Automatic() ? session->GetDetectedFormatNameArray2()[CurSide] : format->Name();
  TFileFormatDialog::ShowModalAsyncEx(this, session->FormatClass(), name);
}

// Adds one radio item for the detected format, one for each managed format of the session's class
// and one for the empty name. The tag tells FormatChoose how to read the click: -1 means detected,
// 1 means the caption is the name, 0 means the empty name. AllPanes picks both the hint and the
// handler, and so whether a click reaches all panes or the picked one. Same set to false leaves
// all items unchecked.
void TFileView::FormatListAdd(TMenuItem& Menu, TFileSide Side, bool Same, bool AllPanes, std::string_view Group)
{
  TFileSession* session = GetSession();
  TFileFormat* format = session ? session->GetFormats(Side) : nullptr;
  if (!format) return;
  const TFileStringArray detected = session->GetDetectedFormatNameArray2();
  const TVtResourceString& hint = AllPanes ? SFormatAllPanesHint : SFormatPickedPaneHint;
  const TNotifyEvent onClick = AllPanes ? VtMethod<&TFileView::FileFormatClick>(this)
                                        : VtMethod<&TFileView::SpecInfoFormatClick>(this);
  auto add = [&](const std::string& Caption, bool Checked, std::intptr_t Tag) {
    const std::string shown = CmdItemCaption(Caption);
    TUiMenuItem* item =
        UiAddDynRadio(Menu, Group, shown, VtHint(shown, Format(VtLoadResString(hint), {Caption})), Checked, onClick,
                      Tag);
    // One shared group index makes the items exclude each other as radio items.
    item->SetGroupIndex(1);
  };
  const bool automatic = format->Automatic();
  // This caption is built from a template around the detected name, so it cannot serve as a name
  // itself; the tag -1 makes FormatChoose ignore it.
  add(Format(VtLoadResString(SFormatDetected), {FormatNameStr(detected[Side])}), Same && automatic, -1);
  TFileFormatManager& manager = FileFormatManager();
  const TFileFormatClassRec* formatClass = session->FormatClass();
  // The manager holds formats of several classes; only those whose class record is the very one
  // the session uses are offered.
  for (int i = 0; i < manager.GetCount(); ++i)
    if (manager.GetFormatClass(i) == formatClass) {
      const std::string name = manager.GetNames(i);
      add(name, Same && !automatic && CmdSameText(name, format->Name()), 1);
    }
  // FormatNameStr turns the empty name into display text. The tag 0 keeps that text from being
  // taken for a real format name on a click.
  add(FormatNameStr({}), Same && !automatic && format->Name().empty(), 0);
}

void TFileView::FileFormatListClick(void* /*Sender*/)
{
  auto* button = dynamic_cast<TUiSubmenuButton*>(FileFormatDropDownBtn);
  TFileSession* session = GetSession();
  if (!button || !session) return;
  TMenuItem& menu = *button->Items();
  // Cleared before the current format is looked up, so a session without one shows no items left
  // from an earlier opening.
  UiClearDyn(menu, FileFormatGroup);
  TFileFormat* current = session->GetFormats(CurSide);
  if (!current) return;
  if (const TFileFormatClassRec* formatClass = session->FormatClass()) {
    const std::string edit = VtLoadResString(SFormatEdit);
    // The hint shows the caption outside a menu, so doubled ampersands are collapsed first.
    UiAddDyn(menu, FileFormatGroup, edit,
             VtHint(CmdPlainCaption(edit), Format(VtLoadResString(SFormatEditHint), {formatClass->ClassTitle()})),
             VtMethod<&TFileView::FileFormatExecute>(this), 0);
    UiAddDynSeparator(menu, FileFormatGroup);
  }
  // A pane whose format differs from the current one both in name and in
  // the automatic flag leaves the list without a check mark.
  bool same = true;
  for (const TFileSide side : CmdAllSides) {
    if (side == CurSide || !session->Supports(side)) continue;
    if (TFileFormat* other = session->GetFormats(side);
        other && other->Name() != current->Name() && other->Automatic() != current->Automatic())
      same = false;
  }
  FormatListAdd(menu, CurSide, same, true, FileFormatGroup);
}

// Shared by the drop-down list, which changes all panes, and the information popup, which changes
// the side stored in the popup's tag. It decodes the item's tag into an automatic flag and a name,
// gathers the sides that need a prompt under the new format, and applies the choice in the
// callback.
void TFileView::FormatChoose(void* Sender, bool AllPanes)
{
  TFileSession* session = GetSession();
  // The pointer arrives as void, so it has to go back to TComponent first; only then can
  // dynamic_cast check that the sender really is a menu item.
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!session || !item) return;
  const bool automatic = item->Tag() < 0;
  // Only a positive tag takes the name from the caption. For example, an item "R&&D" with tag 1
  // gives the name "R&D", while tags 0 and -1 both give an empty name and differ in the automatic
  // flag.
  const std::string name = item->Tag() > 0 ? CmdPlainCaption(item->Caption()) : std::string();
  const TFileSide picked = AllPanes ? CurSide : static_cast<TFileSide>(FSpecs->InfoPopup->Tag());
  const TFileStringArray detected = session->GetDetectedFormatNameArray2();
  // Collects only the sides whose content asks for a save under the new format, so a change that
  // endangers no edits adds no side to the prompt.
  TFileSides prompt;
  for (const TFileSide side : CmdAllSides)
    if (session->Supports(side) && (AllPanes || side == picked) &&
        CmdConfirmsFormat(*session, side, automatic, name, detected))
      prompt.Include(side);
  // When an input of a merge needs the prompt, the output is asked about along with it.
  if (IsMerge() && !prompt.Empty()) prompt.Include(fsOutput);
  // In a merge all four panes share the choice.
  const bool all = AllPanes || IsMerge();
  // A weak copy lets the callback find out that the view has gone without keeping anything of it
  // alive.
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(this, *session, prompt, false,
                                           [this, alive, all, picked, automatic, name](bool Ok) {
                                             // The session is fetched again here, and only after
                                             // the flag test, because GetSession is a member of a
                                             // view that may no longer exist.
                                             TFileSession* s = CmdViewAlive(alive) ? GetSession() : nullptr;
                                             if (!Ok || !s) return;
                                             for (const TFileSide side : CmdAllSides)
                                               if (s->Supports(side) && (all || side == picked))
                                                 s->FormatOpen(side, automatic, name);
                                             // Called once after the loop, so that the new formats
                                             // of all affected sides are in place before the
                                             // session processes the change.
                                             s->ProcessChanges();
                                           });
}

void TFileView::FileFormatClick(void* Sender) { FormatChoose(Sender, true); }

// Rebuilds the popup from nothing, as it is shared with the encoding list. The side goes into the
// popup's tag, where FormatChoose reads it when an item is clicked.
void TFileView::SpecInfoFormatListClick(void* Sender)
{
  TMenuItem& menu = *FSpecs->InfoPopup->Items();
  menu.Clear();
  const TFileSide side = SideOf(Sender);
  FSpecs->InfoPopup->SetTag(side);
  FormatListAdd(menu, side, true, false, FileFormatGroup);
}

void TFileView::SpecInfoFormatClick(void* Sender) { FormatChoose(Sender, false); }

// ---------------------------------------------------------------------------
// Encodings

void TFileView::SpecInfoCodePageListClick(void* Sender)
{
  TMenuItem& menu = *FSpecs->InfoPopup->Items();
  menu.Clear();
  const TFileSide side = SideOf(Sender);
  FSpecs->InfoPopup->SetTag(side);
  TFileSession* session = GetSession();
  auto* con = session ? dynamic_cast<TLineContent*>(session->GetCon(side)) : nullptr;
  if (!con) return;
  const std::int32_t cp = con->CodePageAlt();
  // Remembers whether some item already matches the override in force, which decides at the end if
  // an extra item is needed.
  bool checked = false;
  const TNotifyEvent onClick = VtMethod<&TFileView::SpecInfoCodePageClick>(this);
  auto add = [&](const std::string& Caption, std::int64_t CodePage) {
    const bool on = CodePage == cp;
    checked = checked || on;
    const std::string shown = CmdItemCaption(Caption);
    TUiMenuItem* item = UiAddDynRadio(menu, "CodePage", shown,
                                      VtHint(shown, Format(VtLoadResString(SCodePageHint), {Caption})), on, onClick,
                                      static_cast<std::intptr_t>(CodePage));
    item->SetGroupIndex(1);
  };
  {
    const std::string caption = VtLoadResString(SCodePageNone);
    TUiMenuItem* item = UiAddDynRadio(menu, "CodePage", caption, VtHint(caption, VtLoadResString(SCodePageNoneHint)),
                                      cp == -1, onClick, -1);
    item->SetGroupIndex(1);
    checked = cp == -1;
  }
  const TVtStringList& std = VtStdCodePages();
  for (int i = 0; i < std.Count(); ++i)
    if (!VtHasBOM(std.UInts(i))) add(std.Strings(i), std.UInts(i));
  UiAddDynSeparator(menu, "CodePage");
  const TVtStringList& com = VtComCodePages();
  for (int i = 0; i < com.Count(); ++i) {
    const TVtCodePage codePage = com.UInts(i);
    // An empty string in the common list stands for a separator, so it has to be handled before
    // its number is treated as a code page.
    if (com.Strings(i).empty()) {
      UiAddDynSeparator(menu, "CodePage");
      continue;
    }
    // Code pages the system converter cannot handle are skipped, so a click cannot pick them from
    // this list.
    if (VtHasBOM(codePage) || !CmdSysKnowsCodePage(codePage)) continue;
    add(com.Strings(i), codePage);
  }
  // An override found in neither list still gets an item, so the menu shows what is in force. With
  // no override, cp is -1 and the first item has already set checked, so -1 is never cast to a
  // code page here.
  if (!checked) {
    UiAddDynSeparator(menu, "CodePage");
    add(VtSysCodePageCaption(static_cast<TVtCodePage>(cp)), cp);
  }
}

// Asks about saving the one side, then sets the override on its content. The side and the code
// page are read from the tags before the dialog opens, because the popup can be refilled for
// another side before the answer comes.
void TFileView::SpecInfoCodePageClick(void* Sender)
{
  TFileSession* session = GetSession();
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!session || !item) return;
  const auto side = static_cast<TFileSide>(FSpecs->InfoPopup->Tag());
  const auto codePage = static_cast<std::int32_t>(item->Tag());
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(this, *session, TFileSides{side}, false,
                                           [this, alive, side, codePage](bool Ok) {
                                             TFileSession* s = CmdViewAlive(alive) ? GetSession() : nullptr;
                                             if (!Ok || !s) return;
                                             // The content is looked up and its type checked
                                             // again, since it may have been replaced while the
                                             // prompt was up.
                                             if (auto* con = dynamic_cast<TLineContent*>(s->GetCon(side)))
                                               con->SetCodePageAlt(codePage);
                                             s->ProcessChanges();
                                           });
}

// ---------------------------------------------------------------------------
// Open With

TFileView::TOpenWithJobs::~TOpenWithJobs()
{
  if (Context) Context->Cancel();
}

// Chooses the path that outside programs receive. A patch session has its file on the left
// whatever side is asked for, and the output is named by its spec alone. For an input, a non-empty
// link path of the entry wins over the side's spec. Without a session the result is empty.
std::string TFileView::OpenWithSpec(TFileSide Side) const
{
  TFileSession* session = GetSession();
  if (!session) return {};
  if (session->Verb() == verbPatch) return session->GetSpecs(fsLeft);
  if (Side == fsOutput) return session->GetSpecs(fsOutput);
  if (IVfsEntry* entry = session->GetEntry(Side))
    if (std::string link = entry->LinkPath(); !link.empty()) return link;
  return session->GetSpecs(Side);
}

// Builds a side's Open With submenu and remembers its fixed items by side, so that
// OpenWithListFill can find them later and insert the tools behind them. The output gets no
// submenu. The items are owned by the view and carry the side in their tags for the click
// handlers.
void TFileView::SpecOpenWithInit(TMenuItem& Menu, TFileSide Side)
{
  TUiAction* list = FindAction("OpenWithList");
  if (!list || Side == fsOutput) return;
  auto* submenu = new TUiSubmenuItem(this);
  submenu->SetCaption(list->Caption());
  submenu->SetHint(list->Hint());
  submenu->SetTag(Side);
  submenu->OnClick = VtMethod<&TFileView::OpenWithListClick>(this);
  Menu.Add(submenu);
  OpenWithItems[Side] = submenu;
  auto add = [&](const char* Name, TNotifyEvent OnClick) -> TUiMenuItem* {
    TUiAction* action = FindAction(Name);
    // An action the view does not have yields no item, and the null pointer is what gets stored in
    // the array for that side.
    if (!action) return nullptr;
    auto* item = new TUiMenuItem(this);
    item->SetCaption(action->Caption());
    item->SetHint(action->Hint());
    item->SetTag(Side);
    item->OnClick = OnClick;
    submenu->Add(item);
    return item;
  };
  AssocAppItems[Side] = add("AssocApp", VtMethod<&TFileView::AssocAppClick>(this));
  RevealInFinderItems[Side] = add("RevealInFinder", VtMethod<&TFileView::RevealInFinderClick>(this));
  // The separator is added only when at least one item will follow it.
  if (FindAction("OpenTextEdit") || FindAction("OpenTextPatch")) submenu->Add(new TUiSeparatorItem(this));
  OpenTextEditItems[Side] = add("OpenTextEdit", VtMethod<&TFileView::OpenTextEditClick>(this));
  OpenTextPatchItems[Side] = add("OpenTextPatch", VtMethod<&TFileView::OpenTextPatchClick>(this));
}

void TFileView::OpenWithListExecute(void* Sender) { OpenWithListClick(Sender); }

// Replaces the tool items of a menu on each opening, so changes to the preferences show up. The
// side is written to the menu's own tag because each tool item needs its tag for the list index;
// OpenWithClick reads the side from the parent. No tools are offered when the path fails
// FileCanSave.
void TFileView::OpenWithListFill(TMenuItem& Menu, TFileSide Side)
{
  Menu.SetTag(Side);
  UiClearDyn(Menu, OpenWithGroup);
  if (!PrefsManager || !FileCanSave(OpenWithSpec(Side))) return;
  // After the associated-application and Reveal items.
  int index = 0;
  for (int i = 0; i < Menu.Count(); ++i) {
    TMenuItem* item = Menu.Items(i);
    auto* action = dynamic_cast<TUiAction*>(item->Action());
    const bool fixed = (action && (action->Name() == "AssocAppAction" || action->Name() == "RevealInFinderAction")) ||
                       std::ranges::find(AssocAppItems, item) != AssocAppItems.end() ||
                       std::ranges::find(RevealInFinderItems, item) != RevealInFinderItems.end();
    if (fixed) index = i + 1;
  }
  const TOpenWithList& list = GetDvPrefs().OpenWiths();
  for (int i = 0; i < list.Count(); ++i) {
    const TOpenWithItem* entry = list.GetItems(i);
    // Only tools that accept a selection of one file and no folder are listed.
    if (!entry->SupportsSelection(1, 0)) continue;
    const std::string shown = CmdItemCaption(entry->Description());
    // The tag is i, the place in the preferences list, while index is the place in the menu. They
    // differ as soon as an entry is skipped, and index advances only for an item really added.
    TUiMenuItem* item =
        UiAddDyn(Menu, OpenWithGroup, shown,
                 VtHint(shown, Format(VtLoadResString(SOpenWithHint), {entry->Description()})),
                 VtMethod<&TFileView::OpenWithClick>(this), i, index++);
    item->SetShortCut(entry->ShortCut());
  }
}

// Handles two kinds of sender. The action itself fills each menu item of the view linked to it,
// for the current side; a submenu made by SpecOpenWithInit is filled alone, for the side it
// belongs to.
void TFileView::OpenWithListClick(void* Sender)
{
  TUiAction* action = FindAction("OpenWithList");
  auto* component = static_cast<TComponent*>(Sender);
  if (action && component == action) {
    // The action's submenus in the view's menus.
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* item = dynamic_cast<TMenuItem*>(Components(i)); item && item->Action() == action)
        OpenWithListFill(*item, CurSide);
    return;
  }
  if (auto* menu = dynamic_cast<TMenuItem*>(component)) OpenWithListFill(*menu, SideOf(Sender));
}

void TFileView::OpenWithClick(void* Sender)
{
  if (!PrefsManager) return;
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!item) return;
  const TOpenWithList& list = GetDvPrefs().OpenWiths();
  const auto index = static_cast<int>(item->Tag());
  // The tag was stored when the menu was filled, and the preferences list may have become shorter
  // since then.
  if (index < 0 || index >= list.Count()) return;
  // The side sits in the parent menu's tag, written by OpenWithListFill. An item without a parent
  // falls back to the current side.
  const TFileSide side = item->Parent() ? static_cast<TFileSide>(item->Parent()->Tag()) : CurSide;
  OpenWithRun(*list.GetItems(index), side);
}

// Gathers the paths and line numbers, asks about saving, then hands over to OpenWithStart. A
// second file is added only for a two-sided tool in a compare view with Side left or right, and
// only if the other file passes FileCanSave; otherwise file2 stays empty and num2 stays 1.
void TFileView::OpenWithRun(const TOpenWithItem& Entry, TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session) return;
  const std::string file1 = OpenWithSpec(Side);
  const int num1 = GetCurNum(Side);
  int num2 = 1;
  std::string file2;
  TFileSides prompt{Side};
  if (Entry.GetIs2Sided() && IsCompare() && (Side == fsLeft || Side == fsRight)) {
    const TFileSide other = Side == fsLeft ? fsRight : fsLeft;
    file2 = OpenWithSpec(other);
    if (FileCanSave(file2)) {
      num2 = GetCurNum(other);
      prompt.Include(other);
    } else {
      file2.clear();
    }
  }
  // The entry may go with a change of the preferences meanwhile: a copy runs.
  auto entry = std::make_shared<TOpenWithItem>();
  entry->Assign(Entry);
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(
      this, *session, prompt, false, [this, alive, entry, Side, file1, file2, num1, num2](bool Ok) {
        // ChildContext is tested after the prompt because another child run may have begun in the
        // meantime; the view can hold only one at a time.
        if (!Ok || !CmdViewAlive(alive) || !GetSession() || ChildContext) return;
        // The tool gets the folder of the parent folder session for this side, with the left
        // folder standing in for the output. Without a parent session, or with an empty spec
        // there, the folder of the first file is used.
        std::string folder;
        if (TDirBaseSession* dir = GetSession()->Dir())
          folder = dir->GetSpecs(static_cast<TDirSide>(Side == fsOutput ? fsLeft : Side));
        if (folder.empty()) folder = DvExtractFileDir(file1);
        OpenWithStart(entry, file1, file2, folder, num1, num2);
      });
}

// Starts the job without waiting for it and routes each outcome through the finish lambda, which
// undoes the set-up done here. Entry is a private copy, shared with the callbacks so that it lasts
// until the run has ended.
void TFileView::OpenWithStart(const std::shared_ptr<TOpenWithItem>& Entry, const std::string& File1,
                              const std::string& File2, const std::string& Folder, int Num1, int Num2)
{
  const std::weak_ptr<bool> alive = FAlive;
  // The view waits for the tool without blocking the window: disabled, the
  // context held as ChildContext so that a close asked meanwhile waits.
  auto context = std::make_shared<TJobContext>(this);
  // Set up before the job is created, so that an exception from JobCreate or Run takes the same
  // way out through finish as a normal end.
  Disable();
  ChildContext = context.get();
  FOpenWithJobs.Context = context;
  TExternalCmdJob* job = nullptr;
  std::string error;
  try {
    job = Entry->JobCreate(context.get(), File1, File2, Folder, Num1, Num2);
    context->Run();
  } catch (const Exception& E) {
    error = E.Message();
    // Run may already have started something, so the context is cancelled and waited for before
    // finish lets go of it.
    context->Cancel();
    context->WaitFor();
  }
  // Releases the view in order: clear the context pointers, enable the window, then report. Each
  // pointer is cleared only if it still refers to this run's context, so a later run's context is
  // not dropped by mistake.
  auto finish = [this, alive, context, Entry](const std::string& Error) {
    if (!CmdViewAlive(alive)) return;
    if (ChildContext == context.get()) ChildContext = nullptr;
    if (FOpenWithJobs.Context == context) FOpenWithJobs.Context.reset();
    Enable();
    const bool refresh = Entry->RefreshWhenDone();
    // Runs straight away on success, or after the message box is closed on failure, so the user
    // can read the error before a postponed close or a refresh happens. A view that closes is not
    // activated.
    auto done = [this, alive, refresh] {
      if (!CmdViewAlive(alive) || CloseIfNeeded()) return;
      if (refresh) Activate();
    };
    if (Error.empty()) {
      done();
      return;
    }
    DvMessageDlgAsync(this, Error, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([done](bool) { done(); }));
  };
  // Covers both a caught exception and a tool for which no job was created. The latter has no
  // error text, so finish shows no box.
  if (!error.empty() || !job) {
    finish(error);
    return;
  }
  // The callback captures the context itself, so it stays alive until its status and the job's
  // exit code have been read.
  context->WaitFor([finish, context, job, Entry] {
    std::string text;
    // A close asked meanwhile cancels the tool: that is no failure.
    if (context->Status() == jcsError) {
      text = context->ErrorMessage();
    } else if (context->Status() == jcsSuccess && job->CmdOptions().Contains(ecWaitFor) &&
               job->ProcessExitCode() != 0) {
      // A tool that could not run, or failed, is not reported as done.
      text = Format(VtLoadResString(SOpenWithFailed), {Entry->Description()}) + "\n" +
             Format(VtLoadResString(SOpenWithExitCode), {job->ProcessExitCode()});
    }
    finish(text);
  });
}

// ---------------------------------------------------------------------------
// The associated application and the file manager

void TFileView::AssocAppSide(TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session) return;
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(this, *session, TFileSides{Side}, true, [this, alive, Side](bool Ok) {
    if (Ok && CmdViewAlive(alive)) VtFileOpenWithAssocApp(OpenWithSpec(Side), {});
  });
}

// Follows the same steps as AssocAppSide: the path is resolved only after the prompt has been
// accepted.
void TFileView::RevealInFinderSide(TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session) return;
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(this, *session, TFileSides{Side}, true, [this, alive, Side](bool Ok) {
    if (Ok && CmdViewAlive(alive)) VtRevealInFinder(OpenWithSpec(Side));
  });
}

// The Execute handlers serve view-wide actions and use the current side. The Click handlers serve
// the items of a side's own submenu and take the side from the sender.
void TFileView::AssocAppExecute(void* /*Sender*/) { AssocAppSide(CurSide); }
void TFileView::AssocAppClick(void* Sender) { AssocAppSide(SideOf(Sender)); }
void TFileView::RevealInFinderExecute(void* /*Sender*/) { RevealInFinderSide(CurSide); }
void TFileView::RevealInFinderClick(void* Sender) { RevealInFinderSide(SideOf(Sender)); }
void TFileView::OpenTextEditExecute(void* /*Sender*/) { ViewOneSidedUsing(CurSide, TextEditSessionClass); }
void TFileView::OpenTextEditClick(void* Sender) { ViewOneSidedUsing(SideOf(Sender), TextEditSessionClass); }
void TFileView::OpenTextPatchExecute(void* /*Sender*/) { ViewOneSidedUsing(CurSide, TextPatchSessionClass); }
void TFileView::OpenTextPatchClick(void* Sender) { ViewOneSidedUsing(SideOf(Sender), TextPatchSessionClass); }

// ---------------------------------------------------------------------------
// Other views

void TFileView::CompareUsingTextCompareExecute(void* /*Sender*/) { ViewUsing(TextCompareSessionClass); }
void TFileView::CompareUsingHexCompareExecute(void* /*Sender*/) { ViewUsing(HexCompareSessionClass); }
void TFileView::CompareUsingMediaCompareExecute(void* /*Sender*/) { ViewUsing(MediaCompareSessionClass); }
void TFileView::CompareUsingPixCompareExecute(void* /*Sender*/) { ViewUsing(PixCompareSessionClass); }
void TFileView::CompareUsingRegCompareExecute(void* /*Sender*/) { ViewUsing(RegCompareSessionClass); }
void TFileView::CompareUsingTableCompareExecute(void* /*Sender*/) { ViewUsing(TableCompareSessionClass); }
void TFileView::CompareUsingVerCompareExecute(void* /*Sender*/) { ViewUsing(VerCompareSessionClass); }
void TFileView::CompareUsingXMLCompareExecute(void* /*Sender*/) { ViewUsing(XmlCompareSessionClass); }

// The merge class depends on the kind of session. A session without one gives a null class, which
// ViewUsing ignores.
void TFileView::MergeViewExecute(void* /*Sender*/)
{
  if (TFileSession* session = GetSession()) ViewUsing(session->MergeSessionClass());
}

void TFileView::CompareLeftToOutputExecute(void* /*Sender*/) { CompareToOutput(fsLeft); }
void TFileView::CompareCenterToOutputExecute(void* /*Sender*/) { CompareToOutput(fsCenter); }
void TFileView::CompareRightToOutputExecute(void* /*Sender*/) { CompareToOutput(fsRight); }

// Opens the input files in a view of another session class. Files with a real spec are passed by
// entry and spec; clipboard contents have no file to reopen, so they are copied over once the new
// view exists. The output takes part in the save prompt but is not passed on.
void TFileView::ViewUsing(TSessionClass SessionClass)
{
  TFileSession* session = GetSession();
  if (!session || !SessionClass) return;
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(
      this, *session, TFileSides{fsLeft, fsRight, fsCenter, fsOutput}, true, [this, alive, SessionClass](bool Ok) {
        TFileSession* s = CmdViewAlive(alive) ? GetSession() : nullptr;
        if (!Ok || !s) return;
        TFileSessionData data;
        data.SessionClass = SessionClass;
        for (const TFileSide side : CmdInputSides) {
          if (!s->Supports(side)) continue;
          // The no-edit state is carried over only where the new class can edit the side at all.
          if (SessionClass->SupportsEditing(side)) data.ReadOnly[side] = s->GetNoEdit(side);
          // A clipboard side leaves its entry and spec empty here and is filled by AssignClip
          // below.
          if (IsClipSpec(s->GetSpecs(side))) continue;
          data.Entries[side] = TDvEntryRef(s->GetEntry(side));
          data.Specs[side] = s->GetSpecs(side);
        }
        TView* view = FileViewNew(data, this, s->Dir(), false);
        TFileSession* target = view ? view->GetFileSession() : nullptr;
        if (!target) return;
        // Records whether any clipboard content was copied, so that the new view is told once
        // after all sides are filled, and not at all when nothing was copied.
        bool clip = false;
        for (const TFileSide side : CmdInputSides)
          if (s->Supports(side) && target->Supports(side) && IsClipSpec(s->GetSpecs(side)) && s->GetCon(side) &&
              target->GetCon(side)) {
            target->GetCon(side)->AssignClip(*s->GetCon(side));
            clip = true;
          }
        if (clip) view->SessionChanged();
      });
}

// Opens one side, the output included, as the left and only side of a new view. Unlike ViewUsing
// it passes no parent folder session.
void TFileView::ViewOneSidedUsing(TFileSide Side, TSessionClass SessionClass)
{
  TFileSession* session = GetSession();
  if (!session || !SessionClass) return;
  const std::weak_ptr<bool> alive = FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(
      this, *session, TFileSides{Side}, true, [this, alive, Side, SessionClass](bool Ok) {
        TFileSession* s = CmdViewAlive(alive) ? GetSession() : nullptr;
        if (!Ok || !s) return;
        const std::string spec = s->GetSpecs(Side);
        const bool clip = IsClipSpec(spec);
        TFileSessionData data;
        data.SessionClass = SessionClass;
        data.LeftOnly = true;
        if (!clip) {
          data.Specs[fsLeft] = spec;
          // The output is passed by its spec alone; only an input brings its entry along.
          if (Side != fsOutput) data.Entries[fsLeft] = TDvEntryRef(s->GetEntry(Side));
        }
        TView* view = FileViewNew(data, this, nullptr, false);
        TFileSession* target = view ? view->GetFileSession() : nullptr;
        // From here on only clipboard content remains to be copied, so a view opened from a real
        // file is done. A patch session does not take clipboard content this way.
        if (!target || !clip || target->Verb() == verbPatch || !s->GetCon(Side) || !target->GetCon(fsLeft)) return;
        target->GetCon(fsLeft)->AssignClip(*s->GetCon(Side));
        view->SessionChanged();
      });
}

// Compares an input with the merge output as it stands in memory, unsaved edits included, by
// writing it to a temporary file and opening that on the right. No save prompt is needed, as
// nothing in this session changes. Both sides of the new view are read-only.
void TFileView::CompareToOutput(TFileSide Side)
{
  TFileSession* session = GetSession();
  TFileContent* output = session ? session->GetCon(fsOutput) : nullptr;
  if (!output || Side == fsOutput || !session->Supports(Side) || !session->CompareSessionClass()) return;
  // The temporary file takes the output's extension, or the input's when the output has none yet,
  // so that a choice made by file type still has something to go by.
  std::string ext = DvExtractFileExt(session->GetSpecs(fsOutput));
  if (ext.empty()) ext = DvExtractFileExt(session->GetSpecs(Side));
  std::string temp;
  const std::string error = output->SaveAsTmp(temp, ext);
  if (!error.empty() || temp.empty()) {
    DvMessageDlgAsync(this, error, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
    return;
  }
  const std::string spec = session->GetSpecs(Side);
  const bool clip = IsClipSpec(spec);
  const std::string title = VtLoadResString(SMergeTitles[Side]);
  TFileSessionData data;
  data.SessionClass = session->CompareSessionClass();
  if (!clip) {
    data.Entries[fsLeft] = TDvEntryRef(session->GetEntry(Side));
    data.Specs[fsLeft] = spec;
    data.Titles[fsLeft] = title;
  }
  data.Specs[fsRight] = temp;
  data.Titles[fsRight] = VtLoadResString(SMergeOutputTitle);
  data.ReadOnly[fsLeft] = true;
  data.ReadOnly[fsRight] = true;
  // Hands the temporary file to the new view, which from then on counts as its owner in
  // CmdTempFileOwned.
  data.TempFileName = temp;
  TView* view = nullptr;
  // An exception can come before or after a view has taken the file. Deleting it in the second
  // case would pull it from under its owner, so ownership is looked up first; the exception then
  // goes on to the caller.
  try {
    view = FileViewNew(data, this, nullptr, false);
  } catch (...) {
    // No view took the file: it is ours to delete.
    if (!CmdTempFileOwned(temp)) VtDeleteFile(temp);
    throw;
  }
  TFileSession* target = view ? view->GetFileSession() : nullptr;
  if (!clip || !target || !session->GetCon(Side) || !target->GetCon(fsLeft)) return;
  // Clipboard content had no spec to load, so it is copied now. Its title was left out of data for
  // the same reason and is set here, before the view is told of the change.
  target->GetCon(fsLeft)->AssignClip(*session->GetCon(Side));
  target->SetTitles(fsLeft, title);
  view->SessionChanged();
}
