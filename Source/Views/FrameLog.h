// The log panel: a typed message log (TDvLog) shown as time-stamped lines,
// coloured by message type, with a button to save the log to a text file
// (and one for the log options, hidden until a settings window can take
// it). The owner attaches a log with SetLog and forwards its copy, select
// all, save and shortcut commands here.
//
// The panel never owns the log: it mirrors the entries as the log adds and
// clears them (on the main thread). The owner detaches the log (SetLog
// with nullptr) or frees the panel before it frees the log.
//
// Row i is the log's entry i, oldest first: its time, two blanks, its text,
// drawn as plain text. Saving writes every entry to a new file beside the
// target, flushed and renamed over it, so a failed save keeps the old file.
#pragma once

#include "UiForms.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>

class TDvLog;
class TUiPanel;
class TUiSpeedButton;
class TUiVirtualListBox;

inline constexpr TVtResourceString SLogFrameOptions{"framelog.soptions", "Log Options"};
inline constexpr TVtResourceString SLogFrameOptionsHint{"framelog.soptionshint", "Changes handling of log messages."};
inline constexpr TVtResourceString SLogFrameSave{"framelog.ssave", "Save Log"};
inline constexpr TVtResourceString SLogFrameSaveHint{"framelog.ssavehint", "Saves log messages to file."};
inline constexpr TVtResourceString SLogFrameSaveTitle{"framelog.ssavetitle", "Save Log File As"};
inline constexpr TVtResourceString SLogFrameTextFiles{"framelog.stextfiles", "Text files"};
inline constexpr TVtResourceString SLogFileName{"dvgeneralprefs.slogfilename", "DvLogTrace"};

class TLogFrame : public TUiFrame {
public:
  explicit TLogFrame(TComponent* AOwner);
  ~TLogFrame() override;

  // Attaches ALog (nullptr detaches): the list is emptied, then shows the
  // new log's entries and follows its notifications.
  void SetLog(TDvLog* ALog);
  TDvLog* Log() const { return FLog; }

  // The selected rows, in order, joined by line feeds.
  void CopyToClipboard();
  std::string SelectedText() const;
  void SelectAll();
  // Every entry of the log, one line each; raises when the file cannot be
  // written, leaving an existing file as it was.
  void SaveToFile(const std::string& AFileName);
  // Keys while the list has the focus: Ctrl+C copies, others go to the
  // list's own commands; true when handled.
  bool IsShortcut(std::uint16_t Key, TShiftState Shift);
  void SetBGColor(TColor AColor);
  void SetEnabled(bool Value) override;
  // More than one pixel high (a panel collapsed by its splitter is hidden).
  bool GetShowing() const;

  // The text of row AIndex.
  std::string RowText(int AIndex) const;

  // Handlers, reachable for the owner's commands and tests.
  void OptionsClick(void* Sender);
  void SaveClick(void* Sender);
  void ListBoxGetText(void* Sender, int AIndex, std::string& AText);
  void ListBoxDrawPrep(void* Sender, int AIndex);
  void LogAdded(void* Sender, std::int32_t ACount);
  void LogCleared(void* Sender);

  void Notification(TComponent* AComponent, TOperation Operation) override;

  TUiPanel* LeftPanel = nullptr;
  TUiSpeedButton* OptionsBtn = nullptr;
  TUiSpeedButton* SaveBtn = nullptr;
  TUiVirtualListBox* ListBox = nullptr;

private:
  void DetachLog();

  TDvLog* FLog = nullptr;  // not owned
  bool FPanelEnabled = true;
};

// The text colour of a log entry of AType in the light or dark appearance;
// clWindowText for the types without a colour of their own.
TColor LogFrameTypeColor(std::uint8_t AType, bool ADark);
