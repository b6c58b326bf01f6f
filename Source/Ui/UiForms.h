// The program's form and frame bases.
//
// A TUiForm is built in code, designed at 96 pixels per inch for a text
// height of 13 (TextHeight, when the design gives none):
//
//   TMyForm::TMyForm(TComponent* AOwner) : TUiForm(AOwner)
//   {
//     Design([this] { SetClientWidth(300); ... });
//   }
//
// While the design step runs the form is loading: the client size setters
// also set the outer size and SetPixelsPerInch sets the design resolution.
// When it ends the form turns AutoScroll off, takes the position
// poDefaultPosOnly (whatever the design chose) and rescales itself and its
// controls to the screen (UiChangeScale), then OnCreate runs. A form without
// a design step (CreateNew) runs InitializeNewForm before it is first shown
// or rescaled.
//
// ScaleFactor starts at 1.0 and follows every rescaling: times M / D in
// ChangeScale, times the proportion on a change of resolution; the controls
// of the form read it (GetScaleFactor).
//
// Dummy instances (CreateDummy) show a form or frame as designed with its
// own event handlers detached once it is made: a form keeps OnDestroy, and
// answers Escape with mrCancel and F6 / Shift+F6 with the next / previous
// page of every active panel view it owns.
#pragma once

#include "LclForms.h"
#include "LclTypes.h"
#include "VtScopeGuard.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TStrings;
class TUiMainMenu;

// ASpecs lives only for the call: a handler copies what it keeps.
using TUiFormDropFilesEvent = TVtMethodEvent<int, int, TStrings&, bool>;
using TUiFormShortCutEvent = TVtMethodEvent<std::uint16_t, TShiftState, bool&>;

namespace UiFormsDetail {
// Set by CreateDummy for the next form or frame made; its constructor takes it.
extern bool CreatingDummy;
bool TakeDummy();
}  // namespace UiFormsDetail

class TUiForm : public TForm {
public:
  explicit TUiForm(TComponent* AOwner);
  TUiForm(TComponent* AOwner, int Num);

  // A dummy instance of the form class T (made with T(AOwner, Args...)): IsDummy is
  // set before its design step, its own event handlers but OnDestroy are
  // detached afterwards, with those of every component it owns.
  template <class T, class... TArgs>
  static T* CreateDummy(TComponent* AOwner, TArgs&&... Args)
  {
    static_assert(std::is_base_of_v<TUiForm, T>);
    UiFormsDetail::CreatingDummy = true;
    T* form;
    {
      const auto reset = VtOnScopeFail([] { UiFormsDetail::CreatingDummy = false; });
      form = new T(AOwner, std::forward<TArgs>(Args)...);
    }
    form->DummyCreated();
    return form;
  }

  bool IsDummy() const { return FIsDummy; }
  float ScaleFactor() const { return FScaleFactor; }
  // The design's text height, 13 when it gives none.
  int TextHeight() const { return FTextHeight > 0 ? FTextHeight : 13; }
  void SetTextHeight(int Value) { FTextHeight = Value; }
  int GetCurrentPPI() const { return PixelsPerInch(); }
  int GetDesignDPI() const { return DesignTimePPI(); }
  int GetDesignTextHeight() const { return TextHeight(); }
  // The screen is always at 96; while loading, Value becomes the design
  // resolution.
  void SetPixelsPerInch(int Value);

  void SetClientWidth(int Value) override;
  void SetClientHeight(int Value) override;
  // AutoScroll stays on only when it was on and the new style is sizeable.
  void SetBorderStyle(TFormBorderStyle Value) override;

  // The form's menu when it is one of the program's.
  TUiMainMenu* GetMenu() const;
  // Moves the one main menu between windows: the current menu goes back to
  // the owner it was made with (and loses its bar), AMenu joins this form's
  // components and shows in its bar. The current menu again: nothing.
  void SetMenu(TMainMenu* AMenu) override;

  // Asks OnShortCut first: a handler that sets AHandled takes the key, and
  // the menu is not asked.
  bool IsShortCut(TLMKey& Message) override;
  // From the active control up through its parents, then the form and its
  // visible controls depth first in child order: the first HelpKeyword
  // found goes to InvokeHelpTopic. Nothing without one.
  void InvokeHelp();

  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;
  void DoDropFiles(TPoint ClientPos, const std::vector<std::string>& Files) override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void ClearEvents() override;

  // Dropped files, normalised ("~" and variables expanded), in drop order;
  // AAreDirs when any of them is an existing folder.
  TUiFormDropFilesEvent OnDropFiles;
  TUiFormShortCutEvent OnShortCut;

  // Calls OnDropFiles.
  virtual void DropFiles(int X, int Y, TStrings& ASpecs, bool AAreDirs);
  // Calls OnResize; the resize notification comes here.
  virtual void DoResize();
  // The system font panel changed the font.
  virtual void FontPanelChanged(TFont* /*AFont*/) {}
  virtual void InvokeHelpTopic(const std::string& /*AKeyword*/) {}
  // Whether the form may be shown as a dummy.
  virtual bool SupportsDummy() { return true; }

  // CreateDummy's last step.
  void DummyCreated();

protected:
  // ScaleFactor back to 1.0.
  void InitializeNewForm() override;
  // Turns AutoScroll off, takes poDefaultPosOnly, rescales, then OnCreate.
  void DoCreate() override;
  void DoOnResize() override;

private:
  bool Loading() const { return ComponentState().Contains(csLoading); }

  float FScaleFactor = 1.0f;
  int FTextHeight = 0;
  bool FIsDummy = false;
};

class TUiFrame : public TFrame {
public:
  // AutoScroll off; the frame is opaque (it fills its colour, the form's window
  // colour while clDefault) and takes no focus itself.
  explicit TUiFrame(TComponent* AOwner);

  // A dummy instance of the frame class T (made with T(AOwner, Args...)): IsDummy is
  // set before its design step, the frame's own event handlers are detached
  // afterwards.
  template <class T, class... TArgs>
  static T* CreateDummy(TComponent* AOwner, TArgs&&... Args)
  {
    static_assert(std::is_base_of_v<TUiFrame, T>);
    UiFormsDetail::CreatingDummy = true;
    T* frame;
    {
      const auto reset = VtOnScopeFail([] { UiFormsDetail::CreatingDummy = false; });
      frame = new T(AOwner, std::forward<TArgs>(Args)...);
    }
    frame->ClearEvents();
    return frame;
  }

  bool IsDummy() const { return FIsDummy; }

  // The platform's rescaling, then DoChangeScale(M, D, false).
  void ChangeScale(int M, int D) override;
  // The platform's, then DoChangeScale(XProportion x 100, 100, true).
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;

  // Rescale hook: empty.
  virtual void DoChangeScale(int /*M*/, int /*D*/, bool /*AAutoAdjust*/) {}
  // Calls OnResize; the resize notification comes here.
  virtual void DoResize();
  // AControl's Enabled; an enabled control without the focus gets it.
  virtual bool ActivateControl(TWinControl* AControl);
  virtual bool SupportsDummy() { return true; }

protected:
  void DoOnResize() override;
  // Fills the client area, then OnPaint.
  void Paint() override;

private:
  bool FIsDummy = false;
};
