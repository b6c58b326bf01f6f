// The base of every view that shows a file session (TFileView): the text,
// hex, table, picture and media views derive from it.
//
// Besides the session view it has a path bar and an info bar per side (its
// part TFileViewSpecs, ViewFileSpecs.h, made with the view and reached
// through Specs()), the job progress and job error panels at the bottom, two
// status panels (the comparison result with its image, the load time), and
// it hears the file session's owner callbacks (bound in Parented with
// VtMethod, so the subclasses' overrides are reached). Work that waits for
// the next settings pass is kept in FileNeeds (TFileViewNeeds) and done in
// PropsChangedEx in a fixed order: focus, layout, recent fonts, info bars,
// underlines.
//
// The public face is what windows, folder views and commands call: the
// command handlers (bound by name), the overrides of the session view and
// the queries. The subclasses' hooks (the session's notices, the path and
// info bar hooks, layout) are protected; the rest is private.
//
// The destructor clears the owner callbacks and has the part detach the path
// bars' resize handlers before the components go. The view's tests live in
// textgui_tests, over the real text kinds.
//
// Topics, one source file each: ViewFileChanges.cpp (a completed freshen
// context is kept until the next check or the view's end, since its own
// notice is still on the stack; while FileCheckForChanges is set the local
// sides' folders are watched through the file system's change notices, so
// a file written in place or replaced by a rename while the view is the
// active one of the active window runs the activation's change check
// without waiting for the next activation; Save As through a connection profile goes
// through DvFileProfileSaveDlgAsync, empty: the local save panel);
// ViewFileCopy.cpp (a whole-file copy is a chain of asynchronous steps,
// confirmation, check-out, copy: each finds the parent folder view again and
// ends the chain when it or the view has gone, and nothing changes before
// the last step); ViewFileCommands.cpp (Open With waits through
// TJobContext::WaitFor(Proc), never a blocking main-thread wait; a tool that
// could not run or ended non-zero is reported with its exit code);
// ViewFileDisplay.cpp (the favourite and toggle filter commands run one
// handler over a table by command name, a subclass's own handler of that
// name winning; check marks follow the state's filter through its change
// notice; font and view-state changes are saved announced, Save(true), so
// every view of the kind hears them at once; a font of the default size
// steps from the points it shows at); ViewFileEnable.cpp (the rule order).
//
// Main thread only; the view takes no lock.
#pragma once

#include "DvFileSession.h"
#include "DvViewStates.h"
#include "ViewFileSpecs.h"
#include "ViewSession.h"
#include "UiThumbnail.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApplicationEvents;
class TMenuItem;
class TOpenWithItem;
class TTimer;
class TUiImage;
class TUiLabel;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiProgressBar;
class TUiSpeedBar;
class TUiSplitter;
class TUiSpeedButton;
class TUiToolButton;
class TUiToolbar;

inline constexpr TVtResourceString SFileStopLoadingHint{"viewfile.sstoploadinghint",
                                                        "Stop Loading|Terminates comparison."};
inline constexpr TVtResourceString SFileIgnoredDiffs{"viewfile.signoreddiffs", "Ignored differences"};
inline constexpr TVtResourceString SFileBinarySame{"viewfile.sbinarysame", "Binary same"};
inline constexpr TVtResourceString SFileBinaryDiffs{"viewfile.sbinarydiffs", "Binary differences"};
inline constexpr TVtResourceString SFileSame{"viewfile.ssame", "Same"};
inline constexpr TVtResourceString SFileInsigDiffs{"viewfile.sinsigdiffs", "Unimportant differences"};
inline constexpr TVtResourceString SFileSigDiffs{"viewfile.ssigdiffs", "Important differences"};
inline constexpr TVtResourceString SFileCancelled{"viewfile.scancelled", "Cancelled"};
inline constexpr TVtResourceString SFileError{"viewfile.serror", "Error"};
inline constexpr TVtResourceString SFileLoadTime{"viewfile.sloadtime", "Load time:"};
// The texts the file view family shares: a failed undo or redo (with the edit
// group's name), the status panel's edit state and typing mode, and the
// messages after looking for an edit and after replacing.
inline constexpr TVtResourceString SFileErrorUndo{"viewfile.serrorundo", "Undoing \"%s\" encountered errors."};
inline constexpr TVtResourceString SFileErrorRedo{"viewfile.serrorredo", "Redoing \"%s\" encountered errors."};
inline constexpr TVtResourceString SFileNeedsSave{"viewfile.sfileneedssave", "Modified"};
inline constexpr TVtResourceString SFileNoEdit{"viewfile.snoedit", "Editing disabled"};
inline constexpr TVtResourceString SFileInsert{"viewfile.sinsert", "Insert"};
inline constexpr TVtResourceString SFileOverwrite{"viewfile.soverwrite", "Overwrite"};
inline constexpr TVtResourceString SFileInfoEditNone{"viewfile.sinfoeditnone", "Edit not found."};
inline constexpr TVtResourceString SFileInfoReplace{"viewfile.sinforeplace", "Replaced %d occurrences."};

