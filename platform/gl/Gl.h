// OpenGL 1.x (fixed-function, display lists) and GLU, as the drawing code uses them.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
