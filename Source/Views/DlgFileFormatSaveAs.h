// The Save File Format As dialog: the name under which a file format is
// saved, typed or picked from the saved formats of its class (kept current
// while the store changes). Picking a listed name is the decision to replace
// that format; a typed name of another format (letter case ignored) asks
// first; the format's own name in any letter case asks nothing. The dialog
// saves nothing: its completion gets the chosen name. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "VtClasses.h"

#include <functional>
#include <memory>
#include <string>

class TFileFormat;
struct TFileFormatClassRec;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiComboBox;
class TUiOkBtn;

inline constexpr TVtResourceString SFileFormatSaveAsCaption{"dlgfileformatsaveas.scaption", "Save File Format As"};
inline constexpr TVtResourceString SFileFormatSaveAsReplace{"dlgfileformatsaveas.sreplace",
                                                            "Replace existing file format?"};

// Whether the dialog closed with OK, and the chosen name.
using TFileFormatSaveAsDoneProc = std::function<void(bool Ok, const std::string& Name)>;

class TFileFormatSaveAsDialog : public TDvDialog {
public:
  explicit TFileFormatSaveAsDialog(TComponent* AOwner);
  ~TFileFormatSaveAsDialog() override;

  // Shows the dialog for Format without blocking; Done gets the answer once
  // it closes.
  static void ShowModalAsyncEx(TComponent* AOwner, const TFileFormat& Format, TFileFormatSaveAsDoneProc Done);

  TUiComboBox* Edit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The format class and the proposed name; the chosen name after OK.
  void Prepare(const TFileFormatClassRec* FormatClass, const std::string& Name);
  const std::string& Name() const { return FName; }

  void OkClick(void* Sender);
  void EditChange(void* Sender);
  void EditSelect(void* Sender);
  void EditKeyPress(void* Sender, char& Key);
  // The store's notice: the list is refilled.
  void FileFormatManagerChanged(void* Sender);

protected:
  void DoShow() override;

private:
  void FillNames();
  void EnableControls();

  const TFileFormatClassRec* FFormatClass = nullptr;
  std::string FName;
  bool FPicked = false;
  TFileFormatSaveAsDoneProc FDone;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
