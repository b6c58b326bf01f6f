// The program's own entry in the state file: a few remembered choices, the
// positions of all windows and dialogs by window name, and the custom colours
// of the colour dialog. The GUI's window hooks call FormPosLoad when a window
// loads its position and FormPosSave when it saves it.
#pragma once

#include "DvFormPos.h"
#include "VtPersistentList.h"

#include <string>

// Window name -> position text (DvFormPos.h), sorted by name.
class TFormPosList : public TVtPersistentOf<TFormPosList, TVtPersistentStrList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  using TVtPersistent::Assign;

  // Keeps Form's position text under Name: one change when it is new or
  // differs, none when it is the same.
  void Assign(const TDvFormFacts& Form, const std::string& Name);
  // Where Form goes for the position kept under Name; a window without one is
  // centred (and cascaded).
  TDvFormPlacement AssignTo(const TDvFormFacts& Form, const TDvScreenFacts& Screen, const std::string& Name) const;
  // The pairs "Dummy" and "ADummy" with placeholder positions.
  void PropsDummy() override;
};
