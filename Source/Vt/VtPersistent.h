// Persistent objects: the settings classes of the whole program. A settings
// class declares its stored properties in a property table; TVtPersistent
// reads and writes all of them by name through a settings filer, one child
// element per property with the value in the attribute "Value", leaving out
// values equal to their defaults. TVtPersistentParent adds typed value arrays
// addressed by one property-index space, change notices carrying an index path
// to the owner, and a modified flag. Copies and comparisons go through a
// temporary settings tree.
//
// Declaring a settings class (copy this):
//
//   // Header: the class derives from TVtPersistentOf<itself, its parent>,
//   // which answers ClassType and names the parent TInherited, and declares
//   // its record.
//   enum TSampleMode : std::uint8_t { smSlow, smFast };
//   inline constexpr std::string_view SampleModeNames[] = {"smSlow", "smFast"};
//   inline constexpr TVtEnumTypeInfo SampleModeInfo{"TSampleMode", SampleModeNames};
//
//   class TSampleSettings : public TVtPersistentOf<TSampleSettings, TVtPersistentParent> {
//   public:
//     static const TVtPersistentClassRec ClassRec;
//     explicit TSampleSettings(TVtPersistent* AOwner = nullptr);  // : TVtPersistentOf(AOwner)
//     enum : int { ipAutoSave, ipPercent, ipChild };  // Bools[0], Ints[1], then custom
//     ...
//   private:
//     std::int32_t FCount = 5;
//     TSampleMode FMode = smFast;
//     std::string FName;
//     std::unique_ptr<TVtStringList> FLines;   // created in the constructor
//     std::unique_ptr<TOtherSettings> FChild;  // likewise
//     bool NameStored() const;
//   };
//
//   // Source file: the record with the own properties in name order.
//   // Redeclaring a base property replaces it at the base's position.
//   constinit const TVtPersistentClassRec TSampleSettings::ClassRec = VtClassRec<TSampleSettings>("TSampleSettings", [] {
//     return VtProps(VtBoolsProp("AutoSave", ipAutoSave).Default(true),
//                    VtProp<&TSampleSettings::FChild>("Child"),
//                    VtProp<&TSampleSettings::FCount>("Count").Default(5),
//                    VtProp<&TSampleSettings::FLines>("Lines"),
//                    VtProp<&TSampleSettings::FMode>("Mode", SampleModeInfo).Default(smFast),
//                    VtProp<&TSampleSettings::FName>("Name").StoredIf<&TSampleSettings::NameStored>(),
//                    VtIntsProp<&TVtPersistentParent::SetPcts>("Percent", ipPercent).Default(50));
//   });
//   // A class without own properties: VtClassRec<TSampleList>("TSampleList").
//
// The lambda is run by the compiler only: it gives the table the class's
// access to its private members and a place in static storage. The compiler
// also checks that the class derives from TVtPersistentOf<itself, ...>, that
// every property binds members of the class or its bases, and that no name is
// declared twice.
//
// VtProp binds a field, a getter method, or (with an index) an indexed getter
// and setter pair; the kind follows from the C++ type (bool, enumeration with
// its TVtEnumTypeInfo, TVtSet with its TVtEnumTypeInfo, char, char16_t, 8- to
// 32-bit integers, 64-bit integers, double, std::string, pointers or
// unique_ptr to a TStringList or TVtPersistent descendant). Colours, date-times
// and integers with an identifier table say so: .Color(), .DateTime(),
// .Idents(Table). Defaults are typed (.Default(smFast)); strings, floats and
// 64-bit integers take theirs from GetStrPropDefault and its siblings.
//
// There is no global class registry: persistent lists find their item classes
// by name among their own ItemClasses.
#pragma once

#include "VtClasses.h"
#include "VtDateTime.h"
#include "VtGraphics.h"
#include "VtStrProcs.h"

#include <array>
#include <climits>
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TStringList;
class TVtStringList;
class TVtSettingsFiler;
class TVtXMLElement;
class TVtPersistent;
class TVtPersistentParent;
struct TVtPersistentClassRec;

// A class reference to a TVtPersistent descendant: its class record.
using TVtPersistentClass = const TVtPersistentClassRec*;
using TVtIntegerDynArray = std::vector<std::int32_t>;

inline constexpr TVtResourceString SUnsupportedType{"vtpersistent.sunsupportedtype", "Unsupported Type: %s.%s"};

// ---------------------------------------------------------------------------
// Property table entries

// The kinds of stored property.
enum TVtPropKind : std::uint8_t {
  pkInteger,   // 32-bit integer; unsigned values keep their bits
  pkColor,     // TColor
  pkIdentInt,  // 32-bit integer with an identifier table
  pkChar,      // one-byte character, stored as its code
  pkWChar,     // UTF-16 code unit, stored as its code
  pkBool,
  pkEnum,
  pkSet,
  pkFloat,
  pkDateTime,  // TDateTime; 0 means none and is never written
  pkString,
  pkInt64,
  pkStrings,   // a TStringList descendant owned by the object
  pkObject,    // a TVtPersistent descendant owned by the object
};

