// Vertex-buffer meshes over OpenGL 2.1 buffer objects, through libepoxy: positions through the
// fixed-function vertex array, custom floats through generic vertex attributes. Main thread
// only, with the context that created the mesh current.
#include "cinder/gl/Vbo.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "cinder/KitAssert.h"

namespace cinder::gl {
namespace {

// Only the index buffer's storage passes through here: DYNAMIC gives GL_STREAM_DRAW, and STATIC or
// ABSENT gives GL_STATIC_DRAW.
GLenum usageOf(VboMesh::Storage storage) {
  return storage == VboMesh::Storage::DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW;
}

// While a buffer is bound to GL_ARRAY_BUFFER, the pointer argument of glVertexPointer and
// glVertexAttribPointer is read as a byte offset into that buffer.
const void* byteOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// VertexIter

VboMesh::VertexIter::VertexIter(VboMesh* mesh, float* data)
    : mMesh(mesh),
      mData(data),
      mNumVertices(mesh->mNumVertices),
      mCustomBase(mesh->getCustomFloatOffset(0)) {}

VboMesh::VertexIter::VertexIter(VertexIter&& other) noexcept
    : mMesh(other.mMesh),
      mData(other.mData),
      mVertex(other.mVertex),
      mNumVertices(other.mNumVertices),
      mCustomBase(other.mCustomBase) {
  // With the source's mesh cleared, its release() does nothing, so the buffer is unmapped only
  // once, by the iterator that now holds the mapping.
  other.mMesh = nullptr;
}

void VboMesh::VertexIter::setCustomFloats(size_t k, const float* values, size_t count) {
  // count may not run past the last vertex, counting from the current one: with 100 vertices and
  // mVertex 90, at most 10 values fit.
  KIT_ASSERT(mVertex + count <= mNumVertices);
  std::memcpy(mData + customIndex(k), values, count * sizeof(float));
}

void VboMesh::VertexIter::release() {
  // Repeat calls do nothing; only the first one unmaps the mesh.
  if (!mMesh) return;
  mMesh->unmap();
  mMesh = nullptr;
  mData = nullptr;
}

// ---------------------------------------------------------------------------------------------
// VboMesh

VboMeshRef VboMesh::create(size_t numVertices, size_t numIndices, const Layout& layout, GLenum primitive) {
  return std::make_shared<VboMesh>(numVertices, numIndices, layout, primitive);
}

// mCustomLocations holds one location per custom float, with -1 meaning none is set; only positive
// locations are ever enabled or given a pointer.
VboMesh::VboMesh(size_t numVertices, size_t numIndices, const Layout& layout, GLenum primitive)
    : mNumVertices(numVertices),
      mNumIndices(numIndices),
      mLayout(layout),
      mPrimitive(primitive),
      mCustomLocations(layout.customFloats, -1) {
  KIT_ASSERT(layout.normals == Storage::ABSENT && layout.colors == Storage::ABSENT &&
             layout.texCoords == Storage::ABSENT &&
             "this kit draws no normals, colours or texture coordinates");

  if (layout.indices != Storage::ABSENT) glGenBuffers(1, &mIndexBuffer);
  if (layout.positions == Storage::STATIC) glGenBuffers(1, &mStaticBuffer);
  // The dynamic buffer's float count. With dynamic positions, 2 custom floats and 100 vertices it
  // is (3 + 2) * 100 = 500; with neither it is 0 and no buffer is made.
  mDynamicFloats = getCustomFloatOffset(layout.customFloats);
  if (mDynamicFloats > 0) glGenBuffers(1, &mDynamicBuffer);
}

VboMesh::~VboMesh() {
  const GLuint buffers[] = {mIndexBuffer, mStaticBuffer, mDynamicBuffer};
  glDeleteBuffers(3, buffers);  // zeros are ignored
}

// The dynamic buffer is planar: dynamic positions take the first 3 * n floats, then each custom
// float takes a block of n. With dynamic positions and n = 100, float 1 starts at (3 + 1) * 100 =
// 400.
size_t VboMesh::getCustomFloatOffset(size_t k) const {
  return ((mLayout.positions == Storage::DYNAMIC ? 3 : 0) + k) * mNumVertices;
}

void VboMesh::setCustomDynamicLocation(size_t k, GLint location) {
  KIT_ASSERT(k < mCustomLocations.size());
  KIT_ASSERT(location != 0 && "generic attribute 0 is gl_Vertex in a compatibility context");
  mCustomLocations[k] = location;
}

void VboMesh::bufferIndices(const std::vector<uint32_t>& indices) {
  // The vector must hold exactly the index count given at creation, and only a layout with indices
  // can take it.
  KIT_ASSERT(mIndexBuffer != 0 && indices.size() == mNumIndices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), usageOf(mLayout.indices));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VboMesh::bufferPositions(const std::vector<Vec3f>& positions) {
  // Vec3f must pack as three floats with no padding, so the vector uploads as a tight array that
  // is read with stride 0.
  static_assert(sizeof(Vec3f) == 3 * sizeof(float));
  KIT_ASSERT(mStaticBuffer != 0 && positions.size() == mNumVertices);
  glBindBuffer(GL_ARRAY_BUFFER, mStaticBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(Vec3f)), positions.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

VboMesh::VertexIter VboMesh::mapVertexBuffer() {
  // One mapping at a time, and only when the layout puts something in the dynamic buffer.
  KIT_ASSERT(mDynamicBuffer != 0 && !mMapped);
  glBindBuffer(GL_ARRAY_BUFFER, mDynamicBuffer);
  // Orphaning: the driver may hand out fresh storage instead of waiting for draws that still
  // read the old contents, which no mapping keeps anyway.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mDynamicFloats * sizeof(float)), nullptr,
               GL_STREAM_DRAW);
  void* data = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
  // The mapping stays valid after the buffer is unbound; unmap() binds it again.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!data) throw std::runtime_error("glMapBuffer failed: GL error " + std::to_string(glGetError()));
  mMapped = true;
  return VertexIter(this, static_cast<float*>(data));
}

void VboMesh::unmap() {
  KIT_ASSERT(mMapped);
  // Rebound because mapVertexBuffer left GL_ARRAY_BUFFER unbound, and glUnmapBuffer acts on the
  // bound buffer.
  glBindBuffer(GL_ARRAY_BUFFER, mDynamicBuffer);
  // A lost mapping (GL_FALSE) needs no repair: every mapping rewrites all it draws.
  glUnmapBuffer(GL_ARRAY_BUFFER);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  mMapped = false;
}

void VboMesh::bindAllData() {
  if (mIndexBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
  // Each pointer call records the buffer bound at that moment, so each bind must come before the
  // pointers into it. With static positions, the dynamic buffer holds only custom floats.
  if (mStaticBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, mStaticBuffer);
    glVertexPointer(3, GL_FLOAT, 0, byteOffset(0));
  }
  if (mDynamicBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, mDynamicBuffer);
    if (mLayout.positions == Storage::DYNAMIC) glVertexPointer(3, GL_FLOAT, 0, byteOffset(0));
    for (size_t k = 0; k < mCustomLocations.size(); ++k) {
      if (mCustomLocations[k] > 0)
        glVertexAttribPointer(static_cast<GLuint>(mCustomLocations[k]), 1, GL_FLOAT, GL_FALSE, 0,
                              byteOffset(getCustomFloatOffset(k) * sizeof(float)));
    }
  }
}

void VboMesh::drawRange(size_t first, size_t count) {
  // A mapped buffer cannot be drawn from. The range counts vertices, so first 10 with count 20
  // needs at least 30 vertices.
  KIT_ASSERT(!mMapped && first + count <= mNumVertices);
  if (mLayout.positions != Storage::ABSENT) glEnableClientState(GL_VERTEX_ARRAY);
  for (const GLint location : mCustomLocations)
    if (location > 0) glEnableVertexAttribArray(static_cast<GLuint>(location));

  bindAllData();
  glDrawArrays(mPrimitive, static_cast<GLint>(first), static_cast<GLsizei>(count));

  // Unbinding and disabling afterwards stops these arrays from feeding later fixed-function
  // drawing.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  for (const GLint location : mCustomLocations)
    if (location > 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
  if (mLayout.positions != Storage::ABSENT) glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace cinder::gl
