// A real window with an OpenGL 2.1 compatibility context, for tests that draw and read pixels
// back. Needs an X server (the test command starts Xvfb). The window matrices are set so that
// window pixel (x, y), y down, is what the scenes draw on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmo::testing {

// The current GL context's back buffer of width x height pixels, top row first, RGBA.
std::vector<uint8_t> readBackBuffer(int width, int height);
// Writes that back buffer as a binary PPM (for failing tests to keep their picture).
void saveBackBufferPpm(const std::string& path, int width, int height);

class TestWindow {
 public:
  explicit TestWindow(int width = 1920, int height = 1080);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  int width() const { return mWidth; }
  int height() const { return mHeight; }

  // Window matrices, black clear; call before drawing a test picture.
  void beginFrame();
  // RGBA of window pixel (x, y), y counted down from the top, read from the back buffer.
  std::array<uint8_t, 4> pixel(int x, int y) const;
  // The whole back buffer, top row first, RGBA.
  std::vector<uint8_t> readAll() const;
  // Writes the back buffer as a binary PPM (for failing tests to keep their picture).
  void savePpm(const std::string& path) const;
  void swap();

 private:
  int mWidth, mHeight;
  void* mWindow = nullptr;
  void* mContext = nullptr;
};

}  // namespace velmo::testing
