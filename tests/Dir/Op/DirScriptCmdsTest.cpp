// The script commands that prepare the engine's session.
#include "DirScript.h"
