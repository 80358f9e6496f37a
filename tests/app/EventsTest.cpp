// Keys and drops through the window layer's real event path: SDL events in SDL's queue, the
// raw observers, the window's key-down signal, then the application's hooks.
#include <SDL.h>
#include <gtest/gtest.h>

#include "HookApp.h"
#include "cinder/app/testing/AppHarness.h"
#include "kit/app/AppSession.h"
#include "kit/app/WindowSdl.h"

namespace {

using namespace cinder;
using namespace cinder::app;
using cinder::app::testing::AppHarness;
using velmo::testing::HookApp;
using velmo::testing::Log;

// Each test gets a fresh HookApp in a 320x240 window with no antialiasing, and the harness owns
// it. keys and drops record what reached the application's hooks.
class AppEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    app = new HookApp(log);
    app->onKeyDown = [this](KeyEvent e) { keys.push_back(e); };
    app->onFileDrop = [this](FileDropEvent e) { drops.push_back(e); };
    harness = std::make_unique<AppHarness>(app, std::make_shared<RendererGl>(RendererGl::AA_NONE), "VelmoApp",
                                           cinder::app::testing::AppHarnessOptions{false, {320, 240}});
  }

  // Pushes straight into SDL's queue rather than through sendKey, so a case can use SDL modifier
  // bits such as right-hand keys, caps lock and num lock.
  void pushKeyDown(SDL_Keycode sym, Uint16 mod, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  HookApp* app = nullptr;
  std::unique_ptr<AppHarness> harness;
  std::vector<KeyEvent> keys;
  std::vector<FileDropEvent> drops;
};

// Right and left modifiers map to the same kit bit, caps lock upper-cases the character without
// adding SHIFT_DOWN, num lock adds no bit, and arrow and navigation keys have no character, so
// they give 0.
TEST_F(AppEvents, KeyDownsBecomeKitCodesAndModifierBits) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    int32_t code;
    uint32_t modifiers;
    char ch;
  } cases[] = {
      {SDLK_t, KMOD_NONE, false, 116, 0, 't'},
      {SDLK_t, KMOD_LSHIFT, false, 116, KeyEvent::SHIFT_DOWN, 'T'},
      {SDLK_t, KMOD_CAPS, false, 116, 0, 'T'},
      {SDLK_t, KMOD_RCTRL, false, 116, KeyEvent::CTRL_DOWN, 't'},
      {SDLK_SPACE, KMOD_LALT | KMOD_LGUI, false, 32, KeyEvent::ALT_DOWN | KeyEvent::META_DOWN, ' '},
      {SDLK_RIGHT, KMOD_LALT, false, 275, KeyEvent::ALT_DOWN, 0},
      {SDLK_LEFT, KMOD_RALT, false, 276, KeyEvent::ALT_DOWN, 0},
      {SDLK_RIGHT, KMOD_LALT | KMOD_LCTRL | KMOD_RSHIFT, false, 275,
       KeyEvent::ALT_DOWN | KeyEvent::CTRL_DOWN | KeyEvent::SHIFT_DOWN, 0},
      {SDLK_RIGHT, KMOD_LALT, true, 275, KeyEvent::ALT_DOWN, 0},  // auto-repeats count too
      {SDLK_UP, KMOD_NONE, false, 273, 0, 0},
      {SDLK_DOWN, KMOD_NONE, false, 274, 0, 0},
      {SDLK_HOME, KMOD_NONE, false, 278, 0, 0},
      {SDLK_END, KMOD_NONE, false, 279, 0, 0},
      {SDLK_RETURN, KMOD_NONE, false, 13, 0, '\r'},
      {SDLK_ESCAPE, KMOD_NONE, false, 27, 0, 27},
      {SDLK_BACKSPACE, KMOD_NONE, false, 8, 0, 8},
      {SDLK_TAB, KMOD_NONE, false, 9, 0, '\t'},
      {SDLK_DELETE, KMOD_NONE, false, 127, 0, 127},
      {SDLK_q, KMOD_NUM, false, 'q', 0, 'q'},
  };
  // All events are queued before one pump, so the recorded keys must come out in case order.
  for (const Case& c : cases) pushKeyDown(c.sym, c.mod, c.repeat);
  harness->pumpEvents();
  ASSERT_EQ(keys.size(), std::size(cases));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].getCode(), cases[i].code) << i;
    EXPECT_EQ(keys[i].getModifiers(), cases[i].modifiers) << i;
    EXPECT_EQ(keys[i].getChar(), cases[i].ch) << i;
  }
}

