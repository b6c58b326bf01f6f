/*
 * Keeps one process-wide clipboard handler behind a mutex and gives each text to a copy of it.
 */
#include "VtClipboard.h"

#include "VtClasses.h"

#include <mutex>
#include <utility>

namespace {

std::mutex ClipboardHandlerLock;
TVtClipboardHandler& ClipboardHandler()
{
  static TVtClipboardHandler handler;
  return handler;
}

}  // namespace

void VtSetClipboardHandler(TVtClipboardHandler Handler)
{
  const std::scoped_lock lock(ClipboardHandlerLock);
  ClipboardHandler() = std::move(Handler);
}

void VtSetClipboardText(const std::string& Text)
{
  // The handler runs on a copy, after the lock is released, so it may itself install another
  // handler without a deadlock.
  TVtClipboardHandler handler;
  {
    const std::scoped_lock lock(ClipboardHandlerLock);
    handler = ClipboardHandler();
  }
  if (!handler) throw EVtException("The clipboard is not available");
  handler(Text);
}