// Whether a property is stored: always, never, or as a per-object test says.
enum TVtPropStored : std::uint8_t { psAlways, psNever, psTest };

// The no-default marker of ordinal properties (counts as 0) and the index of
// properties without index.
inline constexpr std::int32_t VtNoDefault = INT32_MIN;
inline constexpr std::int32_t VtNoIndex = INT32_MIN;

// One identifier of an identifier table (integer types whose values have names).
struct TVtIdentMapEntry {
  std::int32_t Value;
  std::string_view Name;
};
using TVtIdentMap = std::span<const TVtIdentMapEntry>;

// The identifier of Value; false when it has none.
bool VtIntToIdent(std::int32_t Value, std::string& Ident, TVtIdentMap Map);
// The value named Ident, letter case ignored; false when none is.
bool VtIdentToInt(std::string_view Ident, std::int32_t& Value, TVtIdentMap Map);

// Type-erased access. Value points to the kind's value type: std::int32_t for
// the ordinal kinds (pkInteger .. pkSet; sets as their bits, characters as
// their codes), double (pkFloat, pkDateTime), std::int64_t, std::string,
// TStringList* (pkStrings) or TVtPersistent* (pkObject).
using TVtPropGetter = void (*)(const TVtPersistent& Obj, std::int32_t Index, void* Value);
using TVtPropSetter = void (*)(TVtPersistent& Obj, std::int32_t Index, const void* Value);
using TVtPropStoredFunc = bool (*)(const TVtPersistent& Obj, std::int32_t Index);

// One stored property. Made by VtProp and its siblings below.
struct TVtPropInfo {
  std::string_view Name;  // also the element name in the settings file
  TVtPropKind Kind = pkInteger;
  const TVtEnumTypeInfo* TypeInfo = nullptr;  // pkEnum, pkSet
  TVtIdentMap Idents;                         // pkIdentInt
  std::int32_t Index = VtNoIndex;             // passed to indexed accessors
  std::int32_t Default = VtNoDefault;         // ordinal kinds
  TVtPropStored Stored = psAlways;
  TVtPropStoredFunc StoredFunc = nullptr;  // psTest
  TVtPropGetter Get = nullptr;
  TVtPropSetter Set = nullptr;  // none for object kinds

  // The declared default, the no-default marker counting as 0.
  constexpr std::int32_t OrdDefault() const { return Default == VtNoDefault ? 0 : Default; }
  constexpr bool IsOrdinal() const { return Kind <= pkSet; }
  constexpr bool IsObject() const { return Kind == pkStrings || Kind == pkObject; }
};
using PVtPropInfo = const TVtPropInfo*;

// Reading and writing a property through its entry; the entry's kind must be
// of the function's value type.
std::int32_t VtGetOrdProp(const TVtPersistent& Obj, const TVtPropInfo& Prop);
void VtSetOrdProp(TVtPersistent& Obj, const TVtPropInfo& Prop, std::int32_t Value);
double VtGetFloatProp(const TVtPersistent& Obj, const TVtPropInfo& Prop);
void VtSetFloatProp(TVtPersistent& Obj, const TVtPropInfo& Prop, double Value);
std::int64_t VtGetInt64Prop(const TVtPersistent& Obj, const TVtPropInfo& Prop);
void VtSetInt64Prop(TVtPersistent& Obj, const TVtPropInfo& Prop, std::int64_t Value);
std::string VtGetStrProp(const TVtPersistent& Obj, const TVtPropInfo& Prop);
void VtSetStrProp(TVtPersistent& Obj, const TVtPropInfo& Prop, const std::string& Value);
TStringList* VtGetStringsProp(const TVtPersistent& Obj, const TVtPropInfo& Prop);
TVtPersistent* VtGetObjProp(const TVtPersistent& Obj, const TVtPropInfo& Prop);

// ---------------------------------------------------------------------------
// Class records: the "virtual constructor" and the property table of a class

// What VtClassRecInit checked and gathered for a record: derived records
// (a kind's class record with its class functions) are made from it.
struct TVtPersistentClassRecInit {
  std::string_view ClassName;
  TVtPersistentClass Parent;
  std::span<const TVtPropInfo> Props;
  TVtPersistent* (*Factory)(TVtPersistent* Owner);
};

struct TVtPersistentClassRec {
  using TFactory = TVtPersistent* (*)(TVtPersistent* Owner);

  constexpr TVtPersistentClassRec(std::string_view AClassName, TVtPersistentClass AParent,
                                  std::span<const TVtPropInfo> AProps, TFactory AFactory)
      : ClassName(AClassName), Parent(AParent), Props(AProps), Factory(AFactory) {}
  constexpr explicit TVtPersistentClassRec(const TVtPersistentClassRecInit& Init)
      : ClassName(Init.ClassName), Parent(Init.Parent), Props(Init.Props), Factory(Init.Factory) {}
  TVtPersistentClassRec(const TVtPersistentClassRec&) = delete;
  TVtPersistentClassRec& operator=(const TVtPersistentClassRec&) = delete;

