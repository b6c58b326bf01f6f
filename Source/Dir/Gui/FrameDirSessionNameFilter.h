// The "Name Filters" page of a folder session: the include and exclude masks
// for files and folders, one a line, Clear (everything) and Add To Presets
// (the name-filter preset dialog, appending to the program's presets, saved
// at once). A filter with a mask that does not compile stops the dialog's OK
// with the mask named (ApplyProblem), so nothing is applied. The merge
// view's subclass changes only the help keyword.
// Main thread only.
#pragma once

#include "DlgSession.h"

#include <string>

class TUiButton;
class TUiImage;
class TUiLabel;
class TUiMemo;

inline constexpr TVtResourceString SDirSessionNameFilterCaption{"framedirsessionnamefilter.scaption", "Name Filters"};

class TDirSessionNameFilterFrame : public TSettingsFrameOf<TDirSessionNameFilterFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSessionNameFilterFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* IncludeFilesLbl = nullptr;
  TUiImage* IncludeFilesImage = nullptr;
  TUiMemo* IncludeFilesEdit = nullptr;
  TUiLabel* ExcludeFilesLbl = nullptr;
  TUiImage* ExcludeFilesImage = nullptr;
  TUiMemo* ExcludeFilesEdit = nullptr;
  TUiLabel* IncludeFoldersLbl = nullptr;
  TUiImage* IncludeFoldersImage = nullptr;
  TUiMemo* IncludeFoldersEdit = nullptr;
  TUiLabel* ExcludeFoldersLbl = nullptr;
  TUiImage* ExcludeFoldersImage = nullptr;
  TUiMemo* ExcludeFoldersEdit = nullptr;
  TUiButton* DefaultBtn = nullptr;
  TUiButton* PresetsNewBtn = nullptr;

  void Init() override;
  // Writes the joined masks through the session filters' SetNameFilter.
  void Apply() override;
  void EnableControls() override;
  // The message naming the first mask that does not compile; empty when all do.
  std::string ApplyProblem() override;

  // The text form of the four memos, and the memos from a text form.
  std::string GetNameFilter() const;
  void SetNameFilter(const std::string& Text);

  void DefaultClick(void* Sender);
  void PresetsNewClick(void* Sender);
  void Resize() override;
};

class TDirMergeSessionNameFilterFrame
    : public TSettingsFrameOf<TDirMergeSessionNameFilterFrame, TDirSessionNameFilterFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirMergeSessionNameFilterFrame(TComponent* AOwner);
};
