// GLSL programs over the OpenGL 2.0 shader API, through libepoxy. Main thread only, with the
// context that builds the program current.
#include "cinder/gl/GlslProg.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace cinder::gl {
namespace {

// A memory source is copied byte for byte with its stated size, so it needs no terminating zero; a
// file source is read whole in binary mode, and a file that cannot be opened throws
// std::runtime_error naming the path.
std::string textOf(const DataSourceRef& source) {
  if (!source->isFilePath())
    return std::string(reinterpret_cast<const char*>(source->getData()), source->getSize());
  std::ifstream file(source->getFilePath(), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read shader source " + source->getFilePath());
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The reported length counts the terminating zero, so an 11-character log reports 12. The buffer
// gets at least one byte even when 0 is reported, and is cut at the first zero so neither the
// terminator nor any slack stays in the string.
std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
  return log;
}

// Same steps as shaderLog, for the program's link log.
std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
  return log;
}

// Compiles and attaches one stage; the shader object goes with the program when that is deleted.
void attachStage(GLuint program, GLenum type, const std::string& source, const char* stageName) {
  const GLuint shader = glCreateShader(type);
  const GLchar* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  // The length is passed explicitly, so the source text need not end in a zero byte.
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    const std::string log = shaderLog(shader);
    // Deleted before the throw because it is not attached yet and nothing else would free it; the
    // message is the stage prefix, such as "VERTEX: ", followed by the driver's log.
    glDeleteShader(shader);
    throw GlslProgCompileExc(stageName + log);
  }
  glAttachShader(program, shader);
  glDeleteShader(shader);  // flagged only: it lives while attached
}

void link(GLuint program) {
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // No cleanup here: the constructor's catch deletes the program.
  if (linked != GL_TRUE) throw GlslProgCompileExc("LINK: " + programLog(program));
}

// The program's own active attributes (not the gl_ built-ins), in the order the driver lists them.
std::vector<std::string> ownAttributes(GLuint program) {
  GLint count = 0, maxLength = 0;
  glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
  glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
  std::vector<std::string> names;
  // maxLength counts the terminating zero while the length written back excludes it, so each
  // string holds exactly the name.
  std::vector<GLchar> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1));
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                      &type, name.data());
    std::string attribute(name.data(), static_cast<size_t>(length));
    // rfind from position 0 is a prefix test, so only names that start with gl_ are dropped.
    if (attribute.rfind("gl_", 0) != 0) names.push_back(std::move(attribute));
  }
  return names;
}

}  // namespace

GlslProgRef GlslProg::create(const DataSourceRef& vertexShader, const DataSourceRef& fragmentShader) {
  // Both texts are read before any GL object exists, so a read failure leaves nothing to delete.
  return std::make_shared<GlslProg>(textOf(vertexShader), textOf(fragmentShader));
}

GlslProgRef GlslProg::create(const std::string& vertexSource, const std::string& fragmentSource) {
  return std::make_shared<GlslProg>(vertexSource, fragmentSource);
}

GlslProg::GlslProg(const std::string& vertexSource, const std::string& fragmentSource)
    : mHandle(glCreateProgram()) {
  // A throw from a constructor skips the destructor, so the program made in the initialiser is
  // deleted here before the exception goes on.
  try {
    attachStage(mHandle, GL_VERTEX_SHADER, vertexSource, "VERTEX: ");
    attachStage(mHandle, GL_FRAGMENT_SHADER, fragmentSource, "FRAGMENT: ");
    link(mHandle);
    // The linker may place an attribute at location 0, where it would alias gl_Vertex and be
    // fed the positions: move them all to 1, 2, ... and link again.
    const std::vector<std::string> attributes = ownAttributes(mHandle);
    bool onZero = false;
    for (const std::string& name : attributes)
      onZero = onZero || glGetAttribLocation(mHandle, name.c_str()) == 0;
    if (onZero) {
      // Bindings take effect only at the next link. Every attribute moves, not just the one on 0:
      // with a on 0 and b on 1, a goes to 1 and b to 2, which keeps them distinct.
      for (size_t i = 0; i < attributes.size(); ++i)
        glBindAttribLocation(mHandle, static_cast<GLuint>(i + 1), attributes[i].c_str());
      link(mHandle);
    }
  } catch (...) {
    glDeleteProgram(mHandle);
    throw;
  }
}

GlslProg::~GlslProg() { glDeleteProgram(mHandle); }

void GlslProg::bind() const { glUseProgram(mHandle); }

// Clears whichever program is in use, whether or not it is this one.
void GlslProg::unbind() { glUseProgram(0); }

void GlslProg::uniform(const char* name, float value) const {
  const GLint location = glGetUniformLocation(mHandle, name);
  // A name with no active uniform gives -1 and is skipped silently. The value goes to the program
  // in use, so bind() must come first.
  if (location >= 0) glUniform1f(location, value);
}

GLint GlslProg::getAttribLocation(const char* name) const { return glGetAttribLocation(mHandle, name); }

}  // namespace cinder::gl
