// Posting a message that owns its payload.
#pragma once
#include "platform/ui/core/CmdTarget.h"

// Posts a message whose lParam is a payload owned by the message: the handler takes it over on
// delivery; pfnFree frees it when the message is never delivered (no target, or the target is
// destroyed first). FALSE (payload freed) when the handle names no living target.
BOOL PostMessageOwned(HWND hWnd, UINT message, WPARAM wParam, void* pPayload, void (*pfnFree)(void*));