// Key-ups never reach keyDown, so two sendKey calls, the first with two repeats, give four
// records: three for the left arrow and one for the right.
TEST_F(AppEvents, HarnessKeysTakeTheSamePath) {
  harness->sendKey(KeyEvent::KEY_LEFT, KeyEvent::ALT_DOWN | KeyEvent::SHIFT_DOWN, 2);
  harness->sendKey(SDLK_RIGHT);
  ASSERT_EQ(keys.size(), 4u);  // the press, two auto-repeats, the second press
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(keys[i].getCode(), KeyEvent::KEY_LEFT);
    EXPECT_EQ(keys[i].getModifiers(), KeyEvent::ALT_DOWN | KeyEvent::SHIFT_DOWN);
  }
  EXPECT_EQ(keys[3].getCode(), KeyEvent::KEY_RIGHT);
}

// A handler that calls setHandled stops the later handlers and keeps the key from keyDown; a key
// no handler takes reaches keyDown with isHandled still false.
TEST_F(AppEvents, KeyDownSignalStopsAtTheFirstHandlerThatTakesTheKey) {
  // Handler 1 takes 'q', handler 2 takes 'w'; both log what they are offered.
  std::vector<std::string> offered;
  auto& signal = app->getWindow()->getSignalKeyDown();
  signal.connect([&](KeyEvent& e) {
    offered.push_back("1:" + std::string(1, e.getChar()));
    if (e.getCode() == 'q') e.setHandled();
  });
  signal.connect([&](KeyEvent& e) {
    offered.push_back("2:" + std::string(1, e.getChar()));
    if (e.getCode() == 'w') e.setHandled();
  });
  struct Case {
    char key;
    std::vector<std::string> offered;
    bool reachesKeyDown;
  } cases[] = {
      {'q', {"1:q"}, false},
      {'w', {"1:w", "2:w"}, false},
      {'x', {"1:x", "2:x"}, true},
  };
  for (const Case& c : cases) {
    offered.clear();
    keys.clear();
    harness->sendKey(c.key);
    EXPECT_EQ(offered, c.offered) << c.key;
    ASSERT_EQ(keys.size(), c.reachesKeyDown ? 1u : 0u) << c.key;
    if (c.reachesKeyDown) {
      EXPECT_EQ(keys[0].getCode(), c.key);
      EXPECT_FALSE(keys[0].isHandled());
    }
  }
}

TEST_F(AppEvents, RawObserversSeeEveryEventFirst) {
  std::vector<Uint32> seen;
  // The starting value of 99 would remain only if the observer never saw a key-down; 0 shows it
  // ran before the keyDown hook recorded anything.
  size_t keysWhenSeen = 99;
  cinder::app::detail::addRawEventObserver([&](const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) keysWhenSeen = keys.size();
    // The X server's own pointer reports (the window appeared under the pointer) are not ours.
    const bool ourMotion = e.type == SDL_MOUSEMOTION && e.motion.x == 120 && e.motion.y == 45;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || ourMotion) seen.push_back(e.type);
  });
  harness->sendKey('a');
  harness->movePointer(120, 45);
  EXPECT_EQ(seen, (std::vector<Uint32>{SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEMOTION}));
  EXPECT_EQ(keysWhenSeen, 0u);
  // The pushed motion also updates the position the window layer remembers.
  EXPECT_EQ(cinder::app::detail::lastPointerPosition(), Vec2i(120, 45));
}

TEST_F(AppEvents, OneDropOfSeveralFilesIsOneEventInOrder) {
  // The path containing a space must reach the hook whole, in the given order.
  harness->dropFiles({"/music/b side.ogg", "/music/a.mp3", "/music/c.wav"});
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].getFiles(),
            (std::vector<std::string>{"/music/b side.ogg", "/music/a.mp3", "/music/c.wav"}));

  // A file without a drop begin around it is a drop of its own.
  SDL_Event e{};
  // This file has no drop-begin or drop-complete around it, yet it still arrives as a drop of its
  // own; the receiver frees the copied string.
  e.type = SDL_DROPFILE;
  e.drop.file = SDL_strdup("/music/d.mp3");
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  harness->pumpEvents();
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1].getFiles(), (std::vector<std::string>{"/music/d.mp3"}));
}

// Closing sets quitRequested, and nothing else in the test depends on the application ending.
TEST_F(AppEvents, ClosingTheWindowRequestsTheEnd) {
  EXPECT_FALSE(harness->quitRequested());
  harness->closeWindow();
  EXPECT_TRUE(harness->quitRequested());
}

}  // namespace
