#include "VfsMain.h"

EUnsupportedResourceOp::EUnsupportedResourceOp() : EResourceError(VtLoadResString(SUnsupportedResourceOp)) {}
