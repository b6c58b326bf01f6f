#include "DvState.h"

constinit const TVtPersistentClassRec TFormPosList::ClassRec = VtClassRec<TFormPosList>("TFormPosList");

void TFormPosList::Assign(const TDvFormFacts& Form, const std::string& Name)
{
  const std::string text = FormPosToStr(Form);
  int index;
  if (Find(Name, {}, index)) {
    if (Items(index)->Value == text) return;
    if (text.empty()) Delete(index);
    else Add(Name, text);
  } else if (!text.empty()) {
    Add(Name, text);
  }
}

TDvFormPlacement TFormPosList::AssignTo(const TDvFormFacts& Form, const TDvScreenFacts& Screen,
                                        const std::string& Name) const
{
  int index;
  return StrToFormPos(Find(Name, {}, index) ? Items(index)->Value : std::string(), Form, Screen, true);
}

void TFormPosList::PropsDummy()
{
  TInherited::PropsDummy();
  Add("Dummy", FormPosToStrDummy(0));
  Add("ADummy", FormPosToStrDummy(4));
}