  std::string_view ClassName;
  TVtPersistentClass Parent;          // nullptr for TVtPersistent
  std::span<const TVtPropInfo> Props;  // the class's own declarations
  TFactory Factory;                    // nullptr for abstract classes

  // A new object of this class; raises EVtException for an abstract class.
  std::unique_ptr<TVtPersistent> Create(TVtPersistent* Owner = nullptr) const;
  // The properties in walking order: the top-most base class's first, then
  // each derived class's own; a redeclared property keeps the base position.
  std::span<const PVtPropInfo> Table() const;
  // The entry of a property; nullptr when the class has none of that name.
  PVtPropInfo Find(std::string_view Name) const;
  // This class is Class or derives from it.
  bool InheritsFrom(TVtPersistentClass Class) const;

private:
  void Build() const;

  mutable std::once_flag FBuilt;
  mutable std::vector<PVtPropInfo> FTable;
  mutable std::vector<PVtPropInfo> FByName;  // sorted by name
};

// ---------------------------------------------------------------------------
// Persistent objects

class TVtPersistent {
public:
  static const TVtPersistentClassRec ClassRec;

  // The owner is the settings object that contains this one (not owned).
  explicit TVtPersistent(TVtPersistent* AOwner = nullptr) : FOwner(AOwner) {}
  TVtPersistent(const TVtPersistent&) = delete;
  TVtPersistent& operator=(const TVtPersistent&) = delete;
  virtual ~TVtPersistent() = default;

  // Every settings class overrides it to answer its own record.
  virtual TVtPersistentClass ClassType() const { return &ClassRec; }
  std::string_view ClassName() const { return ClassType()->ClassName; }
  TVtPersistent* Owner() const { return FOwner; }
  void SetOwner(TVtPersistent* Value) { FOwner = Value; }

  // Copies all stored properties of Source through a temporary tree "junk".
  // Between different classes the shared properties are copied and the
  // others keep their values; properties Source holds at their defaults
  // become defaults here.
  void Assign(const TVtPersistent& Source);
  // Both objects saved without defaults compare equal as trees.
  bool Equals(const TVtPersistent& Other) const;

  // Reads all properties from Node (nullptr: every property takes its
  // default); BaseNode, when given, supplies the values Node lacks.
  void LoadEx(TVtXMLElement* Node, TVtXMLElement* BaseNode = nullptr);
  // Writes all properties into Node: with BaseNode, values equal to the base's
  // are left out; without, defaults are left out unless WriteAll. Node is
  // freed (with its emptied ancestors) when removing a default leaves it
  // empty, so callers look their element up again afterwards.
  void SaveEx(TVtXMLElement* Node, bool WriteAll, TVtXMLElement* BaseNode = nullptr) const;

  // All stored properties at the filer's current level. Overrides store extra
  // values or translate older forms, calling the inherited code.
  virtual void PropsRead(TVtSettingsFiler& Filer);
  virtual void PropsWrite(TVtSettingsFiler& Filer) const;
  // One property, under ElementName (empty: PropName).
  void PropRead(TVtSettingsFiler& Filer, std::string_view PropName, std::string_view ElementName = {});
  void PropWrite(TVtSettingsFiler& Filer, std::string_view PropName, std::string_view ElementName = {}) const;
  // Sets one property to its default; nested settings objects stay as they are.
  void PropReset(std::string_view PropName);

  // Placeholder content for a complete sample of all settings: stored
  // date-times become VtDummyTime, empty stored string lists get the line
  // "Dummy", stored nested objects fill themselves.
  virtual void PropsDummy();
  // SaveEx(Node, true, nullptr).
  virtual void SaveDummy(TVtXMLElement* Node) const;

  // Tells the owner that this object is about to change (true) or has changed
  // (false).
  virtual void Changing(bool AChanging);

  // Defaults of the kinds without declared default: 0.0, 0 and empty here.
  virtual double GetFloatPropDefault(std::string_view Name) const;
  virtual std::int64_t GetInt64PropDefault(std::string_view Name) const;
  virtual std::string GetStrPropDefault(std::string_view Name) const;

  // Turns the change events of an owned string list into change notices of
  // this object, the list being the changing child.
  void RegisterStrList(TVtStringList& List);

protected:
  // A child (an owned string list, or a child object) is about to change or
  // has changed.
  virtual void ChildChanging(const void* Child, bool AChanging);

private:
  void SomethingChanging(void* Sender) { ChildChanging(Sender, true); }
  void SomethingChanged(void* Sender) { ChildChanging(Sender, false); }
  void ReadProp(TVtSettingsFiler& Filer, const TVtPropInfo& Prop, const std::string& ElementName);
  void WriteProp(TVtSettingsFiler& Filer, const TVtPropInfo& Prop, const std::string& ElementName) const;
  void ResetProp(const TVtPropInfo& Prop);

  TVtPersistent* FOwner;
};

namespace VtPropImpl {
struct TClassRecNotDeclared;  // never defined
}

