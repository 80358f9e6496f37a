// Fixed-function OpenGL helpers, on libepoxy's OpenGL entry points. Main thread only, with the
// window's context current.
#include "cinder/gl/gl.h"

#include <cmath>

namespace cinder::gl {

void clear(const ColorA& color, bool clearDepth) {
  glClearColor(color.r, color.g, color.b, color.a);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (clearDepth) {
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(mask);
}

void pushModelView() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void popModelView() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void translate(const Vec2f& offset) { glTranslatef(offset.x, offset.y, 0.0f); }

void scale(const Vec3f& factors) { glScalef(factors.x, factors.y, factors.z); }

void rotate(const Vec3f& degrees) {
  if (degrees.x != 0.0f) glRotatef(degrees.x, 1.0f, 0.0f, 0.0f);
  if (degrees.y != 0.0f) glRotatef(degrees.y, 0.0f, 1.0f, 0.0f);
  if (degrees.z != 0.0f) glRotatef(degrees.z, 0.0f, 0.0f, 1.0f);
}

void enableAdditiveBlending() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void disableAdditiveBlending() { glDisable(GL_BLEND); }

void drawLine(const Vec2f& a, const Vec2f& b) {
  glBegin(GL_LINES);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, b.y);
  glEnd();
}

void drawSolidTriangle(const Vec2f& a, const Vec2f& b, const Vec2f& c) {
  glBegin(GL_TRIANGLES);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, b.y);
  glVertex2f(c.x, c.y);
  glEnd();
}

void draw(const Path2d& path, float /*approximationScale*/) {
  // Straight segments only: the strip runs exactly through the points.
  if (path.getNumSegments() == 0) return;
  glBegin(GL_LINE_STRIP);
  for (const Vec2f& p : path.getPoints()) glVertex2f(p.x, p.y);
  glEnd();
}

void setMatricesWindowPersp(int32_t width, int32_t height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  glViewport(0, 0, width, height);

  const float halfFov = 60.0f * 3.14159f / 360.0f;
  const float theTan = static_cast<float>(std::tan(static_cast<double>(halfFov)));
  const float eyeDist = (h / 2.0f) / theTan;
  const float nearDist = eyeDist / 10.0f;
  const float farDist = eyeDist * 10.0f;
  const float aspect = w / h;

  // Perspective frustum of a 60-degree vertical field of view.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float top = nearDist * theTan, right = top * aspect;
  glFrustum(-right, right, -top, top, nearDist, farDist);

  // Eye at (w/2, h/2, d) looking at (w/2, h/2, 0), +y up; then y flipped onto window rows.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-w / 2.0f, -h / 2.0f, -eyeDist);
  glScalef(1.0f, -1.0f, 1.0f);
  glTranslatef(0.0f, -h, 0.0f);
}

}  // namespace cinder::gl
