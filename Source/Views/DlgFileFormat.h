// The dialog that edits one saved file format on its kind's pages (without
// the general page: mask and description are edited in the File Formats
// manager), built in code. OK applies the pages and saves the format under
// its name; Cancel discards. The format it edits is its own, registered with
// the file-format store meanwhile, so an activation after the store changed
// it warns once that saving will lose those changes (nothing when it was
// deleted there). Its size and place are stored per format class
// ("<class>Dialog"). Main thread only.
#pragma once

#include "DvDialogs.h"
#include "FrameFileFormat.h"

#include <cstdint>
#include <memory>
#include <string>

struct TFileFormatClassRec;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiHelpBtn;
class TUiOkBtn;
class TUiPageControl;

class TFileFormatDialog : public TDvDialog {
public:
  explicit TFileFormatDialog(TComponent* AOwner);
  ~TFileFormatDialog() override;

  TUiPageControl* PageControl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiHelpBtn* HelpBtn = nullptr;  // only when a page has help
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // Creates the dialog on AOwner, freed after it closes, and shows it
  // without blocking on the page of PageClass (nullptr: the first).
  static void ShowModalAsyncEx(TComponent* AOwner, const TFileFormatClassRec* FormatClass, const std::string& Name,
                               TSettingsFrameClass PageClass = nullptr);

  TFileFormatFrameList& FrameList() const { return *FFrameList; }
  // The format edited; nullptr before Init.
  TFileFormat* Format() const { return FFormat.get(); }
  // Opens the format Name of FormatClass ("" for "Everything Else") and
  // fills the pages.
  void Init(const TFileFormatClassRec* FormatClass, const std::string& Name, TSettingsFrameClass PageClass = nullptr);
  // Applies the pages and saves the format under its name; nothing while a
  // page refuses its controls (OK is then disabled).
  void OKClick(void* Sender);
  // A page changed: OK follows the pages' refusals.
  void PagesChanged(void* Sender);

  void Activate() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;
  std::string FormPositionName() override;
  void Resize() override;

protected:
  void DoShow() override;

private:
  std::unique_ptr<TFileFormat> FFormat;
  std::unique_ptr<TFileFormatFrameList> FFrameList;
  bool FRegistered = false;
};
