#pragma once
// The toolkit in one include.
#include "toolkit/UIDefs.h"
#include "toolkit/UIBase.h"
#include "toolkit/UIControl.h"
#include "toolkit/UIManager.h"
#include "toolkit/UIContainer.h"
#include "toolkit/UIControls.h"
#include "toolkit/UIList.h"
#include "toolkit/UIWindow.h"
#include "toolkit/UIBuilder.h"
#include "toolkit/UIServices.h"
#include "toolkit/OptionHelpers.h"
