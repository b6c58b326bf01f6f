// Test helper: writes its arguments, each followed by a NUL byte, to the file
// "argv.out" in its working folder.
#include <cstdio>

int main(int argc, char** argv)
{
  std::FILE* out = std::fopen("argv.out", "wb");
  if (!out) return 2;
  for (int i = 1; i < argc; ++i) {
    std::fputs(argv[i], out);
    std::fputc('\0', out);
  }
  return std::fclose(out) == 0 ? 0 : 3;
}
