/*
 * Fills three text view hooks with lambdas around TWebBrowserFrame and hands them over in one
 * move, so the text views can create, load and watch a preview frame through plain TWinControl
 * pointers.
 */
#include "DvGuiWebPreviews.h"

#include "FrameWebBrowser.h"
#include "ViewText.h"

#include <string>
#include <utility>

void DvGuiInstallWebPreviews()
{
  TTextWebFrameHooks hooks;
  hooks.Create = [](TWinControl* Parent) -> TWinControl* {
    auto* frame = new TWebBrowserFrame(Parent);
    // Hidden before it has a parent: no widget, no web view yet.
    frame->SetVisible(false);
    frame->SetParent(Parent);
    return frame;
  };
  hooks.Init = [](TWinControl* Frame, const std::string& Address, const std::string& TempFile, bool PlainContent) {
    // A null pointer or a control of another class is ignored.
    if (auto* frame = dynamic_cast<TWebBrowserFrame*>(Frame)) frame->Init(Address, TempFile, PlainContent);
  };
  hooks.SetOnRefresh = [](TWinControl* Frame, TNotifyEvent OnRefresh) {
    if (auto* frame = dynamic_cast<TWebBrowserFrame*>(Frame)) frame->OnRefresh = OnRefresh;
  };
  TextViewInstallWebFrames(std::move(hooks));
}

void DvGuiRemoveWebPreviews() { TextViewRemoveWebFrames(); }
