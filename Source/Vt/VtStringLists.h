// String lists: the ordinary sorted-or-unsorted list of strings with objects,
// the base library's list with its own text delimiter and name lookup, and the
// most-recently-used list behind every history drop-down.
#pragma once

#include "LclClasses.h"
#include "VtClasses.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a sorted list does when an added string equals an item already there.
enum TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };

class TStringList;
class TStream;

// Answers below, at or above zero as the item at Index1 sorts before, with or
// after the item at Index2.
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

// Below, at or above zero as S1 sorts before, with or after S2 by Unicode
// simple case folding, code point by code point (bytes of no well-formed
// sequence after every code point): the order of a list that is not
// CaseSensitive.
int VtCompareTextFolded(std::string_view S1, std::string_view S2);

// A list of strings, each with an object pointer. Strings compare without
// regard to case (Unicode simple case folding) unless CaseSensitive is set, then
// byte by byte. Bad indexes raise EStringListError.
class TStringList : public TStrings {
public:
  TStringList() = default;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Called with the list as sender before and after each change, except while
  // an update is under way (BeginUpdate and EndUpdate call them once instead).
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int Index) const;
  void SetStrings(int Index, const std::string& S);  // not on a sorted list
  void* Objects(int Index) const;
  void SetObjects(int Index, void* AObject);

  // Appends, or on a sorted list inserts at the string's place, where
  // Duplicates decides about an equal item. Answers the item's index.
  int AddObject(const std::string& S, void* AObject) override;
  // Insertions at a chosen index are not allowed on a sorted list.
  void Insert(int Index, const std::string& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(int Index, const std::string& S, void* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex);  // not on a sorted list

  // Copies the items, objects and the sorting, case and separator settings.
  void Assign(const TStringList& Source);
  // The same from a TStringList; from any other TStrings its items and
  // objects, added by the rules of AddObject.
  void Assign(TPersistent* Source) override;
  // Adds every item of Strings with its object, by the rules of AddObject.
  void AddStrings(const TStringList& Strings);
  // The same strings in the same order (objects are not compared).
  bool Equals(const TStringList& Strings) const;

  // The first equal item (any equal item on a sorted list without dupAccept), or -1.
  int IndexOf(const std::string& S) const override;
  int IndexOfObject(const void* AObject) const;
  // The first item whose name part equals Name, or -1.
  virtual int IndexOfName(const std::string& Name) const;
  // Binary search of a sorted list: true when found, and the index of the item
  // (the first of equal items with dupAccept) or of the place S would go.
  bool Find(const std::string& S, int& Index) const;

  // Sorting does nothing on a list that is Sorted already.
  void Sort();
  void CustomSort(const TStringListSortCompare& Compare);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }  // applies to sorted lists
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);  // sorts a sorted list again

  // Name-value items: "Name=Value", split at the first separator.
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char Value) { FNameValueSeparator = Value; }
  std::string Names(int Index) const;                 // empty without a separator
  std::string Values(const std::string& Name) const;  // empty when absent
  // Replaces the value of the named item or adds one; an empty value deletes it.
  void SetValues(const std::string& Name, const std::string& Value);
  std::string ValueFromIndex(int Index) const;  // empty without a separator or for a negative index

protected:
  std::string Get(int Index) const override { return Strings(Index); }
  int GetCount() const override { return Count(); }
  void* GetObject(int Index) const override { return Objects(Index); }
  void Put(int Index, const std::string& S) override { SetStrings(Index, S); }
  void PutObject(int Index, void* AObject) override { SetObjects(Index, AObject); }
  // OnChanging as the first update begins, OnChange as the last ends.
  void SetUpdateState(bool Updating) override;
  std::string GetTextStr() const override;
  // The comparison of Find, IndexOf on a sorted list and Sort; S1 is the text
  // searched for, S2 the list item.
  virtual int DoCompareText(const std::string& S1, const std::string& S2) const;
  // S1 against S2 by the list's case rule; with Prefix, S2 also matches when it
  // merely begins with S1.
  int CompareStrings(std::string_view S1, std::string_view S2, bool Prefix = false) const;

  void Changing();
  void Changed();

private:
  struct TStringItem {
    std::string FString;
    void* FObject;
  };

  void CheckUnsorted() const;
  void InsertItem(int Index, std::string S, void* AObject);

  std::vector<TStringItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  char FNameValueSeparator = '=';
};

// The base library's string list. Its Text can join and split at a delimiter
// of the caller's choice, setting Text to the text it has already changes
// nothing, and a sorted list finds names by binary search.
class TVtStringList : public TStringList {
public:
  // Empty or a line feed: Text is lines. Anything else: Text is the items
  // joined with this delimiter, and setting it splits there.
  std::string TextDelimiter;

  // Clears the list and adds the non-empty pieces of Text between occurrences
  // of Delimiter, left to right. An empty delimiter leaves Text whole.
  void LoadFromDelimited(const std::string& Text, const std::string& Delimiter);
  // On a sorted list a binary search (the list must be in the order that
  // sorting gives). Items without a separator have no name and never match.
  int IndexOfName(const std::string& Name) const override;
  // Deletes the first item equal to S, if any.
  void Remove(const std::string& S);

  // Replaces the items by the lines of Stream, read by the line reader in the
  // code page it detects and delivered as UTF-8. The line after the last
  // ending is added too, even when empty: a text ending in a line break gives
  // a last, empty item, an empty stream one empty item. A line that does not
  // decode is not added and raises EVtException with an empty message; the
  // lines before it stay.
  void LoadFromStream(TStream& Stream);
  // The same from a file opened for reading with writing by others denied. A
  // file that cannot be opened raises EFOpenError and leaves the list as it was.
  void LoadFromFile(const std::string& FileName);

protected:
  std::string GetTextStr() const override;
  void SetTextStr(const std::string& Value) override;
  int DoCompareText(const std::string& S1, const std::string& S2) const override;

private:
  bool UsesLineBreaks() const { return TextDelimiter.empty() || TextDelimiter == "\n"; }

  // Set only while IndexOfName searches a sorted list: S1 is then a name with
  // the separator appended, and items beginning with it match.
  mutable bool FNameCompare = false;
};

// Capacity of every most-recently-used list; lists are trimmed to it the next
// time they are added to or their text is set.
extern std::atomic<int> VtMRUCapacity;

// A most-recently-used list: the newest entry on top, at most VtMRUCapacity entries.
class TVtMRUStringList : public TVtStringList {
public:
  // Puts S on top: a new entry is inserted, an equal entry (by the list's case
  // rule) is moved up keeping its spelling. Then trims from the end, never the
  // entry on top, and gives the top entry AObject. Adding through the base
  // class's Add or AddObject does none of this.
  void Add(const std::string& S, void* AObject = nullptr);
  // Trims to VtMRUCapacity and keeps only the topmost of equal entries.
  void MRUFixUp();
  // Sets Text without the fix-up, to restore a stored history as it was.
  void OrigSetTextStr(const std::string& Value) { TVtStringList::SetTextStr(Value); }

protected:
  void SetTextStr(const std::string& Value) override;
};
