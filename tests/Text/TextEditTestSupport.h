// What the edit tests of the map and the merge output share: a session over
// real files compared by its own queued jobs (editing is then allowed as in
// the application), and the text of a line list with its endings written.
#pragma once

#include "../TestFiles.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "TextContent.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtLineParse.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Writes each given side's text to a file named after the side and Id, opens
// a session of Class over them (the quick aligner) and waits for its jobs.
// Texts: left, right, center, output (nullptr: the side is not set).
inline std::unique_ptr<TTextSession> TextEditTestOpen(const TTestFolder& Folder, TSessionClass Class,
                                                      const std::string& Id,
                                                      const std::array<const std::string*, 4>& Texts)
{
  std::unique_ptr<TSession> made = Class->CreateSession();
  std::unique_ptr<TTextSession> session(static_cast<TTextSession*>(made.release()));
  TLineAlignDef def = session->GetRules().AlignDef();
  def.AlignKind = alignQuick;
  session->GetRules().SetAlignDef(def);
  static const char* const names[] = {"l", "r", "c", "o"};
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    if (!Texts[side]) continue;
    const std::string file = Folder.File(names[side] + Id);
    if (side != fsOutput) WriteTestFile(file, *Texts[side]);
    session->SetSpecs(side, file);
  }
  session->ProcessChanges();
  session->ChangesContext()->WaitFor();
  return session;
}

inline std::string TextEditTestListText(TTextConLineList& List)
{
  std::string text;
  for (std::int32_t i = 0; i < List.GetCount(); ++i) {
    const TVtLine& line = *List.GetItems(i);
    text += line.Text;
    text += line.Ending == leCRLF ? "\r\n" : line.Ending == leLF ? "\n" : line.Ending == leCR ? "\r" : "";
  }
  return text;
}
