// Open With: user-defined external tools kept in the general preferences.
// Each entry holds a command template with placeholders for the selected
// files, their folders, names and line numbers; the views offer the entries
// that fit their selection and run the expanded command.
//
// A command is an argument list, never a shell text: the template is split
// into words first (blanks and tabs outside double quotes separate words, the
// quotes are dropped), then the placeholders and environment references inside
// each word are expanded, and a value is inserted verbatim, whatever it holds.
// Templates therefore use no shell syntax (no pipes, redirections or
// variables set inline).
//
// Placeholders, "%" followed by a letter and an optional side digit 1 or 2:
//   %f full path             %F path relative to the base folder
//   %p folder (with "/")     %P folder relative to the base folder
//   %n file name             %b file name without extension
//   %x extension (with ".")  %l line number
// Without a digit a file placeholder takes the first file until some %f or %F
// was expanded and the second file afterwards; %l likewise with the lines.
// "%%" is one "%", "%NAME%" and "$NAME" are environment variables, and a "%"
// before any other character is dropped. A template without file placeholder
// gets the first file as its last word.
#pragma once

#include "VtPersistent.h"
#include "VtPersistentList.h"
#include "VtShortCuts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TExternalCmdJob;
class TJobContext;

inline constexpr TVtResourceString SOpenWithFailed{"dvopenwith.sopenwithfailed", "Open With \"%s\" failed:"};
inline constexpr TVtResourceString SOpenWithBaseFolder{"dvopenwith.sopenwithbasefolder", "<base folder>"};
inline constexpr TVtResourceString SOpenWithParentFolder{"dvopenwith.sopenwithparentfolder", "<parent folder>"};

// One external tool.
class TOpenWithItem : public TVtPersistentOf<TOpenWithItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  const std::string& CmdLine() const { return FCmdLine; }
  const std::string& Description() const { return FDescription; }
  bool HandleFiles() const { return FHandleFiles; }
  bool HandleFolders() const { return FHandleFolders; }
  bool MultiInstance() const { return FMultiInstance; }
  // Written into expanded paths in place of "/"; empty or "/" keeps them.
  const std::string& PathDelim() const { return FPathDelim; }
  bool RefreshWhenDone() const { return FRefreshWhenDone; }
  TShortCut ShortCut() const { return FShortCut; }
  bool WaitFor() const { return FWaitFor; }
  // A folder, the text of SOpenWithBaseFolder or SOpenWithParentFolder, or empty.
  const std::string& WorkingDir() const { return FWorkingDir; }

  // Each setter changes only a different value, between Changing(true) and
  // Changing(false).
  void SetCmdLine(std::string Value);
  void SetDescription(std::string Value);
  void SetHandleFiles(bool Value);
  void SetHandleFolders(bool Value);
  void SetMultiInstance(bool Value);
  void SetPathDelim(std::string Value);
  void SetRefreshWhenDone(bool Value);
  void SetShortCut(TShortCut Value);
  void SetWaitFor(bool Value);
  void SetWorkingDir(std::string Value);

  // The folder the command runs in: BaseDir (the current folder when empty)
  // for "<base folder>", the folder of FileName for "<parent folder>", any
  // other WorkingDir as it is, and the current folder when it is empty.
  std::string ToWorkingDir(const std::string& FileName, const std::string& BaseDir) const;
  // The command's arguments, the program first (see the top of this file).
  // BaseDir is the folder the relative placeholders start from.
  std::vector<std::string> ToArgv(const std::string& File1, const std::string& File2, int Line1, int Line2,
                                  const std::string& BaseDir) const;
  // The job that runs the entry on File1 and File2 (see ToWorkingDir and
  // ToArgv, whose relative placeholders then start from the working folder),
  // created in Context, which owns it. Its error string begins with
  // SOpenWithFailed and the description; it waits for the tool when
  // RefreshWhenDone or WaitFor is set.
  TExternalCmdJob* JobCreate(TJobContext* Context, const std::string& File1, const std::string& File2,
                             const std::string& BaseDir, int Line1, int Line2) const;
  // Whether the entry applies to a selection of that many files and folders.
  bool SupportsSelection(int FileCount, int FolderCount) const;
  // The template refers to a second file: a file placeholder with the digit
  // 2, or %f or %F (without digit 2) twice.
  bool GetIs2Sided() const;

private:
  template <auto Field, typename T>
  void SetField(T Value);

  std::string FCmdLine;
  std::string FDescription;
  bool FHandleFiles = true;
  bool FHandleFolders = false;
  bool FMultiInstance = false;
  std::string FPathDelim;
  bool FRefreshWhenDone = false;
  TShortCut FShortCut = 0;
  bool FWaitFor = false;
  std::string FWorkingDir;
};

// The Open With entries, in the user's order; stored as "_0", "_1", ...
class TOpenWithList : public TVtPersistentOf<TOpenWithList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TVtPersistentClass ItemClasses(int) const override { return &TOpenWithItem::ClassRec; }
  TOpenWithItem* GetItems(int Index) const { return static_cast<TOpenWithItem*>(Items(Index)); }
};

// Expands Text, a part of a word outside single quotes whose environment
// references were replaced, into the argument's text.
using TDvCmdTextExpander = std::function<std::string(std::string_view Text)>;

// The words of a command template, each expanded: blanks and tabs outside
// quotes separate words (blanks before the first word are skipped); double
// quotes group and are dropped. With SingleQuotes single quotes group too, are
// dropped, and what they enclose is taken as it stands; each kind of quote is
// an ordinary character inside the other. Every part of a word outside single
// quotes has each "$NAME" of a defined variable replaced (VtReplaceEnvVars)
// and then goes through Expand, part by part in order.
std::vector<std::string> DvExpandCmdTemplate(std::string_view Template, bool SingleQuotes,
                                             const TDvCmdTextExpander& Expand);

// Starts Argv (the program, looked up in PATH when its name holds no "/",
// then its arguments) in WorkingDir (the current folder when empty) without a
// shell, through TVtProcess: a process group of its own, standard input from
// /dev/null, no descriptors beyond 0-2. With Wait the call answers the exit
// code (128 + the signal number for a process ended by a signal); without, it
// answers -1 at once and the process is reaped when it ends. Raises EOSError
// when the program cannot be started and EArgumentException for an empty Argv.
int DvRunArgv(const std::vector<std::string>& Argv, const std::string& WorkingDir, bool Wait);
