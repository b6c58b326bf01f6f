// The settings tree: an XML document used as a settings file. The tree is
// itself the file's root element (its Id is the root's name) and holds only
// elements and attributes. It loads from a file or a bundle resource and saves
// safely: a new file replaces the old one in one step, and the first save of
// a day keeps the previous file as the ".bak" backup.
//
// On disk a settings file is UTF-8 without byte order mark, every line ending
// with one LF: the XML declaration, the comment naming the producing program,
// then one element per line, indented with one tab per depth, attributes in
// node order with values escaped by VtXMLEncode in double quotes.
//
// Each save writes a temporary file of its own, "NAME.tmp" and a mkstemp
// suffix (0600, fsynced), and puts it in place with VtReplaceFile, so the
// previous file is never lost and concurrent saves never share a temporary; a
// failed save is reported and keeps the old bytes. Saves remove temporaries
// left by dead saves: regular files of that exact pattern only, unchanged for
// a day.
#pragma once

#include "VtTime.h"
#include "VtXML.h"

#include <memory>
#include <string>

class TVtSettingsTree : public TVtXMLSimpleTree {
public:
  // Name: the root element's name; a load then rejects a file whose root has
  // another name. Empty takes the file's root name.
  explicit TVtSettingsTree(const std::string& Name = {});

  // The resource the tree was last loaded from; empty after a load from a file.
  const std::string& ResName() const { return FResName; }

  // Empties the tree and reads FileName; a missing file leaves it empty. The
  // file is opened with writing by others denied, once more after 50 ms when
  // that fails. Open errors and EVtXMLError pass to the caller.
  void LoadFromFile(const std::string& FileName);
  // Empties the tree and reads the bundle resource Name like a file; without
  // such a resource the tree stays empty.
  void LoadFromResource(const std::string& Name);
  // Writes the tree to FileName without ever losing the previous file. Never
  // raises: on failure Failed becomes true and FileName keeps its bytes;
  // otherwise Failed is left as it was. A tree without children removes the
  // file, leaving its contents in the backup.
  void SaveToFile(const std::string& FileName, bool& Failed);

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;

private:
  // Reads FileName into the emptied tree; nothing when it does not exist.
  void ReadFile(const std::string& FileName);
  // Creates a temporary file of its own beside FileName (mode 0600) holding
  // the tree in the settings file form, flushed to disk, and answers its
  // name. Raises EFCreateError or EWriteError, leaving no file behind.
  std::string WriteTempFile(const std::string& FileName) const;

  std::string FResName;
};

// Removes the temporary files that saves of FileName left behind (a save
// that died), also those younger than the day after which saves remove them
// on their own; a save running meanwhile then fails and is retried. For a
// file whose earlier contents must not linger (secrets re-encrypted).
void VtRemoveSettingsTempFiles(const std::string& FileName);

// Test hook: the clock of SaveToFile (file times and the age of the backup);
// nullptr means VtNow.
using TVtSettingsClock = TVtTime (*)();
extern TVtSettingsClock VtSettingsTreeClockHook;
