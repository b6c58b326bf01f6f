// A tmpfs mounted on a folder while the object lives (privileged runs only),
// so that the folder is the top of a volume the test controls.
#pragma once

#include <sys/mount.h>

#include <string>

class TTestMount {
public:
  explicit TTestMount(const std::string& APath) : FPath(APath)
  {
    FMounted = mount("tmpfs", APath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
  }
  TTestMount(const TTestMount&) = delete;
  TTestMount& operator=(const TTestMount&) = delete;
  ~TTestMount()
  {
    if (FMounted) umount2(FPath.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }

private:
  std::string FPath;
  bool FMounted = false;
};