// Stores Value in Obj.*Field between Obj's change notices (Changing(true),
// Changing(false)) when it differs: the setters of stored fields of settings
// items.
template <auto Field, typename C, typename T>
void VtSetChangingProp(C& Obj, T&& Value)
{
  if (Obj.*Field == Value) return;
  Obj.Changing(true);
  Obj.*Field = std::forward<T>(Value);
  Obj.Changing(false);
}

// The base of every settings class below TVtPersistent: Self derives from
// TVtPersistentOf<Self, Parent> and declares
//   static const TVtPersistentClassRec ClassRec;
// ClassType answers that record; TInherited is Parent, whose constructors are
// inherited (Self takes them with "using TVtPersistentOf::TVtPersistentOf;"
// or names TVtPersistentOf in its own constructors).
template <typename Self, typename Parent>
class TVtPersistentOf : public Parent {
public:
  using TInherited = Parent;
  using Parent::Parent;

  TVtPersistentClass ClassType() const override
  {
    static_assert(std::is_const_v<decltype(Self::ClassRec)> &&
                      std::is_base_of_v<TVtPersistentClassRec, std::remove_const_t<decltype(Self::ClassRec)>>,
                  "a settings class declares its own static const TVtPersistentClassRec ClassRec "
                  "(or a record derived from it)");
    return &Self::ClassRec;
  }

  // Hides the parent's record: a class that forgets its own fails the check
  // above instead of answering its parent's.
  static VtPropImpl::TClassRecNotDeclared ClassRec;
};

// A settings object with typed value arrays (Booleans, colours, integers,
// strings) addressed by one index space, change notices with index paths, and
// a modified flag. Subclasses size the arrays in their constructor; indexes
// from GetCustomLow on are their own (child objects included).
class TVtPersistentParent : public TVtPersistentOf<TVtPersistentParent, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool Modified() const { return FModified; }
  // Setting true also sets the owners modified; setting false clears the flag
  // of every stored nested object (PropsUnmodified). ModifiedChanged follows.
  void SetModified(bool Value);

  // The arrays by property index. An index outside the array raises
  // EListError naming the class, the array, the index and the property the
  // table declares with that index, if any; so do the setters.
  bool Bools(std::int32_t Index) const { return FBools[BoolSlot(Index)]; }
  TColor Colors(std::int32_t Index) const { return FColors[ColorSlot(Index)]; }
  std::int32_t Ints(std::int32_t Index) const { return FInts[IntSlot(Index)]; }
  const std::string& Strs(std::int32_t Index) const { return FStrs[StrSlot(Index)]; }
  // A new value is stored between PropChanging(Index, true) and
  // PropChanging(Index, false); an equal value changes nothing.
  virtual void SetBools(std::int32_t Index, bool Value);
  virtual void SetColors(std::int32_t Index, TColor Value);
  virtual void SetInts(std::int32_t Index, std::int32_t Value);
  virtual void SetStrs(std::int32_t Index, const std::string& Value);
  // Store without notices.
  void SetBoolsEx(std::int32_t Index, bool Value) { FBools[BoolSlot(Index)] = Value; }
  void SetColorsEx(std::int32_t Index, TColor Value) { FColors[ColorSlot(Index)] = Value; }
  void SetIntsEx(std::int32_t Index, std::int32_t Value) { FInts[IntSlot(Index)] = Value; }
  void SetStrsEx(std::int32_t Index, const std::string& Value) { FStrs[StrSlot(Index)] = Value; }
  // Clamping integer setters, then SetInts: at least 0; at least 1; 0..100; 0..1000.
  void SetUInts(std::int32_t Index, std::int32_t Value);
  void SetPosInts(std::int32_t Index, std::int32_t Value);
  void SetPcts(std::int32_t Index, std::int32_t Value);
  void SetRatios(std::int32_t Index, std::int32_t Value);

  // The index space: Booleans, colours, integers, strings, then the subclass's own.
  virtual std::int32_t GetBoolLow() const { return 0; }
  std::int32_t GetColorLow() const { return GetBoolLow() + static_cast<std::int32_t>(FBools.size()); }
  std::int32_t GetIntLow() const { return GetColorLow() + static_cast<std::int32_t>(FColors.size()); }
  std::int32_t GetStrLow() const { return GetIntLow() + static_cast<std::int32_t>(FInts.size()); }
  std::int32_t GetCustomLow() const { return GetStrLow() + static_cast<std::int32_t>(FStrs.size()); }

  // Change notices: PropChangingEx here with the path, the modified flag
  // raised after a change that PropModified counts, and the owner told: a
  // TVtPersistentParent owner sees the path behind its own index of this
  // object (and becomes modified), any other owner gets Changing.
  void PropChanging(std::int32_t Index, bool AChanging);
  void PropChanging(const TVtIntegerDynArray& Path, bool AChanging);
  // PropChangingEx with the path (PropIndexOf(Child), Index); Modified stays.
  void ChildPropChanging(const void* Child, std::int32_t Index, bool AChanging);

  virtual void ModifiedChanged() {}
  // The hook that subclasses override to react to changes.
  virtual void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) {}
  // The index of an owned child object or string list.
  virtual std::int32_t PropIndexOf(const void* Child) const { return 0; }
  // Whether a change of the value at Index makes the object modified.
  virtual bool PropModified(std::int32_t Index) const { return true; }
  // Clears the modified flag of every stored nested TVtPersistentParent.
  virtual void PropsUnmodified();
  // The stored test of indexed properties declared with StoredByIndex.
  virtual bool IsPropStored(std::int32_t Index) const { return true; }

