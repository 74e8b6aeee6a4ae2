#pragma once
// Everything of foundation.shell in one include.
#include "Foundation/Shell/Dialogs.h"
#include "Foundation/Shell/Input.h"
#include "Foundation/Shell/InputEvent.h"
#include "Foundation/Shell/KeyCode.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/Surface.h"
#include "Foundation/Shell/Window.h"
#include "Foundation/Shell/WindowManager.h"
