/*
 * Keeps the shell extension's options in a small XML property list. Nothing is cached: a read
 * parses the whole file, and SetValueForKey loads it, changes one key, replaces the file and then
 * tells the integration. Item positions are numbers under fixed keys, while archive masks and
 * viewer titles are texts built here from program data. Those two texts are written only while an
 * integration is set; positions are read and written without one.
 */
#include "DvShellEx.h"

#include "DvFileSession.h"
#include "DvRuntimeVars.h"
#include "DvSessions.h"
#include "VtFileAPI.h"
#include "VtFileFilters.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtXML.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

namespace {

// The largest options file read; a larger one is foreign.
constexpr std::int64_t ShellExMaxFileSize = 1 << 20;

// A stored value: a number, a string or an array of strings.
using TShellExStored = std::variant<std::int64_t, std::string, std::vector<std::string>>;
// Sorted by key, as property-list writers keep dictionaries.
using TShellExDict = std::map<std::string, TShellExStored, std::less<>>;

// Borrowed, not owned: nothing here deletes it, so it must outlive its use or be reset to nullptr,
// which means no integration.
IDvShellExIntegration* ShellExIntegration = nullptr;
std::string ShellExPathOverride;

// Empty when there is no data folder; ShellExLoad then yields no options and SetValueForKey fails
// with ENOENT.
std::string ShellExDefaultPath()
{
  const std::string data = VtXdgDataHome();
  return data.empty() ? std::string() : data + "/duvessa-5/dvMenuIni.plist";
}

// The file's bytes; empty when it is missing, not a regular file, too large
// or unreadable. Links are not followed.
std::string ShellExReadFile(const std::string& Path)
{
  // O_NONBLOCK lets the open return even on a FIFO, so that fstat can then reject it.
  const int fd = open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  const auto closing = VtOnScopeExit([fd] { close(fd); });
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > ShellExMaxFileSize) return {};
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  const std::int64_t got = VtPreadAll(fd, bytes.data(), st.st_size, 0);
  if (got < 0) return {};
  // The file may have shrunk since fstat, so the buffer is cut to the bytes really read.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// Finds the next element at or after Index, passing over whitespace and comments. Index is left on
// the element found, so the caller must step past it before searching again.
const TVtXMLElement* ShellExChildElement(const TVtXMLNode& Parent, int& Index)
{
  for (; Index < Parent.ChildCount(); ++Index) {
    const TVtXMLNode* child = Parent.Child(Index);
    if (child->Kind() == xmlElement) return static_cast<const TVtXMLElement*>(child);
  }
  return nullptr;
}

// The element's text content (its text children), nullopt when it holds
// anything else.
std::optional<std::string> ShellExText(const TVtXMLNode& Node)
{
  std::string text;
  for (int i = 0; i < Node.ChildCount(); ++i) {
    const TVtXMLNode* child = Node.Child(i);
    // Plain text and character data are joined. An element without children gives an empty string,
    // which is distinct from nullopt.
    if (child->Kind() != xmlText && child->Kind() != xmlData) return std::nullopt;
    text += child->Val();
  }
  return text;
}

// The dictionary of a property-list document; empty for anything else.
TShellExDict ShellExParse(const std::string& Bytes)
{
  TShellExDict dict;
  if (Bytes.empty()) return dict;
  TVtXMLTree tree;
  try {
    TVtFixedMemoryStream stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    tree.LoadFromStream(stream);
  } catch (const EVtXMLError&) {
    return dict;
  }
  int index = 0;
  const TVtXMLElement* plist = ShellExChildElement(tree, index);
  if (!plist || plist->Id() != "plist") return dict;
  index = 0;
  const TVtXMLElement* root = ShellExChildElement(*plist, index);
  if (!root || root->Id() != "dict") return dict;
  // Takes the elements in pairs, key then value. With whitespace at children 0 and 2, a key at 1
  // and its value at 3, i goes from 0 to 2 and then to 4. A last key without a value ends the loop
  // and the pairs before it stay; a repeated key takes its later usable value.
  for (int i = 0;;) {
    const TVtXMLElement* key = ShellExChildElement(*root, i);
    if (!key) break;
    ++i;
    const TVtXMLElement* value = ShellExChildElement(*root, i);
    if (!value) break;
    ++i;
    const std::optional<std::string> name = ShellExText(*key);
    if (key->Id() != "key" || !name) return {};  // not a dictionary of ours
    if (value->Id() == "string") {
      if (const auto text = ShellExText(*value)) dict[*name] = *text;
    } else if (value->Id() == "integer") {
      std::int64_t number = 0;
      const auto text = ShellExText(*value);
      // An integer that does not parse is left out, so the key reads as absent.
      if (text && TryStrToInt64(VtTrimWhitespace(*text), number)) dict[*name] = number;
    } else if (value->Id() == "array") {
      std::vector<std::string> items;
      bool allText = true;
      for (int j = 0; const TVtXMLElement* item = ShellExChildElement(*value, j); ++j) {
        const auto text = ShellExText(*item);
        if (item->Id() != "string" || !text) {
          // One item that is not a plain string discards the whole array rather than giving a
          // shortened list.
          allText = false;
          break;
        }
        items.push_back(*text);
      }
      if (allText) dict[*name] = std::move(items);
    }
    // Other kinds of value are not ours: left out, so they read as absent.
  }
  return dict;
}

// Writes the three value types that ShellExParse reads. Since the map is sorted, equal
// dictionaries give equal bytes.
std::string ShellExFormat(const TShellExDict& Dict)
{
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : Dict) {
    out += "\t<key>" + VtXMLEncode(key, 0) + "</key>\n";
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      out += "\t<integer>" + std::to_string(*number) + "</integer>\n";
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      out += "\t<string>" + VtXMLEncode(*text, 0) + "</string>\n";
    } else {
      out += "\t<array>\n";
      for (const std::string& item : std::get<std::vector<std::string>>(value))
        out += "\t\t<string>" + VtXMLEncode(item, 0) + "</string>\n";
      out += "\t</array>\n";
    }
  }
  out += "</dict>\n</plist>\n";
  return out;
}