protected:
  // Sizes the arrays (new entries false, 0, empty).
  void SetArrayLengths(int BoolCount, int ColorCount, int IntCount, int StrCount);
  void ChildChanging(const void* Child, bool AChanging) override;

private:
  // The position of Index in an array of Count entries from Low.
  std::size_t Slot(std::string_view Array, std::int32_t Index, std::int32_t Low, std::size_t Count) const
  {
    const std::int64_t slot = std::int64_t{Index} - Low;
    if (slot < 0 || static_cast<std::uint64_t>(slot) >= Count) RaiseBadIndex(Array, Index, Low, Count);
    return static_cast<std::size_t>(slot);
  }
  std::size_t BoolSlot(std::int32_t Index) const { return Slot("Bools", Index, GetBoolLow(), FBools.size()); }
  std::size_t ColorSlot(std::int32_t Index) const { return Slot("Colors", Index, GetColorLow(), FColors.size()); }
  std::size_t IntSlot(std::int32_t Index) const { return Slot("Ints", Index, GetIntLow(), FInts.size()); }
  std::size_t StrSlot(std::int32_t Index) const { return Slot("Strs", Index, GetStrLow(), FStrs.size()); }
  [[noreturn]] void RaiseBadIndex(std::string_view Array, std::int32_t Index, std::int32_t Low, std::size_t Count) const;

  bool FModified = false;
  std::vector<bool> FBools;
  std::vector<TColor> FColors;
  std::vector<std::int32_t> FInts;
  std::vector<std::string> FStrs;
};

// Stores Value in Field between Obj.PropChanging(Index, true) and
// PropChanging(Index, false) when it differs: the setters of fields that
// stand in a class's index space beside its arrays.
template <typename T>
void VtSetIndexedProp(TVtPersistentParent& Obj, std::int32_t Index, T& Field, const T& Value)
{
  if (Field == Value) return;
  Obj.PropChanging(Index, true);
  Field = Value;
  Obj.PropChanging(Index, false);
}

// For settings whose placeholder content comes in several variants:
// PropsDummy fills variant 0; DummyCount tells how many there are.
class TVtPersistentParentEx : public TVtPersistentOf<TVtPersistentParentEx, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  void PropsDummy() override { PropsDummy(0); }
  // The base placeholder content; subclasses fill variant DummyIndex.
  virtual void PropsDummy(int DummyIndex);
  virtual int DummyCount() const { return 1; }
};

// ---------------------------------------------------------------------------
// Unit functions

// The table entry of a property; nullptr when absent.
PVtPropInfo VtGetPropInfo(TVtPersistentClass Class, std::string_view Name);
// The stored specifier is a per-object test rather than a constant.
bool VtIsStoredExists(const TVtPropInfo& PropInfo);
// A getter, and a setter exactly when the kind is not an object kind.
bool VtSupports(const TVtPropInfo& PropInfo);
// "Unsupported Type: Class.Property".
std::string VtUnsupportedTypeStr(std::string_view ClassName, const TVtPropInfo& PropInfo);

// ---------------------------------------------------------------------------
// Declaring property tables (see the example at the top)

namespace VtPropImpl {

template <typename T> struct TIsSet : std::false_type {};
template <typename E> struct TIsSet<TVtSet<E>> : std::true_type {};

template <typename T> struct TPointee { using Type = void; };
template <typename T> struct TPointee<T*> { using Type = T; };
template <typename T, typename D> struct TPointee<std::unique_ptr<T, D>> { using Type = T; };

// The kind a C++ type is stored as (colours, date-times and identifier
// tables are chosen at the declaration).
template <typename T>
consteval TVtPropKind KindOf()
{
  using P = typename TPointee<T>::Type;
  if constexpr (std::is_same_v<T, bool>) return pkBool;
  else if constexpr (std::is_same_v<T, char>) return pkChar;
  else if constexpr (std::is_same_v<T, char16_t>) return pkWChar;
  else if constexpr (std::is_enum_v<T>) return pkEnum;
  else if constexpr (TIsSet<T>::value) return pkSet;
  else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) return pkInteger;
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) return pkInt64;
  else if constexpr (std::is_floating_point_v<T>) return pkFloat;
  else if constexpr (std::is_same_v<T, std::string>) return pkString;
  else if constexpr (std::is_base_of_v<TVtPersistent, P>) return pkObject;
  else if constexpr (std::is_base_of_v<TStringList, P>) return pkStrings;
  else static_assert(!sizeof(T), "no stored property kind for this type");
}