// The last process argument that closes the comparison window once the first
// run has ended and the program is idle.
inline constexpr std::string_view DvCloseOnIdleArg = "-closeonidle";

inline constexpr TVtResourceString SFileThumbnailScroll{"viewfile.sthumbnailscroll", "Allow Scrolling"};
inline constexpr TVtResourceString SFileThumbnailScrollHint{
    "viewfile.sthumbnailscrollhint",
    "Allows scrolling of thumbnail view of large files, instead of compressing the thumbnail to fit."};
inline constexpr TVtResourceString SFileThumbnailHide{"viewfile.sthumbnailhide", "Hide Thumbnail"};
inline constexpr TVtResourceString SFileThumbnailHideHint{"viewfile.sthumbnailhidehint", "Hides thumbnail view."};

// The state of a view's manual Align With mark (views that offer Align With).
enum TFileAlignWithState : std::uint8_t { awNone, awExists, awMissing, awReady };

// The texts of a row status (TFileStat) in the merge or compare wording; the
// compare wording is empty for the values only merges produce.
std::string FileStatToStr(TFileStat Stat, bool Merge);
// The recent-font menu's caption of a font definition: "Name, 12", and ", Bold",
// ", Italic" or ", Bold Italic" for those styles; the default size (0) reads
// as the points the font shows at.
std::string FileFontCaption(const TVtFontDef& Def);

enum TFileViewNeed : std::uint8_t {
  needViewActivate,
  needViewLayout,
  needViewMRUFonts,
  needViewSpecInfo,
  needViewSpecInfoUnderline
};
using TFileViewNeeds = TVtSet<TFileViewNeed>;

// The items of an info bar, by index (patch sessions use the first three).
enum TFileSpecInfoItem : std::uint8_t {
  siiError, siiTime, siiSize, siiState, siiFormat, siiConvert, siiCodePage, siiLineStyle
};
inline constexpr int FileSpecInfoFirstUnderlined = siiState;

class TFileView : public TSessionView {
public:
  explicit TFileView(TComponent* AOwner);
  ~TFileView() override;

  // --- Design
  TUiPanel* JobProgressPanel = nullptr;
  TUiSpeedButton* JobCancelBtn = nullptr;
  TUiPanel* JobErrorPanel = nullptr;
  // Made by the view (nullptr when the module lacks them).
  TComponent* FileFormatDropDownBtn = nullptr;
  TComponent* DisplayFontDropDownBtn = nullptr;
  TTimer* FindHighlightTimer = nullptr;
  // The overview strip at the view's left edge and its pop-up menu (views
  // with one make them with ThumbnailCreate; nullptr otherwise).
  TUiThumbnail* Thumbnail = nullptr;
  TUiPopupMenu* ThumbnailPopup = nullptr;
  TUiMenuItem* ThumbnailScrollItem = nullptr;
  TUiMenuItem* ThumbnailHideItem = nullptr;
  // The path bars and info bars.
  TFileViewSpecs& Specs() { return *FSpecs; }
  const TFileViewSpecs& Specs() const { return *FSpecs; }

