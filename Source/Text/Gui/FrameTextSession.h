// The file sessions' and formats' shared pages under the text kinds' class
// names and help topics.
#pragma once

#include "FrameFileFormat.h"
#include "FrameFileSession.h"
#include "FrameTextSessionAlignment.h"
#include "FrameTextSessionImportance.h"

// Adds no controls and overrides nothing, so a change to TFileSessionSpecsFrame's behaviour shows
// up here and in the merge variant below.
class TTextSessionSpecsFrame : public TSettingsFrameOf<TTextSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextSessionSpecsFrame(TComponent* AOwner);
};

// Must stay derived from TLineSessionFormatsFrame: the Importance page looks up the Format page by
// that class's record and casts the result to it.
class TTextSessionFormatsFrame : public TSettingsFrameOf<TTextSessionFormatsFrame, TLineSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextSessionFormatsFrame(TComponent* AOwner);
};

class TTextMergeSessionSpecsFrame : public TSettingsFrameOf<TTextMergeSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextMergeSessionSpecsFrame(TComponent* AOwner);
};

class TTextMergeSessionFormatsFrame
    : public TSettingsFrameOf<TTextMergeSessionFormatsFrame, TLineSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextMergeSessionFormatsFrame(TComponent* AOwner);
};

class TTextMergeSessionImportanceFrame
    : public TSettingsFrameOf<TTextMergeSessionImportanceFrame, TTextSessionImportanceFrame> {
public:
  // Hides the record of TTextSessionImportanceFrame, so the class through which ClassRec is named
  // decides which page is meant.
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextMergeSessionImportanceFrame(TComponent* AOwner);
};

// This class does not decide whether the conflict options appear; the inherited Init does, from
// the session's verb.
class TTextMergeSessionAlignmentFrame
    : public TSettingsFrameOf<TTextMergeSessionAlignmentFrame, TTextSessionAlignmentFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextMergeSessionAlignmentFrame(TComponent* AOwner);
};

class TTextFormatGeneralFrame : public TSettingsFrameOf<TTextFormatGeneralFrame, TFileFormatGeneralFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextFormatGeneralFrame(TComponent* AOwner);
};
