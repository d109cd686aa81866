// The names tavrin-e2e-probe and its menu hook (e2e_menu_hook.cpp) share.
#pragma once

static const char kMenuAskMessage[] = "TavrinE2EMenuAsk";          // registered window message
static const char kMenuTextsMapping[] = "Local\\TavrinE2EMenuTexts";  // shared memory of the answer
static const char kMenuTextsReady[] = "Local\\TavrinE2EMenuReady";    // set once the answer is written
enum { kMenuTextsSize = 65536 };
static const char kMenuHookDll[] = "tavrin-e2e-menuhook.dll";        // beside the probe
static const char kMenuHookProc[] = "TavrinE2EMenuHook@12";
