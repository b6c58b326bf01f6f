#include "UiSpecCtrls.h"

#include "LclClasses.h"
#include "LclMessages.h"
#include "UiImages.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <memory>
#include <type_traits>
#include <string_view>

namespace {

constexpr TVtResourceString SUiSpecBrowse{"uispecctrls.sbrowse", "Browse"};
constexpr TVtResourceString SUiSpecBrowseApp{"uispecctrls.sbrowseapp", "Browse for External Application"};
constexpr TVtResourceString SUiSpecBrowseMode{"uispecctrls.sbrowsemode", "Browse Mode"};
constexpr TVtResourceString SUiSpecInsertParam{"uispecctrls.sinsertparam", "Insert Parameter"};
constexpr TVtResourceString SUiSpecLoad{"uispecctrls.sload", "Load"};
constexpr TVtResourceString SUiSpecBrowseFolder{"uispecctrls.sbrowsefolder", "Browse File System..."};
constexpr TVtResourceString SUiSpecBrowseFolderProfile{"uispecctrls.sbrowsefolderprofile",
                                                        "Browse Using Profile..."};
constexpr TVtResourceString SUiSpecOpenFile{"uispecctrls.sopenfile", "Open File on File System..."};
constexpr TVtResourceString SUiSpecOpenFileProfile{"uispecctrls.sopenfileprofile", "Open File Using Profile..."};
constexpr TVtResourceString SUiSpecOpenReg{"uispecctrls.sopenreg", "Open Registry..."};
constexpr TVtResourceString SUiSpecBothQuotes{"uispecctrls.sbothquotes",
                                              "The program path %s holds both single and double quotes and "
                                              "cannot be written as one word of a command line."};

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// Watches a field for a browse that may answer after the field is gone.
class TUiSpecFieldLink : public TComponent {
public:
  explicit TUiSpecFieldLink(TComponent* AField) : TComponent(nullptr), Field(AField) { AField->FreeNotification(this); }
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Field) Field = nullptr;
  }
  TComponent* Field;
};

// Raises OnBrowse for AField; an accepted answer sets the text with a forced
// ChangeText, then runs AAccept (combo box) on the field.
template <typename TField>
void BrowseField(TField& AField, TUiSpecKind AKind, bool AIsCommandLine, void (*AAccept)(TField&))
{
  if (!AField.OnBrowse) return;
  const std::string spec = TextToApp(AIsCommandLine, AField.Text());
  auto link = std::make_shared<TUiSpecFieldLink>(&AField);
  AField.OnBrowse(AField.GetSender(), spec, AKind,
                  [link, AIsCommandLine, AAccept](bool AAccepted, const std::string& ASpec) {
                    if (!AAccepted || !link->Field) return;
                    auto& field = static_cast<TField&>(*link->Field);
                    field.ChangeText(AppToText(AIsCommandLine, ASpec), true);
                    if (AAccept && link->Field) AAccept(field);
                  });
}

