#include "TextSession.h"

#include "TextContent.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "VtMainThread.h"

constinit const TSessionClassRec TTextSession::ClassRec{
    VtClassRecInit<TTextSession>("TTextSession"),
    TSessionClassInfo()
        .SetNoun(nounText)
        .SetRulesClass(&TTextRules::ClassRec)
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TTextContent>())};

TTextSession::~TTextSession()
{
  EditStack().Clear();
}

TTextContent* TTextSession::GetCon(TFileSide Side) const
{
  return static_cast<TTextContent*>(TFileSession::GetCon(Side));
}

TTextFormat* TTextSession::GetFormats(TFileSide Side) const
{
  return dynamic_cast<TTextFormat*>(TFileSession::GetFormats(Side));
}

TTextRules& TTextSession::GetRules() const
{
  return static_cast<TTextRules&>(Rules());
}

bool TTextSession::AllInputFormats(bool (*Setting)(const TTextFormat& Format)) const
{
  bool any = false;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    if (!Supports(side) || (side == fsCenter && GetSpecs(fsCenter).empty())) continue;
    const TTextFormat* format = GetFormats(side);
    if (!format || !Setting(*format)) return false;
    any = true;
  }
  return any;
}

bool TTextSession::GetColBased() const
{
  return AllInputFormats([](const TTextFormat& Format) { return Format.ColBased(); });
}

bool TTextSession::GetLineBased() const
{
  return AllInputFormats([](const TTextFormat& Format) { return Format.LineBased(); });
}

void TTextSession::ConLoaded(TFileSide Side)
{
  if (!VtIsMainThread()) {
    if (TFileContent* content = TFileSession::GetCon(Side)) content->SetLoadedPending();
    return;
  }
  TLineSession::ConLoaded(Side);
}

bool TTextSession::GetHasIgnored() const { return TLineSession::GetHasIgnored() || FMap->GetHasIgnored(); }
