// A GLSL program built from a vertex and a fragment source (no geometry stage).
//
// Main thread only, with the context that built the program current. The object owns the GL
// program and deletes it with itself. Building compiles the vertex source, then the fragment
// source, then links; a failure raises GlslProgCompileExc with "VERTEX: ", "FRAGMENT: " or
// "LINK: " followed by the compiler's or linker's log. In a compatibility context generic
// attribute 0 is gl_Vertex, so the program keeps its own attributes off location 0.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "cinder/DataSource.h"

namespace cinder::gl {

class GlslProgCompileExc : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GlslProg;
using GlslProgRef = std::shared_ptr<GlslProg>;

class GlslProg {
 public:
  // The sources as text (a memory data source's bytes, or a file's contents).
  static GlslProgRef create(const DataSourceRef& vertexShader, const DataSourceRef& fragmentShader);
  static GlslProgRef create(const std::string& vertexSource, const std::string& fragmentSource);
  GlslProg(const std::string& vertexSource, const std::string& fragmentSource);
  ~GlslProg();
  GlslProg(const GlslProg&) = delete;
  GlslProg& operator=(const GlslProg&) = delete;

  void bind() const;     // glUseProgram(this)
  static void unbind();  // glUseProgram(0)

  // Sets a float uniform of this program, which must be bound; a name it lacks has no effect.
  void uniform(const char* name, float value) const;
  // The attribute's location, or -1 when the program has no active attribute of that name.
  GLint getAttribLocation(const char* name) const;

 private:
  GLuint mHandle = 0;
};

}  // namespace cinder::gl