// The erased value type of a member type.
template <typename T>
using TCanon = std::conditional_t<KindOf<T>() <= pkSet, std::int32_t,
               std::conditional_t<KindOf<T>() == pkFloat, double,
               std::conditional_t<KindOf<T>() == pkInt64, std::int64_t,
               std::conditional_t<KindOf<T>() == pkString, std::string,
               std::conditional_t<KindOf<T>() == pkObject, TVtPersistent*, TStringList*>>>>>;

template <typename T>
constexpr TCanon<T> ToCanon(const T& V)
{
  if constexpr (TIsSet<T>::value) return static_cast<std::int32_t>(V.Bits());
  else if constexpr (std::is_same_v<T, char>) return static_cast<unsigned char>(V);
  else if constexpr (std::is_pointer_v<T>) return V;
  else if constexpr (!std::is_same_v<typename TPointee<T>::Type, void>) return V.get();
  else return static_cast<TCanon<T>>(V);
}

template <typename T>
constexpr T FromCanon(const TCanon<T>& V)
{
  if constexpr (TIsSet<T>::value) return T::FromBits(static_cast<std::uint32_t>(V));
  else if constexpr (std::is_same_v<T, bool>) return V != 0;
  else return static_cast<T>(V);
}

template <typename M> struct TMember;
template <typename C, typename T> struct TMember<T C::*> {
  using TClass = C;
};

// Of two classes that one property's accessors belong to, the derived one:
// the class the table's own class must be or derive from.
template <typename A, typename B>
struct TDerivedOf {
  static_assert(std::is_base_of_v<A, B> || std::is_base_of_v<B, A>,
                "the accessors of one property belong to one class and its bases");
  using Type = std::conditional_t<std::is_base_of_v<A, B>, B, A>;
};

// A getter: a field, a const method, or a const method taking the index.
template <auto G>
struct TGetter {
  using C = typename TMember<decltype(G)>::TClass;
  static constexpr bool IsField = std::is_member_object_pointer_v<decltype(G)>;
  static constexpr bool Indexed = !IsField && std::is_invocable_v<decltype(G), const C&, std::int32_t>;
  static_assert(IsField || Indexed || std::is_invocable_v<decltype(G), const C&>, "a getter is a field or a const method");

  static decltype(auto) Call(const TVtPersistent& Obj, std::int32_t Index)
  {
    const C& obj = static_cast<const C&>(Obj);
    if constexpr (IsField) return (obj.*G);
    else if constexpr (Indexed) return (obj.*G)(Index);
    else return (obj.*G)();
  }
  using TValue = std::remove_cvref_t<decltype(Call(std::declval<const TVtPersistent&>(), 0))>;
};

// A setter: a field, a method taking the value, or one taking the index and the value.
template <auto S, typename T>
struct TSetter {
  using C = typename TMember<decltype(S)>::TClass;
  static constexpr bool IsField = std::is_member_object_pointer_v<decltype(S)>;
  static constexpr bool Indexed = !IsField && std::is_invocable_v<decltype(S), C&, std::int32_t, T>;
  static_assert(IsField || Indexed || std::is_invocable_v<decltype(S), C&, T>, "a setter is a field or a method taking the value");

  static void Call(TVtPersistent& Obj, std::int32_t Index, T Value)
  {
    C& obj = static_cast<C&>(Obj);
    if constexpr (IsField) obj.*S = std::move(Value);
    else if constexpr (Indexed) (obj.*S)(Index, std::move(Value));
    else (obj.*S)(std::move(Value));
  }
};

template <auto G, typename T>
void Get(const TVtPersistent& Obj, std::int32_t Index, void* Value)
{
  *static_cast<TCanon<T>*>(Value) = ToCanon<T>(TGetter<G>::Call(Obj, Index));
}

template <auto S, typename T>
void Set(TVtPersistent& Obj, std::int32_t Index, const void* Value)
{
  TSetter<S, T>::Call(Obj, Index, FromCanon<T>(*static_cast<const TCanon<T>*>(Value)));
}

// A per-object stored test: a bool field or a const method answering bool.
template <auto Test>
bool Stored(const TVtPersistent& Obj, std::int32_t)
{
  using C = typename TMember<decltype(Test)>::TClass;
  const C& obj = static_cast<const C&>(Obj);
  if constexpr (std::is_member_object_pointer_v<decltype(Test)>) return obj.*Test;
  else return (obj.*Test)();
}

bool StoredByIndex(const TVtPersistent& Obj, std::int32_t Index);

}  // namespace VtPropImpl

// A declaration under construction: VtProp makes it, the modifiers refine it,
// and VtProps turns it into the table entry. T is the property's C++ type, C
// the class its accessors need the object to be.
template <typename T, typename C>
class TVtPropDecl {
public:
  constexpr explicit TVtPropDecl(const TVtPropInfo& Info) : FInfo(Info) {}
  constexpr const TVtPropInfo& Info() const { return FInfo; }

