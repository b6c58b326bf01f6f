// The settings filer: the cursor through which settings values are read from
// and written into an XML settings tree. It walks a stack of levels (element
// name and element) from the top of the tree, reads typed values from the
// attribute "Value" of named child elements, and writes them back so that
// values equal to their defaults disappear together with elements that become
// empty. An optional base filer stands for a tree of defaults: values missing
// in the main tree are read from it, values equal to it are not written.
//
// In every reading and writing operation an empty Name means: use the current
// level unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TVtXMLElement;
class TVtPersistent;
struct TVtEnumTypeInfo;

// One step of the filer's path: the element name and the element, or nullptr
// while the element does not exist in the tree.
struct TVtSettingsLevel {
  std::string Id;
  TVtXMLElement* Node = nullptr;
};
using PVtSettingsLevel = TVtSettingsLevel*;

// The empty level: empty Id, no element.
inline const TVtSettingsLevel NilLevel{};

class TVtSettingsFiler {
public:
  // Levels from the top element of Node's tree down to Node, then one empty
  // level below it. With Node nullptr the filer has the single level "junk"
  // without element and an empty level below: it reads only defaults, and
  // writing through it raises EVtException (there is no element to write in).
  explicit TVtSettingsFiler(TVtXMLElement* Node);
  TVtSettingsFiler(const TVtSettingsFiler&) = delete;
  TVtSettingsFiler& operator=(const TVtSettingsFiler&) = delete;

  // The base filer, not owned; Find, Down and Up are mirrored on it.
  TVtSettingsFiler* Base() const { return FBase; }
  void SetBase(TVtSettingsFiler* Value) { FBase = Value; }
  // When true no value counts as default: every value is written.
  bool WriteAll() const { return FWriteAll; }
  void SetWriteAll(bool Value) { FWriteAll = Value; }

  // The levels in use; the last is the current level, the one before it the
  // parent (GetCurParent is nullptr when there is none).
  int Count() const { return FCount; }
  PVtSettingsLevel Levels(int Index) { return &FLevels[static_cast<std::size_t>(Index)]; }
  PVtSettingsLevel GetCur() { return Levels(FCount - 1); }
  PVtSettingsLevel GetCurParent() { return FCount >= 2 ? Levels(FCount - 2) : nullptr; }
  const std::string& GetCurId() const { return FLevels[static_cast<std::size_t>(FCount - 1)].Id; }
  bool GetCurExists() const { return FLevels[static_cast<std::size_t>(FCount - 1)].Node != nullptr; }

  // -------------------------------------------------------------------------
  // Navigation

  // The current level becomes (Name, the parent element's first child element
  // of that name or nullptr); also on the base. Answers GetCurExists.
  bool Find(const std::string& Name);
  // Opens an empty level below the current one; also on the base.
  void Down();
  // Closes the current level; also on the base.
  void Up();
  // The parent element's first child, respectively the current element's next
  // sibling, or the empty level; the main tree only. Answer GetCurExists.
  bool First();
  bool Next();
  // The current level becomes (Name, nullptr) without lookup, so the next
  // write creates a new element even when one of that name exists.
  void WriteAdd(const std::string& Name);

  // -------------------------------------------------------------------------
  // Reading: missing elements, attributes and unconvertible texts give Default.

  // The element's attribute AttrName, Default when the element lacks it; when
  // the element is missing, the base filer's answer, else Default.
  std::string ReadStrAttr(const std::string& Name, const std::string& AttrName, const std::string& Default);
  std::string ReadStr(const std::string& Name, const std::string& Default);
  bool ReadBool(const std::string& Name, bool Default);
  std::int32_t ReadInt(const std::string& Name, std::int32_t Default);
  std::int64_t ReadInt64(const std::string& Name, std::int64_t Default);
  double ReadFloat(const std::string& Name, double Default);
  std::int32_t ReadColor(const std::string& Name, std::int32_t Default);
  int ReadEnum(const std::string& Name, const TVtEnumTypeInfo& EnumType, int Default);
  std::uint32_t ReadSet(const std::string& Name, const TVtEnumTypeInfo& SetType, std::uint32_t Default);
  // ReadInt, and Default when the result lies outside Min .. Max.
  std::int32_t ReadIntEx(const std::string& Name, std::int32_t Default, std::int32_t Min, std::int32_t Max);
  char16_t ReadCharW(const std::string& Name, char16_t Default);
  std::int32_t ReadIntAttr(const std::string& Name, const std::string& AttrName, std::int32_t Default);
  // Find(Name), Down, Obj.PropsRead(*this), Up.
  void ReadObj(const std::string& Name, TVtPersistent& Obj);
  // A multi-line text stored as children "_0", "_1", ...: every line followed
  // by one LF; empty for an element without them, Default when the element is
  // missing (in the main tree and the base).
  std::string ReadStrListText(const std::string& Name, const std::string& Default);