  // --- Handler table
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }

  TVtPersistentClass ViewStateClass() const override { return &TFileViewState::ClassRec; }
  TFileSession* GetSession() const;
  TFileViewState* GetFileViewState() const;
  // The font entry of the file colours the font commands change; -1 for none.
  int DisplayFontProp() const;
  bool IsMerge() const;

  // --- Overrides
  void Parented() override;
  void Activate() override;
  bool AppCommandRun(int Command) override;
  void DropFiles(int X, int Y, TStrings& Specs, bool AreDirs) override;
  bool NeedsSave() override;
  void SessionChanged() override;
  void Disable() override;
  void Enable() override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  void RegisterEx() override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SwapExecute(void* Sender) override;
  void SpecEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                      const TVtBrowseModalDoneProc& Done) override;
  void SpecEditChange(void* Sender) override;
  void SpecEditDropDown(void* Sender) override;
  // The Specs page starts from the paths typed in the view, accepted or not,
  // and takes dropped files.
  void SessionDlgInit(TSessionDialog& Dialog) override;
  void AcceptClick(void* Sender) override;

  // The side a drop at (X, Y) goes to: the path edit or pane under it, else
  // the current side.
  virtual TFileSide DropFilesSide(int X, int Y);
  // Opens the next or previous differing pair of the parent folder
  // comparison through its view (nothing without one).
  virtual void DiffFileNextExecute(void* Sender);
  virtual void DiffFilePrevExecute(void* Sender);
  // The name of an edit group in the undo and redo messages.
  virtual std::string EditGroupToStr(int /*Group*/) { return {}; }

  // --- The overview strip and the two input panes (ViewFileDisplay.cpp)
  // Makes the strip (39 wide, left-aligned) and its pop-up (Allow
  // Scrolling, Hide Thumbnail), bound to View's handlers of the strip's
  // questions and of Hide Thumbnail.
  template <class TView>
  void ThumbnailCreate(TView* View)
  {
    ThumbnailCreateEx(VtMethod<&TView::ThumbnailHideClick>(View));
    Thumbnail->OnGetColors = VtMethod<&TView::ThumbnailGetColors>(View);
    Thumbnail->OnGetPriority = VtMethod<&TView::ThumbnailGetPriority>(View);
    Thumbnail->OnLock = VtMethod<&TView::ThumbnailLock>(View);
    Thumbnail->OnUnlock = VtMethod<&TView::ThumbnailUnlock>(View);
    Thumbnail->OnRequestMoveBy = VtMethod<&TView::ThumbnailRequestMoveBy>(View);
    Thumbnail->OnRequestMoveTo = VtMethod<&TView::ThumbnailRequestMoveTo>(View);
  }
  // Allow Scrolling: the shared setting turned over and saved announced.
  void ThumbnailScrollClick(void* Sender);
  // The strip and Allow Scrolling follow the setting, the strip redrawn and
  // shown as Show Thumbnail says (Stored without the command).
  void ThumbnailSettingsChanged(bool Stored);
  // A borderless panel without caption, aligned in Parent.
  static TUiPanel* NewPanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align);
  // The two input panes in Parent: "LeftPanel" (LeftWidth wide, at the
  // left), the "Splitter" after it calling Moved, "RightPanel" filling the
  // rest, each with its side's path and info bars.
  void PanesCreate(TWinControl* Parent, int LeftWidth, TNotifyEvent Moved, TUiPanel*& Left, TUiSplitter*& Splitter,
                   TUiPanel*& Right);
  // The left pane (the top one over and under) Part takes Ratio per mille of
  // Whole.
  void PanesResize(const TControl& Whole, TControl& Part, std::int32_t Ratio) const;
  // After the splitter moved: Ratio from Part's share of Whole, stored (and
  // saved) at Index of State while FileUseLeftRatio is set; nothing while
  // Whole has no size.
  void PanesMoved(const TControl& Whole, const TControl& Part, std::int32_t& Ratio, TFileViewState* State,
                  std::int32_t Index) const;

  // --- Other operations
  // Control is visible and a parent (or further ancestor) of the active control.
  bool IsActiveAncestor(TControl* Control) const;
  std::string StatToStr(TFileStat Stat) const { return FileStatToStr(Stat, IsMerge()); }
  bool GetFindHighlight() const;
  void SetFindHighlight(bool On);
  void FindHighlightTimerTimer(void* Sender);
  // The folder view showing the session's parent folder session; nullptr for none.
  TSessionView* ParentDirView() const;
  // The message when moving to the next (Next) or previous difference or
  // conflict inside the file finds none; a link to the difference files when
  // the session can move to them.
  void ShowDiffNoneMessage(bool Next, bool Wrapped, bool Conflict);
  // --- Whole-file copies to the other side or into the merge output
  // Each copies a whole file through the parent folder view, which then
  // opens the next differing pair in place of this view: left to right,
  // right to left, left or right into the output.
  void CopyFileRightExecute(void* /*Sender*/) { CopyFile(fsLeft, fsRight); }
  void CopyFileLeftExecute(void* /*Sender*/) { CopyFile(fsRight, fsLeft); }
  void TakeFileLeftExecute(void* /*Sender*/) { CopyFile(fsLeft, fsOutput); }
  void TakeFileRightExecute(void* /*Sender*/) { CopyFile(fsRight, fsOutput); }
  // The display font one step (Delta) larger or smaller: never past 200
  // points, never below 2 (a result below 3 becomes 2).
  void DisplayFontInc(int Delta);
  void DisplayFontIncreaseExecute(void* /*Sender*/) { DisplayFontInc(1); }
  void DisplayFontDecreaseExecute(void* /*Sender*/) { DisplayFontInc(-1); }
  // The current side: the pane the user works in.
  TFileSide CurSide = fsLeft;

  // --- Path commands (the current side's path edit)
  void OpenExecute(void* Sender);
  void OpenLocalExecute(void* Sender);
  void OpenProfileExecute(void* Sender);
  void OpenClipboardExecute(void* Sender);

  // --- Display filters, fonts and layout (ViewFileDisplay.cpp)
  // The session state's display filter becomes the favourite's conditions
  // (or loses or gains one condition) and the session applies it.
  void DisplayFilterFav(TFileCompareFavDisplayFilter Fav);
  void DisplayFilterFav(TFileMergeFavDisplayFilter Fav);
  void DisplayFilterTog(TFileShowCondition Condition);
  // The favourite and toggle commands (bound by name, Sender the command).
  void DisplayFilterExecute(void* Sender);
  // Panes above each other: the check of OverUnderAction (false without one).
  bool GetOverUnder() const;
  // The layout follows the layout commands at the next settings pass.
  void LayoutChanged();
  void ShowWSExecute(void* Sender);
  void SideBySideExecute(void* Sender);
  void OverUnderExecute(void* Sender);
  void ShowSpecInfoExecute(void* Sender);
  void DisplayFontResetExecute(void* Sender);
  // Opens the font panel on the view's font.
  void DisplayFontExecute(void* Sender);
  // A font chosen in the font panel becomes the view's font entry.
  void FontPanelChanged(TFont* AFont) override;
  // --- Change detection, reload and save (ViewFileChanges.cpp)
  // Format checks, then (FileCheckForChanges) freshen jobs for the sides'
  // entries in an activation context of the view's own; the questions come
  // from the window loop once the jobs are done, never from inside a wait.
  void ActivateEx() override;
  // The Reload Files command: asks about unsaved sides, then reloads the
  // input sides and puts the session's specs back into the path edits.
  void Reload();
  void ReloadExecute(void* /*Sender*/) { Reload(); }
  // Compares again without reloading (a merge asks about its changes first).
  void RecompareExecute(void* Sender);
  void SaveExecute(void* /*Sender*/) { SpecSave(CurSide); }
  void SaveAsExecute(void* /*Sender*/) { SpecSaveAs(CurSide); }
  void SaveAsLocalExecute(void* /*Sender*/) { SpecSaveAsLocal(CurSide); }
  void SaveAsProfileExecute(void* /*Sender*/) { SpecSaveAsProfile(CurSide); }
  // Saves Side to its own file through the overwrite prompts, else Save As.
  void SpecSave(TFileSide Side);

  // --- Command rules, keys and undo (ViewFileEnable.cpp)
  // Shows, hides, enables and relabels the file commands, the path bars'
  // Open With submenus, the save buttons and the merge output's path edit
  // after every change; commands the module lacks are skipped.
  void EnableControlsEx() override;
  // The rules, the command customisation's pass, then the path bars' Open
  // With submenus: they are filled at run time and have no command of their
  // own, so the pass would hide them.
  void EnableControls() override;
  // Return and Escape in the path edits, then the Open With tools'
  // shortcuts (while the current file can be saved to), then the inherited keys.
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  // Undoes or redoes the edit stack's next group; a failure shows which.
  void UndoExecute(void* Sender);
  void RedoExecute(void* Sender);
  // The job panel's stop button: cancels all the session's jobs.
  void JobCancelClick(void* Sender);
  // Side's content has unsaved changes (the output also when it is marked
  // for a forced save).
  bool SideNeedsSave(TFileSide Side) const;

  // --- Formats, encodings, Open With and other views (ViewFileCommands.cpp)
  // The Open With submenu of each input side's open button and its items.
  std::array<TUiMenuItem*, 3> OpenWithItems{};
  std::array<TUiMenuItem*, 3> AssocAppItems{};
  std::array<TUiMenuItem*, 3> RevealInFinderItems{};
  std::array<TUiMenuItem*, 3> OpenTextEditItems{};
  std::array<TUiMenuItem*, 3> OpenTextPatchItems{};
  // The format editor does not exist yet: drops the format list down.
  void FileFormatExecute(void* Sender);
  // The toolbar's format list (all panes), before it opens.
  void FileFormatListClick(void* Sender);
  // An info bar's format and encoding lists (Sender the bar), in the info
  // bars' menu whose Tag becomes the bar's side.
  void SpecInfoFormatListClick(void* Sender);
  void SpecInfoCodePageListClick(void* Sender);
  // The file Open With and its neighbours act on: the left spec in a patch
  // session, the output's spec, an entry's link path, else the spec.
  std::string OpenWithSpec(TFileSide Side) const;
  void OpenWithListExecute(void* Sender);
  // Fills the Open With submenu (Sender the command or a path bar's submenu)
  // with the tools that take one file, when the file can be saved to.
  void OpenWithListClick(void* Sender);
  // After the save prompt runs Entry on Side (and the other side of a
  // comparison for a two-sided tool), the view disabled until it ends.
  void OpenWithRun(const TOpenWithItem& Entry, TFileSide Side);
  void AssocAppExecute(void* Sender);
  void AssocAppClick(void* Sender);
  void RevealInFinderExecute(void* Sender);
  void RevealInFinderClick(void* Sender);
  void OpenTextEditExecute(void* Sender);
  void OpenTextEditClick(void* Sender);
  void OpenTextPatchExecute(void* Sender);
  void OpenTextPatchClick(void* Sender);
  void CompareUsingTextCompareExecute(void* Sender);
  void CompareUsingHexCompareExecute(void* Sender);
  void CompareUsingMediaCompareExecute(void* Sender);
  void CompareUsingPixCompareExecute(void* Sender);
  void CompareUsingRegCompareExecute(void* Sender);
  void CompareUsingTableCompareExecute(void* Sender);
  void CompareUsingVerCompareExecute(void* Sender);
  void CompareUsingXMLCompareExecute(void* Sender);
  void MergeViewExecute(void* Sender);
  void CompareLeftToOutputExecute(void* Sender);
  void CompareCenterToOutputExecute(void* Sender);
  void CompareRightToOutputExecute(void* Sender);

