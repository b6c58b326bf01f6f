// What the dialogs of this library share in their code-built forms: labels
// and edits placed at design pixels, the scaled pixel count, and the one
// call of a done procedure that also comes when the dialog was freed with
// its owner window.
#pragma once

#include "DvDialogs.h"
#include "UiEdits.h"

#include <cmath>
#include <memory>
#include <utility>

inline TUiLabel* VfsGuiNewLabel(TDvDialog* Owner, const char* Name, int Left, int Top, int Width, int Height = 15)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetParent(Owner);
  label->SetAutoSize(false);
  label->SetBounds(Left, Top, Width, Height);
  return label;
}

// Hidden: typed text shows as bullets.
inline TUiEdit* VfsGuiNewEdit(TDvDialog* Owner, const char* Name, int Left, int Top, int Width, bool Hidden)
{
  auto* edit = new TUiEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Owner);
  edit->SetBounds(Left, Top, Width, 23);
  if (Hidden) edit->SetEchoMode(emPassword);
  return edit;
}

inline int VfsGuiScaled(const TDvDialog& Dialog, int Pixels)
{
  return static_cast<int>(std::lround(Pixels * Dialog.ScaleFactor()));
}

// Whether a dialog still exists: false once it is freed (its owner window
// went first), when its completion still comes but must not read it.
class TVfsGuiDialogLife : public TComponent {
public:
  explicit TVfsGuiDialogLife(TComponent* AOwner) : TComponent(AOwner) {}
  ~TVfsGuiDialogLife() override { *Alive = false; }
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

inline std::shared_ptr<bool> VfsGuiLifeOf(TDvDialog* Dialog) { return (new TVfsGuiDialogLife(Dialog))->Alive; }

// Calls Done with Args and empties it: a second call does nothing.
template <class TDone, class... TArgs>
void VfsGuiCallOnce(TDone& Done, TArgs&&... Args)
{
  if (!Done) return;
  TDone done = std::move(Done);
  Done = nullptr;
  done(std::forward<TArgs>(Args)...);
}
