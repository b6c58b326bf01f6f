/*
 * Lets the user mark one item of a folder view and then pick a second one, either to open the two
 * together or to write a rule that aligns their differently named rows. A mark lives in
 * CompareToEntry or AlignWithNode with the fields beside them, and DisjointChanged must follow
 * each change so that colors, cursor and commands agree with it. A click, Enter, the command's own
 * key or a menu item completes the pick through CompareToX or AlignWithX. Both copy what they need
 * before DisjointCancel clears the mark. Work put off to a callback or a dialog first checks that
 * the view is still alive.
 */
#include "ViewDirDisjoint.h"

#include "DirColors.h"
#include "DirRules.h"
#include "DirTreeView.h"
#include "DlgSession.h"
#include "DvFileSession.h"
#include "DvViews.h"
#include "LclMenus.h"
#include "UiMenus.h"
#include "UiUtils.h"
#include "ViewDir.h"
#include "VfsMain.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtRegExpr.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <array>
#include <memory>
#include <string>

namespace {

// Each group name labels the menu items added for one kind of mark, so DisjointListClick can clear
// and refill one group without touching the other.
constexpr std::string_view CompareToGroup = "CompareTo";
constexpr std::string_view AlignWithGroup = "AlignWith";

// A name as an expression's find text (matching it literally) and as its
// substitution (giving it literally).
std::string FindExpr(const std::string& Name) { return VtEscapeMetaChars(Name); }
// Puts a backslash before "$" and "\", so that the substitution gives them as plain characters:
// "a$1" becomes "a\$1". Going byte by byte is fine for UTF-8, as no byte of a multibyte character
// equals either of them.
std::string ReplaceExpr(const std::string& Name)
{
  std::string out;
  out.reserve(Name.size() + 4);
  for (const char c : Name) {
    if (c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}
// Wildcard texts read "*" and "?", which have no escape.
bool HasWildcards(const std::string& Name) { return Name.find_first_of("*?") != std::string::npos; }

// The entry's name as menus show it.
std::string MenuName(IVfsEntry* Entry) { return Entry ? VtAllowAmpersand(VtUtf8Escaped(Entry->Name())) : std::string(); }

// The one selected side of a row; false for none or several.
bool SingleSide(PVtNode Row, TDirSide& Side)
{
  // Side receives the last selected side found even when several are selected, and keeps its old
  // value when none is. It means something only when the result is true.
  int n = 0;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (TDirTree::Selected(Row).Contains(static_cast<TVtSide>(side))) {
      Side = side;
      ++n;
    }
  return n == 1;
}

}  // namespace

// Tells whether two rows may be aligned: the sides differ, each row exists on its own side, both
// are files or both folders, and they share a parent. The order of the two pairs does not matter,
// so callers may pass the marked or the picked one first.
bool DirCanAlignWith(TDirTree& Tree, TDirSide Side1, TDirSide Side2, PVtNode Node1, PVtNode Node2)
{
  // Two items on one side have nothing to align, and a row is already aligned with itself.
  if (Side1 == Side2 || Node1 == Node2 || !Node1 || !Node2) return false;
  if (!Tree.GetExists2(Node1, Side1) || !Tree.GetExists2(Node2, Side2)) return false;
  if (Tree.IsLeaf(Node1) != Tree.IsLeaf(Node2)) return false;
  return TDirTree::Parent(Node1) == TDirTree::Parent(Node2);
}

// Turns a folder path into a mask that matches just that path, by putting each character with a
// meaning in masks into a class of its own: "a*b;c" becomes "a[*]b[;]c".
std::string DirAlignWithPathMask(std::string_view Path)
{
  const std::string form = DirRulesMaskForm(Path);
  std::string mask;
  mask.reserve(form.size() + 8);
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = form[i];
    // ".../" stands for any number of folder levels: its last dot in a class.
    const bool anyLevels = c == '.' && i >= 2 && form.compare(i - 2, 2, "..") == 0 && i + 1 < form.size() &&
                           form[i + 1] == '/';
    if (c == '*' || c == '?' || c == '[' || c == ';' || anyLevels) {
      mask += '[';
      mask += c;
      mask += ']';
    } else {
      mask += c;
    }
  }
  return mask;
}

// Replaces the rules that the new pair contradicts and puts the pair's own rule first. Returns
// false, with the rules untouched, when either row has no entry on its side. True does not promise
// a new rule, as names that already match only have old rules removed.
bool DirAlignWithWrite(TDirRules& Rules, TDirTree& Tree, PVtNode LeftNode, PVtNode RightNode)
{
  IVfsEntry* left = LeftNode ? Tree.GetEntry(LeftNode, dsLeft) : nullptr;
  IVfsEntry* right = RightNode ? Tree.GetEntry(RightNode, dsRight) : nullptr;
  if (!left || !right) return false;
  // The forms the rules match names and folder paths in.
  const std::string leftName = VtUtf8Escaped(left->NormalizedName());
  const std::string rightName = VtUtf8Escaped(right->NormalizedName());
  // The folder is taken from the left row alone.
  const std::string path = DirAlignWithPathMask(Tree.GetPath(LeftNode, dsLeft));
  TDirAlignWithList& list = Rules.AlignWiths();
  // Runs backwards because Delete moves the later items down; going forwards would skip the item
  // after each one deleted.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const TDirAlignWithItem* item = list.Items(i);
    if (!VtAnsiSameText(item->PathMask(), path)) continue;
    // A rule may be written from either side, so the names are put in the rule's own direction
    // before they are compared.
    const std::string& src = item->LeftIsSrc() ? leftName : rightName;
    const std::string& dst = item->LeftIsSrc() ? rightName : leftName;
    // An expression counts in the literal form this writes for a name.
    const bool regExp = item->IsRegExp();
    // One matching end is enough. With a rule from "a.txt" to "b.txt" in the same folder, aligning
    // "a.txt" with "c.txt" removes it through its source, and aligning "d.txt" with "b.txt"
    // through its target.
    if (VtAnsiSameText(item->FindText(), regExp ? FindExpr(src) : src) ||
        VtAnsiSameText(item->ReplaceText(), regExp ? ReplaceExpr(dst) : dst))
      list.Delete(i);
  }
  // Names that are the same to this comparison line up without a rule, so removing the old ones is
  // enough.
  if (!VtAnsiSameText(leftName, rightName)) {
    // A pair holding a wildcard character goes in as an expression.
    const bool regExp = HasWildcards(leftName) || HasWildcards(rightName);
    // Inserted at the front, ahead of the rules that were kept, and then fetched back to be filled
    // in.
    list.Insert(0, &TDirAlignWithItem::ClassRec);
    TDirAlignWithItem* item = list.Items(0);
    item->SetIsRegExp(regExp);
    // The find text is the left name and the replacement the right one, which must agree with
    // SetLeftIsSrc(true) below and with the way the loop above reads the rules.
    item->SetFindStr(regExp ? FindExpr(leftName) : leftName);
    item->SetLeftIsSrc(true);
    item->SetPathMask(path);
    item->SetReplaceStr(regExp ? ReplaceExpr(rightName) : rightName);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The view's marks

namespace {

using V = TDirView;

const TDvViewHandler DirDisjointItems[] = {
    DvHandler<&V::CompareToExecute>("CompareTo"),
    DvHandler<&V::AlignWithExecute>("AlignWith"),
};

}  // namespace

// Ties these two commands to the base view's table; the table of the other commands is
// CommandHandlers.
const TDvViewHandlers TDirView::DisjointHandlers{&TDirBaseView::Handlers, DirDisjointItems};

TDirView::~TDirView()
{
  // The tree belongs to the session, so its event must not keep a method of a view that is gone.
  // Only a view that attached has something to remove.
  if (FDisjointAttached)
    if (TDirSession* session = GetSession()) session->Tree().OnNodeFreed.Remove(VtMethod<&TDirView::TreeNodeFreed>(this));
  FDisjointAttached = false;
}

// Hooks the view to the tree's events once; later calls return at the flag. A call that comes
// before the session or the tree control exists leaves the flag unset, so a later call can still
// attach.
void TDirView::DisjointAttach()
{
  TDirSession* session = GetSession();
  if (!session || !Tree || FDisjointAttached) return;
  FDisjointAttached = true;
  session->Tree().OnNodeFreed.Add(VtMethod<&TDirView::TreeNodeFreed>(this));
  Tree->OnGetDisjointColor = VtMethod<&TDirView::TreeViewGetDisjointColor>(this);
  Tree->OnClick = VtMethod<&TDirView::TreeViewClick>(this);
}

// Drops the marks when the marked row is freed, since AlignWithNode and FCompareToNode are plain
// pointers that would otherwise dangle.
void TDirView::TreeNodeFreed(void* /*Sender*/, PVtNode Node)
{
  if (!GetDisjoint()) return;
  TDirSession* session = GetSession();
  const bool marked = Node == AlignWithNode || (CompareToEntry && Node == FCompareToNode);
  // The root alone: the tree itself goes.
  if (!marked && !(session && Node == session->Tree().Root())) return;
  // The tree is changing: the marks go at once, the rest once it is done.
  AlignWithNode = FCompareToNode = nullptr;
  CompareToEntry = nullptr;
  // By the time this runs a new mark may have been set. Whoever set it has called DisjointChanged
  // already, hence the second test of GetDisjoint().
  PostCallback([this, alive = std::weak_ptr<bool>(AliveFlag())] {
    const auto living = alive.lock();
    if (living && *living && !GetDisjoint()) DisjointChanged();
  });
}

// Finds the one selected item through the cursor row. The outputs are reset first, so on false
// they hold null, false and dsLeft and not values from an earlier call.
bool TDirView::GetSelectedEntry(IVfsEntry*& Entry, bool& IsFolder, bool& NoEdit, TDirSide& Side) const
{
  Entry = nullptr;
  IsFolder = NoEdit = false;
  Side = dsLeft;
  TDirSession* session = GetSession();
  if (!session || !Tree) return false;
  TDirTree& tree = session->Tree();
  const PVtNode cur = Tree->Cur().Node;
  // One selected row is not enough by itself: if the cursor stands on another row, that row has no
  // selected side and the loop below finds nothing.
  if (tree.SelCount() != 1 || !cur) return false;
  // When several sides of the row are selected, the first in this order that has an entry wins, so
  // left goes before right.
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
    if (!TDirTree::Selected(cur).Contains(static_cast<TVtSide>(side))) continue;
    IVfsEntry* entry = tree.GetEntry(cur, side);
    if (!entry) continue;
    Entry = entry;
    IsFolder = !tree.IsLeaf(cur);
    NoEdit = session->GetNoEdit(side);
    Side = side;
    return true;
  }
  return false;
}

IVfsEntry* TDirView::GetSelectedEntry2() const
{
  IVfsEntry* entry = nullptr;
  bool folder = false, noEdit = false;
  TDirSide side = dsLeft;
  return GetSelectedEntry(entry, folder, noEdit, side) ? entry : nullptr;
}

// Brings the display in line with the marks: the tree's colors and cursor, then the state of the
// controls and commands.
void TDirView::DisjointChanged()
{
  if (Tree) Tree->Invalidate();
  // The help cursor over the tree while a pick is pending.
  if (Tree) {
    TDirSession* session = GetSession();
    const bool busy = session && session->GetJobStatus() == jcsRunning;
    // A pending mark outranks a running job, and once the mark is gone the busy cursor comes back
    // if the job is still running.
    Tree->SetCursor(GetDisjoint() ? crHelp : busy ? crAppStart : crDefault);
  }
  EnableControls();
  // The commands hidden while disjoint leave the menus and toolbars, or come back.
  UpdateCommands();
}

// Marks the selected item for a comparison. The details go straight into the CompareTo fields,
// while CompareToEntry is set only on success, so a failed try leaves no mark.
void TDirView::CompareToExecute(void* /*Sender*/)
{
  if (GetDisjoint()) return;
  TreeFocus();
  IVfsEntry* entry = nullptr;
  if (!GetSelectedEntry(entry, CompareToIsFolder, CompareToNoEdit, CompareToSide)) return;
  CompareToEntry = entry;
  FCompareToNode = Tree->Cur().Node;
  DisjointChanged();
}

void TDirView::AlignWithMark()
{
  TDirSession* session = GetSession();
  if (!session || !Tree || !Tree->Cur().Node || GetDisjoint()) return;
  TreeFocus();
  const PVtNode cur = Tree->Cur().Node;
  // When both sides of the row are selected and the left one exists, the mark goes to the left.
  const bool left = TDirTree::Selected(cur).Contains(static_cast<TVtSide>(dsLeft)) && session->Tree().GetExists2(cur, dsLeft);
  AlignWithNode = cur;
  AlignWithSide = left ? dsLeft : dsRight;
  DisjointChanged();
}

void TDirView::AlignWithExecute(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  if (!session || GetDisjoint()) return;
  // The dialog answers later, when the view may be closed or its state changed. That is why
  // AlignWithMark tests the session, the cursor row and GetDisjoint() again.
  DvDirConfirmCancelOpsDlgAsync(this, *session, [this, alive = std::weak_ptr<bool>(AliveFlag())](bool Confirmed) {
    const auto living = alive.lock();
    if (living && *living && Confirmed) AlignWithMark();
  });
}

// Recognizes two selected rows that can be aligned at once, without a mark in between. Each row
// must have exactly one side selected. With the first row selected on the right and the second on
// the left, Left becomes the second row.
bool TDirView::GetAlignPair(PVtNode& Left, PVtNode& Right) const
{
  Left = Right = nullptr;
  TDirSession* session = GetSession();
  if (!session || GetDisjoint()) return false;
  TDirTree& tree = session->Tree();
  if (tree.SelCount() != 2) return false;
  const PVtNode first = tree.NextSelected(true, nullptr);
  const PVtNode second = first ? tree.NextSelected(true, first) : nullptr;
  TDirSide s1 = dsLeft, s2 = dsLeft;
  if (!second || !SingleSide(first, s1) || !SingleSide(second, s2)) return false;
  if (!DirCanAlignWith(tree, s1, s2, first, second)) return false;
  // The row selected on the left is the left item.
  Left = s1 == dsLeft ? first : second;
  Right = s1 == dsLeft ? second : first;
  return true;
}

void TDirView::AlignExecute(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  if (!session) return;
  DvDirConfirmCancelOpsDlgAsync(this, *session, [this, alive = std::weak_ptr<bool>(AliveFlag())](bool Confirmed) {
    const auto living = alive.lock();
    PVtNode left = nullptr, right = nullptr;
    // The pair is read after the confirmation and not before, as rows remembered across the dialog
    // could be gone by then.
    if (living && *living && Confirmed && GetAlignPair(left, right)) AlignWith(left, right);
  });
}

// Colors the marked item only, on its own side. The compare mark is recognized by its entry and
// the align mark by its row and side; Color is left alone for the rest.
void TDirView::TreeViewGetDisjointColor(void* /*Sender*/, PVtNode Node, TDirSide Side, TColor& Color)
{
  TDirSession* session = GetSession();
  if (!session) return;
  const bool marked =
      (CompareToEntry && Side == CompareToSide && session->Tree().GetEntry(Node, Side) == CompareToEntry.get()) ||
      (AlignWithNode && Node == AlignWithNode && Side == AlignWithSide);
  if (marked) Color = GetDirColors().GetViewColors(diDisjointFG);
}

// The selected item fits the compare mark if it is another entry of the same kind: file with file,
// folder with folder, and a link only with a link.
bool TDirView::CanCompareToSel() const
{
  IVfsEntry* entry = nullptr;
  bool folder = false, noEdit = false;
  TDirSide side = dsLeft;
  if (!CompareToEntry || !GetSelectedEntry(entry, folder, noEdit, side)) return false;
  if (entry == CompareToEntry.get() || folder != CompareToIsFolder) return false;
  return (entry->EntryType() == etLink) == (CompareToEntry->EntryType() == etLink);
}

bool TDirView::CanAlignWithSel() const
{
  IVfsEntry* entry = nullptr;
  bool folder = false, noEdit = false;
  TDirSide side = dsLeft;
  TDirSession* session = GetSession();
  if (!session || !AlignWithNode || !Tree || !GetSelectedEntry(entry, folder, noEdit, side)) return false;
  // The row under the cursor is the selected one here, as GetSelectedEntry succeeds only when that
  // row has a selected side.
  return DirCanAlignWith(session->Tree(), side, AlignWithSide, Tree->Cur().Node, AlignWithNode);
}

void TDirView::TreeViewClick(void* /*Sender*/)
{
  // One callback at a time: further clicks before it runs, such as the second of a double click,
  // add no other, so one pick cannot complete twice.
  if (!GetDisjoint() || FClickPosted) return;
  // After the click has moved the cursor and the selection.
  FClickPosted = true;
  PostCallback([this, alive = std::weak_ptr<bool>(AliveFlag())] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    FClickPosted = false;
    TreeViewClickCallback();
  });
}

