/*
 * Binds a folder comparison to its sync rules, its tree and the GUID of its memory. Property
 * notices run through PropChangingEx to the tree, which may call back here for a new GUID, and
 * setting that GUID sends a notice of its own down the same path. While PropsRead runs, the tree
 * sees Loading() and only leaves a flag, which is acted on once reading is over. ProcessChanges
 * wraps the inherited work in two steps of the tree that decide whether the row operations are
 * calculated again.
 */
#include "DirSyncSession.h"

#include "DirReport.h"
#include "DirTreeWork.h"
#include "VfsSyncMemory.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>

constinit const TVtPersistentClassRec TDirSyncSessionState::ClassRec =
    VtClassRec<TDirSyncSessionState>("TDirSyncSessionState", [] {
      using S = TDirSessionState;
      return VtProps(VtProp<&S::DirHandling, &S::SetDirHandling>("DirHandling", DirHandlingInfo).NotStored(),
                     VtProp<&S::DisplayFilter, &S::SetDisplayFilter>("DisplayFilter", DirShowConditionInfo).NotStored());
    });

constinit const TSessionClassRec TDirSyncSession::ClassRec{
    VtClassRecInit<TDirSyncSession>("TDirSyncSession",
                                    [] {
                                      using S = TDirSyncSession;
                                      return VtProps(VtProp<&S::FSyncMemoryGUID, &S::SetSyncMemoryGUID>("SyncMemoryGUID")
                                                         .StoredIf<&S::SyncMemoryGUIDStored>());
                                    }),
    TSessionClassInfo()
        .SetCaption(SDirSyncCaption)
        .SetShortCaption(SDirSyncShortCaption)
        .SetLongHint(SDirSyncHint)
        .SetTitleEn("Folder Sync")
        .SetHomeImageIndex(2)
        .SetImageIndex(224)
        .SetNoun(nounOther)
        .SetVerb(verbSync)
        .SetRulesClass(&TDirSyncRules::ClassRec)
        .SetStateClass(&TDirSyncSessionState::ClassRec)
        .SetReportStateClass(&TDirReportState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

namespace {

struct TDirSyncRegistration {
  // Runs during static initialization. Both class records are constinit, so they are complete by
  // then, whatever order the units start in.
  TDirSyncRegistration()
  {
    GetSessionClasses().Add(&TDirSyncSession::ClassRec);
    DirSyncSessionClass = &TDirSyncSession::ClassRec;
  }
};
const TDirSyncRegistration DirSyncRegistration;

}  // namespace

std::string DirSyncNewGuid()
{
  std::array<unsigned char, 16> bytes{};
  std::size_t done = 0;
  // getrandom may deliver fewer bytes than asked for, or be interrupted by a signal. Each round
  // goes on behind the bytes already there: 10 bytes and then 6 fill the array.
  while (done < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Only the upper half of the byte is replaced, the lower half stays random: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // The two top bits become 10, so the fourth group begins with 8, 9, A or B: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[40];
  // The text has 32 digits, 4 hyphens and 2 braces; with the terminating zero that is 39 of the 40
  // bytes.
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string DirSyncAutoName(std::string_view Left, std::string_view Right, const TDirSyncOps& Ops)
{
  if (Left.empty()) return std::string(Right);
  if (Right.empty()) return std::string(Left);
  std::string_view prefix = "Custom:", arrow = " <--> ";
  // The preset number indexes both tables, so their order has to follow that of the presets:
  // number 3 gives "Mirror: L <- R".
  if (const std::optional<TDirSyncPreset> preset = DirSyncMatchPreset(Ops)) {
    static constexpr std::array<std::string_view, DirSyncPresetCount> Prefixes{"Update:", "Update:", "Update:",
                                                                                "Mirror:", "Mirror:"};
    static constexpr std::array<std::string_view, DirSyncPresetCount> Arrows{" <- ", " -> ", " <--> ", " <- ", " -> "};
    prefix = Prefixes[*preset];
    arrow = Arrows[*preset];
  }
  return std::string(prefix) + " " + std::string(Left) + std::string(arrow) + std::string(Right);
}

// ---------------------------------------------------------------------------
// TDirSyncSession

TDirSyncSession::TDirSyncSession(TVtPersistent* AOwner)
    : TVtPersistentOf(ClassRec, AOwner, [](TDirSession& S) -> std::unique_ptr<TDirTree> {
        return std::make_unique<TDirSyncTree>(S);
      })
{
  Tree().SetDataSizes();
  Tree().DeriveStateFromRules();
}

// The casts of these three accessors are unchecked. They hold because ClassRec names the rules and
// state classes and the constructor's factory makes a TDirSyncTree.
TDirSyncRules& TDirSyncSession::GetRules() const { return static_cast<TDirSyncRules&>(TDirSession::GetRules()); }
TDirSyncSessionState& TDirSyncSession::GetState() const
{
  return static_cast<TDirSyncSessionState&>(TDirSession::GetState());
}
TDirSyncTree& TDirSyncSession::Tree() const { return static_cast<TDirSyncTree&>(TDirSession::Tree()); }

bool TDirSyncSession::UseSyncMemory() const { return GetRules().UseSyncMemory(); }

bool TDirSyncSession::SyncMemoryGUIDStored() const { return UseSyncMemory() && !DefaultsMode(); }

void TDirSyncSession::SetSyncMemoryGUID(const std::string& Value)
{
  // The value is cleaned before it is compared, so a malformed text set on a session without a
  // GUID changes nothing and sends no notice.
  const std::string value = Value.empty() || VfsIsValidSyncGuid(Value) ? Value : std::string();
  if (value == FSyncMemoryGUID) return;
  PropChanging(ipSyncMemoryGUID, true);
  FSyncMemoryGUID = value;
  // On this second notice the tree drops its rows, so the field must hold the new value by now.
  PropChanging(ipSyncMemoryGUID, false);
}

void TDirSyncSession::NewSyncMemoryGUID() { SetSyncMemoryGUID(DirSyncNewGuid()); }

std::string TDirSyncSession::GetBaseSpecs(int Index, TDirSide Side) const
{
  if (Side != dsCenter && Side != dsOutput) return TDirSession::GetBaseSpecs(Index, Side);
  if (FSyncMemoryGUID.empty()) return {};
  // The memory of the left folder sits on the center side and that of the right folder on the
  // output side, as in "sync:{GUID}:left/".
  return "sync:" + FSyncMemoryGUID + ":" + (Side == dsCenter ? "left" : "right") + "/";
}

std::string TDirSyncSession::GetAutoShortNameEx() const
{
  return DirSyncAutoName(GetShortSpecs(dsLeft), GetShortSpecs(dsRight), GetRules().SyncOps());
}

void TDirSyncSession::SetJobStatus(TJobContextStatus Value)
{
  TDirSession::SetJobStatus(Value);
  if (Cancelling()) return;
  if (Value == jcsCancelled) {
    Tree().Work().CancelAndClear();
  } else if (Value == jcsSuccess) {
    TDirSyncTree& tree = Tree();
    if (!tree.GetEntry(tree.Root(), dsRight) || !tree.GetEntry(tree.Root(), dsLeft)) {
      tree.Work().CancelAndClear();
      // The nested call passes the new status to the base class and can only take the cancelled
      // branch, so it does not come back here.
      SetJobStatus(jcsCancelled);
    }
  }
}

void TDirSyncSession::PropsRead(TVtSettingsFiler& Filer)
{
  FLoading = true;
  {
    // The guard resets the flag even when reading throws. Its block ends before the code below, so
    // a GUID made there is set with Loading() already false.
    const auto loaded = VtOnScopeExit([this] { FLoading = false; });
    TDirSession::PropsRead(Filer);
  }
  if (FSpecsChangedWhileLoading) {
    if (FSyncMemoryGUID.empty()) NewSyncMemoryGUID();
    FSpecsChangedWhileLoading = false;
  }
  Tree().DeriveStateFromRules();
}

void TDirSyncSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TDirSession::PropChangingEx(Path, AChanging);
  Tree().SyncPropChangingEx(Path, AChanging);
}

void TDirSyncSession::Swap()
{
  TDirSession::Swap();
  if (FSyncMemoryGUID.empty()) return;
  // Announced, the new memory has the rows read again; with the memory off
  // no row shows it, and the swapped rows stay.
  if (UseSyncMemory()) NewSyncMemoryGUID();
  else FSyncMemoryGUID = DirSyncNewGuid();
}

void TDirSyncSession::ProcessChanges()
{
  // This step looks at the pending needs, so it has to come before the inherited processing; the
  // last step then uses the flag it left.
  Tree().SyncBeforeProcessChanges();
  TDirSession::ProcessChanges();
  Tree().SyncAfterProcessChanges();
}
