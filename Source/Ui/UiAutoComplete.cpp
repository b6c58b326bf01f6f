/*
 * Offers the names of a folder as completions while a path is typed into a line edit. Each edit by
 * the user leads to complete(), which splits the text into folder and partial word and either
 * filters the held listing or starts a worker thread to read and sort the folder. The worker hands
 * its names over on the main thread, where complete() runs again on whatever the field then holds.
 * The editor owns the listing and the popup's model merely borrows it, so the model must be
 * emptied before the listing goes. Two flags, completePosting and commandHandling, keep the editor
 * from reacting to its own edits and to deletions.
 */
#include "UiAutoComplete.h"

#include "LclStdCtrls.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Both the constructor's SetName and the lookup use this name, so a control's handler is found
// again without being stored anywhere else.
const char* const HandlerName = "UiAutoComplete";

// Where the selection starts, or the caret without one.
int SelStart(const QLineEdit& Edit)
{
  // Callers add the length of the selected text to this to get the end of the selection, which
  // would go wrong with the caret position when the caret stands at the selection's end.
  return Edit.hasSelectedText() ? Edit.selectionStart() : Edit.cursorPosition();
}

// The line edit of a control's widget: the widget itself, a combo box's
// editor, else the first line edit inside.
QLineEdit* LineEditOf(TWinControl* AControl)
{
  QWidget* w = AControl->Widget();
  if (!w) return nullptr;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit;
  // Null for a combo box that is not editable, which callers treat as having nothing to complete.
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
  return w->findChild<QLineEdit*>();
}

}  // namespace

// The popup's rows: names of the held listing, made into texts only when shown.
class TUiAutoCompleteModel : public QAbstractListModel {
public:
  explicit TUiAutoCompleteModel(QObject* AParent) : QAbstractListModel(AParent) {}

