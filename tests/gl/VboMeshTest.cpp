// Vertex-buffer meshes with a real GL context, read back from the screen.
#include <gtest/gtest.h>

#include "TestWindow.h"
#include "cinder/gl/Vbo.h"

namespace {

using cinder::Vec3f;
using cinder::gl::VboMesh;
using velmo::testing::TestWindow;

// Fills a three-point dynamic mesh through a mapped vertex iterator, draws only vertices 1 and 2,
// and reads pixels back: the first point stays black.
TEST(VboMeshGl, DrawsMappedPositionsFromTheFirstVertexAsked) {
  TestWindow window(400, 200);
  VboMesh::Layout layout;
  layout.positions = VboMesh::Storage::DYNAMIC;
  const cinder::gl::VboMeshRef mesh = VboMesh::create(3, 0, layout, GL_POINTS);
  {
    // Scoped to this block, so the iterator is gone before the mesh is drawn.
    VboMesh::VertexIter iter = mesh->mapVertexBuffer();
    // Half-pixel offsets put each point on a pixel centre, read back at (100,100), (200,100),
    // (300,100).
    for (const Vec3f& p : {Vec3f(100.5f, 100.5f, 0), Vec3f(200.5f, 100.5f, 0), Vec3f(300.5f, 100.5f, 0)}) {
      iter.setPosition(p);
      ++iter;
    }
  }
  window.beginFrame();
  glColor3f(1.0f, 1.0f, 1.0f);
  mesh->drawRange(1, 2);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(window.pixel(100, 100)[0], 0);
  EXPECT_EQ(window.pixel(200, 100)[0], 255);
  EXPECT_EQ(window.pixel(300, 100)[0], 255);
}

}  // namespace
