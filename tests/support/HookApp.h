// An application whose hooks write their names into a log that outlives it (the launcher
// destroys the application object) and run whatever the test attaches to them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cinder/app/AppBasic.h"

namespace velmo::testing {

using Log = std::vector<std::string>;

// An application whose overridden lifecycle and event methods each append their own name to a
// shared log and then call the matching std::function if the test set one. The log is held through
// a shared_ptr, so the test still reads it after the launcher destroys the application; the
// destructor appends "destroyed", which makes it the last entry. Resize and shutdown only log.
class HookApp : public cinder::app::AppBasic {
 public:
  explicit HookApp(std::shared_ptr<Log> log) : mLog(std::move(log)) {}
  ~HookApp() override { mLog->push_back("destroyed"); }

  // Called without an emptiness check, so it must never be set empty; a replacement drops the 320
  // x 240 size unless it sets one itself.
  std::function<void(Settings*)> onSettings = [](Settings* s) { s->setWindowSize(320, 240); };
  std::function<void()> onSetup, onUpdate, onDraw;
  std::function<void(cinder::app::KeyEvent)> onKeyDown;
  std::function<void(cinder::app::FileDropEvent)> onFileDrop;

  void prepareSettings(Settings* settings) override {
    mLog->push_back("prepareSettings");
    onSettings(settings);
  }
  void setup() override { run("setup", onSetup); }
  void resize() override { mLog->push_back("resize"); }
  void update() override { run("update", onUpdate); }
  void draw() override { run("draw", onDraw); }
  void shutdown() override { mLog->push_back("shutdown"); }
  void keyDown(cinder::app::KeyEvent event) override {
    mLog->push_back("keyDown");
    if (onKeyDown) onKeyDown(event);
  }
  void fileDrop(cinder::app::FileDropEvent event) override {
    mLog->push_back("fileDrop");
    if (onFileDrop) onFileDrop(event);
  }

 private:
  void run(const char* name, const std::function<void()>& hook) {
    mLog->push_back(name);
    if (hook) hook();
  }
  std::shared_ptr<Log> mLog;
};

}  // namespace velmo::testing
