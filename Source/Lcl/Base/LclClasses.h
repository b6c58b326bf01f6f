// The persistence, string-list, collection and component vocabulary of the
// controls, without Qt: TPersistent (declared with TComponent in
// VtComponent.h), the exceptions of the control library.
#pragma once

#include "VtComponent.h"
#include "VtSysUtils.h"

// An operation the object's state does not allow (a control without a parent
// asked for its window, ...).
VT_DECLARE_EXCEPTION(EInvalidOperation, Exception)
// A resource (an image, a cursor, a form design) that is not there.
VT_DECLARE_EXCEPTION(EResNotFound, Exception)
