// The 2-D path's checks on the order of its operations. No dependencies; the thread that owns
// the path.
#include "cinder/Path2d.h"

namespace cinder {

void Path2d::moveTo(const Vec2f& p) {
  if (!mPoints.empty()) throw Path2dExc("Path2d: moveTo on a path that already has points");
  mPoints.push_back(p);
}

void Path2d::lineTo(const Vec2f& p) {
  if (mPoints.empty()) throw Path2dExc("Path2d: lineTo on an empty path; moveTo first");
  mPoints.push_back(p);
}

}  // namespace cinder