protected:
  TFileViewNeeds FileNeeds;

  // --- Hooks of the subclasses
  virtual void BeforeSessionDisable() {}
  virtual void FindHighlightInvalidate() {}
  virtual void SessionCompareInfoChanged(void* Sender);
  virtual void SessionConLoaded(void* Sender, TFileSide Side);
  virtual void SessionConNeedsSaveChanged(void* Sender, TFileSide Side);
  virtual void SessionConSaving(void* Sender, TFileSide Side, bool IsTemp, bool Before);
  virtual void SessionEditCompleted(void* Sender);
  virtual void SessionJobProgressChanged(void* Sender);
  virtual void SessionJobStatusChanged(void* Sender);
  virtual void SessionRestoreEditPos(void* /*Sender*/, void* /*Data*/) {}
  virtual void SessionRestorePos(void* /*Sender*/) {}
  virtual void SessionSpecChecked(void* Sender, TFileSide Side);
  virtual void SessionStorePos(void* /*Sender*/) {}
  // Side's path bar: its image, edit and buttons (TFileViewSpecs::BarInit);
  // a subclass adds its own after them.
  virtual void SpecBarInit(TFileSide Side);
  // A subclass takes its part of Width before the path edit gets the rest.
  virtual void SpecBarUpdateWidth(TFileSide /*Side*/, int& /*Width*/) {}
  virtual TUiSpeedBar* SpecInfoBarCreate(TWinControl* Parent, TFileSide Side);
  virtual bool SpecInfoBarEquals(int Index);
  virtual int GetSpecInfoBarCount();
  virtual void UpdateLayout();
  virtual void UpdateSpecInfo();
  virtual void SpecEditSetCur(TFileSide /*Side*/) {}
  virtual int GetCurNum(TFileSide /*Side*/) { return 1; }
  // Every favourite and toggle command of the module checked from the
  // filter; a merge favourite of the drop-down button's menu becomes its
  // action when checked.
  void DisplayFilterChecks();


