// Path completion in text fields: while the user types a local path, a popup
// offers the entries of the folder the text points into.
// - UiSetAutoComplete marks a control as completing by giving it an owned
//   handler component named "UiAutoComplete"; its field editor (a QCompleter
//   in popup mode on the control's line edit, with a model of ours) is
//   attached while the control's widget exists.
// - Only insertions ask for completions (typed or pasted text), never
//   deletions, other key commands or drops; only with the caret at the end of
//   the text or before a "/"; the last path component is the partial word and
//   only absolute local folders are listed. Names starting with "." are
//   offered only once a "." was typed.
// - The preselected entry is the first that starts with the partial word in
//   the same case, else the one preselected last. Typing an ordinary
//   character keeps the suggestion open without taking it; "/", Tab, Left
//   and Right take the current entry ("/" then goes on typing), Escape
//   closes the popup. Return takes the entry the user chose in the list
//   (with the arrow or page keys, or a click); with none chosen, a
//   preselected one included, it closes the popup and reaches the field as
//   typed there, so the field acts on its text at once.
// - A folder is listed once per change of the folder part, on a worker
//   thread (TUiCocoaAutoCompleteThread) that hands its sorted names back on
//   the main thread; leaving the field or changing the mode forgets the
//   listing. A superseded or cleared listing is only marked terminated,
//   frees itself and never delivers: the last check runs on the main thread.
// - A listing keeps at most UiAutoCompleteMaxNames names, so a huge folder
//   keeps typing responsive and memory bounded.
#pragma once

#include "LclControls.h"
#include "VtComponent.h"
#include "VtStringLists.h"
#include "VtThreads.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCompleter;
class QEvent;
class QLineEdit;
class TUiAutoCompleteModel;
class TUiCocoaAutoCompleteFieldEditor;

// Completion of a path field: none, folders only, all entries. Also tells
// whether the field holds a folder (acDirs) or a file (the other two).
enum TUiAutoComplete : std::uint8_t { acNone, acDirs, acAll };

// The names a listing keeps at most; the rest of a bigger folder is not offered.
inline constexpr int UiAutoCompleteMaxNames = 100000;

// The marker component that switches completion on for its owner.
class TUiAutoCompleteHandler : public TComponent {
public:
  explicit TUiAutoCompleteHandler(TComponent* AOwner);
  ~TUiAutoCompleteHandler() override;

  bool DirsOnly() const { return FDirsOnly; }
  // Passes the flag on to the editor (which forgets its listing on a change).
  void SetDirsOnly(bool Value);
  // The editor on the owner's current line edit, or nullptr.
  TUiCocoaAutoCompleteFieldEditor* Editor() const { return FEditor.data(); }

private:
  friend bool UiAutoCompleteFieldEditor(TWinControl* AControl);
  bool FDirsOnly = false;
  QPointer<TUiCocoaAutoCompleteFieldEditor> FEditor;  // a child of the line edit
};

// Switches completion of AControl to AMode: acNone frees its handler, the
// other modes make one when missing and set its folders-only flag; a combo box
// without an editable text (Style other than csDropDown) never completes. The
// editor is attached at once when the control's widget exists.
void UiSetAutoComplete(TWinControl* AControl, TUiAutoComplete AMode);
// AControl's handler, or nullptr.
TUiAutoCompleteHandler* UiFindAutoCompleteHandler(const TWinControl* AControl);
// Attaches the completing editor to AControl's line edit (made when missing,
// remade when the widget was) with the handler's flag; false when AControl
// has no handler or no line edit.
bool UiAutoCompleteFieldEditor(TWinControl* AControl);

// The names of a folder, sorted by VtCompareLogicalText: digit runs by value,
// case ignored.
class TUiCocoaAutoCompleteDirListing : public TStringList {
public:
  // Sorts by collation keys made once per name (the same order).
  void SortLogical();
  // The name at Index begins with APrefix, case ignored (simple case folding).
  bool StartsWithText(int Index, std::string_view APrefix) const;

protected:
  int DoCompareText(const std::string& S1, const std::string& S2) const override;
};

