// Runs a loop over 0..iCount-1 in pieces on up to iThreads threads (at most as many as the
// machine runs at once), the caller one of them.
//
//   ForEachPiece(8, rows, [&](int begin, int end) { for (int r = begin; r < end; ++r) Row(r); });
//
// Threads take pieces as they come free, and pieces shrink toward the end (a share of what is
// left, at least iMinPiece), so a thread the scheduler holds up delays little; the caller waits
// only for pieces taken, never for a thread that has not come. The helper threads belong to
// pools kept per thread count, one pool to a running loop, and sleep between loops rather than
// spin, so a busy machine loses little to waiting. The body must not throw.
#pragma once
#include <functional>

void ForEachPiece(int iThreads, int iCount, const std::function<void(int, int)>& body, int iMinPiece = 1);
