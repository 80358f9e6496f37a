// GL test support: the lines a draw hands to OpenGL, as OpenGL received them. A pass-through
// vertex program writes every vertex of every line through transform feedback before clipping,
// so lines that the clipper would drop (far outside, or with non-finite corners) are recorded
// too, in the coordinates they were given in (before the model-view matrix).
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo::testing {

struct Segment {
  double x0, y0, x1, y1;  // drawing plane: pixels, origin at the centre, y down
};

class LineRecorder {
 public:
  static constexpr GLsizeiptr kMaxLines = 1 << 16;

  LineRecorder() {
    const char* source =
        "#version 120\n"
        "varying vec4 v_vertex;\n"
        "void main() { v_vertex = gl_Vertex; gl_Position = ftransform(); }\n";
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    mProgram = glCreateProgram();
    glAttachShader(mProgram, shader);
    const char* varyings[] = {"v_vertex"};
    glTransformFeedbackVaryings(mProgram, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(mProgram);
    glDeleteShader(shader);
    GLint linked = 0;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[1024] = {};
      glGetProgramInfoLog(mProgram, sizeof log, nullptr, log);
      ADD_FAILURE() << "recorder program: " << log;
    }

    glGenBuffers(1, &mBuffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, mBuffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, kMaxLines * 8 * sizeof(GLfloat), nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, mBuffer);
    glGenQueries(1, &mQuery);
    glUseProgram(mProgram);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, mQuery);
    glBeginTransformFeedback(GL_LINES);
  }

  ~LineRecorder() {
    glDeleteQueries(1, &mQuery);
    glDeleteBuffers(1, &mBuffer);
    glDeleteProgram(mProgram);
  }

  LineRecorder(const LineRecorder&) = delete;
  LineRecorder& operator=(const LineRecorder&) = delete;

  std::vector<Segment> finish() {
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glUseProgram(0);
    GLuint written = 0;
    glGetQueryObjectuiv(mQuery, GL_QUERY_RESULT, &written);
    EXPECT_LT(written, static_cast<GLuint>(kMaxLines)) << "recorder buffer full";

    std::vector<GLfloat> data(static_cast<size_t>(written) * 8);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0,
                       static_cast<GLsizeiptr>(data.size() * sizeof(GLfloat)), data.data());
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<Segment> lines;
    for (size_t i = 0; i < data.size(); i += 8)
      lines.push_back({data[i], data[i + 1], data[i + 4], data[i + 5]});
    return lines;
  }

 private:
  GLuint mProgram = 0, mBuffer = 0, mQuery = 0;
};

}  // namespace velmo::testing
