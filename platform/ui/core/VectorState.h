#pragma once

// Some of Qt's drawing and image routines return with the upper halves of the vector registers
// still in use. Until they are cleared, every SSE instruction of the thread pays for a merge with
// them: the thread's floating-point code runs several times slower. Call after such Qt work.
void ClearUpperVectorState();
