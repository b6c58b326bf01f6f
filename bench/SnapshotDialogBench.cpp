// Save Snapshot through the dialog, offscreen, of the folder benchmark's
// left tree (100,000 files, DirBenchTrees): the folder typed in, empty
// folders included, OK, the save panel answered with the file, timed from OK
// until the dialog has closed (its progress page repaints throughout).
// - listing: a snapshot without checksums against GNU `tar -cf /dev/null
//   TREE` (tar sees the archive is /dev/null: it stats every entry and reads
//   no contents);
// - crcs: with file checksums against `tar -cf - TREE | cat >/dev/null`
//   (every file read).
// Both answer the tree's entries: ours read back from the snapshot, the
// peer's from `tar -cvf /dev/null`'s listing, folders ending with "/".
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "DirColorImages.h"
#include "DirPeerLists.h"
#include "DlgSaveSnapshot.h"
#include "DvColors.h"
#include "DvDialogs.h"
#include "DvDynImages.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiSpecCtrls.h"
#include "VfsSnapshotFormat.h"
#include "VtStreams.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void SnapshotBenchPrepare(const std::string& Folder)
{
  DirGenerateTrees(Folder + "/A", Folder + "/B", DirBenchTrees());
}

// The state and colour stores and the images, as the windowed start-up
// makes them, with the settings below Folder.
struct TSnapshotBenchStores {
  explicit TSnapshotBenchStores(const std::string& Folder)
  {
    DvApplication->Install();
    std::filesystem::create_directories(Folder + "/settings");
    DvSetSettingsDir(Folder + "/settings");
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    DvInstallDynImages();
    DirInstallColorImages();
    TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
    Images.reset(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
    ImageManager = Images.get();
  }
  ~TSnapshotBenchStores()
  {
    ImageManager = nullptr;
    TDvImages::OnLoaded = {};
    StateManager.reset();
  }
  std::unique_ptr<TDvImages> Images;
};

std::string OurSnapshot(TBenchTimer& Timer, const std::string& Folder, bool CRCs)
{
  TSnapshotBenchStores stores(Folder);
  const std::string target = Folder + "/ours.dvss";
  std::filesystem::remove(target);
  DvSetModalAnswerer([](TCustomForm&) {});
  DvSetDialogAnswerer([target](QDialog& Dialog, TComponent&) {
    QTimer::singleShot(0, &Dialog, [&Dialog, target] {
      static_cast<QFileDialog&>(Dialog).selectFile(QString::fromStdString(target));
      Dialog.done(QDialog::Accepted);
    });
  });
  auto* dialog = new TSnapshotDialog(nullptr);
  dialog->Autorelease();
  bool closed = false;
  dialog->ShowModalAsync(TVtModalResultProc([&closed](TModalResult) { closed = true; }));
  BenchSettle();
  dialog->DirEdit->ChangeText(Folder + "/A");
  dialog->IncludeEmptyDirsEdit->SetChecked2(true);
  dialog->IncludeCRCsEdit->SetChecked2(CRCs);
  Timer.Start();
  dialog->OkBtn->Click();
  while (!closed) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    DvApplication->AppIdle();
  }
  DvSetDialogAnswerer({});
  DvSetModalAnswerer({});
  if (!std::filesystem::exists(target)) throw std::runtime_error("no snapshot was written");
  return target;
}

// The snapshot's entries, one a line, folders with "/", sorted.
std::string SnapshotListing(const std::string& File)
{
  const std::string data = ReadWholeFile(File);
  TVtFixedMemoryStream in(data.data(), static_cast<std::int64_t>(data.size()));
  const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
  if (!reader->BeginRead(in)) return "unreadable snapshot";
  std::vector<std::string> names;
  TDvssReaderItem item;
  while (reader->ReadNext(item)) names.push_back(item.Name + (item.EntryType == etDir ? "/" : ""));
  reader->EndRead();
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

// tar's own listing of the tree, in the same form.
std::string TarListing(const std::string& Folder)
{
  std::string listing;
  if (RunPeer({"tar", "-cvf", "/dev/null", "-C", Folder + "/A", "."}, &listing) != 0) return "tar failed";
  std::vector<std::string> names;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("./")) line.erase(0, 2);
    if (!line.empty()) names.push_back(line);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

std::string PeerTar(TBenchTimer& Timer, const std::string& Folder, bool CRCs)
{
  Timer.Start();
  const int status = CRCs ? RunPeer({"sh", "-c", "tar -cf - -C \"$0\" . | cat >/dev/null", Folder + "/A"})
                          : RunPeer({"tar", "-cf", "/dev/null", "-C", Folder + "/A", "."});
  if (status != 0) throw std::runtime_error("tar failed");
  return Folder;
}

}  // namespace

int main(int argc, char** argv)
{
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(argc, argv, SnapshotBenchPrepare, [](const std::string& Folder) {
    const auto make = [&Folder](const char* AName, bool CRCs) {
      TBenchCase c;
      c.Name = AName;
      c.InProcess = true;
      c.Ours.Run = [Folder, CRCs](TBenchTimer& Timer) { return OurSnapshot(Timer, Folder, CRCs); };
      c.Ours.Result = SnapshotListing;
      c.Peer.Run = [Folder, CRCs](TBenchTimer& Timer) { return PeerTar(Timer, Folder, CRCs); };
      c.Peer.Result = TarListing;
      return c;
    };
    return std::vector<TBenchCase>{make("listing", false), make("crcs", true)};
  });
}
