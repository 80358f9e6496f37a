// The application shell: lifecycle, frame loop hooks, scene roster, sound, spectrum shaping,
// overlay, keys and dropped files.
#include "VelmoApp.h"

#include <stdexcept>
#include <string>

#include "Analysis.h"
#include "Galaxy.h"
#include "Resources.h"
#include "Tree.h"
#include "Triangles.h"
#include "cinder/Utilities.h"
#include "cinder/gl/gl.h"

using namespace cinder;

// ---------------------------------------------------------------------------------------------
// Lifecycle and frame

void VelmoApp::prepareSettings(Settings* settings) {
  settings->setFrameRate(80.0f);
  settings->setFullScreen(true, FullScreenOptions());
}

void VelmoApp::setup() {
  // The constructor is defaulted and leaves these members uninitialised, so setup must run before
  // the first update or draw reads them.
  lastTime = 0.0;
  deltaTime = 0.0f;
  visualGain = analysis::kDefaultVisualGain;
  showParams = false;
  displaySpectrum = false;
  startIdx = 1;
  // These two indices only place the overlay's two ticks; applyRamp and bandLevel never read them.
  endIdx = 511;
  rampStart = analysis::kDefaultRampStart;
  rampEnd = analysis::kDefaultRampEnd;
  // At the 80-frame rate a 15-second period is about 1200 frames per scene.
  cyclePeriod = 15.0f;
  cycleCountdown = 15.0f;

  buildSpectrumPanel();
  setupAudio();         // leaves the monitor's 1024 magnitudes in processedSpectrum
  createVisualizers();  // the scenes size their data from that spectrum
  hideCursor();
}

void VelmoApp::update() {
  // The timer stays in double precision; only the interval is a float, so frame intervals keep
  // their resolution however long the program runs.
  const double now = getElapsedSeconds();
  // On the first update lastTime is still 0, so that frame's interval spans everything since the
  // timer started, setup included.
  deltaTime = static_cast<float>(now - lastTime);
  lastTime = now;

  processedSpectrum = monitorNode->getMagnitudeSpectrum();  // same length: storage is reused
  // The ramp runs on a fresh copy each frame, so its factors never compound from one frame to the
  // next.
  applySpectrumRamp();
  // The outline is rebuilt only while the overlay is shown; otherwise spectrumPath keeps its last
  // shape unused.
  if (displaySpectrum) buildSpectrumPath();

  visualizers[currentVisualizer]->update(deltaTime);

  cycleCountdown = cycleCountdown - deltaTime;
  // Example: countdown 0.01 and dt 0.0125 give -0.0025; it resets to 15, so each scene runs
  // slightly past the period.
  if (cycleCountdown <= 0.0f) {
    cycleCountdown = cyclePeriod;  // the overshoot is dropped
    // With three scenes, index 2 wraps to 0.
    switchVisualizer((currentVisualizer + 1) % static_cast<uint32_t>(visualizers.size()));
  }
}

void VelmoApp::draw() {
  gl::clear(ColorA(0.0f, 0.0f, 0.0f, 1.0f), true);

  gl::pushModelView();
  const Vec2i size = getWindowSize();
  // Integer halving first: a width of 1921 puts the origin at x = 960, on a whole pixel.
  gl::translate(Vec2f(static_cast<float>(size.x / 2), static_cast<float>(size.y / 2)));
  visualizers[currentVisualizer]->draw();
  gl::popModelView();

  if (showParams) {
    // The scenes' panels are drawn before the shell's "Spectrum" panel, so that panel is drawn
    // over them.
    for (Visualizer* visualizer : visualizers) {
      if (params::InterfaceGlRef panel = visualizer->getParams()) panel->draw();
    }
    params.draw();
  }

  // The model-view was popped above, so the overlay is drawn in window pixels with the origin at
  // the top-left.
  if (displaySpectrum) drawSpectrumOverlay();
}

