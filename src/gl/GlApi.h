#pragma once

// The OpenGL 1.x API the piece draws with (with GLU and the ARB extension names): every file
// that calls OpenGL includes this instead of <GL/...> itself.
//
// Natively these are the system's headers, Mesa's libGL and libGLU. The web build puts
// src/fixedfunction/ first on its include path, so there the very same names come from our own
// OpenGL 1.x layer on WebGL 2 (a browser has no fixed-function OpenGL), and the effects compile
// unchanged for both.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
