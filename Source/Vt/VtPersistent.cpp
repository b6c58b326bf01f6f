/*
 * Saves, loads, copies, compares and resets objects through tables of property records instead of
 * code written per class. A class record merges its parent's table with its own properties on
 * first use. TVtPersistent walks that table and hands each supported property to a
 * TVtSettingsFiler according to its kind. Assign and Equals are built on the same save and load,
 * so a psNever property is neither copied nor compared. TVtPersistentParent adds indexed values
 * whose setters announce a change before and after it, and passes announcements and the modified
 * flag to its owner.
 */
#include "VtPersistent.h"

#include "VtFormat.h"
#include "VtPersistentList.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <charconv>

namespace {

// The value of a stored identifier-table integer: identifier, else number, else Default.
std::int32_t IdentIntOfStr(const std::string& Text, TVtIdentMap Idents, std::int32_t Default)
{
  // Left unset on purpose: it is returned only after one of the two conversions has succeeded.
  std::int32_t value;
  if (VtIdentToInt(Text, value, Idents) || TryStrToInt(Text, value)) return value;
  return Default;
}

// Being noreturn, it lets callers use the looked-up property right after their null check.
[[noreturn]] void RaiseUnknownProp(std::string_view ClassName, std::string_view PropName)
{
  throw EVtException(Format("Unknown property: %s.%s", {std::string(ClassName), std::string(PropName)}));
}

// For psTest the answer depends on the object's present state, so it can differ between two calls.
bool IsStoredNow(const TVtPersistent& Obj, const TVtPropInfo& Prop)
{
  switch (Prop.Stored) {
    case psAlways: return true;
    case psNever: return false;
    case psTest: return Prop.StoredFunc(Obj, Prop.Index);
  }
  return false;
}

// V must be exactly the type the getter writes through the untyped pointer, since nothing checks
// it. Ordinals of every kind, pkBool included, travel as std::int32_t.
template <typename V>
V GetAs(const TVtPersistent& Obj, const TVtPropInfo& Prop)
{
  V value{};
  Prop.Get(Obj, Prop.Index, &value);
  return value;
}

// The setter receives the address of Value, under the same exact-type rule as GetAs.
template <typename V>
void SetAs(TVtPersistent& Obj, const TVtPropInfo& Prop, const V& Value)
{
  Prop.Set(Obj, Prop.Index, &Value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Identifier tables and erased access

bool VtIntToIdent(std::int32_t Value, std::string& Ident, TVtIdentMap Map)
{
  // The first entry wins when several names share a value, so the order of the table decides which
  // name is saved. Ident stays untouched when nothing matches.
  for (const TVtIdentMapEntry& e : Map)
    if (e.Value == Value) {
      Ident = e.Name;
      return true;
    }
  return false;
}

bool VtIdentToInt(std::string_view Ident, std::int32_t& Value, TVtIdentMap Map)
{
  for (const TVtIdentMapEntry& e : Map)
    if (VtAsciiSameText(e.Name, Ident)) {
      Value = e.Value;
      return true;
    }
  return false;
}

std::int32_t VtGetOrdProp(const TVtPersistent& Obj, const TVtPropInfo& Prop) { return GetAs<std::int32_t>(Obj, Prop); }
void VtSetOrdProp(TVtPersistent& Obj, const TVtPropInfo& Prop, std::int32_t Value) { SetAs(Obj, Prop, Value); }
double VtGetFloatProp(const TVtPersistent& Obj, const TVtPropInfo& Prop) { return GetAs<double>(Obj, Prop); }
void VtSetFloatProp(TVtPersistent& Obj, const TVtPropInfo& Prop, double Value) { SetAs(Obj, Prop, Value); }
std::int64_t VtGetInt64Prop(const TVtPersistent& Obj, const TVtPropInfo& Prop) { return GetAs<std::int64_t>(Obj, Prop); }
void VtSetInt64Prop(TVtPersistent& Obj, const TVtPropInfo& Prop, std::int64_t Value) { SetAs(Obj, Prop, Value); }
std::string VtGetStrProp(const TVtPersistent& Obj, const TVtPropInfo& Prop) { return GetAs<std::string>(Obj, Prop); }
void VtSetStrProp(TVtPersistent& Obj, const TVtPropInfo& Prop, const std::string& Value) { SetAs(Obj, Prop, Value); }
TStringList* VtGetStringsProp(const TVtPersistent& Obj, const TVtPropInfo& Prop) { return GetAs<TStringList*>(Obj, Prop); }
TVtPersistent* VtGetObjProp(const TVtPersistent& Obj, const TVtPropInfo& Prop) { return GetAs<TVtPersistent*>(Obj, Prop); }

bool VtPropImpl::StoredByIndex(const TVtPersistent& Obj, std::int32_t Index)
{
  // The cast is unchecked: this test may only be attached to properties of classes derived from
  // TVtPersistentParent.
  return static_cast<const TVtPersistentParent&>(Obj).IsPropStored(Index);
}

// ---------------------------------------------------------------------------
// Class records

std::unique_ptr<TVtPersistent> TVtPersistentClassRec::Create(TVtPersistent* Owner) const
{
  // A record without a factory marks an abstract class. Owner is only handed to the new object;
  // the memory belongs to the caller through the returned pointer.
  if (!Factory) throw EVtException(Format("Cannot create an object of the abstract class %s", {std::string(ClassName)}));
  return std::unique_ptr<TVtPersistent>(Factory(Owner));
}

void TVtPersistentClassRec::Build() const
{
  // Runs once per record even when several threads ask at the same time. The parent has its own
  // flag, so building it from in here cannot block on this one.
  std::call_once(FBuilt, [this] {
    if (Parent) {
      const auto inherited = Parent->Table();
      FTable.assign(inherited.begin(), inherited.end());
    }
    for (const TVtPropInfo& prop : Props) {
      // A redeclared property takes the place of the inherited one, which keeps the saving order
      // stable: a parent table of A, B and own properties B, C give A, own B, C.
      auto it = std::find_if(FTable.begin(), FTable.end(), [&](PVtPropInfo P) { return P->Name == prop.Name; });
      if (it != FTable.end()) *it = &prop;
      else FTable.push_back(&prop);
    }
    // FTable keeps the declaration order for reading and writing, while this sorted copy exists
    // only for the binary search in Find.
    FByName = FTable;
    std::sort(FByName.begin(), FByName.end(), [](PVtPropInfo A, PVtPropInfo B) { return A->Name < B->Name; });
  });
}

std::span<const PVtPropInfo> TVtPersistentClassRec::Table() const
{
  Build();
  return FTable;
}

PVtPropInfo TVtPersistentClassRec::Find(std::string_view Name) const
{
  Build();
  auto it = std::lower_bound(FByName.begin(), FByName.end(), Name, [](PVtPropInfo P, std::string_view N) { return P->Name < N; });
  // lower_bound answers the first name not less than Name, which may be a different one, hence the
  // equality test. The comparison is case-sensitive.
  return it != FByName.end() && (*it)->Name == Name ? *it : nullptr;
}

bool TVtPersistentClassRec::InheritsFrom(TVtPersistentClass Class) const
{
  // The walk starts at this record, so a class counts as inheriting from itself. Records are
  // compared by address, not by name.
  for (TVtPersistentClass c = this; c; c = c->Parent)
    if (c == Class) return true;
  return false;
}

PVtPropInfo VtGetPropInfo(TVtPersistentClass Class, std::string_view Name) { return Class->Find(Name); }

bool VtIsStoredExists(const TVtPropInfo& PropInfo) { return PropInfo.Stored == psTest; }

bool VtSupports(const TVtPropInfo& PropInfo)
{
  // An object property must have no setter, because its object is read and written in place; every
  // other kind needs both a getter and a setter.
  return PropInfo.Get && (PropInfo.IsObject() ? !PropInfo.Set : PropInfo.Set != nullptr);
}

std::string VtUnsupportedTypeStr(std::string_view ClassName, const TVtPropInfo& PropInfo)
{
  return Format(VtLoadResString(SUnsupportedType), {std::string(ClassName), std::string(PropInfo.Name)});
}

// ---------------------------------------------------------------------------
// TVtPersistent

constinit const TVtPersistentClassRec TVtPersistent::ClassRec{
    "TVtPersistent", nullptr, {}, [](TVtPersistent* Owner) -> TVtPersistent* { return new TVtPersistent(Owner); }};

void TVtPersistent::Assign(const TVtPersistent& Source)
{
  // The copy goes through a temporary settings tree. Between different classes this object's own
  // values are written first, so that a property the source lacks is read back with its present
  // value. The source is then written over them with WriteAll set, so that its default values also
  // replace what is already there.
  TVtSettingsTree junk("junk");
  const bool otherClass = ClassType() != Source.ClassType();
  if (otherClass) SaveEx(&junk, true);
  Source.SaveEx(&junk, otherClass);
  LoadEx(&junk);
}

bool TVtPersistent::Equals(const TVtPersistent& Other) const
{
  // Both trees get the same root name, so only the saved properties can make them differ.
  TVtSettingsTree mine("junk"), theirs("junk");
  SaveEx(&mine, false);
  Other.SaveEx(&theirs, false);
  return mine.Equals(&theirs);
}

void TVtPersistent::LoadEx(TVtXMLElement* Node, TVtXMLElement* BaseNode)
{
  TVtSettingsFiler filer(Node);
  // Kept in this scope because the filer is given just a raw pointer, which has to stay valid
  // until PropsRead is done.
  std::unique_ptr<TVtSettingsFiler> base;
  if (BaseNode) {
    base = std::make_unique<TVtSettingsFiler>(BaseNode);
    filer.SetBase(base.get());
  }
  PropsRead(filer);
}

void TVtPersistent::SaveEx(TVtXMLElement* Node, bool WriteAll, TVtXMLElement* BaseNode) const
{
  TVtSettingsFiler filer(Node);
  std::unique_ptr<TVtSettingsFiler> base;
  if (BaseNode) {
    base = std::make_unique<TVtSettingsFiler>(BaseNode);
    filer.SetBase(base.get());
  }
  // Has to be set before PropsWrite, which does the writing. Lists are left out of the sorting
  // that follows it, so their elements stay in the order written.
  filer.SetWriteAll(WriteAll);
  PropsWrite(filer);
  // Node is gone when removing a default emptied it.
  if (!dynamic_cast<const TVtPersistentList*>(this) && filer.GetCurParent()->Node) filer.WriteSort();
}

void TVtPersistent::PropsRead(TVtSettingsFiler& Filer)
{
  // The table lists inherited properties too, so one walk covers the whole class. Properties
  // marked psNever match neither pass and keep their values.
  const auto table = ClassType()->Table();
  // Properties with a stored test come second, so that the test sees the
  // values it depends on.
  for (PVtPropInfo prop : table)
    if (prop->Stored == psAlways && VtSupports(*prop)) ReadProp(Filer, *prop, std::string(prop->Name));
  // The test is asked again for each property, so it also sees the values that earlier properties
  // of this second pass have just received.
  for (PVtPropInfo prop : table)
    if (prop->Stored == psTest && VtSupports(*prop) && prop->StoredFunc(*this, prop->Index))
      ReadProp(Filer, *prop, std::string(prop->Name));
}

void TVtPersistent::PropsWrite(TVtSettingsFiler& Filer) const
{
  for (PVtPropInfo prop : ClassType()->Table()) {
    // These are skipped without touching an element of that name, unlike a property whose test
    // fails, which has its element deleted.
    if (prop->Stored == psNever || !VtSupports(*prop)) continue;
    const std::string name(prop->Name);
    if (IsStoredNow(*this, *prop)) WriteProp(Filer, *prop, name);
    else Filer.WriteDelete(name);  // no stale value from an earlier save
  }
}

// Reads one property whatever its Stored setting, so a class can load by hand what PropsRead
// leaves out. An unknown name raises, while an unsupported property is passed over silently. An
// empty ElementName means the element is called like the property.
void TVtPersistent::PropRead(TVtSettingsFiler& Filer, std::string_view PropName, std::string_view ElementName)
{
  PVtPropInfo prop = ClassType()->Find(PropName);
  if (!prop) RaiseUnknownProp(ClassName(), PropName);
  if (VtSupports(*prop)) ReadProp(Filer, *prop, std::string(ElementName.empty() ? PropName : ElementName));
}

void TVtPersistent::PropWrite(TVtSettingsFiler& Filer, std::string_view PropName, std::string_view ElementName) const
{
  PVtPropInfo prop = ClassType()->Find(PropName);
  if (!prop) RaiseUnknownProp(ClassName(), PropName);
  if (VtSupports(*prop)) WriteProp(Filer, *prop, std::string(ElementName.empty() ? PropName : ElementName));
}

// Goes through the setter, so whatever the setter does on a change also happens on a reset.
void TVtPersistent::PropReset(std::string_view PropName)
{
  PVtPropInfo prop = ClassType()->Find(PropName);
  if (!prop) RaiseUnknownProp(ClassName(), PropName);
  if (VtSupports(*prop)) ResetProp(*prop);
}

void TVtPersistent::ReadProp(TVtSettingsFiler& Filer, const TVtPropInfo& Prop, const std::string& ElementName)
{
  // Ordinal defaults come from the property record; the other kinds ask the Get...PropDefault
  // methods by name. The default is passed with each read, so loading also resets properties the
  // node does not hold.
  const std::int32_t def = Prop.OrdDefault();
  switch (Prop.Kind) {
    case pkInteger: VtSetOrdProp(*this, Prop, Filer.ReadInt(ElementName, def)); break;
    case pkColor: VtSetOrdProp(*this, Prop, Filer.ReadColor(ElementName, def)); break;
    // Read as text because the element may hold either an identifier or a plain number.
    case pkIdentInt: {
      const std::string text = Filer.ReadStr(ElementName, "");
      VtSetOrdProp(*this, Prop, IdentIntOfStr(text, Prop.Idents, def));
      break;
    }
    // The bounds passed here and for pkWChar are those of an 8-bit and a 16-bit character, as the
    // property itself is a wider integer.
    case pkChar: VtSetOrdProp(*this, Prop, Filer.ReadIntEx(ElementName, def, 0, 255)); break;
    case pkWChar: VtSetOrdProp(*this, Prop, Filer.ReadIntEx(ElementName, def, 0, 65535)); break;
    case pkBool: VtSetOrdProp(*this, Prop, Filer.ReadBool(ElementName, def != 0)); break;
    case pkEnum: VtSetOrdProp(*this, Prop, Filer.ReadEnum(ElementName, *Prop.TypeInfo, def)); break;
    case pkSet:
      VtSetOrdProp(*this, Prop, static_cast<std::int32_t>(Filer.ReadSet(ElementName, *Prop.TypeInfo, static_cast<std::uint32_t>(def))));
      break;
    case pkFloat: VtSetFloatProp(*this, Prop, Filer.ReadFloat(ElementName, GetFloatPropDefault(Prop.Name))); break;
    case pkDateTime: {
      const std::string text = Filer.ReadStr(ElementName, "");
      // Two notations are accepted: the digit string WriteProp produces, and a plain
      // floating-point number, with the declared default when the text is neither.
      VtSetFloatProp(*this, Prop, IsDateTimeDigitStr(text) ? DateTimeOfDigitStr(text)
                                                           : VtStrToFloatDef(text, GetFloatPropDefault(Prop.Name)));
      break;
    }
    case pkString: VtSetStrProp(*this, Prop, Filer.ReadStr(ElementName, GetStrPropDefault(Prop.Name))); break;
    case pkInt64: VtSetInt64Prop(*this, Prop, Filer.ReadInt64(ElementName, GetInt64PropDefault(Prop.Name))); break;
    case pkStrings:
      // The list is filled in place and never replaced; a null list is skipped, as is a null
      // object below.
      if (TStringList* list = VtGetStringsProp(*this, Prop))
        list->SetText(Filer.ReadStrListText(ElementName, GetStrPropDefault(Prop.Name)));
      break;
    case pkObject:
      if (TVtPersistent* obj = VtGetObjProp(*this, Prop)) Filer.ReadObj(ElementName, *obj);
      break;
  }
}

// Mirror of ReadProp: each kind must be written in a form its reader understands and with the same
// default, or a value skipped as default would load as something else.
void TVtPersistent::WriteProp(TVtSettingsFiler& Filer, const TVtPropInfo& Prop, const std::string& ElementName) const
{
  const std::int32_t def = Prop.OrdDefault();
  switch (Prop.Kind) {
    case pkInteger:
    case pkChar: Filer.WriteInt(ElementName, VtGetOrdProp(*this, Prop), def); break;
    case pkColor: Filer.WriteColor(ElementName, VtGetOrdProp(*this, Prop), def); break;
    case pkIdentInt: {
      const std::int32_t value = VtGetOrdProp(*this, Prop);
      std::string text;
      // A value without an identifier is saved as its number: 7 with no entry in the table becomes
      // "7", which IdentIntOfStr converts back.
      if (!VtIntToIdent(value, text, Prop.Idents)) text = std::to_string(value);
      // The base's value, identifier or number, is the default.
      const std::int32_t baseDef = Filer.Base() ? IdentIntOfStr(Filer.Base()->ReadStr(ElementName, ""), Prop.Idents, def) : def;
      Filer.WriteVal(ElementName, text, value == baseDef);
      break;
    }
    case pkWChar:
      // The ordinal is narrowed to 16 bits, the range pkWChar is read with.
      Filer.WriteCharW(ElementName, static_cast<char16_t>(VtGetOrdProp(*this, Prop)), static_cast<char16_t>(def));
      break;
    case pkBool: Filer.WriteBool(ElementName, VtGetOrdProp(*this, Prop) != 0, def != 0); break;
    case pkEnum: Filer.WriteEnum(ElementName, *Prop.TypeInfo, VtGetOrdProp(*this, Prop), def); break;
    case pkSet:
      Filer.WriteSet(ElementName, *Prop.TypeInfo, static_cast<std::uint32_t>(VtGetOrdProp(*this, Prop)),
                     static_cast<std::uint32_t>(def));
      break;
    case pkFloat: Filer.WriteFloat(ElementName, VtGetFloatProp(*this, Prop), GetFloatPropDefault(Prop.Name)); break;
    case pkDateTime: {
      // Only the empty time counts as default, whatever the declared default.
      const double value = VtGetFloatProp(*this, Prop);
      Filer.WriteVal(ElementName, DateTimeToDigitStr(value), value == 0);
      break;
    }
    case pkString: Filer.WriteStr(ElementName, VtGetStrProp(*this, Prop), GetStrPropDefault(Prop.Name)); break;
    case pkInt64: Filer.WriteInt64(ElementName, VtGetInt64Prop(*this, Prop), GetInt64PropDefault(Prop.Name)); break;
    case pkStrings:
      if (TStringList* list = VtGetStringsProp(*this, Prop)) {
        Filer.WriteStrListText(ElementName, list->Text(), GetStrPropDefault(Prop.Name));
        Filer.WriteCleanup();
      }
      break;
    case pkObject:
      if (TVtPersistent* obj = VtGetObjProp(*this, Prop)) {
        Filer.WriteObj(ElementName, *obj);
        Filer.WriteCleanup();
      }
      break;
  }
}

// Sets a property to the same defaults that ReadProp falls back on. Objects are left as they are,
// so a caller who wants their properties reset must do it on the object.
void TVtPersistent::ResetProp(const TVtPropInfo& Prop)
{
  switch (Prop.Kind) {
    case pkInteger:
    case pkColor:
    case pkIdentInt:
    case pkChar:
    case pkWChar:
    case pkBool:
    case pkEnum:
    case pkSet: VtSetOrdProp(*this, Prop, Prop.OrdDefault()); break;
    case pkFloat:
    case pkDateTime: VtSetFloatProp(*this, Prop, GetFloatPropDefault(Prop.Name)); break;
    case pkString: VtSetStrProp(*this, Prop, GetStrPropDefault(Prop.Name)); break;
    case pkInt64: VtSetInt64Prop(*this, Prop, GetInt64PropDefault(Prop.Name)); break;
    case pkStrings:
      if (TStringList* list = VtGetStringsProp(*this, Prop)) list->SetText(GetStrPropDefault(Prop.Name));
      break;
    case pkObject: break;
  }
}

// Gives times, empty string lists and, by recursion, nested objects some content; other kinds keep
// their values. A list that already has lines is not changed.
void TVtPersistent::PropsDummy()
{
  for (PVtPropInfo prop : ClassType()->Table()) {
    if (!VtSupports(*prop) || !IsStoredNow(*this, *prop)) continue;
    if (prop->Kind == pkDateTime) {
      VtSetFloatProp(*this, *prop, VtDummyTime());
    } else if (prop->Kind == pkStrings) {
      TStringList* list = VtGetStringsProp(*this, *prop);
      if (list && list->Count() == 0) list->Add("Dummy");
    } else if (prop->Kind == pkObject) {
      if (TVtPersistent* obj = VtGetObjProp(*this, *prop)) obj->PropsDummy();
    }
  }
}

// Writes the present values with WriteAll set and no base. It does not call PropsDummy, so any
// filling has to happen beforehand.
void TVtPersistent::SaveDummy(TVtXMLElement* Node) const { SaveEx(Node, true, nullptr); }

// Climbs the chain of owners: the owner's ChildChanging calls its own Changing, and so on until an
// object has no owner. TVtPersistentParent overrides the step to turn it into a property path.
void TVtPersistent::Changing(bool AChanging)
{
  if (FOwner) FOwner->ChildChanging(this, AChanging);
}

void TVtPersistent::ChildChanging(const void* /*Child*/, bool AChanging) { Changing(AChanging); }

// These three supply the defaults of the kinds OrdDefault does not cover. Reading, writing and
// resetting all ask them, so a different answer changes both what counts as default when saving
// and what a missing element loads as.
double TVtPersistent::GetFloatPropDefault(std::string_view /*Name*/) const { return 0.0; }
std::int64_t TVtPersistent::GetInt64PropDefault(std::string_view /*Name*/) const { return 0; }
std::string TVtPersistent::GetStrPropDefault(std::string_view /*Name*/) const { return {}; }

void TVtPersistent::RegisterStrList(TVtStringList& List)
{
  // Assigning replaces any handlers the list had. They are bound to this object, so the list must
  // not change after the object is gone.
  List.OnChanging = VtMethod<&TVtPersistent::SomethingChanging>(this);
  List.OnChange = VtMethod<&TVtPersistent::SomethingChanged>(this);
}

// ---------------------------------------------------------------------------
// TVtPersistentParent

constinit const TVtPersistentClassRec TVtPersistentParent::ClassRec = VtClassRec<TVtPersistentParent>("TVtPersistentParent");

void TVtPersistentParent::SetModified(bool Value)
{
  // Also ends the recursion: climbing or descending stops at the first object already in the
  // wanted state.
  if (FModified == Value) return;
  FModified = Value;
  // Setting spreads upward, since an owner with a modified child is itself modified; clearing
  // spreads downward to the children. ModifiedChanged runs last, so by then the related objects
  // have been updated and have sent their own notices.
  if (Value) {
    if (auto owner = dynamic_cast<TVtPersistentParent*>(Owner())) owner->SetModified(true);
  } else {
    PropsUnmodified();
  }
  ModifiedChanged();
}

void TVtPersistentParent::SetBools(std::int32_t Index, bool Value)
{
  // An equal value causes no announcement and no modified flag. Otherwise the true and false calls
  // enclose the store, so listeners can still see the old value in the first and the new one in
  // the second. The other setters follow the same pattern.
  if (Bools(Index) == Value) return;
  PropChanging(Index, true);
  SetBoolsEx(Index, Value);
  PropChanging(Index, false);
}

void TVtPersistentParent::SetColors(std::int32_t Index, TColor Value)
{
  if (Colors(Index) == Value) return;
  PropChanging(Index, true);
  SetColorsEx(Index, Value);
  PropChanging(Index, false);
}

void TVtPersistentParent::SetInts(std::int32_t Index, std::int32_t Value)
{
  if (Ints(Index) == Value) return;
  PropChanging(Index, true);
  SetIntsEx(Index, Value);
  PropChanging(Index, false);
}

void TVtPersistentParent::SetStrs(std::int32_t Index, const std::string& Value)
{
  if (Strs(Index) == Value) return;
  PropChanging(Index, true);
  SetStrsEx(Index, Value);
  PropChanging(Index, false);
}

// Clamping comes before the comparison in SetInts, so setting -5 where 0 is stored counts as no
// change.
void TVtPersistentParent::SetUInts(std::int32_t Index, std::int32_t Value) { SetInts(Index, std::max(Value, 0)); }
void TVtPersistentParent::SetPosInts(std::int32_t Index, std::int32_t Value) { SetInts(Index, std::max(Value, 1)); }
void TVtPersistentParent::SetPcts(std::int32_t Index, std::int32_t Value) { SetInts(Index, MaxMin(100, 0, Value)); }
void TVtPersistentParent::SetRatios(std::int32_t Index, std::int32_t Value) { SetInts(Index, MaxMin(1000, 0, Value)); }

void TVtPersistentParent::PropChanging(std::int32_t Index, bool AChanging) { PropChanging(TVtIntegerDynArray{Index}, AChanging); }

// Path leads from this object down to the changed property. Each change is announced here first
// and then to the owner, with this object's index in front: for property 4 of an object that is
// its owner's property 2, the owner receives 2, 4.
void TVtPersistentParent::PropChanging(const TVtIntegerDynArray& Path, bool AChanging)
{
  PropChangingEx(Path, AChanging);
  // Only the closing call marks the object, and only when PropModified agrees for the first path
  // element. The flag is set directly because SetModified would mark the owner without asking the
  // owner's own PropModified, which happens below.
  if (!AChanging && !FModified && !Path.empty() && PropModified(Path[0])) {
    FModified = true;
    ModifiedChanged();
  }
  if (auto owner = dynamic_cast<TVtPersistentParent*>(Owner())) {
    TVtIntegerDynArray path;
    path.reserve(Path.size() + 1);
    path.push_back(owner->PropIndexOf(this));
    path.insert(path.end(), Path.begin(), Path.end());
    owner->PropChangingEx(path, AChanging);
    if (!AChanging && !owner->Modified() && owner->PropModified(path[0])) owner->SetModified(true);
  } else if (Owner()) {
    Owner()->Changing(AChanging);
  }
}

// Reports a child's property as a two-element path to PropChangingEx alone, whereas ChildChanging
// goes through PropChanging and therefore also updates the modified flag and tells the owner.
void TVtPersistentParent::ChildPropChanging(const void* Child, std::int32_t Index, bool AChanging)
{
  PropChangingEx(TVtIntegerDynArray{PropIndexOf(Child), Index}, AChanging);
}

void TVtPersistentParent::ChildChanging(const void* Child, bool AChanging) { PropChanging(PropIndexOf(Child), AChanging); }

void TVtPersistentParent::PropsUnmodified()
{
  // Objects whose stored test fails are passed over, as they are when saving. SetModified on a
  // child calls this method again for its own children.
  for (PVtPropInfo prop : ClassType()->Table())
    if (prop->Kind == pkObject && VtSupports(*prop) && IsStoredNow(*this, *prop))
      if (auto child = dynamic_cast<TVtPersistentParent*>(VtGetObjProp(*this, *prop))) child->SetModified(false);
}

void TVtPersistentParent::RaiseBadIndex(std::string_view Array, std::int32_t Index, std::int32_t Low,
                                        std::size_t Count) const
{
  // Builds a message with the class, the first property that has this index, and the valid range.
  // Properties carrying VtNoIndex are excluded, as they belong to no array slot.
  const TVtPersistentClass cls = ClassType();
  std::string where(cls->ClassName);
  for (const PVtPropInfo prop : cls->Table())
    if (prop->Index == Index && prop->Index != VtNoIndex) {
      where += "." + std::string(prop->Name);
      break;
    }
  // The last valid index is Low + Count - 1, so Low 1 and Count 3 print as 1..3. An empty array is
  // treated apart, since the formula would give an end below its start. The sum is done in 64 bits
  // so that it cannot overflow the index type.
  const std::string range = Count == 0 ? "none"
                                       : std::to_string(Low) + ".." +
                                             std::to_string(std::int64_t{Low} + static_cast<std::int64_t>(Count) - 1);
  throw EListError(where + ": " + std::string(Array) + " index " + std::to_string(Index) + " out of range (" + range +
                   ")");
}

void TVtPersistentParent::SetArrayLengths(int BoolCount, int ColorCount, int IntCount, int StrCount)
{
  // Resizing keeps existing values up to the new length and drops those beyond it. Counts must not
  // be negative, because the cast would turn them into huge sizes.
  FBools.resize(static_cast<std::size_t>(BoolCount));
  FColors.resize(static_cast<std::size_t>(ColorCount));
  FInts.resize(static_cast<std::size_t>(IntCount));
  FStrs.resize(static_cast<std::size_t>(StrCount));
}

// ---------------------------------------------------------------------------
// TVtPersistentParentEx

constinit const TVtPersistentClassRec TVtPersistentParentEx::ClassRec = VtClassRec<TVtPersistentParentEx>("TVtPersistentParentEx");

// DummyIndex is ignored at this level, so every index gives the same content; a subclass that
// needs variants has to tell them apart itself.
void TVtPersistentParentEx::PropsDummy(int /*DummyIndex*/) { TVtPersistentParent::PropsDummy(); }