// Writes Bytes as the file Path in one step: a new sibling (0600) written,
// flushed and renamed over it; the folder is made (0700) when missing. False
// with errno, the old file untouched.
bool ShellExWriteFile(const std::string& Path, const std::string& Bytes)
{
  const std::string folder = VtExtractFileDir(Path);
  const std::string name = VtExtractFileName(Path);
  if (folder.empty() || name.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!VtForceDirs(folder, 0700)) return false;
  // The temporary file and the rename both go through this descriptor, so they stay in one folder
  // even if the path is changed meanwhile.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  const auto closing = VtOnScopeExit([dir] { close(dir); });
  std::string tempName;
  const int fd = VtCreateSiblingTempAt(dir, name, tempName);
  if (fd < 0) return false;
  bool written = true;
  // write may take only part of the data, so done advances by what was taken. An interrupted call
  // is repeated, and a result of zero counts as failure instead of looping forever.
  for (std::size_t done = 0; written && done < Bytes.size();) {
    const ssize_t n = write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, otherwise a crash could leave the final name on
  // incomplete contents.
  written = written && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
  // close may overwrite errno, so the cause of a failed write or flush is kept first. The failure
  // branch restores errno after unlinkat for the same reason.
  const int saved = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed || renameat(dir, tempName.c_str(), dir, name.c_str()) != 0) {
    const int failure = written && closed ? errno : saved;
    unlinkat(dir, tempName.c_str(), 0);
    errno = failure;
    return false;
  }
  // Makes the rename itself durable. The new file is already in place, so the result does not
  // change the answer.
  fsync(dir);
  return true;
}

TShellExDict ShellExLoad()
{
  const std::string& path = ShellExPath();
  return path.empty() ? TShellExDict() : ShellExParse(ShellExReadFile(path));
}

// Indexed by TDvShellExItem, so the order must match that enumeration and a new item needs its key
// at the same position.
constexpr std::string_view ShellExItemKeys[] = {"Compare", "CompareUsing", "Clipboard", "Sync",
                                                "Merge",   "Open",         "Edit",      "Patch"};

}  // namespace

void DvShellExSetIntegration(IDvShellExIntegration* Integration) { ShellExIntegration = Integration; }

// The default is worked out on the first call and kept for the process, while the override is
// checked on each call. An empty override brings the default back.
const std::string& ShellExPath()
{
  static const std::string path = ShellExDefaultPath();
  return ShellExPathOverride.empty() ? path : ShellExPathOverride;
}

void DvShellExSetPath(std::string Path) { ShellExPathOverride = std::move(Path); }

// An array comes back as one text joined with ";", the form SetValueForKey splits again: the items
// "a" and "b" give "a;b".
std::optional<TDvShellExValue> GetValueForKey(std::string_view Key)
{
  const TShellExDict dict = ShellExLoad();
  const auto it = dict.find(Key);
  if (it == dict.end()) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(&it->second)) return TDvShellExValue(*number);
  if (const auto* text = std::get_if<std::string>(&it->second)) return TDvShellExValue(*text);
  const auto& items = std::get<std::vector<std::string>>(it->second);
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? ";" : "") + items[i];
  return TDvShellExValue(joined);
}

// A stored number gives an empty string, just like a missing key.
std::string GetString(std::string_view Key)
{
  const auto value = GetValueForKey(Key);
  const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
  return text ? *text : std::string();
}

