#include "UiBenchSide.h"

#include "LclApplication.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>
#include <string>

std::unique_ptr<TLclQApplication> BenchGuiSideApp(int& argc, char** argv)
{
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--side=")) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      auto app = std::make_unique<TLclQApplication>(argc, argv);
      QApplication::setStyle(QStyleFactory::create("Fusion"));
      Application->Initialize();
      return app;
    }
  return nullptr;
}