// An item that does not fit changes nothing, so the mark stays and the user can click another.
void TDirView::TreeViewClickCallback()
{
  if (CompareToEntry && CanCompareToSel())
    CompareToX(nullptr);
  else if (AlignWithNode && CanAlignWithSel())
    AlignWithX();
}

void TDirView::AlignWithX()
{
  if (!AlignWithNode || !Tree || !CanAlignWithSel()) return;
  TreeFocus();
  const PVtNode cur = Tree->Cur().Node;
  // The marked row keeps the side it was marked on and the row under the cursor takes the other: a
  // mark on the right makes the cursor row the left one. Both must be read before DisjointCancel,
  // which clears AlignWithNode.
  const PVtNode left = AlignWithSide == dsRight ? cur : AlignWithNode;
  const PVtNode right = AlignWithSide == dsRight ? AlignWithNode : cur;
  DisjointCancel();
  AlignWith(left, right);
}

void TDirView::AlignWith(PVtNode LeftNode, PVtNode RightNode)
{
  TDirSession* session = GetSession();
  // Changes are processed only if the rules were written; a row without an entry on its side ends
  // the command here.
  if (!session || !DirAlignWithWrite(session->GetRules(), session->Tree(), LeftNode, RightNode)) return;
  session->ProcessChanges();
}

