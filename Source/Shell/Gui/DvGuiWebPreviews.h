// The text views' web previews in the windowed program: the views' web frame
// (TWebBrowserFrame) behind the text views' frame hooks (TTextWebFrameHooks).
// A frame is made hidden and its web view only when it is first shown, so
// the web engine starts with the first preview, not with the program or a
// view.
#pragma once

// Installs the hooks (DvGuiShellInstall does).
void DvGuiInstallWebPreviews();
// Takes them back: later views make no previews.
void DvGuiRemoveWebPreviews();
