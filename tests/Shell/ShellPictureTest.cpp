// The Qt-free program compares pictures through the picture module beside
// it, without a display; without the module the rules run fails and the
// bytes' answer stands.
#include "Pix/PixTestSupport.h"
#include "ShellProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class ShellPictureTest : public ShellProgramTest {
protected:
  TShellRun Compare(const std::string& Program)
  {
    // The same pixels in two files that differ in their resolution field.
    std::string other = PixTestBmp(3, 2, 0x3060C0);
    other[38] = 1;
    TShellRunOptions options;
    options.Program = Program;
    options.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return RunProgram({"-qc", WriteFile("a.bmp", PixTestBmp(3, 2, 0x3060C0)), WriteFile("b.bmp", other)}, options);
  }
};

TEST_F(ShellPictureTest, PicturesLoadThroughTheModuleBesideTheProgram)
{
  // Read by the rules: no difference in what the pictures hold.
  const TShellRun run = Compare({});
  EXPECT_EQ(run.ExitCode, 2) << run.Err;

  // A copy without the module: "Picture support is not installed" fails
  // the rules run, the files differ by their bytes.
  const std::string alone = Root + "/alone";
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(DV_DUVESSA_PROGRAM, alone + "/duvessa");
  const TShellRun without = Compare(alone + "/duvessa");
  EXPECT_EQ(without.ExitCode, 11) << without.Err;
}

}  // namespace