// Opens the marked and the selected item together: folders in a new folder view, files in a child
// view of SessionClass. A null class is passed on as it is, and for folders the class is not used.
void TDirView::CompareToX(TSessionClass SessionClass)
{
  TDirSession* session = GetSession();
  IVfsEntry* picked = nullptr;
  bool folder = false, noEdit = false;
  TDirSide side = dsLeft;
  if (!session || !CompareToEntry || !CanCompareToSel()) return;
  TreeFocus();
  GetSelectedEntry(picked, folder, noEdit, side);
  // The item on the lower side is the left one.
  const bool pickedLeft = side < CompareToSide;
  // This reference keeps the marked entry for use after DisjointCancel has cleared CompareToEntry.
  const IVfsEntryRef marked = CompareToEntry;
  const std::array<IVfsEntryRef, 2> entries{pickedLeft ? IVfsEntryRef(picked) : marked,
                                            pickedLeft ? marked : IVfsEntryRef(picked)};
  // The flags are swapped by the same test as the entries, so each item keeps its own read-only
  // state whichever side it lands on.
  const std::array<bool, 2> readOnly{pickedLeft ? noEdit : CompareToNoEdit, pickedLeft ? CompareToNoEdit : noEdit};
  DisjointCancel();
  if (folder) {
    TDirSessionData data;
    data.Entries[dsLeft] = entries[0];
    data.Entries[dsRight] = entries[1];
    data.ReadOnly[dsLeft] = readOnly[0];
    data.ReadOnly[dsRight] = readOnly[1];
    // The new folder session is told which session its two entries come from.
    data.BaseSession = session;
    DirViewNew(data, this, false);
    return;
  }
  TFileSessionData data;
  data.Entries[fsLeft] = entries[0];
  data.Entries[fsRight] = entries[1];
  data.ReadOnly[fsLeft] = readOnly[0];
  data.ReadOnly[fsRight] = readOnly[1];
  data.SessionClass = SessionClass;
  ChildView(data);
}