bool SetValueForKey(const std::optional<TDvShellExValue>& Value, std::string_view Key)
{
  const std::string& path = ShellExPath();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // The whole file is rewritten below, so the other options must be loaded to be carried over.
  TShellExDict dict = ShellExLoad();
  const auto* text = Value ? std::get_if<std::string>(&*Value) : nullptr;
  // No value and an empty text both remove the key. The number 0 does not: it is stored.
  if (!Value || (text && text->empty())) {
    dict.erase(std::string(Key));
  } else if (!text) {
    dict[std::string(Key)] = std::get<std::int64_t>(*Value);
  } else if (text->find(';') != std::string::npos) {
    std::vector<std::string> items;
    // Empty parts are kept, so the text survives a round trip: "a;;b;" is split into "a", "", "b"
    // and "", which GetValueForKey joins to the same text. For the last part semi is npos, and
    // substr stops at the end of the text.
    for (std::size_t start = 0;;) {
      const std::size_t semi = text->find(';', start);
      items.push_back(text->substr(start, semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    dict[std::string(Key)] = std::move(items);
  } else {
    dict[std::string(Key)] = *text;
  }
  if (!ShellExWriteFile(path, ShellExFormat(dict))) return false;
  // Told only after the rename, so an integration that reads the options at this point finds the
  // new ones.
  if (ShellExIntegration) ShellExIntegration->OptionsWritten();
  return true;
}

std::string_view DvShellExItemKey(TDvShellExItem Item) { return ShellExItemKeys[Item]; }

bool DvShellExExists() { return ShellExIntegration != nullptr; }

bool DvShellExEnabled() { return ShellExIntegration && ShellExIntegration->Enabled(); }

void DvShellExSetEnabled(void* /*Owner*/, bool Enable)
{
  // SetEnabled is called only for a real change, so repeating the current state has no effect.
  if (ShellExIntegration && ShellExIntegration->Enabled() != Enable) ShellExIntegration->SetEnabled(Enable);
}

TDvShellExItemPos DvShellExGetItemPosDefault(TDvShellExItem Item) { return Item == siCompare ? spMain : spNone; }

TDvShellExItemPos DvShellExGetItemPos(TDvShellExItem Item)
{
  const auto value = GetValueForKey(DvShellExItemKey(Item));
  const auto* number = value ? std::get_if<std::int64_t>(&*value) : nullptr;
  // The file can hold any number or type here, so the range is checked before the cast to the
  // enumeration. A text or an out-of-range number reads as the default.
  if (!number || *number < spNone || *number > spSub) return DvShellExGetItemPosDefault(Item);
  return static_cast<TDvShellExItemPos>(*number);
}

bool DvShellExSetItemPos(TDvShellExItem Item, TDvShellExItemPos Pos)
{
  // Even spNone is stored as a number. Were the key removed instead, siCompare would read back as
  // spMain.
  return SetValueForKey(TDvShellExValue(static_cast<std::int64_t>(Pos)), DvShellExItemKey(Item));
}

void DvShellExSetArchiveMasks(const std::string& Masks)
{
  if (!DvShellExExists()) return;
  std::string expressions;
  // Cuts the masks at ";" and skips blank ones. For "*.zip; ;*.tar" start goes 0, 6, 8 and then
  // 14, past the size of 13, which ends the loop with two expressions.
  for (std::size_t start = 0; start <= Masks.size();) {
    std::size_t semi = Masks.find(';', start);
    if (semi == std::string::npos) semi = Masks.size();
    const std::string mask = VtTrimWhitespace(Masks.substr(start, semi - start));
    if (!mask.empty()) expressions += (expressions.empty() ? "" : ";") + VtFileMaskToRegExpr(mask);
    start = semi + 1;
  }
  SetString("ArchiveMasksRE", expressions);
}

void DvShellExUpdateFeatures()
{
  if (!DvShellExExists()) return;
  std::string viewers;
  const TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i) {
    const TSessionClass c = classes.Items(i);
    // Only file session classes whose verb is comparing count as viewers; other classes are passed
    // over.
    if (!c->InheritsFrom(&TFileSession::ClassRec) || c->Verb() != verbCompare) continue;
    // Each title is quoted and a ";" goes before every one but the first, so the titles A and B
    // give "A";"B".
    viewers += (viewers.empty() ? "\"" : ";\"") + c->ClassTitle() + "\"";
  }
  SetString("Viewers", viewers);
}

void DvShellExInstallPrefsHook()
{
  // From here on the hook leads to DvShellExSetArchiveMasks. The function captures nothing, so
  // installing it again changes nothing, and whether an integration exists is decided at each
  // call.
  DvShellExArchiveMasksHook = [](const std::string& Masks) { DvShellExSetArchiveMasks(Masks); };
}
