/*
 * Mirrors a message log in a virtual list that holds a row count but no texts: text and colour are
 * fetched from the log by row index when the list asks for them. SetLog hooks the log's two events
 * and its free notification, and DetachLog undoes this. LogAdded and LogCleared keep the row count
 * in step with the log, on which the index lookup depends. Copying reads the selected rows, while
 * saving reads the whole log.
 */
#include "FrameLog.h"

#include "DlgOptions.h"
#include "DvFileDlgs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "DvRuntimeVars.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiMapListBox.h"
#include "UiPanels.h"
#include "VtClipboard.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

// The default result is a system colour and not an RGB value, so ListBoxDrawPrep resolves it with
// ColorToRGB before drawing.
TColor LogFrameTypeColor(std::uint8_t AType, bool ADark)
{
  switch (AType) {
    case lmtConnectionSent: return ADark ? RGBToColor(0x38, 0xB0, 0x3E) : RGBToColor(0x00, 0x80, 0x00);
    case lmtConnectionStatus: return ADark ? RGBToColor(0x50, 0x94, 0xFF) : RGBToColor(0x00, 0x00, 0xFF);
    case lmtWarning: return ADark ? RGBToColor(0xFF, 0x3A, 0x2A) : RGBToColor(0xFF, 0x00, 0x00);
    default: return clWindowText;
  }
}

TLogFrame::TLogFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  Design([this] {
    SetName("LogFrame");
    SetBounds(0, 0, 400, 100);
    LeftPanel = new TUiPanel(this);
    LeftPanel->SetName("LeftPanel");
    LeftPanel->SetParent(this);
    LeftPanel->SetCaption("");
    LeftPanel->SetBevelOuter(bvNone);
    LeftPanel->SetWidth(21);
    LeftPanel->SetAlign(alLeft);
    TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
    const auto button = [&](const char* Name, int Top, int Image, const TVtResourceString& Hint,
                            const TVtResourceString& Detail, TNotifyEvent OnClick) {
      auto* b = new TUiSpeedButton(this);
      b->SetName(Name);
      b->SetParent(LeftPanel);
      b->SetBounds(1, Top, 18, 18);
      b->SetFlat(true);
      b->SetCaption("");
      b->SetShowCaption(false);
      b->SetHint(VtLoadResString(Hint) + "|" + VtLoadResString(Detail));
      b->SetShowHint(true);
      if (images) {
        b->SetImages(images);
        b->SetImageIndex(Image);
      }
      b->OnClick = OnClick;
      return b;
    };
    OptionsBtn = button("OptionsBtn", 1, imgOptions, SLogFrameOptions, SLogFrameOptionsHint,
                        VtMethod<&TLogFrame::OptionsClick>(this));
    SaveBtn = button("SaveBtn", 1, imgSave, SLogFrameSave, SLogFrameSaveHint, VtMethod<&TLogFrame::SaveClick>(this));
    ListBox = new TUiVirtualListBox(this);
    ListBox->SetName("ListBox");
    ListBox->SetParent(this);
    ListBox->SetAlign(alClient);
    ListBox->OnGetText = VtMethod<&TLogFrame::ListBoxGetText>(this);
    ListBox->OnDrawPrep = VtMethod<&TLogFrame::ListBoxDrawPrep>(this);
  });
}

// Without this a log that outlives the panel would keep handlers bound to a freed object.
TLogFrame::~TLogFrame() { DetachLog(); }

void TLogFrame::DetachLog()
{
  if (!FLog) return;
  // Each event takes one handler by assignment, so a log can notify one panel at a time, and
  // detaching clears whatever handler is set.
  FLog->OnAdded = {};
  FLog->OnCleared = {};
  FLog->RemoveFreeNotification(this);
  FLog = nullptr;
}

void TLogFrame::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiFrame::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLog) {
    // The pointer is dropped before the rows go. Text asked for while the list empties then comes
    // back blank instead of being read from a log that is being destroyed.
    FLog = nullptr;
    LogCleared(nullptr);
  }
}

void TLogFrame::SetLog(TDvLog* ALog)
{
  if (ALog == FLog) return;
  LogCleared(nullptr);
  DetachLog();
  if (!ALog) return;
  FLog = ALog;
  FLog->FreeNotification(this);
  FLog->OnAdded = VtMethod<&TLogFrame::LogAdded>(this);
  FLog->OnCleared = VtMethod<&TLogFrame::LogCleared>(this);
  // Entries that were in the log before it was attached are shown as one single addition.
  if (const int count = FLog->Count(); count > 0) LogAdded(FLog, count);
}

void TLogFrame::LogAdded(void* /*Sender*/, std::int32_t ACount)
{
  if (!FLog || ACount <= 0) return;
  const int before = ListBox->ItemCount();
  // The view follows new entries while the cursor stands on the last row. With 10 rows and the
  // cursor on row 9 it moves along; on row 4 it stays where the user is reading.
  const bool followsEnd = before == 0 || ListBox->Cur() == before - 1;
  ListBox->ItemCountChanged(before, ACount);
  // With a MaxSize of 100, 98 rows and 5 new entries make 103, so the 3 oldest rows are removed
  // from the top. This keeps row i on entry i once the log has dropped its oldest entries.
  const int surplus = ListBox->ItemCount() - std::max(1, FLog->MaxSize());
  if (surplus > 0) ListBox->ItemCountChanged(0, -surplus);
  if (followsEnd && ListBox->ItemCount() > 0) ListBox->CmdMoveToItem(ListBox->ItemCount() - 1, false);
}

