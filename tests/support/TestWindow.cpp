/*
 * Creates a borderless SDL window with a current OpenGL context, and reads pixels back from the
 * back buffer of the current context. OpenGL returns rows bottom first, so readBackBuffer flips
 * them and pixel mirrors y, giving callers a top-down view. A test calls beginFrame, draws, and
 * reads before swap, because every read takes the back buffer.
 */
#include "TestWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cinder/gl/gl.h"
#include "kit/app/WindowSdl.h"

namespace velmo::testing {

std::vector<uint8_t> readBackBuffer(int width, int height) {
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
  glReadBuffer(GL_BACK);
  // Alignment 1 means rows have no padding, so a row is exactly width * 4 bytes, matching the row
  // stride used below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> topDown(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 4;
  // Output row y comes from OpenGL row height - 1 - y: with height 1080, top row 0 is copied from
  // OpenGL row 1079.
  for (int y = 0; y < height; ++y) std::copy_n(&bottomUp[(height - 1 - y) * row], row, &topDown[y * row]);
  return topDown;
}

void saveBackBufferPpm(const std::string& path, int width, int height) {
  const std::vector<uint8_t> rgba = readBackBuffer(width, height);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  // PPM P6 stores RGB only, so the first three bytes of each four-byte pixel are written and alpha
  // is dropped.
  for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  std::fclose(f);
}

TestWindow::TestWindow(int width, int height) : mWidth(width), mHeight(height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
  cinder::app::detail::setGlContextAttributes(0);
  SDL_Window* window =
      SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
  if (!window) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  SDL_GLContext context = SDL_GL_CreateContext(window);
  // The window is destroyed before throwing, because the destructor does not run for an object
  // whose constructor throws.
  if (!context) {
    SDL_DestroyWindow(window);
    throw std::runtime_error(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
  }
  SDL_GL_MakeCurrent(window, context);
  mWindow = window;
  mContext = context;
}

TestWindow::~TestWindow() {
  // Teardown runs in the reverse order of construction, and the one SDL_InitSubSystem is matched
  // by one SDL_QuitSubSystem.
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
  SDL_DestroyWindow(static_cast<SDL_Window*>(mWindow));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void TestWindow::beginFrame() {
  cinder::gl::setMatricesWindowPersp(mWidth, mHeight);
  cinder::gl::clear(cinder::ColorA(0, 0, 0, 1));
}

std::array<uint8_t, 4> TestWindow::pixel(int x, int y) const {
  std::array<uint8_t, 4> rgba{};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With height 1080, window pixel (x, 0) is read from OpenGL row 1079.
  glReadPixels(x, mHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

std::vector<uint8_t> TestWindow::readAll() const { return readBackBuffer(mWidth, mHeight); }

void TestWindow::savePpm(const std::string& path) const { saveBackBufferPpm(path, mWidth, mHeight); }

void TestWindow::swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(mWindow)); }

}  // namespace velmo::testing
