// The class description of the text sessions that tests define: text sides
// in text formats under text rules, left and right supported.
#pragma once

#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvSessions.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSessionState.h"

#include <string_view>

constexpr TSessionClassInfo TextTestSessionInfo(TVtResourceString Caption, std::string_view Title)
{
  return TSessionClassInfo()
      .SetCaption(Caption)
      .SetTitleEn(Title)
      .SetNoun(nounText)
      .SetStateClass(&TTextCompareSessionState::ClassRec)
      .SetRulesClass(&TTextRules::ClassRec)
      .SetFormatClass(&TTextFormat::ClassRec)
      .SetContentClass(FileContentClass<TTextContent>())
      .SetFileSides({fsLeft, fsRight});
}
