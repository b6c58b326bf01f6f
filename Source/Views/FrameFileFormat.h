// The pages that edit one file format (a named, saved set of one format
// class's settings), shared by every kind:
// - TFileFormatFrame: the page base; it reads the format from its list.
// - TFileFormatFrameList: the pages of one format, from the view class of
//   the session class the format belongs to (TViewClassRec's
//   FileFormatGeneralFrameClass and FileFormatFrameClasses); the format is
//   not owned.
// - "General" (mask and description; not for "Everything Else"), the
//   external kind's general page with its four command lines, and
//   "Conversion": the conversion kind, the loading program's command line
//   and, for editable and line formats, the saving command line, the editing
//   lock, the encoding and Ctrl+Z. A command line typed for a program kind
//   is remembered while another kind is chosen. A program chosen by browsing
//   enters its command line as one word (quoted when it holds blanks or
//   quotes), so the command splitter runs that program.
// Format names and masks are plain text. Main thread only.
#pragma once

#include "FrameSettings.h"
#include "UiSpecCtrls.h"
#include "VtClasses.h"

#include <cstdint>
#include <string>

class TFileFormat;
class TUiBevel;
class TUiCheckBox;
class TUiCodePageEdit;
class TUiComboBox;
class TUiEdit;
class TUiLabel;
class TUiMemo;
class TUiSpecBar;

inline constexpr TVtResourceString SFileFormatGeneralCaption{"framefileformat.sgeneral", "General"};
inline constexpr TVtResourceString SFileFormatConversionCaption{"framefileformat.sconversion", "Conversion"};
inline constexpr TVtResourceString SFileFormatUnsupported{"framefileformat.sunsupported", "Unsupported (%s)"};

class TFileFormatFrame : public TSettingsFrameOf<TFileFormatFrame, TSettingsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  // An empty page of 273 by 321.
  explicit TFileFormatFrame(TComponent* AOwner);
  // The format of the page's list; nullptr while not hosted by one.
  TFileFormat* GetFormat() const;
  bool SupportsDummy() override { return false; }
};

class TFileFormatFrameList : public TSettingsFrameList {
public:
  using TSettingsFrameList::TSettingsFrameList;

  // Set by the host; not owned.
  TFileFormat* Format = nullptr;

  // Adds the pages of Format: for an external format only its general page
  // (with AddGeneral); otherwise the general page (with AddGeneral) and the
  // pages the format's view class names.
  void FormatChanged(bool AddGeneral);
  // The inherited Edit with Format set to AFormat meanwhile.
  void Edit(TFileFormat& AFormat);
  // Applying the pages would leave AFormat as it is. Works on a temporary
  // format of AFormat's class; Format is restored whatever happens.
  bool Equals(const TFileFormat& AFormat);
};

// The general page every class uses unless its view class names another,
// and the external kind's.
extern const TSettingsFrameClassRec* const FileFormatGeneralFrameClass;
extern const TSettingsFrameClassRec* const ExternalFormatGeneralFrameClass;

class TFileFormatGeneralFrame : public TSettingsFrameOf<TFileFormatGeneralFrame, TFileFormatFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TFileFormatGeneralFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* MaskLbl = nullptr;
  TUiEdit* MaskEdit = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;

  void Init() override;
  void Apply() override;
  // Not for the class default ("Everything Else"): it has neither.
  bool CanAllow() override;
  void Resize() override;

protected:
  // The top of the description label; the external page puts its bars
  // above it.
  void PlaceDescription(int Top);
};

class TFileFormatConversionFrame : public TSettingsFrameOf<TFileFormatConversionFrame, TFileFormatFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TFileFormatConversionFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiComboBox* ConvertKindEdit = nullptr;
  TUiLabel* ConvertLoadAppLbl = nullptr;
  TUiSpecBar* ConvertLoadAppEdit = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

  // Shows the fields of the chosen kind.
  virtual void ConvertKindChanged();
  // The caption of a kind; empty for a kind the page does not offer. Here
  // 0 "None" and 1 "External program".
  virtual std::string Names(std::int32_t Kind) const;
  std::int32_t ConvertKind() const { return FConvertKind; }

  void ConvertKindEditChange(void* Sender);
  // A program chosen in the open dialog.
  void ConvertAppEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                            const TVtBrowseModalDoneProc& Done);
  void ConversionGetArgs(void* Sender, TUiSpecArgExDynArray& Args);

protected:
  // A command-line bar of the conversion's programs.
  TUiSpecBar* MakeAppBar(const char* Name, int Top);
  bool KindIsApp() const;
  // Before the kind changes (the old kind still set): remember what the
  // program kind's fields hold.
  virtual void RememberAppFields();

  std::int32_t FConvertKind = 0;
  std::string FConvertLoadApp;
};

class TEditFileFormatConversionFrame
    : public TSettingsFrameOf<TEditFileFormatConversionFrame, TFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TEditFileFormatConversionFrame(TComponent* AOwner);

  TUiCheckBox* ConvertNoEditEdit = nullptr;
  TUiLabel* ConvertSaveAppLbl = nullptr;
  TUiSpecBar* ConvertSaveAppEdit = nullptr;

  void Init() override;
  // For program kinds also the editing lock and, without it, the saving
  // command line.
  void Apply() override;
  void EnableControls() override;
  void ConvertKindChanged() override;
  void Resize() override;

protected:
  void RememberAppFields() override;
  // The top below the saving bar, for the pages that add more.
  int Bottom() const;

  bool FConvertNoEdit = false;
  std::string FConvertSaveApp;
};

class TLineFileFormatConversionFrame
    : public TSettingsFrameOf<TLineFileFormatConversionFrame, TEditFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TLineFileFormatConversionFrame(TComponent* AOwner);

  TUiBevel* CodePageBevel = nullptr;
  TUiLabel* CodePageLbl = nullptr;
  TUiCodePageEdit* CodePageEdit = nullptr;
  TUiCheckBox* CtrlZIsEOFEdit = nullptr;

  void Init() override;
  void Apply() override;
  void Resize() override;
};

class TExternalFormatGeneralFrame : public TSettingsFrameOf<TExternalFormatGeneralFrame, TFileFormatGeneralFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TExternalFormatGeneralFrame(TComponent* AOwner);

  TUiLabel* QuickCompareCmdLineLbl = nullptr;
  TUiSpecBar* QuickCompareCmdLineEdit = nullptr;
  TUiLabel* ViewCmdLineLbl = nullptr;
  TUiSpecBar* ViewCmdLineEdit = nullptr;
  TUiLabel* QuickMergeCmdLineLbl = nullptr;
  TUiSpecBar* QuickMergeCmdLineEdit = nullptr;
  TUiLabel* ViewMergeCmdLineLbl = nullptr;
  TUiSpecBar* ViewMergeCmdLineEdit = nullptr;

  void Init() override;
  void Apply() override;
  void Resize() override;

  void CmdLineBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind, const TVtBrowseModalDoneProc& Done);
  void CompareGetArgs(void* Sender, TUiSpecArgExDynArray& Args);
  void MergeGetArgs(void* Sender, TUiSpecArgExDynArray& Args);

private:
  TUiSpecBar* BarOf(int Index) const;
};

// Opens the program-choosing dialog for a command-line bar's browse request.
void DvBrowseProgram(TComponent* Owner, const std::string& Text, const TVtBrowseModalDoneProc& Done);