void TLogFrame::LogCleared(void* /*Sender*/)
{
  if (ListBox->ItemCount() > 0) ListBox->ItemCountChanged(0, -ListBox->ItemCount());
}

std::string TLogFrame::RowText(int AIndex) const
{
  // A missing log is the one case handled here; with a log attached, AIndex has to be one of its
  // entries.
  if (!FLog) return {};
  const TDvLogItem item = FLog->Items(AIndex);
  return VtDateTimeToStr(item.Time) + "  " + item.Text;
}

void TLogFrame::ListBoxGetText(void* /*Sender*/, int AIndex, std::string& AText) { AText = RowText(AIndex); }

void TLogFrame::ListBoxDrawPrep(void* /*Sender*/, int AIndex)
{
  TCanvas& canvas = ListBox->Body().Canvas();
  const bool focused = ListBox->Body().Focused();
  if (!focused) canvas.Brush().SetColor(ColorToRGB(ListBox->Color()));
  // A selected row in a focused list keeps the colours the list has set for it. Without the focus,
  // selected rows are drawn like the others, on the list's own background.
  if (focused && ListBox->SelFind(AIndex)) return;
  const std::uint8_t type = FLog ? std::uint8_t{FLog->Items(AIndex).MessageType} : std::uint8_t{lmtInfo};
  canvas.Font().SetColor(ColorToRGB(LogFrameTypeColor(type, UiDarkViews)));
}

std::string TLogFrame::SelectedText() const
{
  std::string text;
  bool first = true;
  const TVtBooleanList& sel = ListBox->SelItems();
  for (int r = 0; r < sel.RangeCount(); ++r) {
    const TVtIntegerRange& range = sel.Ranges(r);
    // Ranges are cut to the rows that exist: a High of 500 in a list of 20 rows stops at 19.
    const int last = std::min(range.High, ListBox->ItemCount() - 1);
    for (int i = std::max(0, range.Low); i <= last; ++i) {
      if (!first) text += '\n';
      first = false;
      text += RowText(i);
    }
  }
  return text;
}

void TLogFrame::CopyToClipboard() { VtSetClipboardText(SelectedText()); }

void TLogFrame::SelectAll() { ListBox->CmdSelectAll(); }

void TLogFrame::SaveToFile(const std::string& AFileName)
{
  std::string text;
  if (FLog)
    for (int i = 0, count = FLog->Count(); i < count; ++i) text += RowText(i) + "\n";
  // A new file beside the target, flushed, then renamed over it: a failure
  // at any step leaves the old file as it was.
  const std::string temp = VtGetSiblingTempFilename(AFileName);
  // Covers every exception from here on, including the one raised at the end when the file could
  // not be put in place.
  const auto dropTemp = VtOnScopeFail([&] { VtDeleteFile(temp); });
  {
    // The inner block closes the stream before the rename. The flush comes first so that the
    // target's name does not end up on a file whose content has not reached the disk.
    TVtFileStream stream(temp, fmOpenWrite);
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    if (::fsync(stream.Handle()) != 0) RaiseLastOSError(errno);
  }
  const bool placed = VtFileExists(AFileName) ? VtReplaceFile(AFileName, temp, "") : VtRenameFile(temp, AFileName);
  if (!placed) RaiseLastOSError(errno);
}

void TLogFrame::SaveClick(void* /*Sender*/)
{
  TDvSaveDialog::ExecuteAsyncEx<TDvSaveDialog>(
      this, "txt", VtLoadResString(SLogFileName) + ".txt", FilterOf(VtLoadResString(SLogFrameTextFiles), "*.txt"),
      VtLoadResString(SLogFrameSaveTitle), [this](bool Accepted, const std::string& FileName) {
        if (!Accepted) return;
        // This runs as the dialog's callback, after SaveClick has started it, so a failed save is
        // reported here instead of being passed on.
        try {
          SaveToFile(FileName);
        } catch (const Exception& E) {
          DvMessageDlgAsync(this, E.Message(), dmtError);
        }
      });
}

// The log options are the settings window's Log Panel group.
void TLogFrame::OptionsClick(void* /*Sender*/) { DvShowOptions(catPrefsTweak, catPrefsLogTweak); }

bool TLogFrame::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  if (!ListBox->Body().Focused()) return false;
  // The modifiers must match exactly, so Ctrl+Shift+C is passed to the list's own commands.
  if (Key == 'C' && Shift == TShiftState{ssCtrl}) {
    CopyToClipboard();
    return true;
  }
  return ListBox->CmdPerform(Key, Shift);
}

void TLogFrame::SetBGColor(TColor AColor) { ListBox->SetColor(AColor); }

void TLogFrame::SetEnabled(bool Value)
{
  // FPanelEnabled starts as true, so a first call with true changes nothing.
  if (Value == FPanelEnabled) return;
  FPanelEnabled = Value;
  TUiFrame::SetEnabled(Value);
  OptionsBtn->SetEnabled(Value);
  SaveBtn->SetEnabled(Value);
  ListBox->SetEnabled(Value);
  ListBox->SetDimPct(Value ? 0 : 50);
}

bool TLogFrame::GetShowing() const { return Height() > 1; }
