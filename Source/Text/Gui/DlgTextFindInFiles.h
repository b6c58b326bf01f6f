// Find in files: a search for a text or expression in every file below a
// folder (through the file system layer: local folders, archives and remote
// folders alike), its hits listed in the main window's results panel and
// opened in a text edit view at the match.
//
// - TTextFindInFilesDialog asks for the text, folder, mask and options and
//   keeps them, with three histories, in TTextFindInFilesState.
// - TTextFindInFilesJob walks the folder on a worker with an explicit stack
//   (a folder link leading back to a folder of the walk is skipped and
//   logged), loads each file whose name matches the mask through a text
//   edit session as a text edit view would, and searches it line by line.
//   Hits reach the panel on the main thread in batches. A file that fails
//   to load is logged and skipped; an expression that hits the library's
//   limits on a line counts as no match there and is logged once per file.
// - TTextFindResultsPanel is every main window's results panel: a tree of
//   file nodes and hit lines "(n): line" with the match highlighted, a
//   status bar, and Open, Open in New Window and Open All. One search runs
//   per window; a new one, closing the panel or closing the window cancels
//   the running one, hits already listed stay.
//
// Hit lines and file names are shown as plain text. Match positions are
// 1-based byte offsets into the UTF-8 line, turned into UTF-16 positions for
// the tree once per hit line.
#pragma once

#include "DvDialogs.h"
#include "DvJobs.h"
#include "DvState.h"
#include "DvViews.h"
#include "UiSpecCtrls.h"
#include "VtFind.h"
#include "VtMapTree.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDvLog;
class TTextFindResultsPanel;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiMenuItem;
class TUiOkBtn;
class TUiPanel;
class TUiPopupMenu;
class TUiButton;
class TUiSimpleTreeView;
class TUiSpecComboBar;
class TUiSpeedButton;
class TUiStatusBar;
class TVtMRUStringList;
class TImage;

inline constexpr TVtResourceString STextFindInFiles{"dlgtextfindinfiles.scaption", "Find in Files"};
inline constexpr TVtResourceString STextFindStr{"dlgtextfindinfiles.sfindstr", "&Text to find:"};
inline constexpr TVtResourceString STextFindDir{"dlgtextfindinfiles.sdir", "&Folder:"};
inline constexpr TVtResourceString STextFindMask{"dlgtextfindinfiles.smask", "File &mask:"};
inline constexpr TVtResourceString STextFindCase{"dlgtextfindinfiles.scase", "Match character &case"};
inline constexpr TVtResourceString STextFindWholeWords{"dlgtextfindinfiles.swholewords", "&Whole words only"};
inline constexpr TVtResourceString STextFindIsRegExp{"dlgtextfindinfiles.sisregexp", "Regular e&xpression"};
inline constexpr TVtResourceString STextFindSubDirs{"dlgtextfindinfiles.ssubdirs", "Search s&ubfolders"};
inline constexpr TVtResourceString STextFindREHelp{"dlgtextfindinfiles.srehelp", "RE Example&s"};
inline constexpr TVtResourceString STextFindInsertRE{"dlgtextfindinfiles.sinsertre",
                                                     "Insert Regular Expression Element"};
inline constexpr TVtResourceString STextFindSearchFor{"dlgtextfindinfiles.ssearchfor", "Search for \"%s\""};
inline constexpr TVtResourceString STextFindInProgress{"dlgtextfindinfiles.sinprogress", "Search in progress"};
inline constexpr TVtResourceString STextFindCompleted{"dlgtextfindinfiles.scompleted", "Search completed"};
inline constexpr TVtResourceString STextFindCancelled{"dlgtextfindinfiles.scancelled", "Search cancelled"};
inline constexpr TVtResourceString STextFindError{"dlgtextfindinfiles.serror", "Search error"};
inline constexpr TVtResourceString STextFindFound{"dlgtextfindinfiles.sfound",
                                                  "Found %0:d occurrence(s) in %1:d file(s)"};