// "B" or "b" while focused.
bool IsBrowseKey(TWinControl& AField, const TLMKey& Message)
{
  return AField.Focused() && (Message.CharCode == 'B' || Message.CharCode == 'b');
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

std::string TextToApp(bool IsCommandLine, const std::string& Text)
{
  if (!IsCommandLine || Text.empty()) return Text;
  if (Text[0] == '"' || Text[0] == '\'') {
    const std::size_t close = Text.find(Text[0], 1);
    return Text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  std::size_t blank = 0;
  while (blank < Text.size() && !IsBlank(Text[blank])) ++blank;
  return Text.substr(0, blank);
}

std::string AppToText(bool IsCommandLine, const std::string& Spec)
{
  if (!IsCommandLine) return Spec;
  const bool doubleQuote = Spec.find('"') != std::string::npos;
  if (doubleQuote && Spec.find('\'') != std::string::npos)
  {
    std::string message = VtLoadResString(SUiSpecBothQuotes);
    if (const std::size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, Spec);
    throw EInvalidOperation(message);
  }
  if (doubleQuote) return "'" + Spec + "'";
  if (Spec.find_first_of(" \t") != std::string::npos) return "\"" + Spec + "\"";
  return Spec;
}

TUiSpecEditKindDynArray EditKinds(TUiAutoComplete AAutoComplete, bool ASupportsProfile, bool ASupportsReg)
{
  TUiSpecEditKindDynArray kinds;
  if (AAutoComplete == acDirs) {
    kinds.push_back({VtLoadResString(SUiSpecBrowseFolder), skLocal});
    if (ASupportsProfile) kinds.push_back({VtLoadResString(SUiSpecBrowseFolderProfile), skProfile});
  } else {
    kinds.push_back({VtLoadResString(SUiSpecOpenFile), skLocal});
    if (ASupportsProfile) kinds.push_back({VtLoadResString(SUiSpecOpenFileProfile), skProfile});
    if (ASupportsReg) kinds.push_back({VtLoadResString(SUiSpecOpenReg), skReg});
  }
  if (kinds.size() == 1) kinds.clear();
  return kinds;
}

std::string ToArg(const std::string& Arg, const std::string& Text, bool Focused, int SelStart, int SelStop)
{
  const std::u16string text = VtUtf8ToUtf16(Text);
  const int length = static_cast<int>(text.size());
  std::string result = Arg;
  const int p = Focused ? SelStart : length;
  if (p > 0 && p <= length) {
    const char16_t before = text[static_cast<std::size_t>(p - 1)];
    if (before != u' ' && before != u'"' && before != u'=') result.insert(0, " ");
  }
  if (Focused && SelStop >= 0 && SelStop < length) {
    const char16_t after = text[static_cast<std::size_t>(SelStop)];
    if (after != u' ' && after != u'"') result += ' ';
  }
  return result;
}

void EditRepositionX(TControl* Bar, TControl* ParameterButton, TControl* KindButton, TControl* BrowseButton,
                     TControl* AcceptButton, TControl* Field)
{
  const int gap = ScaleValue(Bar, 8);
  int x = Bar->ClientWidth();
  if (ParameterButton) {
    x -= ParameterButton->Width();
    ParameterButton->SetLeft(x);
    x -= gap;
  }
  if (KindButton) {
    x -= KindButton->Width();
    KindButton->SetLeft(x);
  }
  BrowseButton->SetLeft(x - BrowseButton->Width());
  x = BrowseButton->Left() - gap;
  if (AcceptButton) {
    x -= AcceptButton->Width();
    AcceptButton->SetLeft(x);
    x -= gap;
  }
  Field->SetWidth(x);
}

// ---------------------------------------------------------------------------
// TUiSpecComboBox

TUiSpecComboBox::TUiSpecComboBox(TComponent* AOwner) : TUiComboBox(AOwner)
{
  SetAutoSizeDropDown(true);
  SetIsMRU(true);
}

void* TUiSpecComboBox::GetSender()
{
  if (auto* bar = dynamic_cast<TUiSpecComboBar*>(Parent())) return bar;
  return this;
}

bool TUiSpecComboBox::IsCommandLine()
{
  auto* bar = dynamic_cast<TUiSpecComboBar*>(Parent());
  return bar && bar->ParamButton();
}

void TUiSpecComboBox::Browse(TUiSpecKind AKind)
{
  BrowseField<TUiSpecComboBox>(*this, AKind, IsCommandLine(), [](TUiSpecComboBox& Box) { Box.Accept(); });
}

void TUiSpecComboBox::SetAutoCompleteEx(TUiAutoComplete Value)
{
  if (FAutoCompleteEx == Value) return;
  FAutoCompleteEx = Value;
  if (HandleAllocated()) UiSetAutoComplete(this, Value);
}

void TUiSpecComboBox::CreateWnd()
{
  TUiComboBox::CreateWnd();
  UiSetAutoComplete(this, FAutoCompleteEx);
}

void TUiSpecComboBox::UpdateTitles()
{
  if (!OnUpdateTitles) return;
  int preImageIndex = -1;
  std::string preTitle;
  std::string title = Text();
  OnUpdateTitles(GetSender(), preImageIndex, preTitle, title);
  // The value now is the one code set last, so it is presented.
  SetText2(Text());
  SetPreImageIndex(preImageIndex);
  SetPreTitle(preTitle);
  SetTitle(title);
}

bool TUiSpecComboBox::DialogChar(TLMKey& Message)
{
  if (IsBrowseKey(*this, Message)) {
    Browse(skDefault);
    return true;
  }
  return TUiComboBox::DialogChar(Message);
}

void TUiSpecComboBox::DoExit()
{
  TUiComboBox::DoExit();
  UpdateTitles();
}

void TUiSpecComboBox::Change()
{
  {
    const TNotifyEvent saved = OnChange;
    OnChange = {};
    const auto restore = VtOnScopeExit([&] { OnChange = saved; });
    TUiComboBox::Change();
  }
  if (OnChange) OnChange(GetSender());
}

void TUiSpecComboBox::DropDown()
{
  if (OnDropDown) OnDropDown(GetSender());
  const TNotifyEvent saved = OnDropDown;
  OnDropDown = {};
  const auto restore = VtOnScopeExit([&] { OnDropDown = saved; });
  TUiComboBox::DropDown();
}

void TUiSpecComboBox::Accept()
{
  if (OnAccept) OnAccept(GetSender());
}

void TUiSpecComboBox::SetItemIndex(int Value)
{
  const int old = ItemIndex();
  TUiComboBox::SetItemIndex(Value);
  if (ItemIndex() != old && !Focused()) UpdateTitles();
}

void TUiSpecComboBox::CMTextChanged(TLMessage& Message)
{
  TUiComboBox::CMTextChanged(Message);
  if (!Focused()) UpdateTitles();
}

void TUiSpecComboBox::ClearEvents()
{
  TUiComboBox::ClearEvents();
  OnBrowse = {};
  OnUpdateTitles = {};
}

// ---------------------------------------------------------------------------
// TUiSpecEdit

TUiSpecEdit::TUiSpecEdit(TComponent* AOwner) : TUiEdit(AOwner) {}

void* TUiSpecEdit::GetSender()
{
  if (auto* bar = dynamic_cast<TUiSpecBar*>(Parent())) return bar;
  return this;
}

bool TUiSpecEdit::IsCommandLine()
{
  auto* bar = dynamic_cast<TUiSpecBar*>(Parent());
  return bar && bar->ParamButton();
}

void TUiSpecEdit::Browse(TUiSpecKind AKind)
{
  BrowseField<TUiSpecEdit>(*this, AKind, IsCommandLine(), nullptr);
}

void TUiSpecEdit::SetAutoCompleteEx(TUiAutoComplete Value)
{
  if (FAutoCompleteEx == Value) return;
  FAutoCompleteEx = Value;
  if (HandleAllocated()) UiSetAutoComplete(this, Value);
}

void TUiSpecEdit::CreateWnd()
{
  TUiEdit::CreateWnd();
  UiSetAutoComplete(this, FAutoCompleteEx);
}

void TUiSpecEdit::UpdateTitles()
{
  if (!OnUpdateTitles) return;
  int preImageIndex = -1;
  std::string preTitle;
  std::string title = Text();
  OnUpdateTitles(GetSender(), preImageIndex, preTitle, title);
  SetPreImageIndex(preImageIndex);
  SetPreTitle(preTitle);
  SetTitle(title);
}

bool TUiSpecEdit::DialogChar(TLMKey& Message)
{
  if (IsBrowseKey(*this, Message)) {
    Browse(skDefault);
    return true;
  }
  return TUiEdit::DialogChar(Message);
}

void TUiSpecEdit::DoExit()
{
  {
    const TNotifyEvent saved = OnExit;
    OnExit = {};
    const auto restore = VtOnScopeExit([&] { OnExit = saved; });
    TUiEdit::DoExit();
  }
  if (OnExit) OnExit(GetSender());
  UpdateTitles();
}

void TUiSpecEdit::KeyPress(char& Key)
{
  {
    const TKeyPressEvent saved = OnKeyPress;
    OnKeyPress = {};
    const auto restore = VtOnScopeExit([&] { OnKeyPress = saved; });
    TUiEdit::KeyPress(Key);
  }
  if (OnKeyPress) OnKeyPress(GetSender(), Key);
}

void TUiSpecEdit::Change()
{
  {
    const TNotifyEvent saved = OnChange;
    OnChange = {};
    const auto restore = VtOnScopeExit([&] { OnChange = saved; });
    TUiEdit::Change();
  }
  if (OnChange) OnChange(GetSender());
}

void TUiSpecEdit::CMTextChanged(TLMessage& Message)
{
  TUiEdit::CMTextChanged(Message);
  if (!Focused()) UpdateTitles();
}

void TUiSpecEdit::ClearEvents()
{
  TUiEdit::ClearEvents();
  OnBrowse = {};
  OnUpdateTitles = {};
}

// ---------------------------------------------------------------------------
// Bars

template <typename TField>
TUiSpecBarOf<TField>::TUiSpecBarOf(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  FBrowseButton = BtnCreate(VtLoadResString(SUiSpecBrowse));
  FBrowseButton->SetCaption("...");
  FBrowseButton->OnClick = VtMethod<&TUiSpecBarOf::BrowseClick>(this);
  FField = new TField(this);
  FField->SetParent(this);
  // The height Qt's styles draw a combo box's frame in whole.
  FField->SetBounds(0, 0, FField->Width(), 22);
  FControlStyle.Include(csOpaque);
  SetBounds(Left(), Top(), 200, 22);
}

template <typename TField>
TUiSpeedButton* TUiSpecBarOf<TField>::BtnCreate(const std::string& AHint)
{
  auto* button = new TUiSpeedButton(this);
  button->SetParent(this);
  button->SetFlat(false);
  button->SetHint(AHint);
  button->SetBounds(0, 0, 23, 22);
  return button;
}

template <typename TField>
void TUiSpecBarOf<TField>::RepositionControls()
{
  EditRepositionX(this, FParamButton, FKindButton, FBrowseButton, nullptr, FField);
}

template <typename TField>
void TUiSpecBarOf<TField>::SetText(const std::string& Value)
{
  if constexpr (std::is_same_v<TField, TUiSpecComboBox>) FField->SetText2(Value);
  else FField->SetText(Value);
}

template <typename TField>
void TUiSpecBarOf<TField>::ChangeText(const std::string& Value)
{
  FField->ChangeText(Value, true);
}

template <typename TField>
void TUiSpecBarOf<TField>::SetSupportsProfile(bool Value)
{
  if (FSupportsProfile == Value) return;
  FSupportsProfile = Value;
  UpdateKind();
}

template <typename TField>
void TUiSpecBarOf<TField>::SetSupportsReg(bool Value)
{
  if (FSupportsReg == Value) return;
  FSupportsReg = Value;
  UpdateKind();
}

template <typename TField>
void TUiSpecBarOf<TField>::SetAutoCompleteEx(TUiAutoComplete Value)
{
  if (FField->AutoCompleteEx() == Value) return;
  FField->SetAutoCompleteEx(Value);
  UpdateKind();
}

template <typename TField>
void TUiSpecBarOf<TField>::UpdateKind()
{
  const TUiSpecEditKindDynArray kinds = EditKinds(FField->AutoCompleteEx(), FSupportsProfile, FSupportsReg);
  if (kinds.empty() != (FKindButton == nullptr)) {
    if (FKindButton) {
      delete FKindButton;
      FKindButton = nullptr;
    } else {
      FKindButton = BtnCreate(VtLoadResString(SUiSpecBrowseMode));
      FKindButton->SetDropDown(true);
      FKindButton->SetWidth(16);
      FKindButton->SetPopupMenu(new TUiPopupMenu(FKindButton));
    }
    RepositionControls();
  }
  if (!FKindButton) return;
  TMenuItem& items = *FKindButton->PopupMenu()->Items();
  items.Clear();
  for (const TUiSpecEditKind& kind : kinds)
    UiAddDyn(items, "", kind.Caption, "", VtMethod<&TUiSpecBarOf::KindItemClick>(this), kind.Kind);
}

template <typename TField>
void TUiSpecBarOf<TField>::SetOnGetArgs(const TUiSpecGetArgsEvent& Value)
{
  const auto assigned = [](const TUiSpecGetArgsEvent& E) { return E.Code != nullptr || E.Object != nullptr; };
  if (assigned(Value) != assigned(FOnGetArgs)) {
    if (assigned(Value)) {
      FParamButton = BtnCreate(VtLoadResString(SUiSpecInsertParam));
      FParamButton->SetDropDown(true);
      auto* menu = new TUiPopupMenu(FParamButton);
      menu->OnPopup = VtMethod<&TUiSpecBarOf::ArgPopupPopup>(this);
      FParamButton->SetPopupMenu(menu);
      FBrowseButton->SetHint(VtLoadResString(SUiSpecBrowseApp));
    } else {
      delete FParamButton;
      FParamButton = nullptr;
      FBrowseButton->SetHint(VtLoadResString(SUiSpecBrowse));
    }
    RepositionControls();
  }
  FOnGetArgs = Value;
}

template <typename TField>
TUiSpecArgExDynArray TUiSpecBarOf<TField>::GetArgs()
{
  TUiSpecArgExDynArray args;
  if (FOnGetArgs) FOnGetArgs(this, args);
  return args;
}

template <typename TField>
void TUiSpecBarOf<TField>::BrowseClick(void* /*Sender*/)
{
  FField->Browse(skDefault);
}

template <typename TField>
void TUiSpecBarOf<TField>::KindItemClick(void* Sender)
{
  FField->Browse(static_cast<TUiSpecKind>(static_cast<TMenuItem*>(Sender)->Tag()));
}

template <typename TField>
void TUiSpecBarOf<TField>::ArgPopupPopup(void* /*Sender*/)
{
  TMenuItem& items = *FParamButton->PopupMenu()->Items();
  if (items.Count() > 0) return;
  for (const TUiSpecArgEx& arg : GetArgs())
    UiAddDyn(items, "", arg.Description + " (" + arg.Arg + ")", arg.Arg,
             VtMethod<&TUiSpecBarOf::ArgItemClick>(this), 0);
}

template <typename TField>
void TUiSpecBarOf<TField>::ArgItemClick(void* Sender)
{
  const std::string insert = ToArg(static_cast<TMenuItem*>(Sender)->Hint(), Text(), FField->Focused(),
                                   FField->SelStart(), FField->GetSelStop());
  FField->ChangeSelText(insert, 0);
}

template <typename TField>
void TUiSpecBarOf<TField>::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  RepositionControls();
}

template <typename TField>
void TUiSpecBarOf<TField>::DoResize()
{
  TUiCustomControl::DoResize();
  RepositionControls();
}

template <typename TField>
void TUiSpecBarOf<TField>::DoPaint()
{
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(ClientRect());
  TUiCustomControl::DoPaint();
}

template <typename TField>
void TUiSpecBarOf<TField>::CMEnabledChanged(TLMessage& Message)
{
  TUiCustomControl::CMEnabledChanged(Message);
  UiEnableControls(this, Enabled());
}

template <typename TField>
void TUiSpecBarOf<TField>::WMSetFocus(TLMSetFocus& Message)
{
  if (Destroying()) {
    TUiCustomControl::WMSetFocus(Message);
    return;
  }
  if (FField->CanFocus()) FField->SetFocus();
  Message.Result = 0;
}

template class TUiSpecBarOf<TUiSpecComboBox>;
template class TUiSpecBarOf<TUiSpecEdit>;

TUiSpecComboBar::TUiSpecComboBar(TComponent* AOwner) : TUiSpecBarOf<TUiSpecComboBox>(AOwner)
{
  RepositionControls();
}

TUiSpecBar::TUiSpecBar(TComponent* AOwner) : TUiSpecBarOf<TUiSpecEdit>(AOwner)
{
  RepositionControls();
}

void TUiSpecBar::RepositionControls()
{
  EditRepositionX(this, ParamButton(), KindButton(), &BrowseButton(), FAcceptButton, FField);
}

void TUiSpecBar::SetAcceptImageIndex(int Index)
{
  if ((FAcceptButton != nullptr) == (Index == -1)) {
    if (FAcceptButton) {
      delete FAcceptButton;
      FAcceptButton = nullptr;
    } else {
      FAcceptButton = BtnCreate(VtLoadResString(SUiSpecLoad));
      FAcceptButton->SetImages(Images());
      FAcceptButton->OnClick = VtMethod<&TUiSpecBar::AcceptClick>(this);
    }
    RepositionControls();
  }
  if (FAcceptButton) FAcceptButton->SetImageIndex(Index);
}

void TUiSpecBar::SetAcceptEnabled(bool Value)
{
  if (FAcceptButton) FAcceptButton->SetEnabled(Value);
}

void TUiSpecBar::SetImages(TCustomImageList* Value)
{
  if (FAcceptButton) FAcceptButton->SetImages(Value);
  FField->SetImages(Value);
  UiSetImages(this, Value, "AcceptImageIndex");
}

void TUiSpecBar::AcceptClick(void* /*Sender*/)
{
  if (OnAcceptClick) OnAcceptClick(this);
}