  // AListing is borrowed and must outlive its use here; ARows are indexes into it. The reset makes
  // views drop indexes that belonged to the previous rows.
  void SetRows(const TUiCocoaAutoCompleteDirListing* AListing, std::vector<int> ARows)
  {
    beginResetModel();
    FListing = AListing;
    FRows = std::move(ARows);
    endResetModel();
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override
  {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
  }
  QVariant data(const QModelIndex& Index, int Role) const override
  {
    if (!FListing || !Index.isValid() || Index.row() >= rowCount()) return {};
    if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
    return QString::fromStdString(FListing->Strings(FRows[static_cast<std::size_t>(Index.row())]));
  }

private:
  const TUiCocoaAutoCompleteDirListing* FListing = nullptr;
  std::vector<int> FRows;
};

// ---------------------------------------------------------------------------
// Handler

TUiAutoCompleteHandler::TUiAutoCompleteHandler(TComponent* AOwner) : TComponent(AOwner)
{
  SetName(HandlerName);
}

TUiAutoCompleteHandler::~TUiAutoCompleteHandler()
{
  // The line edit may have destroyed the editor already as its child; the QPointer is then null
  // and the delete does nothing.
  delete FEditor.data();
}

void TUiAutoCompleteHandler::SetDirsOnly(bool Value)
{
  FDirsOnly = Value;
  if (FEditor) FEditor->setHasVerticalScroller(Value);
}

TUiAutoCompleteHandler* UiFindAutoCompleteHandler(const TWinControl* AControl)
{
  return AControl ? dynamic_cast<TUiAutoCompleteHandler*>(AControl->FindComponent(HandlerName)) : nullptr;
}

void UiSetAutoComplete(TWinControl* AControl, TUiAutoComplete AMode)
{
  // Treating such a combo box as acNone also removes a handler it got earlier, while its style
  // still allowed typing.
  if (auto* combo = dynamic_cast<TCustomComboBox*>(AControl); combo && combo->Style() != csDropDown)
    AMode = acNone;
  TUiAutoCompleteHandler* handler = UiFindAutoCompleteHandler(AControl);
  if (AMode == acNone) {
    delete handler;
    return;
  }
  if (!handler) handler = new TUiAutoCompleteHandler(AControl);
  handler->SetDirsOnly(AMode == acDirs);
  // Without a widget the handler just keeps the flag, and UiAutoCompleteFieldEditor has to be
  // called once the widget exists.
  if (AControl->HandleAllocated()) UiAutoCompleteFieldEditor(AControl);
}

bool UiAutoCompleteFieldEditor(TWinControl* AControl)
{
  TUiAutoCompleteHandler* handler = UiFindAutoCompleteHandler(AControl);
  QLineEdit* edit = handler ? LineEditOf(AControl) : nullptr;
  if (!edit) return false;
  // Covers a new line edit while the old one still lives. Deleting the editor clears the QPointer,
  // so the next line makes a fresh one; an old line edit already destroyed has cleared it too.
  if (handler->FEditor && handler->FEditor->parent() != edit) delete handler->FEditor.data();
  if (!handler->FEditor) handler->FEditor = new TUiCocoaAutoCompleteFieldEditor(edit, handler->DirsOnly());
  handler->FEditor->setHasVerticalScroller(handler->DirsOnly());
  return true;
}

// ---------------------------------------------------------------------------
// Listing

int TUiCocoaAutoCompleteDirListing::DoCompareText(const std::string& S1, const std::string& S2) const
{
  return VtCompareLogicalText(S1, S2);
}

// Works in three steps: one key per name in a shared buffer, a sort of small records that point
// into it, then a move of the names into the found order. The keys have to give the same order as
// VtCompareLogicalText.
void TUiCocoaAutoCompleteDirListing::SortLogical()
{
  // All keys in one buffer; each entry compares its first sixteen key bytes
  // as two numbers before it compares the rest.
  struct TKeyed {
    std::uint64_t Head[2];
    std::uint32_t At;
    std::uint32_t Size;
    int Index;
  };
  const int count = Count();
  std::string keys;
  keys.reserve(static_cast<std::size_t>(count) * 24);
  // The quick keys when every name has one, else the collation's own.
  std::vector<std::uint32_t> ends;  // of each name's key
  ends.reserve(static_cast<std::size_t>(count));
  bool ascii = true;
  // Stops at the first name without a quick key. Both kinds of key cannot be mixed in one
  // comparison, so the buffer is then emptied and filled again for every name.
  for (int i = 0; i < count && ascii; ++i) {
    ascii = VtAppendLogicalTextQuickKey(Strings(i), keys);
    ends.push_back(static_cast<std::uint32_t>(keys.size()));
  }
  if (!ascii) {
    keys.clear();
    ends.clear();
    for (int i = 0; i < count; ++i) {
      VtAppendLogicalTextSortKey(Strings(i), keys);
      ends.push_back(static_cast<std::uint32_t>(keys.size()));
    }
  }
  std::vector<TKeyed> keyed;
  keyed.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A key starts where the one before ended: with ends 5 and 9, the second key is at 5 and has 4
    // bytes.
    const std::size_t at = i == 0 ? 0 : ends[static_cast<std::size_t>(i - 1)];
    const std::size_t size = ends[static_cast<std::size_t>(i)] - at;
    TKeyed k{{0, 0}, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size), i};
    // Packs the bytes with the first one highest, so comparing numbers equals comparing bytes.
    // Short keys are padded with zeros: the bytes 01 02 give a first number of 0x0102000000000000.
    for (std::size_t b = 0; b < 16; ++b)
      k.Head[b / 8] = k.Head[b / 8] << 8 | (b < size ? static_cast<std::uint8_t>(keys[at + b]) : 0u);
    keyed.push_back(k);
  }
  const std::string_view all = keys;
  // Equal keys go by the collation (quick keys tie on case and leading
  // zeros), then by bytes, so a listing always comes out the same.
  std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& A, const TKeyed& B) {
    if (A.Head[0] != B.Head[0]) return A.Head[0] < B.Head[0];
    if (A.Head[1] != B.Head[1]) return A.Head[1] < B.Head[1];
    // Heads can tie through the zero padding as well as through equal bytes, so the whole keys are
    // compared, lengths included. This comparison takes bytes as unsigned, as the heads do.
    if (const int c = all.substr(A.At, A.Size).compare(all.substr(B.At, B.Size))) return c < 0;
    if (ascii)
      if (const int c = VtCompareLogicalText(Strings(A.Index), Strings(B.Index))) return c < 0;
    return Strings(A.Index) < Strings(B.Index);
  });
  // Items move into their places by exchanges, one cycle of the order at a
  // time, so no name is copied.
  std::vector<int> place(static_cast<std::size_t>(count));  // where each item goes
  for (int i = 0; i < count; ++i) place[static_cast<std::size_t>(keyed[static_cast<std::size_t>(i)].Index)] = i;
  BeginUpdate();
  // Each exchange puts one name into its final place. For c, a, b the places are 2, 0, 1:
  // exchanging 0 and 2 gives b, a, c with places 1, 0, 2, and exchanging 0 and 1 gives a, b, c.
  for (int i = 0; i < count; ++i)
    while (place[static_cast<std::size_t>(i)] != i) {
      const int target = place[static_cast<std::size_t>(i)];
      Exchange(i, target);
      std::swap(place[static_cast<std::size_t>(i)], place[static_cast<std::size_t>(target)]);
    }
  EndUpdate();
}

