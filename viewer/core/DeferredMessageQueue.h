// Deferred-message queue: a window asks for a message to be posted when the application is idle.
// One first-in-first-out queue per process with a maximum count: a post that finds the queue full
// drops the oldest waiting items unposted, so a burst of requests ends in a few posts carrying the
// latest state (with the maximum 5, at most 4 items wait). An item holds the target's handle, a
// guarded window pointer: posting to a target destroyed meanwhile fails and the item is dropped.
// The item count is a plain counter: post, take, drain and destroy on the user-interface thread
// only. Posting and taking never wait.
#pragma once
#include <memory>

#include "platform/ui/core/CmdTarget.h"
#include "platform/wintypes.h"

struct DeferredMessage {
  HWND m_hWnd = nullptr;  // the target; dead once the target is destroyed
  UINT m_message = 0;
  WPARAM m_wParam = 0;
  LPARAM m_lParam = 0;

  // Posts the message to the target (PostMessageW) and frees the item; the post's result (FALSE
  // when the target is gone).
  static BOOL PostAndDelete(std::unique_ptr<DeferredMessage> item);
};

// Creates the queue with the maximum count (-1: no maximum). A second creation while the queue
// exists sets the last error to ERROR_INVALID_HANDLE and returns false, keeping the first queue.
bool CreateDeferredMessageQueue(int iMaxCount);
// Queues a message for the window; false without a queue. A null window queues an item that posts
// to no target.
bool PostDeferredMessage(CCmdTarget* pWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The oldest item, or null when there is no queue or nothing waits.
std::unique_ptr<DeferredMessage> TakeDeferredMessage();
// Takes and posts up to iMaxItems items (the idle handler drains 10 per call); the number taken.
int PostDeferredMessages(int iMaxItems = 10);
// Frees all waiting items and closes the queue; posts then fail and takes give null.
void DestroyDeferredMessageQueue();

// The number of waiting items (0 without a queue).
int GetDeferredMessageCount();