// Whether a directory entry of the folder open at DirFd is listed: "." and
// ".." never; with DirsOnly only folders and symbolic links, and an entry
// whose type the file system does not report (DT_UNKNOWN) is asked with
// fstatat without following links.
bool UiAutoCompleteKeepEntry(int DirFd, const char* Name, unsigned char DType, bool DirsOnly);
// Reads the folder into AList (unsorted) until it ends, MaxNames names are
// kept or Terminated answers true; a folder that cannot be opened adds none.
void UiAutoCompleteReadFolder(const std::string& Folder, bool DirsOnly, TStringList& AList,
                              const std::function<bool()>& Terminated, int MaxNames = UiAutoCompleteMaxNames);

// One folder listing on its own thread (4 MiB stack), started at once and
// freeing itself when done; it delivers to the editor on the main thread
// unless terminated before.
class TUiCocoaAutoCompleteThread : public TVtThread {
public:
  TUiCocoaAutoCompleteThread(TUiCocoaAutoCompleteFieldEditor* AEditor, const std::string& APath, bool ADirsOnly);
  ~TUiCocoaAutoCompleteThread() override;

protected:
  void DoExecute() override;

private:
  void DirListingCompleted();

  std::unique_ptr<TUiCocoaAutoCompleteDirListing> FListing;
  bool FDirsOnly;
  TUiCocoaAutoCompleteFieldEditor* FEditor;  // valid while not terminated (main thread)
  std::string FPath;
};

// The completing editor of one line edit (a child of it).
class TUiCocoaAutoCompleteFieldEditor : public QObject {
public:
  TUiCocoaAutoCompleteFieldEditor(QLineEdit* AEdit, bool ADirsOnly);
  ~TUiCocoaAutoCompleteFieldEditor() override;

  // Stands for the text view's scroller setter: sets the folders-only flag;
  // a change forgets the listing.
  void setHasVerticalScroller(bool Value);
  bool DirsOnly() const { return FDirsOnly; }

  // Ends a listing in progress (it never delivers) and forgets the held one.
  void clearDirListing();
  // The listing of dirListingPath arrived (main thread): the editor keeps it
  // and completes again.
  void dirListingThreadComplete(std::unique_ptr<TUiCocoaAutoCompleteDirListing> AListing);
  // The rows of the held listing to offer for the field's text and
  // selection (UTF-16 positions), and the preselected one's position among
  // them (-1 for none). Starts a listing when the folder part changed; none
  // while one is running or no completion applies.
  std::vector<int> completionsForPartialWordRange(const QString& AText, int ASelStart, int ASelLength, int& AIndex);
  // Start of the partial word: the position after the last "/" before ASelStart.
  static int rangeForUserCompletion(const QString& AText, int ASelStart);
  // Asks for completions and shows, updates or hides the popup.
  void complete();

  // Held state, for the field's owner and the tests.
  const std::string& dirListingPath() const { return FDirListingPath; }
  bool ListingHeld() const { return FDirListing != nullptr; }
  bool ListingRunning() const { return FDirListingThread != nullptr; }
  QCompleter* Completer() const { return FCompleter; }
  const TUiCocoaAutoCompleteDirListing* DirListing() const { return FDirListing.get(); }
  // The names the popup offers now and the preselected one (-1 for none).
  std::vector<std::string> Offered() const;
  int OfferedIndex() const { return FOfferedIndex; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void didChangeText();
  // Replaces the partial word with the popup's current entry; false when
  // there is none.
  bool insertCompletion();
  void hidePopup();
  // Sets commandHandling (a key that is no insertion, a drop) until the
  // events at hand are handled.
  void BeginCommand(bool Value);

  QLineEdit* FEdit;
  QCompleter* FCompleter = nullptr;  // a child of this editor
  TUiAutoCompleteModel* FModel = nullptr;
  bool commandHandling = false;
  bool completePosting = false;
  bool FDirsOnly;
  std::unique_ptr<TUiCocoaAutoCompleteDirListing> FDirListing;
  std::string FDirListingPath;
  TUiCocoaAutoCompleteThread* FDirListingThread = nullptr;  // frees itself
  std::string FLastSelectedName;
  std::vector<int> FOffered;  // rows of FDirListing
  int FOfferedIndex = -1;
  // The user moved in the list since it was offered: Return takes the entry.
  bool FChosen = false;
};