void TDirView::DisjointCancel()
{
  TreeFocus();
  AlignWithNode = FCompareToNode = nullptr;
  CompareToEntry = nullptr;
  DisjointChanged();
}

void TDirView::DisjointCancelClick(void* /*Sender*/) { DisjointCancel(); }

void TDirView::CompareToXClick(void* Sender)
{
  const auto* item = static_cast<TComponent*>(Sender);
  // The menu items carry the session class in their tag; the general item has tag 0, which gives a
  // null class here, as a missing sender does.
  CompareToX(item ? reinterpret_cast<TSessionClass>(item->Tag()) : nullptr);
}

void TDirView::AlignWithXClick(void* /*Sender*/) { AlignWithX(); }

// Rebuilds the items for the pending mark each time a menu opens. Both groups are cleared even
// without a mark, so the items of a finished pick do not linger.
void TDirView::DisjointListClick(void* Sender)
{
  TMenuItem* menu = nullptr;
  // The sender is a popup menu or a menu item, as DisjointEnable sets this handler on both; a
  // popup is filled through its root item.
  if (auto* popup = dynamic_cast<TPopupMenu*>(static_cast<TComponent*>(Sender)))
    menu = popup->Items();
  else
    menu = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!menu) return;
  UiClearDyn(*menu, CompareToGroup);
  if (CompareToEntry) {
    // Captions need the ampersands of a name treated for menus, while hints show plain text, so
    // the name is kept in both forms.
    const std::string name = MenuName(CompareToEntry.get());
    const std::string plain = VtUtf8Escaped(CompareToEntry->Name());
    // Counts from 0, so the items go to the top of the menu. For a folder that fits, the compare
    // item is at 0, cancel at 1 and the separator at 2; when nothing fits, cancel is at 0 and the
    // separator at 1.
    int index = 0;
    if (CanCompareToSel()) {
      const std::string caption = Format(VtLoadResString(SDirCompareToX), {name});
      UiAddDyn(*menu, CompareToGroup, caption,
               VtHint(VtStripAmpersand(caption), Format(VtLoadResString(SDirCompareToXHint), {plain})),
               VtMethod<&TDirView::CompareToXClick>(this), 0, index++);
      if (!CompareToIsFolder) {
        const TSessionClassList& classes = GetSessionClasses();
        for (int i = 0; i < classes.Count(); ++i) {
          const TSessionClass c = classes.Items(i);
          // Only file session classes whose verb is compare are offered.
          if (!c || !c->InheritsFrom(&TFileSession::ClassRec) || c->Verb() != verbCompare) continue;
          const std::string caption2 = Format(VtLoadResString(SDirCompareIn), {c->ClassCaption()});
          UiAddDyn(*menu, CompareToGroup, caption2,
                   VtHint(VtStripAmpersand(caption2), Format(VtLoadResString(SDirCompareInHint), {plain, c->ClassTitle()})),
                   VtMethod<&TDirView::CompareToXClick>(this), reinterpret_cast<std::intptr_t>(c), index++);
        }
      }
    }
    const std::string cancel = VtLoadResString(SDirCancelPrefix) + "\"" +
                               Format(VtLoadResString(SDirCompareToCancel), {name}) + "\"";
    UiAddDyn(*menu, CompareToGroup, cancel,
             VtHint(VtStripAmpersand(cancel), Format(VtLoadResString(SDirCompareToCancelHint), {plain})),
             VtMethod<&TDirView::DisjointCancelClick>(this), 0, index++);
    UiAddDynSeparator(*menu, CompareToGroup, index);
  }
  UiClearDyn(*menu, AlignWithGroup);
  TDirSession* session = GetSession();
  if (AlignWithNode && session) {
    IVfsEntry* entry = session->Tree().GetEntry(AlignWithNode, AlignWithSide);
    const std::string name = MenuName(entry);
    const std::string plain = entry ? VtUtf8Escaped(entry->Name()) : std::string();
    int index = 0;
    if (CanAlignWithSel()) {
      const std::string caption = Format(VtLoadResString(SDirAlignWithX), {name});
      UiAddDyn(*menu, AlignWithGroup, caption,
               VtHint(VtStripAmpersand(caption), Format(VtLoadResString(SDirAlignWithXHint), {plain})),
               VtMethod<&TDirView::AlignWithXClick>(this), 0, index++);
    }
    const std::string cancel = VtLoadResString(SDirCancelPrefix) + "\"" +
                               Format(VtLoadResString(SDirAlignWithCancel), {name}) + "\"";
    UiAddDyn(*menu, AlignWithGroup, cancel,
             VtHint(VtStripAmpersand(cancel), Format(VtLoadResString(SDirAlignWithCancelHint), {plain})),
             VtMethod<&TDirView::DisjointCancelClick>(this), 0, index++);
    UiAddDynSeparator(*menu, AlignWithGroup, index);
  }
}

