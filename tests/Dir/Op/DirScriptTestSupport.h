// The fixture of the script tests: a fresh silent engine runs a script file
// over the test folder, with stored settings and a trash of the test's own.
#pragma once

#include "DirScript.h"
#include "OpTestSupport.h"
#include "TestFiles.h"

#include <memory>
#include <string>

class TDirScriptTest : public TOpSettingsTest {
protected:
  ~TDirScriptTest() override { Engine.reset(); }

  // A fresh engine runs the script (lines joined by line feeds); its exit code.
  int Run(const std::string& Script)
  {
    Load(Script);
    return Engine->Execute();
  }
  // Writes Script and loads it into a new silent engine, without running it.
  void Load(const std::string& Script)
  {
    Engine.reset();
    const std::string path = Folder.File("script.txt");
    WriteTestFile(path, Script);
    Engine = std::make_unique<TDirScriptEngine>(nullptr);
    Engine->SetSilent(true);
    Engine->LoadFromFile(path);
  }
  // A path below the test folder, quoted for a script line.
  std::string Q(const std::string& Rel) const { return "\"" + Folder.File(Rel) + "\""; }
  // A report target below the test folder, quoted for a script line.
  std::string Out(const std::string& Rel) const { return "\"output-to:" + Folder.File(Rel) + "\""; }
  std::string LogText() const { return Engine->LogText(); }

  std::unique_ptr<TDirScriptEngine> Engine;
};