bool TUiCocoaAutoCompleteDirListing::StartsWithText(int Index, std::string_view APrefix) const
{
  return CompareStrings(APrefix, Strings(Index), true) == 0;
}

bool UiAutoCompleteKeepEntry(int DirFd, const char* Name, unsigned char DType, bool DirsOnly)
{
  // Tests for exactly one or two dots, so names like ".config" or "..." pass; hidden names are
  // held back later, when completions are chosen.
  if (Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'))) return false;
  if (!DirsOnly) return true;
  if (DType == DT_UNKNOWN) {
    struct stat st {};
    // An entry that cannot be queried, for instance because it was deleted meanwhile, is left out.
    if (::fstatat(DirFd, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode);
  }
  return DType == DT_DIR || DType == DT_LNK;
}

void UiAutoCompleteReadFolder(const std::string& Folder, bool DirsOnly, TStringList& AList,
                              const std::function<bool()>& Terminated, int MaxNames)
{
  // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
  // out of programs started meanwhile.
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  // On success the stream owns fd, and closedir closes both; after a failure fd is still ours to
  // close.
  if (!dir) {
    ::close(fd);
    return;
  }
  struct TCloser {
    DIR* Dir;
    ~TCloser() { ::closedir(Dir); }
  } closer{dir};
  // Terminated is asked before every entry, so a superseded listing of a large folder ends early.
  // Names already in AList count towards MaxNames.
  while (AList.Count() < MaxNames && !Terminated()) {
    const dirent* entry = ::readdir(dir);
    // The end of the folder and a read error look alike here; the names read so far are kept.
    if (!entry) break;
    if (UiAutoCompleteKeepEntry(fd, entry->d_name, entry->d_type, DirsOnly)) AList.Add(entry->d_name);
  }
}

// ---------------------------------------------------------------------------
// Listing thread

TUiCocoaAutoCompleteThread::TUiCocoaAutoCompleteThread(TUiCocoaAutoCompleteFieldEditor* AEditor,
                                                       const std::string& APath, bool ADirsOnly)
    : TVtThread(true, 4 * 1024 * 1024),
      FListing(std::make_unique<TUiCocoaAutoCompleteDirListing>()),
      FDirsOnly(ADirsOnly),
      FEditor(AEditor),
      FPath(APath)
{
  // Must come before Start, since the thread may run to its end at once. For the same reason Start
  // is the last step, after the members DoExecute reads are set.
  SetFreeOnTerminate(true);
  Start();
}

TUiCocoaAutoCompleteThread::~TUiCocoaAutoCompleteThread() = default;

void TUiCocoaAutoCompleteThread::DoExecute()
{
  if (Terminated()) return;
  // The editor waits for this delivery (or terminates the thread first), so
  // a failure delivers an empty listing rather than none.
  try {
    UiAutoCompleteReadFolder(FPath, FDirsOnly, *FListing, [this] { return Terminated(); });
    if (Terminated()) return;
    FListing->SortLogical();
  } catch (const std::exception&) {
    // Drops a partly read or unsorted listing. The empty one is still delivered, which ends the
    // editor's running state.
    FListing->Clear();
  }
  if (Terminated()) return;
  VtSynchronize([this] { DirListingCompleted(); });
}

void TUiCocoaAutoCompleteThread::DirListingCompleted()
{
  // Terminate is called by the editor on the main thread, where this runs too, so the editor
  // cannot go away between this check and the delivery.
  if (Terminated()) return;
  FEditor->dirListingThreadComplete(std::move(FListing));
}

// ---------------------------------------------------------------------------
// Field editor

TUiCocoaAutoCompleteFieldEditor::TUiCocoaAutoCompleteFieldEditor(QLineEdit* AEdit, bool ADirsOnly)
    : QObject(AEdit), FEdit(AEdit), FDirsOnly(ADirsOnly)
{
  FModel = new TUiAutoCompleteModel(this);
  FCompleter = new QCompleter(this);
  FCompleter->setModel(FModel);
  FCompleter->setCompletionMode(QCompleter::PopupCompletion);
  FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  FCompleter->setMaxVisibleItems(12);
  // Ties the popup to the field without QLineEdit::setCompleter, which would let the field insert
  // completions by itself.
  FCompleter->setWidget(AEdit);
  // Taken from the popup by a click; keys are handled in eventFilter.
  QObject::connect(FCompleter, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                   [this](const QModelIndex& Index) {
                     FCompleter->popup()->setCurrentIndex(Index);
                     insertCompletion();
                   });
  // textEdited is sent for edits by the user and not for setText, so text set by the program opens
  // no popup.
  QObject::connect(AEdit, &QLineEdit::textEdited, this, [this] { didChangeText(); });
  AEdit->installEventFilter(this);
  // Qt asks the filter installed last first, so this one sees the popup's keys before the
  // completer's own filter does.
  FCompleter->popup()->installEventFilter(this);
}

TUiCocoaAutoCompleteFieldEditor::~TUiCocoaAutoCompleteFieldEditor()
{
  // Marks a running thread as terminated, since it holds a plain pointer to this editor.
  clearDirListing();
}

void TUiCocoaAutoCompleteFieldEditor::setHasVerticalScroller(bool Value)
{
  // The early return matters because attaching sets the flag again each time; an unchanged flag
  // must not lose the listing. A changed one must, as the folders-only choice was applied while
  // reading.
  if (Value == FDirsOnly) return;
  FDirsOnly = Value;
  clearDirListing();
}

// The thread frees itself, so its pointer is just dropped. The model lets go of the listing before
// the listing is freed, and the empty path makes the next completion read the folder again.
void TUiCocoaAutoCompleteFieldEditor::clearDirListing()
{
  if (FDirListingThread) {
    FDirListingThread->Terminate();
    FDirListingThread = nullptr;
  }
  FDirListingPath.clear();
  FOffered.clear();
  FOfferedIndex = -1;
  if (FModel) FModel->SetRows(nullptr, {});
  FDirListing.reset();
  FLastSelectedName.clear();
}

void TUiCocoaAutoCompleteFieldEditor::dirListingThreadComplete(std::unique_ptr<TUiCocoaAutoCompleteDirListing> AListing)
{
  // Cleared first: the thread is about to free itself, and complete() below would otherwise take
  // the listing as still running and offer nothing.
  FDirListingThread = nullptr;
  FDirListing = std::move(AListing);
  completePosting = true;
  complete();
  completePosting = false;
}

// For "/home/us" with the caret at 8 the result is 6, the position of the "u". Without a "/"
// before the caret it is 0.
int TUiCocoaAutoCompleteFieldEditor::rangeForUserCompletion(const QString& AText, int ASelStart)
{
  int start = std::clamp(ASelStart, 0, static_cast<int>(AText.size()));
  while (start > 0 && AText[start - 1] != u'/') --start;
  return start;
}

std::vector<int> TUiCocoaAutoCompleteFieldEditor::completionsForPartialWordRange(const QString& AText, int ASelStart,
                                                                                 int ASelLength, int& AIndex)
{
  AIndex = -1;
  const int end = ASelStart + ASelLength;
  // In "/us/bin" a caret at 3 stands before a "/" and may complete, while one at 2 is inside a
  // name and gets nothing.
  if (end < 0 || end > AText.size() || (end < AText.size() && AText[end] != u'/')) return {};
  const std::string typed = AText.left(end).toStdString();
  // Only the folder part is normalised: a partial word "." or ".." is a
  // name's beginning, not a step up.
  const std::string folder = VtNormalizeFilename(VtExtractFilePath(typed), false);
  const std::string name = VtExtractFileName(typed);
  if (folder.empty() || folder[0] != '/') return {};
  // Typing on in the same folder does not restart its listing; the delivery completes with the
  // text of that moment.
  if (FDirListingThread && FDirListingPath == folder) return {};
  if (FDirListingPath != folder) {
    clearDirListing();
    FDirListingPath = folder;
    FDirListingThread = new TUiCocoaAutoCompleteThread(this, folder, FDirsOnly);
    return {};
  }
  if (!FDirListing) return {};
  std::vector<int> rows;
  int lastSelected = -1;
  for (int i = 0; i < FDirListing->Count(); ++i) {
    const std::string& entry = FDirListing->Strings(i);
    if (name.empty()) {
      if (entry[0] == '.') continue;
    } else {
      if (!FDirListing->StartsWithText(i, name)) continue;
      if (AIndex < 0 && entry.starts_with(name)) {
        FLastSelectedName = entry;
        AIndex = static_cast<int>(rows.size());
      }
      // Remembers where the name preselected earlier now stands. If "Docs" was preselected for "D"
      // and the text becomes "do", no name matches in case, and "Docs" stays preselected if it is
      // still offered.
      if (lastSelected < 0 && !FLastSelectedName.empty() && entry == FLastSelectedName)
        lastSelected = static_cast<int>(rows.size());
    }
    rows.push_back(i);
  }
  if (!name.empty() && AIndex < 0) AIndex = lastSelected;
  return rows;
}

void TUiCocoaAutoCompleteFieldEditor::complete()
{
  int index = -1;
  std::vector<int> rows = completionsForPartialWordRange(FEdit->text(), SelStart(*FEdit),
                                                         static_cast<int>(FEdit->selectedText().size()), index);
  FOffered = rows;
  FOfferedIndex = index;
  FChosen = false;
  FModel->SetRows(FDirListing.get(), std::move(rows));
  // While the popup is open the field may not count as focused, so a visible popup is enough to go
  // on.
  if (FOffered.empty() || !(FEdit->hasFocus() || FCompleter->popup()->isVisible())) {
    hidePopup();
    return;
  }
  // An empty prefix lets every row through the completer, because the filtering is done already.
  // Row numbers in its completion model thus equal positions in FOffered, which the preselection
  // below relies on.
  FCompleter->setCompletionPrefix(QString());
  FCompleter->complete();
  QAbstractItemView* popup = FCompleter->popup();
  popup->setCurrentIndex(index >= 0 ? FCompleter->completionModel()->index(index, 0) : QModelIndex());
  if (index >= 0) popup->scrollTo(popup->currentIndex());
}

std::vector<std::string> TUiCocoaAutoCompleteFieldEditor::Offered() const
{
  std::vector<std::string> names;
  if (!FDirListing) return names;
  for (int row : FOffered) names.push_back(FDirListing->Strings(row));
  return names;
}

void TUiCocoaAutoCompleteFieldEditor::didChangeText()
{
  if (completePosting || commandHandling) return;
  completePosting = true;
  complete();
  completePosting = false;
}

bool TUiCocoaAutoCompleteFieldEditor::insertCompletion()
{
  const QModelIndex current = FCompleter->popup()->currentIndex();
  if (!current.isValid() || !FCompleter->popup()->isVisible()) {
    hidePopup();
    return false;
  }
  const QString name = current.data(Qt::EditRole).toString();
  const int selStart = SelStart(*FEdit);
  const int start = rangeForUserCompletion(FEdit->text(), selStart);
  const int end = selStart + static_cast<int>(FEdit->selectedText().size());
  // Replaced as an edit of the user's, so the control hears of it.
  completePosting = true;
  // With "/home/us", the caret at 8 and the entry "user", positions 6 to 8 are replaced and the
  // text becomes "/home/user". completePosting is set meanwhile, so the change does not ask for
  // completions again.
  FEdit->setSelection(start, end - start);
  FEdit->insert(name);
  completePosting = false;
  hidePopup();
  return true;
}

void TUiCocoaAutoCompleteFieldEditor::hidePopup()
{
  if (!FCompleter->popup()->isVisible()) return;
  // The field gets the focus back, which may select its whole text: the
  // caret and selection stay where the user had them.
  const int cursor = FEdit->cursorPosition();
  const int selStart = SelStart(*FEdit);
  const int selLength = static_cast<int>(FEdit->selectedText().size());
  FCompleter->popup()->hide();
  // A caret at the start means the selection was made backwards. A negative length restores that:
  // 3 to 7 with the caret at 3 becomes setSelection(7, -4).
  if (selLength > 0) FEdit->setSelection(cursor == selStart ? selStart + selLength : selStart,
                                         cursor == selStart ? -selLength : selLength);
  else FEdit->setCursorPosition(cursor);
}

void TUiCocoaAutoCompleteFieldEditor::BeginCommand(bool Value)
{
  commandHandling = Value;
  // The field changes its text while the key or drop is being handled, so didChangeText still
  // finds the flag set; the zero timer clears it once control is back in the event loop.
  if (Value) QTimer::singleShot(0, this, [this] { commandHandling = false; });
}

namespace {

// A key that inserts text: a printable character, or pasting.
bool IsInsertingKey(const QKeyEvent& Key)
{
  // Asked before the modifiers, since the paste shortcut usually holds one that the next line
  // refuses.
  if (Key.matches(QKeySequence::Paste)) return true;
  if (Key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = Key.text();
  return !text.isEmpty() && text[0] >= u' ' && text[0] != QChar(0x7F);
}

}  // namespace

bool TUiCocoaAutoCompleteFieldEditor::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FEdit) {
    switch (Event->type()) {
      case QEvent::KeyPress:
        BeginCommand(!IsInsertingKey(*static_cast<QKeyEvent*>(Event)));
        break;
      case QEvent::Drop:
        BeginCommand(true);
        break;
      case QEvent::FocusOut:
        if (!qobject_cast<QLineEdit*>(Watched)) {
          // The line edit is being destroyed (its widget part clears the
          // focus): nothing of the edit may be asked any more.
          FCompleter->popup()->hide();
          clearDirListing();
        } else if (static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason) {
          // Opening the popup itself can take the focus from the field; that reason is excepted,
          // or the listing would be lost as soon as it was shown.
          hidePopup();
          clearDirListing();
        }
        break;
      default:
        break;
    }
    return false;
  }
  if (Watched != FCompleter->popup() || Event->type() != QEvent::KeyPress) return false;
  // The popup has the keyboard while it shows: its keys are ours to route.
  auto* key = static_cast<QKeyEvent*>(Event);
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      FChosen = true;
      return false;  // moves in the list
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With a merely preselected entry FChosen is false, so Return closes the popup and goes on
      // to the field below.
      if (FChosen && insertCompletion()) return true;
      hidePopup();
      break;
    case Qt::Key_Tab:
      // Unlike Return, Tab also takes a preselected entry. With no current one the popup closes
      // and Tab reaches the field.
      if (insertCompletion()) return true;
      break;
    case Qt::Key_Escape:
      hidePopup();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
      insertCompletion();
      break;
    case Qt::Key_Slash:
      if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) break;
      // The result does not matter: the "/" is sent on either way. After an insertion it completes
      // the folder part, and the edit then starts a listing of that folder.
      insertCompletion();
      break;
    default:
      break;
  }
  // Everything else goes to the field as typed there.
  QCoreApplication::sendEvent(FEdit, Event);
  // The event sent to the field passes through this filter again as a key of FEdit, which sets
  // commandHandling for it. Returning true keeps the popup from handling the same key a second
  // time.
  return true;
}
