// GLSL programs with a real GL context: what a failed build says, and where attributes land.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "TestWindow.h"
#include "cinder/gl/GlslProg.h"

namespace {

using cinder::gl::GlslProg;
using cinder::gl::GlslProgCompileExc;
using velmo::testing::TestWindow;

// Builds GLSL programs in one shared GL context and checks what GlslProgCompileExc reports for
// broken sources: its message starts with the failing stage (VERTEX, FRAGMENT or LINK) and carries
// a log after it. The suite's window is created once before its tests and deleted after them, so
// every GlslProg::create here runs with that context current. The second test checks where
// getAttribLocation puts a declared attribute and what it gives for an unknown name.
class GlslProgGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window = new TestWindow(64, 64); }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  // Shared by every test in the suite; TearDownTestSuite deletes it and resets it to null.
  static TestWindow* window;
};

TestWindow* GlslProgGl::window = nullptr;

struct BadProgram {
  const char* name;
  const char* vertex;
  const char* fragment;
  const char* prefix;
};

TEST_F(GlslProgGl, FailuresCarryTheStageAndTheLog) {
  const char* vertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
  const char* fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  // With both stages broken the expected prefix is VERTEX, so the vertex failure is the one
  // reported.
  const BadProgram cases[] = {
      {"vertex does not compile", "#version 120\nvoid main() { gl_Position = undeclared; }\n", fragment,
       "VERTEX: "},
      {"fragment does not compile", vertex, "#version 120\nvoid main() { gl_FragColor = 1; }\n",
       "FRAGMENT: "},
      {"both bad: vertex first", "#version 120\nnot glsl\n", "#version 120\nnot glsl\n", "VERTEX: "},
      {"no main to link", "#version 120\nvoid helper() {}\n", fragment, "LINK: "},
  };
  for (const BadProgram& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      GlslProg::create(std::string(c.vertex), std::string(c.fragment));
      ADD_FAILURE() << "built";
    } catch (const GlslProgCompileExc& e) {
      const std::string text = e.what();
      // rfind with position 0 returns 0 only when the text starts with the prefix, e.g. "LINK:
      // ..." gives 0, anything else npos.
      EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
      // More than five characters past the prefix counts as a log; a bare "LINK: " fails here.
      EXPECT_GT(text.size(), std::strlen(c.prefix) + 5) << "no log: " << text;
    }
  }
  // The same good pair still builds after all the failures.
  EXPECT_NO_THROW(GlslProg::create(std::string(vertex), std::string(fragment)));
}

TEST_F(GlslProgGl, AttributesStayOffGlVertex) {
  // Without gl_Vertex in the program the linker is free to put an attribute at 0.
  const cinder::gl::GlslProgRef noVertex = GlslProg::create(
      std::string("#version 120\nattribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n"),
      std::string("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n"));
  // Greater than zero, not merely valid, because location 0 is the one the attribute must avoid.
  EXPECT_GT(noVertex->getAttribLocation("a_position"), 0);
  EXPECT_EQ(noVertex->getAttribLocation("a_missing"), -1);
}

}  // namespace
