/*
 * Holds a few remembered choices, the window positions and the custom colours in one state object,
 * and moves them to and from the settings filer. Window hooks come in through FormPosLoad and
 * FormPosSave, which reach the object through GetDvState, so StateManager must be set before
 * either is called. Positions pass as text through TFormPosList. The colours sit in a plain array
 * outside the published properties, so their reading, writing and change notices are done by hand.
 */
#include "DvState.h"

#include "VtException.h"
#include "VtFormat.h"
#include "VtSettingsFiler.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <string_view>

constinit const TVtPersistentClassRec TFormPosList::ClassRec = VtClassRec<TFormPosList>("TFormPosList");

void TFormPosList::Assign(const TDvFormFacts& Form, const std::string& Name)
{
  const std::string text = FormPosToStr(Form);
  int index;
  // Never empty: there is nothing to remove.
  if (!Find(Name, {}, index) || Items(index)->Value != text) Add(Name, text);
}

TDvFormPlacement TFormPosList::AssignTo(const TDvFormFacts& Form, const TDvScreenFacts& Screen,
                                        const std::string& Name) const
{
  int index;
  // Items(index) is evaluated only when Find succeeds; a name without an entry passes empty text
  // on.
  return StrToFormPos(Find(Name, {}, index) ? Items(index)->Value : std::string(), Form, Screen, true);
}

void TFormPosList::PropsDummy()
{
  TInherited::PropsDummy();
  Add("Dummy", FormPosToStrDummy(0));
  Add("ADummy", FormPosToStrDummy(4));
}

// ---------------------------------------------------------------------------
// TDvState

constinit const TVtPersistentClassRec TDvState::ClassRec = VtClassRec<TDvState>("TDvState", [] {
  // The three defaults repeat the values the constructor sets, so change both together. The custom
  // colours have an index but no entry here; PropsRead and PropsWrite handle them.
  return VtProps(VtBoolsProp("BackupOnSaveKeepReadOnly", ipBackupOnSaveKeepReadOnly).Default(true),
                 VtBoolsProp("BrowseUseProfile", ipBrowseUseProfile).Default(true),
                 VtBoolsProp("FirstStartup", ipFirstStartup).Default(true),
                 VtProp<&TDvState::FFormPositions>("FormPositions"));
});

namespace {

const TPrefsClassRegistration<TDvState> DvStateRegistration(GetStateClasses());

constexpr std::string_view CustomColorsId = "CustomColors";

}  // namespace

TDvState::TDvState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FFormPositions(std::make_unique<TFormPosList>(this))
{
  // Three Booleans, indexes 0 to 2, made before the loop below sets them.
  SetArrayLengths(3, 0, 0, 0);
  for (std::int32_t i : {ipBackupOnSaveKeepReadOnly, ipBrowseUseProfile, ipFirstStartup}) SetBoolsEx(i, true);
}

TDvState::~TDvState() = default;

std::int32_t TDvState::PropIndexOf(const void* Child) const
{
  return Child == FFormPositions.get() ? ipFormPositions : TInherited::PropIndexOf(Child);
}

void TDvState::CustomColorsAssignTo(TStringList& Strings) const
{
  Strings.Clear();
  for (int i = 0; i < CustomColorCount; ++i)
    Strings.Add(Format("Color%s=%.6X", {std::string(1, static_cast<char>('A' + i)), FCustomColors[static_cast<std::size_t>(i)]}));
}

void TDvState::CustomColorsAssign(const TStringList& Strings)
{
  // Becomes true at the first slot that differs, so the opening notice comes before the first
  // write, and equal colours raise no notice at all.
  bool changing = false;
  const int count = std::min(Strings.Count(), CustomColorCount);
  for (int i = 0; i < count; ++i) {
    const std::string& line = Strings.Strings(i);
    const std::size_t eq = line.find('=');
    std::int32_t color;
    // The "$" makes the text hexadecimal. The slot comes from the line's place, not its letter: a
    // second line "ColorB=0000FF" is read as "$0000FF" and puts 255 in slot 1. A line without "="
    // is parsed whole.
    if (!TryStrToInt("$" + line.substr(eq == std::string::npos ? 0 : eq + 1), color)) continue;
    TColor& slot = FCustomColors[static_cast<std::size_t>(i)];
    if (color == slot) continue;
    if (!changing) PropChanging(ipCustomColors, true);
    changing = true;
    slot = color;
  }
  if (changing) PropChanging(ipCustomColors, false);
}

void TDvState::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  Filer.Find(std::string(CustomColorsId));
  Filer.Down();
  bool changing = false;
  for (int i = 0; i < CustomColorCount; ++i) {
    // PropsWrite passes the same default 0, so a slot it left out reads back as 0 and replaces a
    // colour held before.
    const TColor color = Filer.ReadColor(VtIntToId(i), 0);
    TColor& slot = FCustomColors[static_cast<std::size_t>(i)];
    if (color == slot) continue;
    if (!changing) PropChanging(ipCustomColors, true);
    changing = true;
    slot = color;
  }
  Filer.Up();
  if (changing) PropChanging(ipCustomColors, false);
}

void TDvState::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  Filer.Find(std::string(CustomColorsId));
  Filer.Down();
  for (int i = 0; i < CustomColorCount; ++i) Filer.WriteColor(VtIntToId(i), FCustomColors[static_cast<std::size_t>(i)], 0);
  Filer.WriteSort();
  Filer.Up();
}

void TDvState::PropsDummy()
{
  TInherited::PropsDummy();
  SetBools(ipFirstStartup, false);
}

TDvState& GetDvState()
{
  if (!StateManager) throw EVtAssertionFailed("no state manager");
  return GetInstance<TDvState>(*StateManager);
}

TDvFormPlacement FormPosLoad(const TDvFormFacts& Form, const TDvScreenFacts& Screen, const std::string& Name)
{
  return GetDvState().FormPositions().AssignTo(Form, Screen, Name);
}

void FormPosSave(const TDvFormFacts& Form, const std::string& Name)
{
  TDvState& state = GetDvState();
  state.FormPositions().Assign(Form, Name);
  // Called even when Assign found the position unchanged.
  state.Save(true);
}
