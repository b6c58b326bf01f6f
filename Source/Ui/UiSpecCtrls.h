// Path fields: the text naming an item to compare or use (a local path, a
// URL, a profile path or an external program's command line), typed with
// completion or chosen by browsing.
// - TUiSpecComboBox (an editable combo box with a recent list) and
//   TUiSpecEdit (a line) raise every event with their bar as sender when
//   they sit in one (GetSender), so a host sees only the bar.
// - TUiSpecComboBar and TUiSpecBar: the field, a browse button ("..."), a
//   browse-kind drop-down button when two or more kinds apply (EditKinds), a
//   parameter button while OnGetArgs is assigned, and (TUiSpecBar) an accept
//   button while AcceptImageIndex is not -1; laid out from the right
//   (EditRepositionX).
// - Browsing is a request: OnBrowse gets the text and kind and a done
//   procedure to call once when the host's browser closes. The procedure
//   holds the field through a free notification, so an answer after the
//   field is gone changes nothing. An accepted answer is set with a forced
//   ChangeText (and the combo box's Accept); a command-line field passes
//   and takes only the program part (TextToApp, AppToText).
// - The controls validate nothing and open no dialog themselves; dropping
//   files is the hosting window's (AllowDropFiles is only carried).
#pragma once

#include "UiAutoComplete.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiMenus.h"

#include "VtClasses.h"

#include <cstdint>
#include <string>
#include <vector>

// What kind of browser a browse request asks for: the handler's own choice,
// the local file system, a connection profile, the registry.
enum TUiSpecKind : std::uint8_t { skDefault, skLocal, skProfile, skReg };

// An entry of the browse-kind menu.
struct TUiSpecEditKind {
  std::string Caption;
  TUiSpecKind Kind = skDefault;
};
using TUiSpecEditKindDynArray = std::vector<TUiSpecEditKind>;

// An entry of the parameter menu: what it means and the text it inserts.
struct TUiSpecArgEx {
  std::string Description;
  std::string Arg;
};
using TUiSpecArgExDynArray = std::vector<TUiSpecArgEx>;

// (Sender, ASpec, AKind, AOnModalDone): the handler calls AOnModalDone once.
using TUiSpecBrowseEvent = TVtMethodEvent<const std::string&, TUiSpecKind, const TVtBrowseModalDoneProc&>;
using TUiSpecGetArgsEvent = TVtMethodEvent<TUiSpecArgExDynArray&>;
// (Sender, APreImageIndex, APreTitle, ATitle).
using TUiSpecUpdateTitlesEvent = TVtMethodEvent<int&, std::string&, std::string&>;

// The program part of a command line: without IsCommandLine, or for an empty
// Text, Text itself; otherwise a leading double (or single) quote is removed
// with everything from the closing one on, else everything from the first
// blank (space or tab) on.
std::string TextToApp(bool IsCommandLine, const std::string& Text);
// Spec as a command line's program, so the command splitter reads it back
// as one word: without IsCommandLine unchanged; a path with a double quote in
// single quotes, else one with a blank in double quotes. A path with both
// kinds of quote raises EInvalidOperation (the program that would run
// otherwise is another).
std::string AppToText(bool IsCommandLine, const std::string& Spec);
// The browse-kind menu's entries; empty when only one way applies.
TUiSpecEditKindDynArray EditKinds(TUiAutoComplete AAutoComplete, bool ASupportsProfile, bool ASupportsReg);
// Arg with the separating blanks it needs at the insertion point: SelStart
// when Focused, else the end of Text (positions in UTF-16 units): a space in
// front unless the character before is a space, a double quote or "="; when
// Focused a space after unless the text ends at SelStop or the character
// after it is a space or a double quote.
std::string ToArg(const std::string& Arg, const std::string& Text, bool Focused, int SelStart, int SelStop);
// Lays a bar's row out from the right: the parameter button, a gap (8 at
// 96 dpi), the kind button and the browse button touching, a gap, the accept
// button, a gap; the field keeps its left edge and takes the width left.
// Absent buttons are nullptr.
void EditRepositionX(TControl* Bar, TControl* ParameterButton, TControl* KindButton, TControl* BrowseButton,
                     TControl* AcceptButton, TControl* Field);

