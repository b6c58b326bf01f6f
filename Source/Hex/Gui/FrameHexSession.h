// The hex comparison's page of the session settings, "Comparison": how the
// sides are aligned and up to which size a file is read into memory instead
// of being kept open. The hex view's session dialog shows it after the file
// sessions' Specs and Format pages (FrameHexSessionPages.h). Also the hex
// file formats' General and Conversion pages.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "FrameFileFormat.h"

class TUiLabel;
class TUiRadioButton;
class TUiSpinEdit;
class THexRules;

inline constexpr TVtResourceString SHexSessionCaption{"framehexsession.scaption", "Comparison"};
inline constexpr TVtResourceString SHexSessionAlignKind{"framehexsession.salignkind", "Alignment:"};
inline constexpr TVtResourceString SHexSessionAlignNone{"framehexsession.salignnone", "&None"};
inline constexpr TVtResourceString SHexSessionAlignFast{"framehexsession.salignfast", "&Fast"};
inline constexpr TVtResourceString SHexSessionAlignComplete{"framehexsession.saligncomplete", "&Complete"};
inline constexpr TVtResourceString SHexSessionInMemoryLimit{
    "framehexsession.sinmemorylimit", "Fi&les up to this size are loaded without file locks:"};
inline constexpr TVtResourceString SHexSessionMB{"framehexsession.smb", "MB"};

class THexSessionFrame : public TSettingsFrameOf<THexSessionFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit THexSessionFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* AlignKindLbl = nullptr;
  TUiRadioButton* AlignNoneEdit = nullptr;
  TUiRadioButton* AlignFastEdit = nullptr;
  TUiRadioButton* AlignCompleteEdit = nullptr;
  TUiLabel* InMemoryLimitLbl = nullptr;
  TUiSpinEdit* InMemoryLimitEdit = nullptr;
  TUiLabel* InMemoryLimitMBLbl = nullptr;

  // Only for hex sessions.
  bool CanAllow() override;
  void Init() override;
  void Apply() override;

private:
  THexRules* Rules() const;
};

// The pages of the hex views' session dialog, in order.
TSettingsFrameClassDynArray HexSessionFrameClasses();

// The hex formats' pages: those of every editable format under the hex help
// keywords.
class THexFormatGeneralFrame : public TSettingsFrameOf<THexFormatGeneralFrame, TFileFormatGeneralFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit THexFormatGeneralFrame(TComponent* AOwner);
};

class THexFormatConversionFrame
    : public TSettingsFrameOf<THexFormatConversionFrame, TEditFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit THexFormatConversionFrame(TComponent* AOwner);
};

// The hex formats' pages after the general one, in order.
TSettingsFrameClassDynArray HexFormatFrameClasses();