// Sets up the menus and the AlignWith action for the present selection. That one action has two
// uses: with a pair selected it aligns the two rows at once, otherwise it marks the first of them.
void TDirView::DisjointEnable()
{
  // The menus fill their pending picks as they open.
  if (auto* actions = dynamic_cast<TMenuItem*>(FindComponent("ActionsMenu")))
    actions->OnClick = VtMethod<&TDirView::DisjointListClick>(this);
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("TreePopup")))
    popup->OnPopup = VtMethod<&TDirView::DisjointListClick>(this);
  TUiAction* action = FindAction("AlignWith");
  if (!action) return;
  PVtNode left = nullptr, right = nullptr;
  // No pair counts while the tree lacks the focus or, by GetAlignPair, while a mark is pending.
  const bool pair = Tree && Tree->Focused() && GetAlignPair(left, right);
  action->SetCaption(VtLoadResString(pair ? SDirAlign : SDirAlignWithMenu));
  action->SetHint(VtLoadResString(pair ? SDirAlignHint : SDirAlignWithMenuHint));
  action->OnExecute = pair ? VtMethod<&TDirView::AlignExecute>(this) : VtMethod<&TDirView::AlignWithExecute>(this);
  const bool active = Tree && Tree->Focused();
  UiEnable(action, pair || (Selection.SingleSel && Selection.ItemCount == 1), active && !GetDisjoint());
}