// ---------------------------------------------------------------------------
// Fields

class TUiSpecComboBox : public TUiComboBox {
public:
  explicit TUiSpecComboBox(TComponent* AOwner);

  // Raises OnBrowse (when assigned) with the text, or with the program part
  // of a command line, and the kind.
  void Browse(TUiSpecKind AKind);
  TUiAutoComplete AutoCompleteEx() const { return FAutoCompleteEx; }
  void SetAutoCompleteEx(TUiAutoComplete Value);
  bool AllowDropFiles() const { return FAllowDropFiles; }
  void SetAllowDropFiles(bool Value) { FAllowDropFiles = Value; }
  // The bar when the box sits in a TUiSpecComboBar, else the box.
  void* GetSender();
  // Lets OnUpdateTitles present the value (pre image, pre title, title).
  void UpdateTitles();

  TUiSpecBrowseEvent OnBrowse;
  TUiSpecUpdateTitlesEvent OnUpdateTitles;

  // "B" while focused browses (skDefault).
  bool DialogChar(TLMKey& Message) override;
  void DoExit() override;
  void Change() override;
  void DropDown() override;
  // OnAccept with GetSender.
  void Accept() override;
  // Silent; a new index while unfocused updates the titles.
  void SetItemIndex(int Value) override;
  void CMTextChanged(TLMessage& Message) override;
  void ClearEvents() override;

protected:
  void CreateWnd() override;

private:
  bool IsCommandLine();

  bool FAllowDropFiles = true;
  TUiAutoComplete FAutoCompleteEx = acAll;
};

class TUiSpecEdit : public TUiEdit {
public:
  explicit TUiSpecEdit(TComponent* AOwner);

  void Browse(TUiSpecKind AKind);
  TUiAutoComplete AutoCompleteEx() const { return FAutoCompleteEx; }
  void SetAutoCompleteEx(TUiAutoComplete Value);
  bool AllowDropFiles() const { return FAllowDropFiles; }
  void SetAllowDropFiles(bool Value) { FAllowDropFiles = Value; }
  // The bar when the edit sits in a TUiSpecBar, else the edit.
  void* GetSender();
  void UpdateTitles();

  TUiSpecBrowseEvent OnBrowse;
  TUiSpecUpdateTitlesEvent OnUpdateTitles;

  bool DialogChar(TLMKey& Message) override;
  void DoExit() override;
  void KeyPress(char& Key) override;
  void Change() override;
  void CMTextChanged(TLMessage& Message) override;
  void ClearEvents() override;

protected:
  void CreateWnd() override;

private:
  bool IsCommandLine();

  bool FAllowDropFiles = true;
  TUiAutoComplete FAutoCompleteEx = acAll;
};

// ---------------------------------------------------------------------------
// Bars

// The part both bars share: the buttons beside the field and their menus.
template <typename TField>
class TUiSpecBarOf : public TUiCustomControl {
public:
  explicit TUiSpecBarOf(TComponent* AOwner);

  TField& Field() const { return *FField; }
  TUiSpeedButton& BrowseButton() const { return *FBrowseButton; }
  // nullptr while absent.
  TUiSpeedButton* KindButton() const { return FKindButton; }
  TUiSpeedButton* ParamButton() const { return FParamButton; }

  std::string Text() const { return FField->Text(); }
  // Silent (no OnChange).
  void SetText(const std::string& Value);
  // Always raises OnChange once.
  void ChangeText(const std::string& Value);

  bool SupportsProfile() const { return FSupportsProfile; }
  void SetSupportsProfile(bool Value);
  bool SupportsReg() const { return FSupportsReg; }
  void SetSupportsReg(bool Value);
  TUiAutoComplete AutoCompleteEx() const { return FField->AutoCompleteEx(); }
  void SetAutoCompleteEx(TUiAutoComplete Value);
  bool AllowDropFiles() const { return FField->AllowDropFiles(); }
  void SetAllowDropFiles(bool Value) { FField->SetAllowDropFiles(Value); }
  const TUiSpecGetArgsEvent& OnGetArgs() const { return FOnGetArgs; }
  // Assigned (code or object set): a parameter button; unassigned: none.
  void SetOnGetArgs(const TUiSpecGetArgsEvent& Value);
  // An emptied list, filled by OnGetArgs (Sender the bar).
  TUiSpecArgExDynArray GetArgs();