// ---------------------------------------------------------------------------------------------
// Scene roster

void VelmoApp::createVisualizers() {
  // Each scene keeps the address of processedSpectrum, so that member must stay in place for the
  // process's life.
  visualizers.push_back(new Galaxy(&processedSpectrum, monitorNode));
  visualizers.push_back(new Tree(&processedSpectrum, monitorNode));
  visualizers.push_back(new Triangles(&processedSpectrum, monitorNode));
  currentVisualizer = 0;

  // Every scene is set up once, but only the first one is activated.
  for (Visualizer* visualizer : visualizers) visualizer->setup();
  visualizers[currentVisualizer]->activate();
}

void VelmoApp::switchVisualizer(uint32_t idx) {
  // The check comes before deactivate, so a bad index leaves the current scene active.
  if (idx >= visualizers.size()) throw std::range_error("Invalid visualizer idx given");

  // Passing the current index deactivates that scene and then activates it again.
  visualizers[currentVisualizer]->deactivate();
  currentVisualizer = idx;
  visualizers[idx]->activate();
}

// ---------------------------------------------------------------------------------------------
// Sound

void VelmoApp::setupAudio() {
  audio::Context* ctx = audio::master();
  const bool hasInput = hasAudioInput();

  monitorNode = ctx->makeNode(new audio::MonitorSpectralNode(analysis::monitorFormat()));

  if (hasInput) {
    inputNode = ctx->createInputDeviceNode(audio::Device::getDefaultInput(), analysis::nodeFormat());
    // The input reaches only the monitor; it has no path to the output.
    inputNode->connect(monitorNode);
  }

  audio::SourceFileRef track =
      audio::load(app::loadResource(RES_INIT_MP3), ctx->getOutput()->getSampleRate());
  playerNode = ctx->makeNode(new audio::FilePlayerNode(track, true, analysis::nodeFormat()));

  auto outputGain = ctx->makeNode(new audio::GainNode(analysis::kOutputGain, analysis::nodeFormat()));
  auto analysisGain = ctx->makeNode(new audio::GainNode(analysis::kAnalysisGain, analysis::nodeFormat()));
  // connect returns the node it was given, so each line chains player, gain and destination.
  playerNode->connect(outputGain)->connect(ctx->getOutput());
  playerNode->connect(analysisGain)->connect(monitorNode);

  ctx->enable();

  // Only the track is heard and analysed; the live input stays connected but off.
  playerNode->enable();
  if (inputNode) inputNode->disable();

  processedSpectrum = monitorNode->getMagnitudeSpectrum();
}

bool VelmoApp::hasAudioInput() {
  bool anyCapture = false;
  for (const audio::DeviceRef& device : audio::Device::getDevices()) {
    if (device->getNumInputChannels() != 0) {
      anyCapture = true;
      break;
    }
  }
  // A live-input node needs a default capture device (one with channels to listen to).
  if (anyCapture && audio::Device::getDefaultInput()) return true;

  app::console() << "No audio input!" << std::endl;
  return false;
}

void VelmoApp::fileDrop(app::FileDropEvent event) {
  // Only the first dropped file is used.
  if (event.getFiles().empty()) return;
  const std::string& path = event.getFile(0);

  // Opening the file is the step that can fail; until it has succeeded the player is untouched
  // and the current track plays on.
  try {
    playerNode->setSourceFile(audio::load(loadFile(path), 0));
  } catch (const audio::AudioFileExc& exc) {
    // In one piece: the player's read thread may be reporting on the old track meanwhile.
    app::console() << std::string(exc.what()) + "\n" << std::flush;
    return;
  }

  // Enabling the player and switching the input off again put the new track back on the monitor,
  // even if space had paused the player.
  playerNode->enable();
  if (inputNode) inputNode->disable();
  playerNode->start();
}

// ---------------------------------------------------------------------------------------------
// Spectrum shaping, panel and overlay

