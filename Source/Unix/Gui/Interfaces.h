// The widget set: the application's one widget-set object and the step of
// its event loop. The shell's loop calls WidgetSet->HandleMessage() over and
// over.
//
// The widget set adds nothing to the scroll-bar calls: Qt hosts no control
// inside a wrapper view, so the scroll bars of a control are its own.
#pragma once

class TDvCocoaWidgetSet {
public:
  // One round of the loop: the pending events are handled; when there are
  // none the application's idle step runs (once) and the round waits for
  // the next events. An exception of a handler goes to the application's
  // exception handler. Qt keeps the clipboard itself: nothing to sync.
  void HandleMessage();
};

// The process-wide widget set; it exists before any form (constant
// initialisation) and needs the application object only in HandleMessage.
extern TDvCocoaWidgetSet* const WidgetSet;
