// A mesh in OpenGL vertex-buffer objects: static data uploaded once, dynamic data rewritten
// through a mapping, custom single-float vertex attributes fed to a program's attributes.
//
// Main thread only, with the context that created the mesh current. The mesh owns its buffer
// objects and deletes them with itself. Storage: the index list in one buffer, static positions
// in another, and all dynamic data in a third, one plane after another: the dynamic positions
// (x, y, z per vertex, if positions are dynamic), then custom float 0 of every vertex, then
// custom float 1, ... in layout order. Planes let a run of one attribute be written as one
// copy. Mapping orphans only the third buffer, so static data survives every mapping, and may
// be uploaded while a mapping is open.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cinder/Vector.h"

namespace cinder::gl {

class VboMesh;
using VboMeshRef = std::shared_ptr<VboMesh>;

class VboMesh {
 public:
  enum class Storage { ABSENT, STATIC, DYNAMIC };  // DYNAMIC: rewritten often (a usage hint for indices)

  // Which vertex data the mesh holds. Normals, colours and texture coordinates can be stated,
  // but this kit draws none of them: a mesh must leave them absent.
  struct Layout {
    Storage indices = Storage::ABSENT;
    Storage positions = Storage::ABSENT;
    Storage normals = Storage::ABSENT;
    Storage colors = Storage::ABSENT;
    Storage texCoords = Storage::ABSENT;
    size_t customFloats = 0;  // custom dynamic single-float attributes, numbered 0, 1, ... in this order
  };

  // Writes one mapping of the dynamic data, vertex by vertex from vertex 0. Whatever a mapping
  // leaves unwritten is undefined when drawn. Releasing it (or destroying it) ends the mapping;
  // only one mapping of a mesh may be open at a time.
  class VertexIter {
   public:
    VertexIter(VertexIter&& other) noexcept;
    VertexIter& operator=(VertexIter&&) = delete;
    ~VertexIter() { release(); }

    void setPosition(const Vec3f& position) {  // dynamic positions only
      float* xyz = mData + 3 * mVertex;
      xyz[0] = position.x;
      xyz[1] = position.y;
      xyz[2] = position.z;
    }
    // Custom attribute k of the current vertex.
    void setCustomFloat(size_t k, float value) { mData[customIndex(k)] = value; }
    // Custom attribute k of the current vertex and the count - 1 after it, from values[0 .. count).
    void setCustomFloats(size_t k, const float* values, size_t count);
    // On to the next vertex, or `vertices` further.
    VertexIter& operator++() {
      ++mVertex;
      return *this;
    }
    VertexIter& operator+=(size_t vertices) {
      mVertex += vertices;
      return *this;
    }
    void release();  // ends the mapping; nothing after this may be written

   private:
    friend class VboMesh;
    VertexIter(VboMesh* mesh, float* data);
    size_t customIndex(size_t k) const { return mCustomBase + k * mNumVertices + mVertex; }

    VboMesh* mMesh;
    float* mData;         // the mapped dynamic buffer
    size_t mVertex = 0;   // the current vertex
    size_t mNumVertices;  // floats per plane
    size_t mCustomBase;   // floats before custom float 0's plane
  };

  // numVertices, numIndices >= 0; primitive as for glDrawArrays (GL_POINTS, GL_LINES, ...).
  static VboMeshRef create(size_t numVertices, size_t numIndices, const Layout& layout, GLenum primitive);
  VboMesh(size_t numVertices, size_t numIndices, const Layout& layout, GLenum primitive);
  ~VboMesh();
  VboMesh(const VboMesh&) = delete;
  VboMesh& operator=(const VboMesh&) = delete;

  // The program's attribute location that custom attribute k feeds (GlslProg::getAttribLocation).
  // Never 0: in a compatibility context generic attribute 0 is gl_Vertex. A negative location
  // (a name the program lacks) leaves the attribute unfed.
  void setCustomDynamicLocation(size_t k, GLint location);

  void bufferIndices(const std::vector<uint32_t>& indices);   // numIndices entries
  void bufferPositions(const std::vector<Vec3f>& positions);  // numVertices entries; static positions

  // Orphans the dynamic buffer and maps it for writing; the iterator stands at vertex 0.
  VertexIter mapVertexBuffer();

  // Binds the buffers and points the vertex arrays at them; enables nothing.
  void bindAllData();
  // Draws vertices first .. first + count - 1 as the mesh's primitive: enables the mesh's client
  // states and attribute arrays, binds its data, glDrawArrays, then unbinds the buffers and
  // disables those arrays again.
  void drawRange(size_t first, size_t count);

  GLuint getStaticVbo() const { return mStaticBuffer; }    // positions; 0 unless static
  GLuint getDynamicVbo() const { return mDynamicBuffer; }  // 0 without dynamic data
  size_t getCustomFloatOffset(size_t k) const;             // floats before custom float k's plane

 private:
  friend class VertexIter;
  void unmap();

  size_t mNumVertices, mNumIndices;
  Layout mLayout;
  GLenum mPrimitive;
  GLuint mIndexBuffer = 0, mStaticBuffer = 0, mDynamicBuffer = 0;
  size_t mDynamicFloats = 0;            // size of the dynamic buffer in floats
  std::vector<GLint> mCustomLocations;  // per custom attribute; -1 until set
  bool mMapped = false;
};

}  // namespace cinder::gl