void VelmoApp::buildSpectrumPanel() {
  // The text reads "min=1 max=512 step=10".
  const std::string idxOptions = "min=1 max=" + toString(512u) + " step=10";
  params = params::InterfaceGl("Spectrum", kPanelSize, kPanelColor);

  // The last argument, false, keeps the field editable.
  params.addParam("Start Idx", &startIdx, idxOptions, false);
  params.addParam("End Idx", &endIdx, idxOptions, false);
  addFloatParam(params, "Visual Gain", &visualGain, "min=0.01 max=100000.0 step=0.05");
  addFloatParam(params, "Ramp Start", &rampStart, "min=0.01 max=100000.0 step=0.05");
  addFloatParam(params, "Ramp End", &rampEnd, "min=0.01 max=100000.0 step=0.05");
  // The "Display Spectrum" toggle switches both the outline's rebuild in update and the overlay's
  // drawing.
  params.addParam("Display Spectrum", &displaySpectrum, false);
}

void VelmoApp::applySpectrumRamp() { analysis::applyRamp(processedSpectrum, visualGain, rampStart, rampEnd); }

void VelmoApp::buildSpectrumPath() {
  analysis::buildSpectrumPath(spectrumPath, processedSpectrum, static_cast<float>(getWindowWidth()),
                              static_cast<float>(getWindowHeight()));
}

void VelmoApp::drawSpectrumOverlay() {
  const float h = static_cast<float>(getWindowHeight());
  const float w = static_cast<float>(getWindowWidth());
  const float step = analysis::overlayStep(w);

  glColor4f(1.0f, 0.2f, 0.2f, 1.0f);
  // Example: a width of 1920 gives a step of 3.75, so index 1 draws at x = 3.75 and index 511 at x
  // = 1916.25. The ticks rise 10% and 20% of the height from the bottom.
  const float x1 = static_cast<float>(startIdx) * step;
  gl::drawLine(Vec2f(x1, h), Vec2f(x1, h * 0.9f));
  const float x2 = static_cast<float>(endIdx) * step;
  gl::drawLine(Vec2f(x2, h), Vec2f(x2, h * 0.8f));

  // The colour is reset to white because the red set above would otherwise also colour the
  // outline.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  gl::draw(spectrumPath, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Keys and panel visibility

void VelmoApp::keyDown(app::KeyEvent event) {
  const auto count = static_cast<uint32_t>(visualizers.size());
  switch (event.getCode()) {
    case app::KeyEvent::KEY_SPACE:
      // Space pauses or resumes what the player feeds both branches, so the scenes go still along
      // with the sound.
      playerNode->setEnabled(!playerNode->isEnabled());
      break;
    case app::KeyEvent::KEY_t:
      toggleParams();
      break;
    case app::KeyEvent::KEY_RIGHT:
      if (event.isAltDown()) switchVisualizer((currentVisualizer + 1) % count);
      break;
    case app::KeyEvent::KEY_LEFT:
      // Alt+Left from scene 0 wraps to count - 1, the last scene; without this branch, 0 - 1 would
      // overflow the unsigned index.
      if (event.isAltDown()) switchVisualizer(currentVisualizer == 0 ? count - 1 : currentVisualizer - 1);
      break;
    default:
      break;
  }
}

void VelmoApp::toggleParams() {
  // Both branches change the scene panels, the flag, the "Spectrum" panel and the cursor together,
  // so these never get out of step.
  if (showParams) {
    for (Visualizer* visualizer : visualizers) {
      if (params::InterfaceGlRef panel = visualizer->getParams()) panel->hide();
    }
    showParams = false;
    params.hide();
    hideCursor();
  } else {
    for (Visualizer* visualizer : visualizers) {
      if (params::InterfaceGlRef panel = visualizer->getParams()) panel->show();
    }
    showParams = true;
    params.show();
    showCursor();
  }
}
