// The Replacements page of picture sessions: the list of colour
// replacements, each shown as the colour on the left and on the right with
// an arrow from the source side. New, Clone and Edit open the replacement
// dialog, Delete removes the selected rows; Control+Up and Control+Down and
// dragging move rows. The page works on its own copy of the list, which
// reaches the session's rules only through Apply.
#pragma once

#include "DlgSession.h"
#include "FrameFileFormat.h"
#include "FrameFileSession.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPixReplacementList;
class TPixSession;
class TRuleTable;
class TUiListTable;

inline constexpr TVtResourceString SPixReplacementsCaption{"framepixsessionreplacements.scaption", "Replacements"};
inline constexpr TVtResourceString SPixReplacementsLeft{"framepixsessionreplacements.sleft", "Left"};
inline constexpr TVtResourceString SPixReplacementsRight{"framepixsessionreplacements.sright", "Right"};

// The file sessions' Specs and Formats pages with the picture pages' help.
class TPixSessionSpecsFrame : public TSettingsFrameOf<TPixSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixSessionSpecsFrame(TComponent* AOwner);
};

class TPixSessionFormatsFrame : public TSettingsFrameOf<TPixSessionFormatsFrame, TFileSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixSessionFormatsFrame(TComponent* AOwner);
};

// The picture formats' pages: those of every convertible format under the
// picture help keywords.
class TPixFormatGeneralFrame : public TSettingsFrameOf<TPixFormatGeneralFrame, TFileFormatGeneralFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixFormatGeneralFrame(TComponent* AOwner);
};

class TPixFormatConversionFrame
    : public TSettingsFrameOf<TPixFormatConversionFrame, TFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixFormatConversionFrame(TComponent* AOwner);
};

// The picture formats' pages after the general one, in order.
TSettingsFrameClassDynArray PixFormatFrameClasses();

class TPixSessionReplacementsFrame : public TSettingsFrameOf<TPixSessionReplacementsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixSessionReplacementsFrame(TComponent* AOwner);
  ~TPixSessionReplacementsFrame() override;

  TRuleTable* Rules = nullptr;
  TUiListTable* ReplacementsTable = nullptr;

  // The page's working copy.
  TPixReplacementList& Working() const { return *FWorking; }

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

private:
  TPixSession* PixSession() const;

  std::unique_ptr<TPixReplacementList> FWorking;
};
