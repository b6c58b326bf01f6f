/*
 * Fills a combo tree from the shared zone list and converts between a tree node, a leaf index and
 * a zone identifier. The constructor adds the automatic entry first and then the zones in list
 * order, so leaf i + 1 stands for zone i; GetValue and SetValue rest on that offset. Leaves are
 * counted by walking the tree, with no table kept beside it.
 */
#include "UiTimeZoneEdit.h"

#include "UiTreeView.h"
#include "VtStrProcs.h"
#include "VtTimeZone.h"

#include <algorithm>
#include <string>

TUiTimeZoneEdit::TUiTimeZoneEdit(TComponent* AOwner) : TUiComboTree(AOwner)
{
  TUiTreeNodes& items = Items();
  items.AddNode(nullptr, STimeZoneAutoDetect, nullptr, naAdd);
  const TVtTimeZoneList& zones = VtTimeZones();
  for (int i = 0; i < zones.Count(); ++i) {
    const std::string& name = zones.GetItems(i).DisplayName();
    TUiTreeNode* node = nullptr;
    std::size_t start = 0;
    // The bound is <= so that the part after the last slash is taken too: for "A/B" start runs 0,
    // 2, 4, and 4 ends the loop.
    while (start <= name.size()) {
      const std::size_t slash = std::min(name.find('/', start), name.size());
      const std::string part = name.substr(start, slash - start);
      // Only the last child is reused: the list is sorted, so a group's zones
      // follow one another.
      TTreeNode* last = node ? node->GetLastChild() : nullptr;
      if (!node)
        for (TTreeNode* n = items.GetFirstNode(); n; n = n->GetNextSibling()) last = n;
      if (last && last->Text() == part)
        node = static_cast<TUiTreeNode*>(last);
      else
        node = items.AddNode(node, part, nullptr, node ? naAddChild : naAdd);
      start = slash + 1;
    }
  }
}

int TUiTimeZoneEdit::GetItemIndex() const
{
  TTreeNode* selected = GetSelected();
  if (!selected) return -1;
  int index = -1;
  for (TTreeNode* n = TreeView()->Items().GetFirstNode(); n; n = n->GetNext()) {
    if (!n->HasChildren()) ++index;
    if (n == selected) return index;
  }
  return -1;
}

void TUiTimeZoneEdit::SetItemIndex(int Index)
{
  TUiTreeNode* found = nullptr;
  // Each leaf counts Index down: with 1, the first leaf makes it 0 and the second makes it -1,
  // which is the match.
  if (Index >= 0)
    for (TUiTreeNode* n = Items().GetFirstNode(); n && !found; n = n->GetNext())
      if (!n->HasChildren() && --Index < 0) found = n;
  SetSelected(found);
}

std::string TUiTimeZoneEdit::GetValue() const
{
  const int index = GetItemIndex();
  if (index <= 0) return {};
  return VtTimeZones().GetItems(index - 1).Id();
}

void TUiTimeZoneEdit::SetValue(const std::string& Id)
{
  SetItemIndex(Id.empty() ? 0 : VtTimeZones().IndexOf(Id) + 1);
}

bool TUiTimeZoneEdit::CanAccept()
{
  TUiTreeNode* selected = TreeView()->GetSelected();
  return TUiComboTree::CanAccept() && selected && !selected->HasChildren();
}
