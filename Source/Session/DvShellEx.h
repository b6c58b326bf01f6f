// The options file of the file-manager integration: which context-menu items
// it shows and where, which file names count as archives, and which viewer
// kinds its compare-using submenu offers. The integration runs in the file
// manager's process and reads only this file, so the program writes every
// setting it needs here.
//
// The file is an XML property list holding one dictionary, at
// "$XDG_DATA_HOME/duvessa-5/dvMenuIni.plist" (outside the settings folder, so
// the integration finds it in portable mode too). It is read and rewritten
// whole on every change (nothing but its path is kept in memory): a new file
// beside it (0600), flushed, renamed over it, so a reader never sees half a
// file. A missing, damaged or foreign file reads as an empty dictionary and
// is replaced by the next write.
//
// Texts are stored by one rule: an empty text removes the key, a text with
// ";" becomes an array of the pieces between the semicolons, any other text
// a string; reading joins an array with ";" again.
//
// Whether an integration exists and whether it is switched on is the desktop
// integration's to answer (DvShellExSetIntegration); until one is installed
// there is none, nothing is switched and the options file is not written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

enum TDvShellExItem : std::uint8_t { siCompare, siCompareUsing, siClipboard, siSync, siMerge, siOpen, siEdit, siPatch };
enum TDvShellExItemPos : std::uint8_t {
  spNone,  // not shown
  spMain,  // in the context menu itself
  spSub,   // in the submenu
};

// A stored value as read: a number or a text (an array joined with ";").
using TDvShellExValue = std::variant<std::int64_t, std::string>;

// The desktop's file-manager integration: its switch.
class IDvShellExIntegration {
public:
  virtual ~IDvShellExIntegration() = default;
  virtual bool Enabled() = 0;
  // Switches it on or off; returns when the desktop reports the new state
  // or gives up.
  virtual void SetEnabled(bool Enable) = 0;
  // The options file was written: menus made from it are made again.
  virtual void OptionsWritten() {}
};
// Installs the integration (nullptr: none); not owned, it must outlive its
// installation.
void DvShellExSetIntegration(IDvShellExIntegration* Integration);

// The options file's path, worked out on first use from $XDG_DATA_HOME
// (empty when no data folder can be found: nothing is read or written).
const std::string& ShellExPath();
// For tests: another path (empty: the default again).
void DvShellExSetPath(std::string Path);

// The stored value; nullopt when the file or the key is missing or holds a
// kind of value this file does not use.
std::optional<TDvShellExValue> GetValueForKey(std::string_view Key);
// The stored text when the value is one, else empty.
std::string GetString(std::string_view Key);
// Reads the dictionary, stores Value under Key (nullopt removes it, a text by
// the rule above) and writes the whole dictionary back. False with errno when
// the file could not be written (it is then unchanged). A write is announced
// to the integration (OptionsWritten).
bool SetValueForKey(const std::optional<TDvShellExValue>& Value, std::string_view Key);
inline bool SetString(std::string_view Key, const std::string& Text)
{
  return SetValueForKey(TDvShellExValue(Text), Key);
}

// The dictionary key of an item: "Compare", "CompareUsing", ...
std::string_view DvShellExItemKey(TDvShellExItem Item);

bool DvShellExExists();
bool DvShellExEnabled();
// Switches only when Enable differs from the present state. Owner plays no part.
void DvShellExSetEnabled(void* Owner, bool Enable);
// The stored position when the item's key holds a valid one, else the default.
TDvShellExItemPos DvShellExGetItemPos(TDvShellExItem Item);
// spMain for siCompare, else spNone.
TDvShellExItemPos DvShellExGetItemPosDefault(TDvShellExItem Item);
bool DvShellExSetItemPos(TDvShellExItem Item, TDvShellExItemPos Pos);
// With an integration: stores the masks (";"-separated) under
// "ArchiveMasksRE", each as a regular expression.
void DvShellExSetArchiveMasks(const std::string& Masks);
// With an integration: stores under "Viewers" the titles, each in double
// quotes, of the registered file kinds whose verb is compare.
void DvShellExUpdateFeatures();
// Routes the preferences' archive-mask notice to DvShellExSetArchiveMasks.
void DvShellExInstallPrefsHook();
