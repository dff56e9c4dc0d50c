// The unit shapes the 3D objects draw, compiled into display lists base + 1 to base + 6 on the
// current context: 1 the square z = 0 with sides 1, 2 the unit sphere, 3 the open unit cylinder
// along z from 0 to 1, 4 the unit cube as four line loops (faces z = +0.5, x = +0.5, z = -0.5,
// x = -0.5), 5 the solid unit cube, 6 the cylinder closed by disks at z = 0 and z = 1.
// Lists 2, 3 and 6 stay empty when GLU gives no quadric.
#pragma once
#include "platform/gl/Gl.h"

namespace plat {

void GlCompileShapeLists(GLuint base);

}  // namespace plat
