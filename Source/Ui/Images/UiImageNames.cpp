/*
 * Serves a fixed table of pictures, whole as a span or one entry at a time through a search by
 * name that walks the same span. Both give out references into static storage, so they stay valid
 * while the program runs and callers own nothing.
 */
#include "UiImageNames.h"

#include "VtUtf8.h"

#include <array>

namespace {

// The count is part of the type: a new row needs it raised, and a count too high would leave
// entries with empty names at the end.
constexpr std::array<TUiImageName, 14> Names{{
    {"APP_ICON", "duvessa.svg", "", 256, 256, {}},
    {"crDragCopy", "crDragCopy.svg", "", 16, 16, {1, 1}},
    {"crDragMove", "crDragMove.svg", "", 16, 16, {1, 1}},
    {"crHelp", "crHelp.svg", "", 16, 16, {1, 1}},
    {"crIBeamBusy", "crIBeamBusy.svg", "", 16, 240, {15, 11}},
    {"crPreciseCross", "crPreciseCross.svg", "", 17, 17, {8, 8}},
    {"dialog_confirmation", "breeze:status/64/dialog-question.svg", "", 32, 32, {}},
    {"dialog_error", "breeze:status/64/dialog-error.svg", "", 32, 32, {}},
    {"dialog_information", "breeze:status/64/dialog-information.svg", "", 32, 32, {}},
    {"dialog_warning", "breeze:status/64/dialog-warning.svg", "", 32, 32, {}},
    {"HELP_BUTTON", "breeze:actions/16/help-contextual.svg", "", 16, 16, {}},
    {"SCROLL_LEFT", "breeze:actions/16/go-previous.svg", "", 16, 16, {}},
    {"SCROLL_RIGHT", "breeze:actions/16/go-next.svg", "", 16, 16, {}},
    {"TAB_CLOSE", "breeze:actions/16/tab-close.svg", "", 16, 16, {}},
}};

}  // namespace

std::span<const TUiImageName> UiImageNames() { return Names; }

const TUiImageName* UiFindImageName(std::string_view Name)
{
  for (const TUiImageName& entry : UiImageNames())
    if (VtAsciiSameText(entry.Name, Name)) return &entry;
  return nullptr;
}
