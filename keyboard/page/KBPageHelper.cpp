#include "keyboard/page/KBPageHelper.h"
