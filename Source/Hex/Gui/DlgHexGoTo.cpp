/*
 * Asks for a byte address, in decimal or hex, and for the side to go to, and hands the answer to a
 * callback. ShowModalAsyncEx builds the dialog, fills in the side and address and returns without
 * waiting. The chosen base is kept in a shared state object, which DoShow reads and an OK writes.
 * While the dialog is open, the edit's mode decides how its text is read.
 */
#include "DlgHexGoTo.h"

#include "DvPrefs.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"

#include <charconv>
#include <utility>

namespace {

template <class T>
T* Make(TComponent* AOwner, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight)
{
  auto* control = new T(AOwner);
  control->SetName(AName);
  control->SetParent(AParent);
  control->SetBounds(ALeft, ATop, AWidth, AHeight);
  return control;
}

TUiPanel* MakePanel(TComponent* AOwner, TWinControl* AParent, const char* AName, int ATop)
{
  auto* panel = Make<TUiPanel>(AOwner, AParent, AName, 8, ATop, 250, 42);
  // A control can take its name as its caption when it is named, so the caption is cleared after
  // Make.
  panel->SetCaption({});
  panel->SetBevelOuter(bvNone);
  return panel;
}

THexGoToState& GoToState() { return GetInstance<THexGoToState>(*StateManager); }

}  // namespace

// Only spaces are trimmed. "10" gives 16 in hex and 10 in decimal; an empty or blank text gives
// nullopt.
std::optional<std::uint64_t> HexGoToParse(const std::string& Text, bool Hex)
{
  std::string_view text = Text;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, Hex ? 16 : 10);
  // The whole text must be used up: "12G" stops at the G and fails, as does "0x10" at the x. A
  // minus sign, or a value above 64 bits, is an error as well.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

THexGoToDialog::THexGoToDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("HexGoToDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(266);
    SetClientHeight(169);

    NumLbl = Make<TUiLabel>(this, this, "NumLbl", 8, 8, 250, 15);
    NumEdit = Make<TUiNumEdit>(this, this, "NumEdit", 8, 25, 250, 22);
    NumLbl->SetFocusControl(NumEdit);
    KindPanel = MakePanel(this, this, "KindPanel", 53);
    KindLbl = Make<TUiLabel>(this, KindPanel, "KindLbl", 0, 0, 117, 15);
    KindDecEdit = Make<TUiRadioButton>(this, KindPanel, "KindDecEdit", 0, 18, 117, 19);
    KindHexEdit = Make<TUiRadioButton>(this, KindPanel, "KindHexEdit", 133, 18, 117, 19);
    KindDecEdit->OnClick = VtMethod<&THexGoToDialog::KindClick>(this);
    KindHexEdit->OnClick = VtMethod<&THexGoToDialog::KindClick>(this);
    // Radio buttons exclude each other within one parent, so side and base each need their own
    // panel. The base panel ends at 53 + 42 = 95, where this one starts.
    SidePanel = MakePanel(this, this, "SidePanel", 95);
    SideLbl = Make<TUiLabel>(this, SidePanel, "SideLbl", 0, 0, 117, 15);
    LeftSideEdit = Make<TUiRadioButton>(this, SidePanel, "LeftSideEdit", 0, 18, 117, 19);
    RightSideEdit = Make<TUiRadioButton>(this, SidePanel, "RightSideEdit", 133, 18, 117, 19);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    // 169 repeats the client height set above, so both must change together to keep the row at the
    // bottom.
    BtnPanel->SetTop(169 - BtnPanel->Height());
  });
}

void THexGoToDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SHexGoTo));
  NumLbl->SetCaption(VtLoadResString(SHexGoToNum));
  KindLbl->SetCaption(VtLoadResString(SHexGoToKind));
  KindDecEdit->SetCaption(VtLoadResString(SHexGoToDec));
  KindHexEdit->SetCaption(VtLoadResString(SHexGoToHex));
  SideLbl->SetCaption(VtLoadResString(SHexGoToSide));
  LeftSideEdit->SetCaption(VtLoadResString(SHexGoToLeft));
  RightSideEdit->SetCaption(VtLoadResString(SHexGoToRight));
  NumEdit->SetKind(numInt64);
}

void THexGoToDialog::DoShow()
{
  TDvDialog::DoShow();
  // In this dialog the edit's mode is set only by KindClick, so the remembered base has to reach
  // the edit through that handler.
  const bool hex = GoToState().Kind() == gotoHex;
  (hex ? KindHexEdit : KindDecEdit)->ClickChecked(true);
}

void THexGoToDialog::KindClick(void* /*Sender*/)
{
  // The value typed so far, shown again in the other base.
  NumEdit->FixupText();
  // Comes after FixupText, which needs the old mode to read the typed text.
  NumEdit->SetMode(KindHexEdit->Checked() ? modeHex : modeDec);
}

std::optional<std::uint64_t> THexGoToDialog::Address() const
{
  return HexGoToParse(NumEdit->Text(), NumEdit->Mode() == modeHex);
}

void THexGoToDialog::ShowModalAsyncEx(TComponent* AOwner, TFile2Side ASide, std::int64_t AAddress,
                                      THexGoToModalDoneProc ADone)
{
  auto* dialog = new THexGoToDialog(AOwner);
  dialog->Autorelease();
  dialog->LeftSideEdit->SetChecked2(ASide == fsLeft);
  dialog->RightSideEdit->SetChecked2(ASide == fsRight);
  // A negative address starts the edit at 0.
  dialog->NumEdit->SetInt64Value(std::max<std::int64_t>(AAddress, 0));
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(ADone)](bool OK) {
    const TFile2Side side = dialog->RightSideEdit->Checked() ? fsRight : fsLeft;
    // Read on Cancel too, and empty when the text is no number, so the callback must check the
    // address even when OK is true.
    const std::optional<std::uint64_t> address = dialog->Address();
    if (OK) {
      // Only an OK changes the remembered base, and it is saved before the callback runs.
      THexGoToState& state = GoToState();
      state.SetKind(dialog->KindHexEdit->Checked() ? gotoHex : gotoDec);
      state.Save(true);
    }
    if (done) done(OK, side, address);
  }));
}
