// Outside comparison tools: a file format whose files an outside program
// compares, merges or shows, and the two session kinds that drive that
// program. In a folder comparison they give a file pair's status from the
// program's exit code; a file view for such a pair is never opened: the view
// layer calls ExternalViewData, which hands the pair to the program.
//
// The four templates are command templates as DvFileConvert.h describes
// them: an argument vector, never a shell text. "%1" is the left file,
// "%2" the right one, and for merges "%3" the center and "%4" the output; a
// placeholder's value is always one argument. In a two-way session "%3" and
// "%4" stay as they are written.
#pragma once

#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr TVtResourceString SExternalFormatTitle{"dvexternalsessions.sexternalformat", "External Format"};
inline constexpr TVtResourceString SExternalCompareCaption{"dvexternalsessions.sexternalcompare", "External Compare"};
inline constexpr TVtResourceString SExternalNotExternal{"dvexternalsessions.snotexternal",
                                                        "\"%s\" is no outside-tool comparison"};

// A file format compared by an outside program.
class TExternalFormat : public TVtPersistentOf<TExternalFormat, TBasicFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // The templates' property indexes (the string indexes ToCmdLine takes).
  enum : std::int32_t {
    ipQuickCompareCmdLine = 2,  // the status of a two-way pair
    ipQuickMergeCmdLine = 3,    // the status of a merge
    ipViewCmdLine = 4,          // shows a two-way pair
    ipViewMergeCmdLine = 5,     // shows a merge
  };

  // The template at Index (ipQuickCompareCmdLine to ipViewMergeCmdLine);
  // empty for any other index.
  const std::string& CmdLine(std::int32_t Index) const;
  // Stores Value at Index between the change notices when it differs;
  // nothing for an index outside the templates.
  void SetCmdLine(std::int32_t Index, const std::string& Value);

  const std::string& QuickCompareCmdLine() const { return FCmdLines[0]; }
  const std::string& QuickMergeCmdLine() const { return FCmdLines[1]; }
  const std::string& ViewCmdLine() const { return FCmdLines[2]; }
  const std::string& ViewMergeCmdLine() const { return FCmdLines[3]; }
  void SetQuickCompareCmdLine(const std::string& Value) { SetCmdLine(ipQuickCompareCmdLine, Value); }
  void SetQuickMergeCmdLine(const std::string& Value) { SetCmdLine(ipQuickMergeCmdLine, Value); }
  void SetViewCmdLine(const std::string& Value) { SetCmdLine(ipViewCmdLine, Value); }
  void SetViewMergeCmdLine(const std::string& Value) { SetCmdLine(ipViewMergeCmdLine, Value); }

  // The helper programs of the four templates.
  void GetHelpers(TStringList& List) const override;
  std::int32_t ImageIndex() const override { return 210; }

private:
  std::array<std::string, 4> FCmdLines;
};

// ---------------------------------------------------------------------------
// Sessions

// A file session whose format is an external format: it shows nothing of its
// own and loads no content; the outside program does the work.
class TExternalSession : public TVtPersistentOf<TExternalSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TExternalSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  // The argument vector of the template at Index (TExternalFormat's
  // ipQuickCompareCmdLine to ipViewMergeCmdLine) of the first side, in the
  // order left, right, center, output, that the class supports and whose
  // format has one; "%1" to "%4" (the last two for merges only) stand for
  // the sides' specs. Empty when no such side exists.
  std::vector<std::string> ToCmdLine(std::int32_t Index) const;

  // The file session's jobs; when only the compare status is asked for
  // (genCompareInfo, a folder comparison), the quick compare or quick merge
  // template runs and its exit code gives the status: 0 fcsNoMod, any other
  // fcsSigMod. A program that cannot be started (126, 127) or that ends by
  // a signal raises, as does a cancelled run; an empty template runs nothing.
  void JobsCreate(TJobContext* Context, TJobOptions Options) override;

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

// A two-way pair compared by the outside program.
class TExternalCompareSession : public TVtPersistentOf<TExternalCompareSession, TExternalSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TExternalCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// A merge (every side supported, so its verb is merge) by the outside program.
class TExternalMergeSession : public TVtPersistentOf<TExternalMergeSession, TExternalSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TExternalMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};


// Shows a file pair of a folder comparison in the outside program instead of
// a file view: a session of Data's class (an external one) is made from the
// class defaults; each input side takes Data's entry where it has one, else
// its spec, the output side its spec; the formats are chosen from the specs
// (DirSession, nullptr allowed, lends its masks), and the view template (the
// merge one for a merge class) runs without being waited for. Raises
// EVtException when the class is not an external one or the program cannot
// be started; an empty template runs nothing. Needs the session store
// (SessionManager).
void ExternalViewData(const TFileSessionData& Data, TDirBaseSession* DirSession);
