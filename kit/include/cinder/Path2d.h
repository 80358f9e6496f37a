// A 2-D path of straight segments: a start point, then one point per line segment, in the
// caller's units (window pixels for the overlay). A value that owns its points: one thread at a
// time (here the main thread). clear() keeps the storage for reuse.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "cinder/Vector.h"

namespace cinder {

// Raised for a move-to on a path that already has points, or a line-to on an empty path.
class Path2dExc : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Path2d {
 public:
  void moveTo(const Vec2f& p);       // first point; the path must be empty
  void lineTo(const Vec2f& p);       // straight segment from the last point
  void clear() { mPoints.clear(); }  // keeps capacity

  bool empty() const { return mPoints.empty(); }
  size_t getNumPoints() const { return mPoints.size(); }
  size_t getNumSegments() const { return mPoints.empty() ? 0 : mPoints.size() - 1; }
  const Vec2f& getPoint(size_t i) const { return mPoints[i]; }
  const std::vector<Vec2f>& getPoints() const { return mPoints; }

 private:
  std::vector<Vec2f> mPoints;
};

}  // namespace cinder
