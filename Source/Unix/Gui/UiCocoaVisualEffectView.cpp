#include "UiCocoaVisualEffectView.h"
