/*
 * Builds name-filter masks from item names and adds them to a session's exclude lists.
 * OpExcludeItems takes each selected side that has an entry, OpExcludeMask turns its name and
 * folder path into one mask, and OpLiteralNameMask writes the name and each folder level so that
 * the filter reads them literally. Nothing here refreshes the tree.
 */
#include "OpPrompts.h"

#include "DirFilters.h"
#include "DirNameFilter.h"
#include "DirTree.h"
#include "VfsMain.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <string>
#include <string_view>

std::string OpExcludeFileTypeCaption(std::string_view Ext)
{
  if (Ext.empty()) return VtLoadResString(SOpExcludeNoExtension);
  return Format(VtLoadResString(SOpExcludeAllOfFileType), {VtAllowAmpersand(Ext)});
}

std::string OpLiteralNameMask(std::string_view Name)
{
  // A "..." level stands for any folders.
  if (Name == "...") return "[.]..";
  std::size_t first = 0, last = Name.size();
  // The name filter trims its masks.
  while (first < last && static_cast<unsigned char>(Name[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(Name[last - 1]) <= ' ') --last;
  std::string mask;
  for (std::size_t i = 0; i < Name.size(); ++i) {
    const char c = Name[i];
    // A final "." would make "name." mean names without an extension.
    const bool finalDot = c == '.' && i + 1 == Name.size();
    // " a*." becomes "[ ]a[*][.]": the outer blank, the wildcard and the final dot each go into a
    // class of their own. In a name of blanks alone, first reaches the end, so every character is
    // put in a class.
    if (c == '*' || c == '?' || c == '[' || c == ';' || i < first || i >= last || finalDot)
      mask += std::string("[") + c + "]";
    else
      mask += c;
  }
  return mask;
}

std::string OpExcludeMask(std::string_view Name, std::string_view FolderPath, bool AllOfFileType,
                          bool RelativeToBase)
{
  std::string mask = AllOfFileType ? "*" + OpLiteralNameMask(VtExtractFileExt(Name)) : OpLiteralNameMask(Name);
  // A name without an extension leaves a bare "*", which would exclude everything.
  if (AllOfFileType && mask == "*") mask = "*.";
  if (!RelativeToBase) return mask;
  std::string path = "./";
  std::string_view folders = FolderPath.starts_with("./") ? FolderPath.substr(2) : FolderPath;
  while (!folders.empty()) {
    const std::size_t slash = folders.find('/');
    path += OpLiteralNameMask(folders.substr(0, slash)) + "/";
    folders = slash == std::string_view::npos ? std::string_view() : folders.substr(slash + 1);
  }
  return path + mask;
}

int OpExcludeItems(TDirFilters& Filters, const TDirTree& Tree, const TOpSelectionRecDynArray& Items,
                   bool AllOfFileType, bool RelativeToBase)
{
  int added = 0;
  for (const TOpSelectionRec& rec : Items)
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if (rec.Sides.Contains(side))
        if (IVfsEntry* entry = Tree.GetEntry(rec.Node, side)) {
          const std::string mask = OpExcludeMask(entry->Name(), Tree.GetPath(rec.Node, side), AllOfFileType,
                                                 RelativeToBase);
          TDirNameFilterList& list = entry->IsDir() ? Filters.ExcludeFolders() : Filters.ExcludeFiles();
          // An item on both sides gives the same mask twice; the second is found here and not
          // counted.
          if (list.IndexOf(mask) >= 0) continue;
          list.Add(mask);
          ++added;
        }
  return added;
}