inline constexpr TVtResourceString STextFindNone{"dlgtextfindinfiles.snone", "Found no occurrences"};
inline constexpr TVtResourceString STextFindSkipped{"dlgtextfindinfiles.sskipped", "%d file(s) could not be read"};
inline constexpr TVtResourceString STextFindFolderNotFound{"dlgtextfindinfiles.sfoldernotfound",
                                                           "Folder Not Found (%s)"};
inline constexpr TVtResourceString STextFindSkipFailed{"dlgtextfindinfiles.sskipfailed", "Skipping %s: %s"};
inline constexpr TVtResourceString STextFindLimit{"dlgtextfindinfiles.slimit",
                                                  "%s: the expression was too complex for some lines"};
inline constexpr TVtResourceString STextFindOpen{"dlgtextfindinfiles.sopen", "Open"};
inline constexpr TVtResourceString STextFindOpenWindow{"dlgtextfindinfiles.sopenwindow", "Open in New Window"};
inline constexpr TVtResourceString STextFindOpenAll{"dlgtextfindinfiles.sopenall", "Open All"};

// The dialog's remembered options and histories (state store).
class TTextFindInFilesState : public TVtPersistentOf<TTextFindInFilesState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTextFindInFilesState(TVtPersistent* AOwner = nullptr);
  ~TTextFindInFilesState() override;

  enum : std::int32_t { ipCaseSensitive, ipIsRegExp, ipSubDirs, ipWholeWords, ipRatio, ipDirItems, ipFindItems, ipMaskItems };

  TVtMRUStringList& DirItems() const { return *FDirItems; }
  TVtMRUStringList& FindItems() const { return *FFindItems; }
  TVtMRUStringList& MaskItems() const { return *FMaskItems; }
  std::int32_t PropIndexOf(const void* Child) const override;

private:
  std::unique_ptr<TVtMRUStringList> FDirItems;
  std::unique_ptr<TVtMRUStringList> FFindItems;
  std::unique_ptr<TVtMRUStringList> FMaskItems;
};

TTextFindInFilesState& TextFindInFilesState();

class TTextFindInFilesDialog : public TDvDialog {
public:
  explicit TTextFindInFilesDialog(TComponent* AOwner);

  // A dialog owned by AOwner (a control inside a main window), offering
  // ADir; released after it closes. OK starts the search in the window's
  // results panel.
  static TTextFindInFilesDialog* ShowModalAsyncEx(TComponent* AOwner, const std::string& ADir);

  void EnableControls();
  TVtFindDef GetFindDef() const;
  // The validation message of the definition ("" when it can run).
  std::string Validate() const;
  std::string Dir() const;
  std::string Mask() const;
  bool SubDirs() const;

  void FormShow();
  // OK: an invalid definition keeps the dialog open with its message.
  void OkClick(void* Sender);
  // Closed with OK: histories and options stored, the search started.
  void Accepted();
  void SomethingChangedClick(void* Sender);
  void FindREItemClick(void* Sender);
  void REHelpBtnClick(void* Sender);
  void DirEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind, const TVtBrowseModalDoneProc& ADone);
  void DirEditUpdateTitles(void* Sender, int& AImageIndex, std::string& ATitle, std::string& ASpec);

  TUiLabel* FindStrLbl = nullptr;
  TUiComboBox* FindStrEdit = nullptr;
  TUiSpeedButton* FindREBtn = nullptr;
  TUiPopupMenu* FindREPopup = nullptr;
  TUiLabel* DirLbl = nullptr;
  TUiSpecComboBar* DirEdit = nullptr;
  TUiLabel* MaskLbl = nullptr;
  TUiComboBox* MaskEdit = nullptr;
  TUiCheckBox* CaseSensitiveEdit = nullptr;
  TUiCheckBox* WholeWordsEdit = nullptr;
  TUiCheckBox* IsRegExpEdit = nullptr;
  TUiCheckBox* SubDirsEdit = nullptr;
  TUiButton* REHelpBtn = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  std::string FInitialDir;
};