  // The declared default of an ordinal property.
  constexpr TVtPropDecl Default(T Value) const
    requires(VtPropImpl::KindOf<T>() <= pkSet)
  {
    return With([&](TVtPropInfo& I) { I.Default = VtPropImpl::ToCanon<T>(Value); });
  }
  // A 32-bit integer holding a TColor.
  constexpr TVtPropDecl Color() const
    requires std::is_same_v<T, TColor>
  {
    return With([](TVtPropInfo& I) { I.Kind = pkColor; });
  }
  // A double holding a TDateTime.
  constexpr TVtPropDecl DateTime() const
    requires std::is_same_v<T, TDateTime>
  {
    return With([](TVtPropInfo& I) { I.Kind = pkDateTime; });
  }
  // A 32-bit integer whose values have the names of Map.
  constexpr TVtPropDecl Idents(TVtIdentMap Map) const
    requires std::is_same_v<T, std::int32_t>
  {
    return With([&](TVtPropInfo& I) { I.Kind = pkIdentInt; I.Idents = Map; });
  }
  // Never read or written.
  constexpr TVtPropDecl NotStored() const
  {
    return With([](TVtPropInfo& I) { I.Stored = psNever; I.StoredFunc = nullptr; });
  }
  // Stored while Test (a bool field or a const method of the class that
  // declares the table or a base) answers true.
  template <auto Test>
  constexpr auto StoredIf() const
  {
    using TTestClass = typename VtPropImpl::TMember<decltype(Test)>::TClass;
    return TVtPropDecl<T, typename VtPropImpl::TDerivedOf<C, TTestClass>::Type>(
        With([](TVtPropInfo& I) { I.Stored = psTest; I.StoredFunc = &VtPropImpl::Stored<Test>; }).Info());
  }
  // Stored while IsPropStored(Index) answers true (indexed properties of a
  // TVtPersistentParent).
  constexpr auto StoredByIndex() const
  {
    return TVtPropDecl<T, typename VtPropImpl::TDerivedOf<C, TVtPersistentParent>::Type>(
        With([](TVtPropInfo& I) { I.Stored = psTest; I.StoredFunc = &VtPropImpl::StoredByIndex; }).Info());
  }

private:
  template <typename F>
  constexpr TVtPropDecl With(F Change) const
  {
    TVtPropDecl result = *this;
    Change(result.FInfo);
    return result;
  }
  TVtPropInfo FInfo;
};

namespace VtPropImpl {

template <auto G, auto S, bool Indexed>
constexpr auto MakeDecl(std::string_view Name, std::int32_t Index, const TVtEnumTypeInfo* TypeInfo)
{
  using T = typename TGetter<G>::TValue;
  using C = typename TDerivedOf<typename TGetter<G>::C, typename TMember<decltype(S)>::TClass>::Type;
  constexpr TVtPropKind kind = KindOf<T>();
  static_assert(TGetter<G>::Indexed == Indexed, "an indexed getter needs an index, and an index an indexed getter");
  TVtPropInfo info;
  info.Name = Name;
  info.Kind = kind;
  info.TypeInfo = TypeInfo;
  info.Index = Index;
  info.Get = &Get<G, T>;
  if constexpr (kind == pkObject || kind == pkStrings) {
    static_assert(std::is_same_v<decltype(G), decltype(S)> && G == S, "object properties have no setter");
  } else {
    static_assert(TSetter<S, T>::Indexed == Indexed, "getter and setter both take the index or neither does");
    info.Set = &Set<S, T>;
  }
  return TVtPropDecl<T, C>(info);
}

}  // namespace VtPropImpl

// A property read through Get and written through Set: fields, or methods
// without index.
template <auto Get, auto Set = Get>
constexpr auto VtProp(std::string_view Name)
{
  using T = typename VtPropImpl::TGetter<Get>::TValue;
  static_assert(VtPropImpl::KindOf<T>() != pkEnum && VtPropImpl::KindOf<T>() != pkSet,
                "enumerations and sets need their TVtEnumTypeInfo");
  return VtPropImpl::MakeDecl<Get, Set, false>(Name, VtNoIndex, nullptr);
}

// An enumeration or set property with the identifiers of its type.
template <auto Get, auto Set = Get>
constexpr auto VtProp(std::string_view Name, const TVtEnumTypeInfo& TypeInfo)
{
  using T = typename VtPropImpl::TGetter<Get>::TValue;
  static_assert(VtPropImpl::KindOf<T>() == pkEnum || VtPropImpl::KindOf<T>() == pkSet,
                "only enumerations and sets take a TVtEnumTypeInfo");
  return VtPropImpl::MakeDecl<Get, Set, false>(Name, VtNoIndex, &TypeInfo);
}

// A property read through Get(Index) and written through Set(Index, Value).
template <auto Get, auto Set>
constexpr auto VtProp(std::string_view Name, std::int32_t Index)
{
  using T = typename VtPropImpl::TGetter<Get>::TValue;
  static_assert(VtPropImpl::KindOf<T>() != pkEnum && VtPropImpl::KindOf<T>() != pkSet,
                "enumerations and sets need their TVtEnumTypeInfo");
  return VtPropImpl::MakeDecl<Get, Set, true>(Name, Index, nullptr);
}

