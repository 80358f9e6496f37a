// OpenGL helpers over the fixed-function pipeline of OpenGL 2.1 (compatibility profile).
// Main thread only, with the window's context current. Angles in degrees; positions and
// offsets in the current model-view units (window pixels under the window matrices); colour
// components 0..1.
#pragma once

#include <epoxy/gl.h>

#include "cinder/Color.h"
#include "cinder/Path2d.h"
#include "cinder/Vector.h"

namespace cinder::gl {

// Sets the clear colour, enables depth writes when clearing depth, clears.
void clear(const ColorA& color = ColorA(0, 0, 0, 1), bool clearDepth = true);

void pushModelView();                 // glMatrixMode(GL_MODELVIEW) + glPushMatrix
void popModelView();                  // glMatrixMode(GL_MODELVIEW) + glPopMatrix
void translate(const Vec2f& offset);  // by (x, y, 0)
void scale(const Vec3f& factors);     // by (x, y, z)
void rotate(const Vec3f& degrees);    // about X, then Y, then Z

void enableAdditiveBlending();   // GL_BLEND on, factors (GL_SRC_ALPHA, GL_ONE)
void disableAdditiveBlending();  // GL_BLEND off; the factors stay as they are

void drawLine(const Vec2f& a, const Vec2f& b);                           // at z = 0, current colour
void drawSolidTriangle(const Vec2f& a, const Vec2f& b, const Vec2f& c);  // at z = 0, current colour
// One line strip through the path's points, current colour; nothing without segments. A path of
// straight segments needs no approximation, so `approximationScale` is accepted and ignored.
void draw(const Path2d& path, float approximationScale = 1.0f);

// The window matrices: viewport (0, 0, w, h); a 60-degree perspective with the eye at
// (w/2, h/2, d), d = (h/2) / tan(30 deg), near d/10, far 10d; then y flipped so that the plane
// z = 0 maps one to one onto window pixels, origin top left, y down. Sizes in pixels, above 0.
void setMatricesWindowPersp(int32_t width, int32_t height);

}  // namespace cinder::gl