private:
  friend class TFileViewSpecs;

  bool IsCompare() const;
  void BindSessionEvents(bool Bind);
  void RegisterFormats(bool Add);
  void CloseOnIdleCallback(void* Sender, bool& Done);
  void ThumbnailCreateEx(TNotifyEvent HideClick);
  // The side of a bar, button, edit or menu item (its Tag or the edit's tag).
  TFileSide SideOf(void* Sender) const;
  // --- Owner callbacks that are not virtual
  void SessionCodePageError(void* Sender, TFileSide Side, std::uint32_t CodePage, const TFileCodePageDoneProc& Done);
  void SessionConCleared(void* Sender, TFileSide Side);
  void SessionFormatsUpdated(void* Sender);
  void SessionEntryChanged(TFileSide Side);

  // --- Difference files
  void DiffFileRun(bool Next);
  void DiffFileNextLinkClick(void* Sender) { DiffFileNextExecute(Sender); }
  void DiffFilePrevLinkClick(void* Sender) { DiffFilePrevExecute(Sender); }

  // --- Whole-file copies (ViewFileCopy.cpp)
  // A chain of asynchronous steps, each ending it or handing on: the
  // numbered confirmation (skipped while the folder view's CopyFileConfirmOff
  // is set), the check-out of a read-only target under version control
  // (never for the output), then saving the source, discarding the target's
  // changes and the folder view's ChildCopyFile. Nothing changes before the
  // last step; nothing happens without a parent folder view.
  void CopyFile(TFileSide Source, TFileSide Target);
  // The confirmation's text: "Perform these steps:" and the numbered steps.
  std::string CopyFileStepsText(TFileSide Source, TFileSide Target) const;
  // The steps of CopyFile after the confirmation.
  void CopyFileCheckOut(TFileSide Source, TFileSide Target);
  void CopyFileRun(TFileSide Source, TFileSide Target);

  // --- Display filters, fonts and layout (ViewFileDisplay.cpp)
  // The handlers of these commands; the parent table of Handlers.
  static const TDvViewHandlers DisplayHandlers;
  // Checks Action exactly when the filter is the favourite's (nothing for
  // nullptr); a checked merge favourite with SetDropDown becomes the action
  // of the display-filters drop-down button.
  void FavCheck(TUiAction* Action, TFileCompareFavDisplayFilter Fav);
  void FavCheck(TUiAction* Action, TFileMergeFavDisplayFilter Fav, bool SetDropDown);
  // Checks Action exactly when Condition is in the filter.
  void TogCheck(TUiAction* Action, TFileShowCondition Condition);
  // The commands' check marks from the view state and the filter; once the
  // module's controls exist.
  void DisplayInit();
  // Stores the view's font entry with Size when it differs; saves the colours.
  void DisplayFontSetSize(int Size);
  // Fills the display-font drop-down: the recent fonts, then the panel.
  void DisplayFontListClick(void* Sender);
  // The recent font of the item's Tag becomes the view's font entry.
  void DisplayFontClick(void* Sender);

  // --- Change detection, reload and save (ViewFileChanges.cpp)
  // Frees the activation context, cancelling and waiting for its jobs first
  // when they still run.
  struct TActivateContextFree {
    void operator()(TJobContext* Context) const;
  };
  void ActivateContextCompleted(void* Sender);
  void ActivateFormatChecks(bool& Stop);
  void ActivateCheckAsk();
  // Whether the window can show the change questions now.
  bool CanAskNow() const;
  // The change check of the activation (step 4): freshen jobs for the
  // sides' entries, then the questions (ActivateContextCompleted).
  void ChangeCheckStart();
  // Watches the folders of the local sides' files (FileCheckForChanges
  // set), dropping the watches of folders no side uses any more; the
  // folders are listed once so that the file system's live updates cover
  // them.
  void ChangeWatchUpdate();
  void ChangeWatchClear();
  // A notice about an entry of a watched folder: a side's file (by entry or
  // by name, as a rename brings a new one) starts the change check when the
  // view is the active one of the active window and no check runs.
  void ChangeWatchNotice(void* Sender, IVfsEntry* Entry, TVfsEntryChangeType Change);
  void SpecSaveAs(TFileSide Side);
  void SpecSaveAsLocal(TFileSide Side);
  void SpecSaveAsProfile(TFileSide Side);
  // After a successful save: when the other pane shows the same file, offers
  // to reload it (No keeps the next activation from asking again).
  void SpecSaveCompleted(TFileSide Side);

  // --- Command rules (ViewFileEnable.cpp)
  // Shows each path bar's Open With submenu and its items for its side's file.
  void SpecOpenWithEnable();

  // --- Formats, encodings, Open With and other views (ViewFileCommands.cpp)
  void FileFormatClick(void* Sender);
  void SpecInfoFormatClick(void* Sender);
  void SpecInfoCodePageClick(void* Sender);
  void FormatListAdd(TMenuItem& Menu, TFileSide Side, bool Same, bool AllPanes, std::string_view Group);
  void FormatChoose(void* Sender, bool AllPanes);
  // Adds the Open With submenu of Side's open button to Menu.
  void SpecOpenWithInit(TMenuItem& Menu, TFileSide Side);
  void OpenWithListFill(TMenuItem& Menu, TFileSide Side);
  // Runs the tool of the item's Tag on the side of its menu's Tag.
  void OpenWithClick(void* Sender);
  void AssocAppSide(TFileSide Side);
  void RevealInFinderSide(TFileSide Side);
  void OpenWithStart(const std::shared_ptr<TOpenWithItem>& Entry, const std::string& File1, const std::string& File2,
                     const std::string& Folder, int Num1, int Num2);
  // The same files in a new view of SessionClass (clipboard sides handed over).
  void ViewUsing(TSessionClass SessionClass);
  // Side alone in a new view of SessionClass.
  void ViewOneSidedUsing(TFileSide Side, TSessionClass SessionClass);
  // Side against a temporary copy of the merge output in a new comparison.
  void CompareToOutput(TFileSide Side);

  TUiProgressBar* JobProgressBar = nullptr;
  TUiImage* JobErrorImage = nullptr;
  TUiLabel* JobErrorLbl = nullptr;
  TApplicationEvents* FCloseOnIdle = nullptr;
  bool FFormatsRegistered = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::unique_ptr<TFileViewSpecs> FSpecs;
  // The activation context (ActivateContext while it runs), kept after its
  // completion until the next check or the view goes.
  std::unique_ptr<TJobContext, TActivateContextFree> FActivateJobs;
  std::vector<IVfsEntryRef> FWatchedFolders;
  // The folders' listings; each freed when the next update finds it done.
  std::vector<std::unique_ptr<TJobContext, TActivateContextFree>> FWatchListings;
  // The running Open With tool's context, cancelled when the view goes
  // (its wait frees it once the tool has ended).
  struct TOpenWithJobs {
    std::shared_ptr<TJobContext> Context;
    ~TOpenWithJobs();
  };
  TOpenWithJobs FOpenWithJobs;
};

// Save As through a connection profile (Side of Session; Done gets true when
// saved): the profile dialogs set it; empty, the local save panel is used.
using TDvFileProfileSaveProc =
    std::function<void(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done)>;
extern TDvFileProfileSaveProc DvFileProfileSaveDlgAsync;

// The process's arguments (program first); tests replace it.
extern std::function<std::vector<std::string>()> DvFileViewArguments;
