#include "ViewFileTestSupport.h"

TSessionClass& FvActionsClass()
{
  static TSessionClass value = nullptr;
  return value;
}

std::unique_ptr<TActions> NewFvActions()
{
  auto actions = std::make_unique<TFvActions>();
  actions->Create();
  return actions;
}

constinit const TVtPersistentClassRec TFvCommands::ClassRec = VtClassRec<TFvCommands>("TFvCommands");
const TPrefsClassRegistration<TFvCommands> TFvCommandsRegistration(GetCommandsClasses());
constinit const TVtPersistentClassRec TFvViewState::ClassRec = VtClassRec<TFvViewState>("TFvViewState");
const TPrefsClassRegistration<TFvViewState> TFvViewStateRegistration(GetStateClasses());
const TViewClassRec TFvView::ClassRec = ViewClassRecOf<TFvView>("TFvView", nullptr);

void FvProcess(int Ms)
{
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool FvUntil(const std::function<bool()>& Done)
{
  for (int i = 0; i < 1000; ++i) {
    if (Done()) return true;
    FvProcess(20);
  }
  return Done();
}
