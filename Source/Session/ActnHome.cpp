/*
 * Contributes the home view's commands to the layered action lists, and the store class that goes
 * with them. The action table and the menu tree are constant data joined into one level, which is
 * registered during static initialisation and added to each THomeActions as it is built.
 * THomeCommands leads callers to that list through a factory, and is itself made known twice: in
 * the commands class registry and in a global class pointer.
 */
#include "ActnHome.h"

#include "ActnImages.h"

#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef HomeActions[] = {
    // Reached by its key alone: no menu or toolbar node names it.
    {.Name = "FindAction", .Category = "Search", .ShortHint = "Find", .LongHint = "Finds search string.",
     .Mac = "Meta+F", .Other = "Ctrl+F"},
    {.Name = "ShowManageAction", .Category = "View", .Caption = "Show Session &Management",
     .ShortHint = "Show Session Management", .LongHint = "Shows or hides management panel."},
    {.Name = "MaximizeManageAction", .Category = "View", .Caption = "Ma&ximize Session Management",
     .ShortHint = "Maximize Session Management", .LongHint = "Maximizes or restores management panel.",
     .Flags = dafAutoCheck},
    {.Name = "ShowWebAction", .Category = "View", .Caption = "Show &Web Resources", .ShortHint = "Show Web Resources",
     .LongHint = "Shows or hides web panel."},
};

// A node names its action without the suffix, so 'ShowManage: MenuItem' places ShowManageAction. A
// renamed row needs its node renamed too.
constexpr std::string_view HomeTree = R"(
  'MergeFile: Menu' ()
  'View: Menu' ('ShowManage: MenuItem' 'MaximizeManage: MenuItem' 'ShowWeb: MenuItem')
)";
#pragma GCC diagnostic pop

// Must stand above its registration, which takes this object: objects in one file are initialised
// in the order of their definitions.
const TDvActionsLevel HomeLevel{HomeActions, HomeTree};
const TDvActionsLevelRegistration HomeLevelRegistration(HomeLevel);

}  // namespace

THomeActions::THomeActions()
{
  AddLevel(HomeLevel);
}

// Initialised at compile time, so static initialisers elsewhere can use its address and contents
// in whatever order they run.
constinit const TVtPersistentClassRec THomeCommands::ClassRec = VtClassRec<THomeCommands>("THomeCommands");

TActionsFactory THomeCommands::ActionsClass() const
{
  return &DvNewActions<THomeActions>;
}

std::string THomeCommands::ClassTitle() const
{
  return "Home";
}

int THomeCommands::ImageIndex() const
{
  return ActnImg::imgSessionHome;
}

namespace {

const TPrefsClassRegistration<THomeCommands> HomeCommandsRegistration(GetCommandsClasses());
// The comma expression turns an assignment into an initialiser, so it runs at namespace scope; the
// bool itself carries nothing.
[[maybe_unused]] const bool HomeCommandsClassSet = (HomeCommandsClass = &THomeCommands::ClassRec, true);

}  // namespace
