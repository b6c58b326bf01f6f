// File sessions: the comparison of single files (text, table, pictures, ...).
//
// This unit holds the base that folder sessions need of a file session and
// nothing more: the link to the folder session a file comparison was opened
// from, the location of each side, and the "Specs" element through which a
// session's sides are stored. The full file session (contents, formats,
// jobs, saving) extends this class in a later unit; the kinds derive from it.
//
// A file session's property indices continue TSession's: 15 to 18 are the
// specs of the sides fsLeft to fsOutput (titles and version-control specs
// follow from 19 and 23).
#pragma once

#include "DvSessions.h"
#include "DvWorkspaces.h"

#include <array>
#include <string>

class TVtSettingsFiler;

class TFileSession : public TVtPersistentOf<TFileSession, TSession> {
public:
  static const TSessionClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Leaves its folder session.
  ~TFileSession() override;

  // Integers rather than an enumeration, so that "ipSpecs + side" needs no cast.
  static constexpr std::int32_t ipSpecs = 15, ipTitles = 19, ipVcsSpecs = 23, ipFileSessionLast = 26;

  // The folder session the comparison was opened from, or nullptr. Setting
  // it moves the session from the old folder session's open file sessions
  // to the new one's.
  TDirBaseSession* Dir() const { return FDir; }
  void SetDir(TDirBaseSession* Value);

  // The location of a side. A new spec is announced as index ipSpecs + side.
  const std::string& GetSpecs(TFileSide Side) const { return FSpecs[Side]; }
  void SetSpecs(TFileSide Side, const std::string& Value);
  // The specs of the sides the class supports (the others empty).
  TFileStringArray GetSpecArray() const;
  // Sets the spec of every side the class supports.
  void SetSpecArray(const TFileStringArray& Specs);

  // The element "Specs" below the filer's current level with the children
  // "Left", "Right", "Center" and "Output"; missing values are empty.
  static TFileStringArray ReadSpecs(TVtSettingsFiler& Filer);
  // Writes Specs there: empty values are left out, the children sorted.
  static void WriteSpecs(TVtSettingsFiler& Filer, const TFileStringArray& Specs);

  // Loads the class's saved defaults (the program's own with
  // ProgramDefaults, or when none are saved), under the session store's lock.
  void LoadDefaults(bool ProgramDefaults);

  // Specs are stored unless DefaultsMode; the output spec only while the
  // merge side is msOutput.
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  friend class TDirBaseSession;
  // The folder session is going away: forget it and tell the view that every
  // side's caption may change.
  void DirDestroying();
  // Which sides are stored: the supported ones, the output only while the
  // merge side is msOutput.
  bool SpecStored(TFileSide Side) const;

  TDirBaseSession* FDir = nullptr;
  TFileStringArray FSpecs;
};

using TFileSessionClass = const TSessionClassRec*;

// Side names of the stored "Specs" element: "Left", "Right", "Center", "Output".
inline constexpr std::string_view FileSideSpecNames[] = {"Left", "Right", "Center", "Output"};