  // -------------------------------------------------------------------------
  // Writing. A value counts as default when it equals Default, which is first
  // replaced by the base filer's stored value when there is a base; with
  // WriteAll nothing counts as default.

  // WriteEx(Name, AttrName, IsDefault, false), then the existing element's
  // attribute AttrName is set to Value, or removed when IsDefault.
  void WriteValAttr(const std::string& Name, const std::string& AttrName, const std::string& Value, bool IsDefault);
  void WriteVal(const std::string& Name, const std::string& Value, bool IsDefault);
  void WriteStr(const std::string& Name, const std::string& Value, const std::string& Default);
  void WriteBool(const std::string& Name, bool Value, bool Default);
  void WriteInt(const std::string& Name, std::int32_t Value, std::int32_t Default);
  void WriteInt64(const std::string& Name, std::int64_t Value, std::int64_t Default);
  void WriteFloat(const std::string& Name, double Value, double Default);
  void WriteColor(const std::string& Name, std::int32_t Value, std::int32_t Default);
  void WriteEnum(const std::string& Name, const TVtEnumTypeInfo& EnumType, int Value, int Default);
  void WriteSet(const std::string& Name, const TVtEnumTypeInfo& SetType, std::uint32_t Value, std::uint32_t Default);
  void WriteCharW(const std::string& Name, char16_t Value, char16_t Default);
  void WriteIntAttr(const std::string& Name, const std::string& AttrName, std::int32_t Value, std::int32_t Default);
  // Find(Name), Down, Obj.PropsWrite(*this), WriteSort unless Obj is a
  // persistent list, Up.
  void WriteObj(const std::string& Name, const TVtPersistent& Obj);
  // Writes Text as children "_0", "_1", ... (one per line; CR LF, LF and CR
  // all break lines); a default text removes the element.
  void WriteStrListText(const std::string& Name, const std::string& Text, const std::string& Default);
  // The writing primitive: with Name and Remove the element is cleared (Clear)
  // or loses AttrName, then it and its ancestors are freed while they are
  // empty (never the tree's top element); otherwise an existing element is
  // cleared when Clear is set, and a missing one is created with every missing
  // element above it. Answers whether the current element exists afterwards.
  bool WriteEx(const std::string& Name, const std::string& AttrName, bool Remove, bool Clear);
  // Creates a missing or empty current element with an empty "Value": a value
  // present but empty where the element's absence would let the base apply.
  void WriteForce();
  // Removes all attributes and children of the parent element; the current
  // level becomes NilLevel.
  void WriteClear();
  // Frees the parent element's child element Name if there is one, resets the
  // current level and answers whether one existed.
  bool WriteDelete(const std::string& Name);
  // Frees the current element when it has neither attributes nor children.
  void WriteCleanup();
  // Sorts the parent element's children in the default child order ("_N"
  // names by number, others by name).
  void WriteSort();

private:
  void Push(const TVtSettingsLevel& Level);
  // The parent level's element; nullptr when there is no parent level.
  TVtXMLElement* ParentNode() const;
  void SetCur(const TVtSettingsLevel& Level);
  // Creates every missing element along the level path down to the current level.
  void CreatePath();
  // Frees the current element and its ancestors while they are empty.
  void RemoveEmpty();

  TVtSettingsFiler* FBase = nullptr;
  bool FWriteAll = false;
  int FCount = 0;
  std::vector<TVtSettingsLevel> FLevels;  // capacity grows by VtNewLength
};

// Takes a filer's base away for the lifetime of the guard, so that what is
// read or written meanwhile ignores the base; Base() is the one taken away.
class TVtBaseDetacher {
public:
  explicit TVtBaseDetacher(TVtSettingsFiler& Filer) : FFiler(Filer), FBase(Filer.Base()) { Filer.SetBase(nullptr); }
  TVtBaseDetacher(const TVtBaseDetacher&) = delete;
  TVtBaseDetacher& operator=(const TVtBaseDetacher&) = delete;
  ~TVtBaseDetacher() { FFiler.SetBase(FBase); }
  TVtSettingsFiler* Base() const { return FBase; }

private:
  TVtSettingsFiler& FFiler;
  TVtSettingsFiler* FBase;
};
