// One unimportant-text rule of a text session.
#pragma once

#include "DlgTextFindItem.h"

class TTextInsigList;

inline constexpr TVtResourceString STextInsigItemCaption{"dlgtextinsigitem.scaption", "Unimportant Text"};

class TTextInsigItemDialog : public TTextFindItemDialog {
public:
  explicit TTextInsigItemDialog(TComponent* AOwner);

  // From the item at SourceIndex (>= 0) or empty; confirmed, the item at
  // TargetIndex (appended at the count) takes the search. Returns at once.
  static TTextInsigItemDialog* ShowModalAsyncEx(TComponent* AOwner, TTextInsigList& List, int SourceIndex,
                                                int TargetIndex, TVtModalDoneProc Done);
};
