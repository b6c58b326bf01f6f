// SSH key pairs against ssh-keygen: 20 Ed25519 pairs and 20 RSA 3072 pairs,
// each made and written (private key and ".pub") into the driver's folder,
// against "ssh-keygen -q -N '' -t ed25519" and "-t rsa -b 3072" run 20
// times. Both sides answer how many ".pub" files they left and the key types
// named in them.
#include "BenchSupport.h"
#include "VfsKeyGen.h"

#include <string>
#include <vector>

namespace {

constexpr int Pairs = 20;

// The ".pub" count and key types of the pairs in Folder, as the peer's
// shell line prints them.
std::string Summary(const std::string& Folder)
{
  std::string out;
  RunPeer({"sh", "-c", "ls '" + Folder + "'/*.pub | wc -l; cat '" + Folder + "'/*.pub | cut -d' ' -f1 | sort -u"},
          &out);
  return out;
}

std::string Ours(const std::string& Folder, TVfsSshKeyType Type, const std::string& Size)
{
  for (int i = 0; i < Pairs; ++i)
    VfsGenerateSshKeyPair({Type, Size, "bench", "", Folder + "/key" + std::to_string(i), true});
  return Summary(Folder);
}

void Prepare(const std::string& Folder)
{
  for (const char* side : {"ed25519-ours", "ed25519-peer", "rsa-ours", "rsa-peer"})
    RunPeer({"mkdir", "-p", Folder + "/" + side});
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const auto peer = [&](const std::string& Dir, const std::string& Options) {
    const std::string dir = Folder + "/" + Dir;
    return "for i in $(seq 0 " + std::to_string(Pairs - 1) + "); do rm -f '" + dir + "'/key$i '" + dir +
           "'/key$i.pub; ssh-keygen -q -N '' -C bench " + Options + " -f '" + dir +
           "'/key$i || exit 1; done; ls '" + dir + "'/*.pub | wc -l; cat '" + dir +
           "'/*.pub | cut -d' ' -f1 | sort -u";
  };
  return {TBenchCase{"Ed25519 pair x" + std::to_string(Pairs) + "/ssh-keygen -t ed25519",
                     {.Run = [Folder](TBenchTimer&) { return Ours(Folder + "/ed25519-ours", sktEdDSA, "Ed25519"); }},
                     {.Command = {"sh", "-c", peer("ed25519-peer", "-t ed25519")}},
                     false},
          TBenchCase{"RSA 3072 pair x" + std::to_string(Pairs) + "/ssh-keygen -t rsa -b 3072",
                     {.Run = [Folder](TBenchTimer&) { return Ours(Folder + "/rsa-ours", sktRSA, "3072"); }},
                     {.Command = {"sh", "-c", peer("rsa-peer", "-t rsa -b 3072")}},
                     false}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
