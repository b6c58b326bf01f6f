// The report dialog every report of a view goes through: the layout and its
// options, the output (printer, HTML, plain text) and the title, and the
// outputs: print, preview, page setup, web browser, clipboard, save. It edits
// the report state of a TDvReport it owns (DvReport.h) and starts the
// report's jobs under busy dialogs (TJobsCancelDialog).
//
// Print, copy and save close the dialog with OK: their busy dialog belongs
// to the dialog's owner and is started from the dialog's completion, after
// it closed, never from a destructor; that busy dialog frees the report when
// its jobs are done. Preview, page setup and the browser keep the dialog
// open. Titles, file names and options show as plain text.
//
// Kinds derive from TFileReportDialog or TMixedReportDialog (DlgFileReport.h),
// override the five virtual operations and add their layouts and pages:
//
//   TReportDialog::ShowModalAsyncEx<TTextReportDialog>(View, *Session, InitSel);
#pragma once

#include "DvDialogs.h"
#include "DvReport.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDirBaseSession;
class TJobsCancelDialog;
class TSession;
class TSessionReportState;
class TUiActivePanel;
class TUiActivePanelView;
class TUiBevel;
class TUiBtnPanel;
class TUiButton;
class TUiCheckBox;
class TUiCloseBtn;
class TUiComboBox;
class TUiEdit;
class TUiLabel;
class TUiListBox;
class TUiPanel;
class TUiRadioButton;
struct TVtPersistentClassRec;

inline constexpr TVtResourceString SReportPrinting{"dlgreport.sprinting", "Printing"};
inline constexpr TVtResourceString SReportPrintingDesc{"dlgreport.sprintingdesc", "Sending report to printer"};
inline constexpr TVtResourceString SReportBrowsing{"dlgreport.sbrowsing", "Browsing"};
inline constexpr TVtResourceString SReportBrowsingDesc{"dlgreport.sbrowsingdesc", "Sending report to browser"};
inline constexpr TVtResourceString SReportCopying{"dlgreport.scopying", "Copying to Clipboard"};
inline constexpr TVtResourceString SReportCopyingDesc{"dlgreport.scopyingdesc", "Copying report to clipboard"};
inline constexpr TVtResourceString SReportSaving{"dlgreport.ssaving", "Saving"};
inline constexpr TVtResourceString SReportSavingDesc{"dlgreport.ssavingdesc", "Saving report to file"};

// What a view records into the report's session state before the dialog
// shows: its selection (TSessionReportState::SetSelection).
using TReportInitSelProc = std::function<void(TSessionReportState& State)>;

class TReportDialog;
// A report dialog class as a view names it: shows that dialog for a session.
using TReportDialogClass = void (*)(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);

class TReportDialog : public TDvDialog {
public:
  explicit TReportDialog(TComponent* AOwner);
  ~TReportDialog() override;

  // A T owned by AOwner, released after closing, its report over ASession;
  // AInitSel records the view's selection; shown without blocking. A report
  // that cannot be made (a comparison of a kind without reports) is raised
  // and the dialog goes.
  template <class T>
  static void ShowModalAsyncEx(TComponent* AOwner, ::TSession& ASession, const TReportInitSelProc& AInitSel)
  {
    T* dialog = new T(AOwner);
    {
      const auto freeDialog = VtOnScopeFail([dialog] { delete dialog; });
      dialog->InitForSession(ASession, AInitSel);
    }
    dialog->ShowAndRelease();
  }
  // The same over comparisons chosen in a folder session.
  template <class T>
  static void ShowModalAsyncEx(TComponent* AOwner, TDirBaseSession& ASession, std::vector<TReportChild> AChildren)
  {
    T* dialog = new T(AOwner);
    {
      const auto freeDialog = VtOnScopeFail([dialog] { delete dialog; });
      dialog->InitForChildren(ASession, std::move(AChildren));
    }
    dialog->ShowAndRelease();
  }

  // --- the virtual operations
  // The controls into the report state, which is saved.
  virtual void Apply();
  // Shows, hides and stacks the controls for the layout and output chosen.
  virtual void EnableControls();
  // The report state into the controls, firing no click handler.
  virtual void Init();
  // The save panel's extension, file name and filter.
  virtual TReportSaveDialogInit SaveDialogInit();
  // The report state class of the report; nullptr: no report.
  virtual const TVtPersistentClassRec* ReportStateClass() const { return nullptr; }

  // --- handlers
  void FormShow(void* Sender);
  void SomethingChangedClick(void* Sender);
  void PreviewClick(void* Sender);
  void SetupClick(void* Sender);
  void PrintClick(void* Sender);
  void WebBrowserClick(void* Sender);
  void CopyToClipboardClick(void* Sender);
  void SaveClick(void* Sender);

  // The report; nullptr without a state class.
  TDvReport* Report() const { return FReport.get(); }
  // The busy dialog whose jobs start when this dialog has closed.
  TJobsCancelDialog* JobsDialog() const { return FJobsDialog; }
  // The selected layout (0 when none is).
  int LayoutIndex() const;
  TOutputFormat CheckedOutput() const;

