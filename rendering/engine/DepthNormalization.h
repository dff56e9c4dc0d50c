// Depth of a perspective volume render: the ray caster leaves one float per pixel, the eye-space
// depth z (negative in front of the camera), in rows of iStride floats. NormalizePerspectiveDepth
// visits the rows and, in each, the first iWidth pixels in order: z is clamped to [-far, -near] and
// written back, and d = -(z + near) / (far - near) (in double, stored as float) goes to the next
// place of a packed output that starts at the buffer's start. The result is one value per pixel,
// row after row without the unused part of the stride: 0 at the near plane, 1 at the far plane.
// Nothing is done unless width and height are positive and the stride is at least the width.
#pragma once

void NormalizePerspectiveDepth(float* pfDepth, int iWidth, int iHeight, int iStride, double dNear = 1.0,
                               double dFar = 5000.0);