  // The field's events (raised with the bar as sender).
  const TNotifyEvent& OnChange() const { return FField->OnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FField->OnChange = Value; }
  const TUiSpecBrowseEvent& OnBrowse() const { return FField->OnBrowse; }
  void SetOnBrowse(const TUiSpecBrowseEvent& Value) { FField->OnBrowse = Value; }
  const TUiSpecUpdateTitlesEvent& OnUpdateTitles() const { return FField->OnUpdateTitles; }
  void SetOnUpdateTitles(const TUiSpecUpdateTitlesEvent& Value) { FField->OnUpdateTitles = Value; }

  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void DoResize() override;
  void DoPaint() override;
  void CMEnabledChanged(TLMessage& Message) override;
  void WMSetFocus(TLMSetFocus& Message) override;

protected:
  virtual void RepositionControls();
  TUiSpeedButton* BtnCreate(const std::string& AHint);
  TField* FField;

private:
  void UpdateKind();
  void BrowseClick(void* Sender);
  void KindItemClick(void* Sender);
  void ArgPopupPopup(void* Sender);
  void ArgItemClick(void* Sender);

  TUiSpeedButton* FBrowseButton;
  TUiSpeedButton* FKindButton = nullptr;
  TUiSpeedButton* FParamButton = nullptr;
  bool FSupportsProfile = false;
  bool FSupportsReg = false;
  TUiSpecGetArgsEvent FOnGetArgs;
};

class TUiSpecComboBar : public TUiSpecBarOf<TUiSpecComboBox> {
public:
  explicit TUiSpecComboBar(TComponent* AOwner);

  TStrings& Items() const { return FField->Items(); }
  void SetItemIndex(int Value) { FField->SetItemIndex(Value); }
  bool IsMRU() const { return FField->IsMRU(); }
  void SetIsMRU(bool Value) { FField->SetIsMRU(Value); }
  TEllipsisPosition EllipsisPosition() const { return FField->EllipsisPosition(); }
  void SetEllipsisPosition(TEllipsisPosition Value) { FField->SetEllipsisPosition(Value); }
  TCustomImageList* Images() const { return FField->Images(); }
  void SetImages(TCustomImageList* Value) { FField->SetImages(Value); }

  const TNotifyEvent& OnAccept() const { return FField->OnAccept; }
  void SetOnAccept(const TNotifyEvent& Value) { FField->OnAccept = Value; }
  const TNotifyEvent& OnDropDown() const { return FField->OnDropDown; }
  void SetOnDropDown(const TNotifyEvent& Value) { FField->OnDropDown = Value; }
};

class TUiSpecBar : public TUiSpecBarOf<TUiSpecEdit> {
public:
  explicit TUiSpecBar(TComponent* AOwner);

  // nullptr while AcceptImageIndex is -1.
  TUiSpeedButton* AcceptButton() const { return FAcceptButton; }
  int AcceptImageIndex() const { return FAcceptButton ? FAcceptButton->ImageIndex() : -1; }
  // -1 removes the accept button, another index makes it (hint "Load").
  void SetAcceptImageIndex(int Index);
  void SetAcceptEnabled(bool Value);
  TCustomImageList* Images() const { return FField->Images(); }
  // To the accept button and the field; named images fix AcceptImageIndex up.
  void SetImages(TCustomImageList* Value);

  const TNotifyEvent& OnExit() const { return FField->OnExit; }
  void SetOnExit(const TNotifyEvent& Value) { FField->OnExit = Value; }
  const TKeyPressEvent& OnKeyPress() const { return FField->OnKeyPress; }
  void SetOnKeyPress(const TKeyPressEvent& Value) { FField->OnKeyPress = Value; }
  // Raised by the accept button with the bar as sender.
  TNotifyEvent OnAcceptClick;

protected:
  void RepositionControls() override;

private:
  void AcceptClick(void* Sender);

  TUiSpeedButton* FAcceptButton = nullptr;
};
