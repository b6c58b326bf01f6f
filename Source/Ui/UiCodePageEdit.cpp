/*
 * Fills a combo box with code pages and translates between its selected entry and a code page
 * value. Each option setter rebuilds the list through Init, which also puts the selection back on
 * the first entry, so options should be set before SetValue. While a design is loading Init does
 * nothing, and Loaded then builds the list once with the final options. FAddedExtra records that
 * the last entry came from SetValue and not from the lists.
 */
#include "UiCodePageEdit.h"

#include "LclClasses.h"
#include "LclFiler.h"
#include "UiStreaming.h"
#include "VtCodePage.h"
#include "VtStreams.h"
#include "VtStringLists.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// Items holds this where the list shows a separator.
constexpr const char* SeparatorText = "-";

}  // namespace

TUiCodePageEdit::TUiCodePageEdit(TComponent* AOwner) : TUiComboBox(AOwner)
{
  SetDropDownCount(16);
  SetStyle(csDropDownList);
  Init();
}

void TUiCodePageEdit::SetAllowDetect(bool Value)
{
  if (FAllowDetect == Value) return;
  FAllowDetect = Value;
  Init();
}

void TUiCodePageEdit::SetAllowUtf16(bool Value)
{
  if (FAllowUtf16 == Value) return;
  FAllowUtf16 = Value;
  Init();
}

void TUiCodePageEdit::SetListStyle(TUiCodePageListStyle Value)
{
  if (FListStyle == Value) return;
  FListStyle = Value;
  Init();
}

void TUiCodePageEdit::SetUseNone(bool Value)
{
  if (FUseNone == Value) return;
  FUseNone = Value;
  Init();
}

void TUiCodePageEdit::Loaded()
{
  TUiComboBox::Loaded();
  Init();
}

// Works on a copy of the code page: the byte-order mark is tested first and then removed, so that
// the UTF-16 test sees the plain code page.
bool TUiCodePageEdit::CanAdd(const TVtStringList& List, int Index) const
{
  TVtCodePage codePage = List.UInts(Index);
  if (FAllowDetect && VtHasBOM(codePage)) return false;
  VtRemoveBOM(codePage);
  return FAllowUtf16 || !VtCodePageIsUTF16(codePage);
}

void TUiCodePageEdit::AddCodePages(const TVtStringList& List)
{
  for (int i = 0; i < List.Count(); ++i)
    if (CanAdd(List, i)) {
      const std::string& caption = List.Strings(i);
      Items().AddUInt(caption.empty() ? SeparatorText : caption, List.UInts(i));
    }
}

void TUiCodePageEdit::Init()
{
  if (ComponentState().Contains(csLoading)) return;
  FAddedExtra = false;
  Items().BeginUpdate();
  Items().Clear();
  const TVtStringList& standard = VtStdCodePages();
  int n = 0;
  for (int i = 0; i < standard.Count(); ++i)
    if (CanAdd(standard, i)) ++n;
  // k is the index of the last standard entry. With five of them it is 5 after an automatic entry
  // and 4 without one, so the separator goes to 6 or 5. It is -1 when neither exists, and then no
  // separator heads the list.
  const int k = FAllowDetect ? n : n - 1;
  if (FAllowDetect) Items().AddUInt(VtLoadResString(FUseNone ? SCodePageNone : SCodePageDetect), CP_DETECT);
  AddCodePages(standard);
  AddCodePages(FListStyle == cplsSystem ? VtSysCodePages() : VtComCodePages());
  if (k != -1) Items().InsertObject(k + 1, SeparatorText, nullptr);
  Items().EndUpdate();
  SetItemIndex(0);
}

bool TUiCodePageEdit::IsSeparatorItem(int Index) const { return Items().Strings(Index) == SeparatorText; }

TVtCodePage TUiCodePageEdit::Value() const { return Items().UInts(ItemIndex()); }

void TUiCodePageEdit::SetValue(TVtCodePage ACodePage)
{
  // The index test comes first because Value raises an error when nothing is selected.
  if (ItemIndex() >= 0 && ACodePage == Value()) return;
  // The extra entry was appended, so it is the last one. It is removed before the search, which
  // keeps at most one such entry in the list.
  if (FAddedExtra) {
    Items().Delete(Items().Count() - 1);
    FAddedExtra = false;
  }
  int index = Items().IndexOfUInt(ACodePage);
  if (index < 0) {
    index = Items().AddUInt(VtSysCodePageCaption(ACodePage), ACodePage);
    FAddedExtra = true;
  }
  SetItemIndex(index);
}

// ---------------------------------------------------------------------------
// Designs

namespace {

// The position is the enum value, used as such for both reading and writing, so the order must
// follow TUiCodePageListStyle.
constexpr std::array<std::string_view, 3> ListStyleIdents = {"cplsAuto", "cplsCommon", "cplsSystem"};

// The last argument of DefineProperty has the value stored only when it differs from Default.
// Default must therefore equal the field's initial value, or an omitted property would load as
// something else.
void DefineBool(TFiler& Filer, std::string_view Name, TUiCodePageEdit& E, bool (TUiCodePageEdit::*Get)() const,
                void (TUiCodePageEdit::*Set)(bool), bool Default)
{
  Filer.DefineProperty(
      Name, [&E, Set](TReader& R) { (E.*Set)(R.ReadBoolean()); },
      [&E, Get](TWriter& W) { W.WriteBoolean((E.*Get)()); }, (E.*Get)() != Default);
}

void DefineCodePageEdit(TUiCodePageEdit& E, TFiler& Filer)
{
  DefineBool(Filer, "AllowDetect", E, &TUiCodePageEdit::AllowDetect, &TUiCodePageEdit::SetAllowDetect, true);
  DefineBool(Filer, "AllowUtf16", E, &TUiCodePageEdit::AllowUtf16, &TUiCodePageEdit::SetAllowUtf16, true);
  DefineBool(Filer, "UseNone", E, &TUiCodePageEdit::UseNone, &TUiCodePageEdit::SetUseNone, false);
  Filer.DefineProperty(
      "ListStyle",
      [&E](TReader& R) {
        const std::string ident = R.ReadIdent();
        for (std::size_t i = 0; i < ListStyleIdents.size(); ++i)
          if (ListStyleIdents[i] == ident) return E.SetListStyle(static_cast<TUiCodePageListStyle>(i));
        throw EReadError("Invalid property value: " + ident);
      },
      [&E](TWriter& W) { W.WriteIdent(ListStyleIdents[E.ListStyle()]); }, E.ListStyle() != cplsAuto);
}

}  // namespace

void UiCodePageEditInitialize()
{
  static bool done = false;
  // A repeated call returns here, so the class is registered once.
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiCodePageEdit>(DefineCodePageEdit);
  UiRegisterControlClass<TUiCodePageEdit>("TUiCodePageEdit");
}
