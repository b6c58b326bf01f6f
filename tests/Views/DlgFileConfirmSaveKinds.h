// Small file kinds of the save-prompt tests: a compare, an edit and a merge
// kind whose sides write given bytes when saved (built on the test file
// kind). They compile on their own: the engine's test format is named as
// the controls' text-format set.
#pragma once

#include "../Dv/DvFileSessionTestSupport.h"

#include <string>

// A side of the prompt kinds: it writes Data when saved; NeedsSaveFlag
// stands for unsaved edits and is cleared by a save.
class TConfirmContent : public TFileTestContent {
public:
  using TFileTestContent::TFileTestContent;
  void SaveRunEx(TJob* /*Job*/, std::uint32_t& /*CodePage*/, TStream& Stream) override
  {
    Stream.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  }
  void SaveCompletedEx(TJob* /*Job*/) override { NeedsSaveFlag = false; }
  std::string Data = "saved";
};

class TConfirmOutContent : public TFileContent {
public:
  explicit TConfirmOutContent(TFileSession& ASession) : TFileContent(ASession) { InitNeeds(); }
  bool IsOutput() const override { return true; }
  bool GetForceSave() const override { return ForceSave; }
  void SetForceSave(bool Value) override { ForceSave = Value; }
  bool GetNeedsSave() const override { return NeedsSaveFlag; }
  void SaveRunEx(TJob* /*Job*/, std::uint32_t& /*CodePage*/, TStream& Stream) override
  {
    Stream.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  }
  bool ForceSave = false;
  bool NeedsSaveFlag = false;
  std::string Data = "merged";
};

class TConfirmSession : public TVtPersistentOf<TConfirmSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TConfirmSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  TConfirmContent& Side(TFileSide Side) const { return *static_cast<TConfirmContent*>(GetCon(Side)); }
  TConfirmOutContent& Output() const { return *static_cast<TConfirmOutContent*>(GetCon(fsOutput)); }

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

class TConfirmEditSession : public TVtPersistentOf<TConfirmEditSession, TConfirmSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TConfirmEditSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TConfirmMergeSession : public TVtPersistentOf<TConfirmMergeSession, TConfirmSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TConfirmMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Points Session at the files "l.txt" and "r.txt" (for a merge also "c.txt"
// and the output "o.txt") that File(Name, Data) writes and answers the path of.
template <class F>
void ConfirmTestSetSpecs(TFileSession& Session, F File)
{
  Session.SetSpecs(fsLeft, File("l.txt", "left\n"));
  Session.SetSpecs(fsRight, File("r.txt", "right\n"));
  if (Session.Supports(fsOutput)) {
    Session.SetSpecs(fsCenter, File("c.txt", "center\n"));
    Session.SetSpecs(fsOutput, File("o.txt", "old output\n"));
  }
}