template <auto Get, auto Set>
constexpr auto VtProp(std::string_view Name, std::int32_t Index, const TVtEnumTypeInfo& TypeInfo)
{
  using T = typename VtPropImpl::TGetter<Get>::TValue;
  static_assert(VtPropImpl::KindOf<T>() == pkEnum || VtPropImpl::KindOf<T>() == pkSet,
                "only enumerations and sets take a TVtEnumTypeInfo");
  return VtPropImpl::MakeDecl<Get, Set, true>(Name, Index, &TypeInfo);
}

// Properties kept in the arrays of TVtPersistentParent; Set may be another
// indexed setter of the same type (SetPcts, SetUInts, ...).
template <auto Set = &TVtPersistentParent::SetBools>
constexpr auto VtBoolsProp(std::string_view Name, std::int32_t Index)
{
  return VtProp<&TVtPersistentParent::Bools, Set>(Name, Index);
}
template <auto Set = &TVtPersistentParent::SetColors>
constexpr auto VtColorsProp(std::string_view Name, std::int32_t Index)
{
  return VtProp<&TVtPersistentParent::Colors, Set>(Name, Index).Color();
}
template <auto Set = &TVtPersistentParent::SetInts>
constexpr auto VtIntsProp(std::string_view Name, std::int32_t Index)
{
  return VtProp<&TVtPersistentParent::Ints, Set>(Name, Index);
}
template <auto Set = &TVtPersistentParent::SetStrs>
constexpr auto VtStrsProp(std::string_view Name, std::int32_t Index)
{
  return VtProp<&TVtPersistentParent::Strs, Set>(Name, Index);
}

// The entries of one class's table; C... are the classes their accessors need.
template <typename... C>
struct TVtPropList {
  std::array<TVtPropInfo, sizeof...(C)> Props;
};

// The table entries of the declarations, in the order given.
template <typename... T, typename... C>
constexpr TVtPropList<C...> VtProps(const TVtPropDecl<T, C>&... Decls)
{
  return {{Decls.Info()...}};
}

namespace VtPropImpl {

// The table a declaration lambda answers, in static storage.
template <typename F>
inline constexpr auto PropsOf = F{}();

struct TNoProps {
  constexpr TVtPropList<> operator()() const { return {}; }
};

template <typename Self, typename... C>
consteval bool BindsOnly(const TVtPropList<C...>&)
{
  return (std::is_base_of_v<C, Self> && ...);
}

template <std::size_t N>
consteval bool NamesUnique(const std::array<TVtPropInfo, N>& Props)
{
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (Props[i].Name == Props[j].Name) return false;
  return true;
}

}  // namespace VtPropImpl

// The record of class Self (derived from TVtPersistentOf<Self, Parent>) with
// the properties that Props, a lambda answering VtProps(...), declares; see
// the example at the top.
//
// A family of classes whose references carry class functions (captions,
// factories of related classes) declares a record derived from
// TVtPersistentClassRec with a constexpr constructor taking
// TVtPersistentClassRecInit and its own values, and each class defines
//   constinit const TMyClassRec TMyClass::ClassRec{VtClassRecInit<TMyClass>("TMyClass", [] {...}), ...};
// ClassType() answers the base record; the family casts it back
// (static_cast<const TMyClassRec*>), which is sound for every class of it.
template <typename Self, typename F = VtPropImpl::TNoProps>
constexpr TVtPersistentClassRecInit VtClassRecInit(std::string_view ClassName, F /*Props*/ = {})
{
  using Parent = typename Self::TInherited;
  static_assert(std::is_base_of_v<TVtPersistentOf<Self, Parent>, Self>,
                "a settings class derives from TVtPersistentOf<itself, its parent>");
  constexpr const auto& list = VtPropImpl::PropsOf<F>;
  static_assert(VtPropImpl::BindsOnly<Self>(list), "a property binds a member of a class that this class does not derive from");
  static_assert(VtPropImpl::NamesUnique(list.Props), "a property name is declared twice");
  static_assert(std::is_abstract_v<Self> || std::is_constructible_v<Self, TVtPersistent*>,
                "a settings class is made with its owner (using TVtPersistentOf::TVtPersistentOf;)");
  TVtPersistentClassRec::TFactory factory = nullptr;
  if constexpr (!std::is_abstract_v<Self>)
    factory = [](TVtPersistent* Owner) -> TVtPersistent* { return new Self(Owner); };
  return TVtPersistentClassRecInit{ClassName, &Parent::ClassRec, list.Props, factory};
}

template <typename Self, typename F = VtPropImpl::TNoProps>
constexpr TVtPersistentClassRec VtClassRec(std::string_view ClassName, F Props = {})
{
  return TVtPersistentClassRec(VtClassRecInit<Self>(ClassName, Props));
}