  TUiLabel* LayoutLbl = nullptr;
  TUiListBox* LayoutListBox = nullptr;
  TUiLabel* OptionsLbl = nullptr;
  TUiPanel* OptionsPanel = nullptr;
  TUiPanel* BasicPanel = nullptr;
  // Freed at show time when the report has no selection.
  TUiCheckBox* SelOnlyEdit = nullptr;
  TUiCheckBox* InsigIgnoredEdit = nullptr;
  TUiPanel* DisplayFilterPanel = nullptr;
  TUiComboBox* DisplayFilterEdit = nullptr;
  TUiActivePanelView* LayoutPanelView = nullptr;
  TUiActivePanel* SideBySidePanel = nullptr;
  TUiCheckBox* IncludeNumsEdit = nullptr;
  TUiBevel* OutputBevel = nullptr;
  TUiPanel* OutputPanel = nullptr;
  TUiLabel* OutputLbl = nullptr;
  TUiRadioButton* PrintEdit = nullptr;
  TUiRadioButton* HTMLEdit = nullptr;
  TUiRadioButton* PlainTextEdit = nullptr;
  TUiActivePanelView* OutputPanelView = nullptr;
  TUiActivePanel* PrintPanel = nullptr;
  TUiPanel* PrintStyleKindPanel = nullptr;
  TUiLabel* PrintStyleKindLbl = nullptr;
  TUiComboBox* PrintStyleKindEdit = nullptr;
  TUiPanel* PrintWrapModePanel = nullptr;
  TUiLabel* PrintWrapModeLbl = nullptr;
  TUiRadioButton* PrintWrapNoneEdit = nullptr;
  TUiRadioButton* PrintWrapWordEdit = nullptr;
  TUiRadioButton* PrintWrapCharEdit = nullptr;
  TUiActivePanel* HTMLPanel = nullptr;
  TUiPanel* HTMLStylePanel = nullptr;
  TUiLabel* HTMLStyleKindLbl = nullptr;
  TUiComboBox* HTMLStyleKindEdit = nullptr;
  TUiLabel* HTMLStyleURLLbl = nullptr;
  TUiEdit* HTMLStyleURLEdit = nullptr;
  TUiCheckBox* HTMLWrapEdit = nullptr;
  TUiLabel* TitleLbl = nullptr;
  TUiEdit* TitleEdit = nullptr;
  TUiActivePanelView* BtnPanelView = nullptr;
  TUiActivePanel* BtnPrintPanel = nullptr;
  TUiButton* PreviewBtn = nullptr;
  TUiButton* SetupBtn = nullptr;
  TUiButton* PrintBtn = nullptr;
  TUiActivePanel* BtnFilePanel = nullptr;
  TUiButton* WebBrowserBtn = nullptr;
  TUiButton* CopyToClipboardBtn = nullptr;
  TUiButton* SaveBtn = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;

  // Makes the report of ReportStateClass (once); ShowModalAsyncEx does.
  void ReportCreate();

protected:
  void DoCreate() override;
  // A check box or radio button child of AParent at (X, Y), calling
  // SomethingChangedClick.
  TUiCheckBox* AddCheck(TWinControl* AParent, const char* AName, int X, int Y, int W);
  TUiRadioButton* AddRadio(TWinControl* AParent, const char* AName, int X, int Y, int W);
  // A page of LayoutPanelView.
  TUiActivePanel* AddLayoutPage(const char* AName);

private:
  // False once the dialog is gone: its closing may be reported after that.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  void InitForSession(::TSession& ASession, const TReportInitSelProc& AInitSel);
  void InitForChildren(TDirBaseSession& ASession, std::vector<TReportChild> AChildren);
  void ShowAndRelease();
  // A busy dialog owned by AOwner, with its caption and description.
  TJobsCancelDialog* BusyDialog(TComponent* AOwner, const TVtResourceString& ACaption,
                                const TVtResourceString& ADesc);
  // After closing: starts the kept busy dialog over the owner; it frees the
  // report when its jobs are done.
  void StartPendingJobs();

  TJobsCancelDialog* FJobsDialog = nullptr;  // owned by the dialog's owner
  std::unique_ptr<TDvReport> FReport;
};

// The report dialog of one file kind over pairs of a folder session, which a
// folder view's File Compare Report opens when every selected pair is of
// that kind: the kinds' libraries register theirs by session class at start
// (DvRegisterChildReportDialog<T>); without one the mixed dialog reports.
struct TSessionClassRec;
using TChildReportDialogClass = void (*)(TComponent* AOwner, TDirBaseSession& ASession,
                                         std::vector<TReportChild> AChildren);
void DvRegisterChildReportDialog(const TSessionClassRec* AClass, TChildReportDialogClass ADialog);
template <class T>
void DvRegisterChildReportDialog(const TSessionClassRec* AClass)
{
  DvRegisterChildReportDialog(AClass, [](TComponent* AOwner, TDirBaseSession& ASession, std::vector<TReportChild> AChildren) {
    TReportDialog::ShowModalAsyncEx<T>(AOwner, ASession, std::move(AChildren));
  });
}
// nullptr when AClass registered none.
TChildReportDialogClass DvChildReportDialog(const TSessionClassRec* AClass);