// Handles the keys of a pick while the tree has the focus. True means the key is used up; keys not
// dealt with here go to the base class.
bool TDirView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  const bool inTree = Tree && Tree->Focused();
  // With the focus elsewhere, for example in an edit, Escape, Enter and Space must keep their
  // usual meaning.
  if (!inTree) return TDirBaseView::IsShortcut(Key, Shift);
  const TShortCut key = ShortCut(Key, Shift);
  const auto isKeyOf = [this, key](std::string_view Name) {
    TUiAction* action = FindAction(Name);
    // Zero stands for no shortcut, so without this test an action that has none could match an
    // empty key.
    return action && key != 0 && action->ShortCut() == key;
  };
  if (Key == VK_ESCAPE && Shift.Empty() && GetDisjoint()) {
    DisjointCancel();
    return true;
  }
  // Enter is used up even if the selected item does not fit, so it cannot start its usual action
  // in the middle of a pick.
  if (Key == VK_RETURN && Shift.Empty() && GetDisjoint()) {
    if (CompareToEntry && CanCompareToSel())
      CompareToX(nullptr);
    else if (AlignWithNode && CanAlignWithSel())
      AlignWithX();
    return true;
  }
  // Space while typing a name to find extends the search.
  const bool space = Key == VK_SPACE && Shift.Empty() && !Tree->Searching();
  if (space || isKeyOf("CompareTo")) {
    TUiAction* action = FindAction("CompareTo");
    if (!action) return TDirBaseView::IsShortcut(Key, Shift);
    // Selection must be current before the action is tried, as the state of the command depends on
    // it.
    SelectionUpdate();
    if (action->Execute() || !CompareToEntry) return true;
    if (CanCompareToSel()) {
      CompareToX(nullptr);
      return true;
    }
    // Another item moves the mark there; the marked one only cancels it.
    IVfsEntry* entry = GetSelectedEntry2();
    // Held across DisjointCancel, which clears CompareToEntry; without it the test below could not
    // tell the marked item from another.
    const IVfsEntryRef marked = CompareToEntry;
    DisjointCancel();
    SelectionUpdate();
    // With a file marked, the key on a folder moves the mark to the folder, while the key on the
    // marked file itself just removes the mark.
    if (entry && entry != marked.get() && Selection.SingleSel && Selection.ItemCount == 1) action->Execute();
    return true;
  }
  if (AlignWithNode && isKeyOf("AlignWith")) {
    if (CanAlignWithSel()) {
      AlignWithX();
      return true;
    }
    const PVtNode cur = Tree->Cur().Node;
    // Row and side are copied before the cancel clears the row. Both are compared below, so the
    // other side of the marked row counts as another item and gets the mark.
    const PVtNode markedRow = AlignWithNode;
    const TDirSide markedSide = AlignWithSide;
    DisjointCancel();
    SelectionUpdate();
    TDirSide side = dsLeft;
    if (cur && Selection.SingleSel && Selection.ItemCount == 1 && SingleSide(cur, side) &&
        (cur != markedRow || side != markedSide))
      if (TUiAction* action = FindAction("AlignWith")) action->Execute();
    return true;
  }
  return TDirBaseView::IsShortcut(Key, Shift);
}