// One hit: the 0-based line, the file, the line's text and the match as
// 1-based byte index and byte length, with its UTF-16 place in the node text.
struct TTextFindResultsItem {
  std::int32_t Line = 0;
  std::string Spec;
  std::string LineStr;
  std::int32_t MatchIndex = 0;
  std::int32_t MatchLen = 0;
  std::int32_t HighlightStart = 0;  // 1-based, in the node text
  std::int32_t HighlightLen = 0;
};

class TTextFindInFilesJob : public TThreadJob {
public:
  TTextFindInFilesJob(TJobContext* AContext, TTextFindResultsPanel* APanel, const std::string& ADir,
                      const std::string& AMask, bool ASubDirs, const TVtFindDef& AFindDef);
  ~TTextFindInFilesJob() override;

  int SkippedCount() const { return FSkipped; }

protected:
  void Execute() override;

private:
  void Flush(bool AForce);

  TTextFindResultsPanel* FPanel;
  std::string FDir;
  std::string FMask;
  bool FSubDirs;
  TVtFindDef FFindDef;
  std::vector<TTextFindResultsItem> FPending;
  std::int64_t FLastFlush = 0;
  int FSkipped = 0;
};

class TTextFindResultsPanel : public TResultsPanel {
public:
  explicit TTextFindResultsPanel(TComponent* AOwner);
  ~TTextFindResultsPanel() override;

  static TResultsPanel* Create(TComponent* AOwner);

  // Starts a search (cancelling and awaiting a running one).
  void Start(const TVtFindDef& AFindDef, const std::string& ADir, const std::string& AMask, bool ASubDirs);
  void Init(TTextFindInFilesDialog& Dialog);
  // Main thread: a batch of hits of the running search.
  void AddItems(std::vector<TTextFindResultsItem>&& AItems);
  void Open(PVtNode ANode, bool AReuse, bool ANewWindow);

  void SplitterMoved(void* Sender);
  void CloseClick(void* Sender);
  void TreeViewCurChanged(void* Sender);
  void TreeViewGetHighlight(void* Sender, PVtNode ANode, std::int32_t& AStart, std::int32_t& ALen);
  void OpenClick(void* Sender);
  void OpenWindowClick(void* Sender);
  void OpenAllClick(void* Sender);
  void ContextCompleted(void* Sender);

  void DoChangeScale(int M, int D, bool AAutoAdjust) override;
  void CMStyleChanged(TLMessage& Message) override;

  const std::vector<TTextFindResultsItem>& Items() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Searching() const { return FContext != nullptr; }
  TDvLog& Log() const { return *FLog; }
  std::string StatusText(int APanel) const;
  const TVtFindDef& FindDef() const { return FFindDef; }

  TUiPanel* HeaderPanel = nullptr;
  TUiLabel* TitleLbl = nullptr;
  TUiSpeedButton* CloseImage = nullptr;
  TUiSimpleTreeView* TreeView = nullptr;
  TUiStatusBar* StatusBar = nullptr;
  TUiPopupMenu* PopupMenu = nullptr;
  TUiMenuItem* OpenItem = nullptr;
  TUiMenuItem* OpenWindowItem = nullptr;
  TUiMenuItem* OpenAllItem = nullptr;

private:
  void SetStatus(int APanel, const std::string& AText);
  void StopSearch();
  void FetchCloseImage();

  std::unique_ptr<TJobContext> FContext;
  TTextFindInFilesJob* FJob = nullptr;
  TDvLog* FLog = nullptr;  // owned (component tree)
  TVtFindDef FFindDef;
  std::vector<TTextFindResultsItem> FItems;
};

// The text view's Find in Files command: the dialog for AView's window,
// offering the folder of its current file.
void TextFindInFilesShow(TView* AView, const std::string& ADir);
