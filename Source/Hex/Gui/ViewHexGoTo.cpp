// The hex view's Go To (a byte address of one side, through the Go To
// dialog) and Layout (bytes per group, groups per row, context count,
// through the Layout dialog). Addresses are looked up under the session lock:
// the alignment rewrites the map while it runs. What cannot be reached is
// said in the message bar with the address in hexadecimal, and the caret
// stays.
#include "DlgHexGoTo.h"
#include "DlgHexLayout.h"
#include "ViewHex.h"

#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>

void THexView::GoToExecute(void* /*Sender*/)
{
  THexSession* session = GetSession();
  if (!FParented || !session) return;
  THexEditor* editor = ActivateCurEditor();
  std::int64_t address = 0;
  if (session->GetCount() > 0) {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    address = session->GetConIndex(CurSide, std::min(editor->CurPos().Byte, session->GetCount() - 1));
  }
  THexGoToDialog::ShowModalAsyncEx(
      this, CurSide, address,
      [this, alive = FHexAlive](bool OK, TFile2Side Side, std::optional<std::uint64_t> Address) {
        if (OK && *alive) GoToAddress(Side, Address);
      });
}

bool THexView::GoToAddress(TFile2Side Side, std::optional<std::uint64_t> Address)
{
  THexSession* session = GetSession();
  if (!FParented || !session || !GetEditor(Side)) return false;
  const TVtResourceString* message = &SHexGoToNone;
  std::int64_t index = -1;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const THexContent* con = session->GetCon(Side);
    const std::int64_t count = con ? con->Count() : 0;
    if (Address && *Address < static_cast<std::uint64_t>(count)) {
      const std::int64_t mapIndex = session->GetMap().ConToIndex(Side, static_cast<std::int64_t>(*Address));
      message = session->Find(mapIndex, index) ? nullptr : &SHexGoToFiltered;
    }
  }
  if (message) {
    // An address too large for a number is shown as the field's maximum.
    const std::string text = Address ? HexAddressText(static_cast<std::int64_t>(*Address)) : std::string("?");
    ShowNoneMessage(::Format(VtLoadResString(*message), {text}), true, false);
    return false;
  }
  ActivateEditor(Side)->CmdMoveToByte(index, {});
  return true;
}

void THexView::LayoutExecute(void* /*Sender*/)
{
  const THexViewState* state = HexViewState();
  if (!FParented || !state) return;
  const THexLayoutEx layout{state->Ints(THexViewState::ipContextCount), state->Ints(THexViewState::ipGroupByteCount),
                            state->Ints(THexViewState::ipGroupCount),
                            state->Bools(THexViewState::ipGroupCountDetect)};
  THexLayoutDialog::ShowModalAsyncEx(this, layout, [this, alive = FHexAlive](bool OK, const THexLayoutEx& Layout) {
    if (OK && *alive) LayoutApply(Layout);
  });
}

void THexView::LayoutApply(const THexLayoutEx& Layout)
{
  THexViewState* state = HexViewState();
  THexSession* session = GetSession();
  if (!state || !session) return;
  HexNeeds.Include(needViewColCount);
  state->SetUInts(THexViewState::ipContextCount, std::max(Layout.ContextCount, 0));
  state->SetPosInts(THexViewState::ipGroupByteCount, std::max(Layout.GroupByteCount, 1));
  state->SetPosInts(THexViewState::ipGroupCount, std::max(Layout.GroupCount, 1));
  state->SetBools(THexViewState::ipGroupCountDetect, Layout.GroupCountDetect);
  SaveViewState();
  PropsChanged(this);
  // A new context count rebuilds the shown rows.
  session->ProcessChangesEx();
}
