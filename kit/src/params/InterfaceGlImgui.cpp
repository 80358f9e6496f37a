// The panels' drawing and text-input backend on Dear ImGui (its SDL2 platform and OpenGL2
// renderer backends). Needs the SDL window backend's window and GL context (WindowSdl.h); starts
// with the first panel created once they exist and ends with the last panel. Main thread only.
//
// One ImGui frame is built per presented frame, at the first draw call of that frame; later
// calls draw the same frame again. ImGui sees pointer, wheel and text events from the window
// layer, but never a key unless the panels took it: routing keys is the model's.
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <climits>

#include "cinder/KitAssert.h"
#include "kit/app/AppSession.h"
#include "kit/app/WindowSdl.h"
#include "kit/params/PanelModel.h"

namespace cinder::params::detail {

namespace backend {

namespace {

// A key handed to a text field is held down for one ImGui frame, then released for one.
struct KeyPulse {
  ImGuiKey key;
  bool ctrl, shift;
};

// One value's line: the panel's serial and the line's index.
struct LineId {
  uint64_t panel = 0;
  int line = -1;
  bool operator==(const LineId& other) const { return panel == other.panel && line == other.line; }
};

struct State {
  bool running = false;                  // ImGui context and both backends initialised
  SDL_Window* boundWindow = nullptr;     // the window they were initialised for
  uint64_t observer = 0;                 // the latest start's event observer; older ones are mute
  bool haveFrame = false;                // draw data of builtFrame is ready
  bool textFieldOpen = false;            // that frame left a value's text field with the keyboard
  LineId typing;                         // the value whose text field that frame left open
  LineId focusAsked;                     // the value given the keyboard focus in that frame
  LineId typedBefore, focusAskedBefore;  // the same of the frame before, while a frame is built
  uint64_t builtFrame = 0;               // presented-frame count when the frame was built
  std::vector<KeyPulse> pressNext;       // taken keys to press at the next frame
  std::vector<ImGuiKey> releaseNext;
};

State& state() {
  static State s;
  return s;
}

void onRawEvent(uint64_t observer, const SDL_Event& event) {
  State& s = state();
  if (!s.running || observer != s.observer) return;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return;
    case SDL_TEXTINPUT:
      if (!state().textFieldOpen) return;
      break;
    default:
      break;
  }
  ImGui_ImplSDL2_ProcessEvent(&event);
}

void stop();

bool start() {
  State& s = state();
  SDL_Window* window = app::detail::sdlWindow();
  if (s.running && window == s.boundWindow) return true;
  // Panels outlive a window that was closed (a test opens one after another): start again on
  // the window that exists now, or ImGui would keep asking the closed one for its size.
  stop();
  if (!window) return false;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The cursor is the application's to show or hide.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window, app::detail::sdlGlContext());
  ImGui_ImplOpenGL2_Init();
  // An observer belongs to its window and lives as long as it. Each start observes anew (the
  // window may be new, whatever its address or id), and only the newest observer passes events
  // on, so none is seen twice.
  const uint64_t observer = ++s.observer;
  app::detail::addRawEventObserver([observer](const SDL_Event& event) { onRawEvent(observer, event); });
  s.running = true;
  s.boundWindow = window;
  s.haveFrame = false;
  return true;
}

void stop() {
  State& s = state();
  if (!s.running) return;
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  const uint64_t observer = s.observer;  // counts on, so that no earlier observer wakes again
  s = State{};
  s.observer = observer;
}

ImVec2 toImVec(Vec2i v) { return ImVec2(static_cast<float>(v.x), static_cast<float>(v.y)); }

void applyKeyPulses(ImGuiIO& io) {
  State& s = state();
  for (ImGuiKey key : s.releaseNext) io.KeysDown[io.KeyMap[key]] = false;
  std::vector<ImGuiKey> released = std::move(s.releaseNext);
  s.releaseNext.clear();
  std::vector<KeyPulse> later;
  for (const KeyPulse& pulse : s.pressNext) {
    // A key released in this frame is pressed in the next, or ImGui would see it held.
    if (std::find(released.begin(), released.end(), pulse.key) != released.end()) {
      later.push_back(pulse);
      continue;
    }
    io.KeysDown[io.KeyMap[pulse.key]] = true;
    io.KeyCtrl = io.KeyCtrl || pulse.ctrl;
    io.KeyShift = io.KeyShift || pulse.shift;
    s.releaseNext.push_back(pulse.key);
  }
  s.pressNext = std::move(later);
}

// Whether the value just drawn leaves its text field with the keyboard after this frame, from
// the item's state: ImGui's public interface says so only a frame later (io.WantTextInput), and
// keys that come before the next frame must already go to the field.
// - A field open after the previous frame counts for this frame too, even when this frame closed
//   it (Enter, Escape, a click elsewhere), as ImGui itself reports it, unless another item took
//   the keyboard from it before it was drawn.
// - Otherwise a value that stays active with the mouse button up is being typed into (a drag
//   ends when the button is released); under a held button it was opened for typing only by a
//   Ctrl+click, a double click, or the keyboard focus given at the previous frame.
bool textFieldOpened(LineId id) {
  const State& s = state();
  if (id == s.typedBefore)
    return ImGui::IsItemActive() || (ImGui::IsItemDeactivated() && !ImGui::IsAnyItemActive());
  if (!ImGui::IsItemActive()) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.MouseDown[0]) return true;
  return ImGui::IsItemActivated() &&
         (io.KeyCtrl || ImGui::IsMouseDoubleClicked(0) || id == s.focusAskedBefore);
}

void drawParam(InterfaceGl::Panel& panel, int index) {
  State& s = state();
  Param& param = panel.params[index];
  const LineId id{panel.serial, index};
  ImGui::PushID(index);
  if (panel.typeInto == index) {
    ImGui::SetKeyboardFocusHere();  // the field opens at the next frame
    panel.typeInto = -1;
    s.focusAsked = id;
  }
  if (param.readOnly) ImGui::BeginDisabled();
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  const float speed = static_cast<float>(param.stepSize() * 0.25);
  switch (param.type) {
    case ParamType::Float: {
      float v = *static_cast<float*>(param.target);
      const float lo = param.min ? static_cast<float>(*param.min) : -FLT_MAX;
      const float hi = param.max ? static_cast<float>(*param.max) : FLT_MAX;
      if (ImGui::DragFloat(param.label.c_str(), &v, speed, lo, hi, "%.3f", clamp)) param.set(v);
      break;
    }
    case ParamType::Int32: {
      int v = *static_cast<int32_t*>(param.target);
      const int lo = param.min ? static_cast<int>(std::max(*param.min, double(INT_MIN))) : INT_MIN;
      const int hi = param.max ? static_cast<int>(std::min(*param.max, double(INT_MAX))) : INT_MAX;
      if (ImGui::DragInt(param.label.c_str(), &v, std::max(speed, 0.05f), lo, hi, "%d", clamp)) param.set(v);
      break;
    }
    case ParamType::Bool: {
      bool v = *static_cast<bool*>(param.target);
      if (ImGui::Checkbox(param.label.c_str(), &v)) param.set(v ? 1.0 : 0.0);
      break;
    }
  }
  if (param.readOnly) ImGui::EndDisabled();
  if (textFieldOpened(id)) s.typing = id;
  // The whole width of the panel is the line, as the pointer sees it.
  const ImVec2 itemMin = ImGui::GetItemRectMin(), itemMax = ImGui::GetItemRectMax();
  const ImVec2 winPos = ImGui::GetWindowPos();
  const float winRight = winPos.x + ImGui::GetWindowWidth();
  param.line = {{static_cast<int32_t>(winPos.x), static_cast<int32_t>(itemMin.y)},
                {static_cast<int32_t>(winRight), static_cast<int32_t>(itemMax.y)}};
  ImGui::PopID();
}

void drawPanel(InterfaceGl::Panel& panel) {
  ImGui::SetNextWindowPos(toImVec(panel.position), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(toImVec(panel.size), ImGuiCond_FirstUseEver);
  ImGui::PushStyleColor(ImGuiCol_WindowBg,
                        ImVec4(panel.color.r, panel.color.g, panel.color.b, panel.color.a));
  // Titles may repeat (a rebuilt panel); the serial keeps each panel its own window.
  const std::string id = panel.title + "###panel" + std::to_string(panel.serial);
  const bool open = ImGui::Begin(id.c_str());
  for (Param& param : panel.params) param.line = {};
  if (open) {
    // Values take a third of the panel, so labels such as "Min Galaxy Radius" fit beside them.
    ImGui::PushItemWidth(ImGui::GetWindowWidth() * 0.33f);
    for (int i = 0; i < static_cast<int>(panel.params.size()); ++i) drawParam(panel, i);
    ImGui::PopItemWidth();
  }
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  panel.bounds = {{static_cast<int32_t>(pos.x), static_cast<int32_t>(pos.y)},
                  {static_cast<int32_t>(pos.x + size.x), static_cast<int32_t>(pos.y + size.y)}};
  ImGui::End();
  ImGui::PopStyleColor();
}

void buildFrame(app::Window* window) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The pointer and modifiers as the window layer last saw them, the same the key routing uses.
  io.MousePos = toImVec(app::detail::lastPointerPosition());
  const uint32_t mods = app::detail::heldModifiers();
  io.KeyCtrl = (mods & app::KeyEvent::CTRL_DOWN) != 0;
  io.KeyShift = (mods & app::KeyEvent::SHIFT_DOWN) != 0;
  io.KeyAlt = (mods & app::KeyEvent::ALT_DOWN) != 0;
  io.KeySuper = (mods & app::KeyEvent::META_DOWN) != 0;
  applyKeyPulses(io);
  State& s = state();
  s.typedBefore = s.typing;
  s.focusAskedBefore = s.focusAsked;
  s.typing = s.focusAsked = {};
  ImGui::NewFrame();
  for (InterfaceGl::Panel* panel : livePanels())
    if (panel->window == window && panel->visible) drawPanel(*panel);
  ImGui::Render();
  s.textFieldOpen = s.typing.line >= 0;
}

// ImGui's renderer assumes fixed-function defaults; the scenes leave programs, buffers, point
// sprites and additive blending behind, so clear those and put everything back afterwards.
void renderFrame() {
  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return;
  GLint program = 0, arrayBuffer = 0, elementBuffer = 0, activeTexture = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_POINT_SPRITE);
  glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glBlendEquation(GL_FUNC_ADD);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();

  ImGui_ImplOpenGL2_RenderDrawData(data);

  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  glActiveTexture(static_cast<GLenum>(activeTexture));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glUseProgram(static_cast<GLuint>(program));
}

ImGuiKey textFieldKey(const app::KeyEvent& event) {
  using app::KeyEvent;
  switch (event.getCode()) {
    case KeyEvent::KEY_BACKSPACE:
      return ImGuiKey_Backspace;
    case KeyEvent::KEY_TAB:
      return ImGuiKey_Tab;
    case KeyEvent::KEY_RETURN:
      return ImGuiKey_Enter;
    case KeyEvent::KEY_ESCAPE:
      return ImGuiKey_Escape;
    case KeyEvent::KEY_DELETE:
      return ImGuiKey_Delete;
    case KeyEvent::KEY_UP:
      return ImGuiKey_UpArrow;
    case KeyEvent::KEY_DOWN:
      return ImGuiKey_DownArrow;
    case KeyEvent::KEY_LEFT:
      return ImGuiKey_LeftArrow;
    case KeyEvent::KEY_RIGHT:
      return ImGuiKey_RightArrow;
    case KeyEvent::KEY_HOME:
      return ImGuiKey_Home;
    case KeyEvent::KEY_END:
      return ImGuiKey_End;
    default:
      break;
  }
  // Editing shortcuts (select all, copy, paste, cut, undo, redo); typed characters arrive as text.
  if (event.isControlDown()) switch (event.getCode()) {
      case 'a':
        return ImGuiKey_A;
      case 'c':
        return ImGuiKey_C;
      case 'v':
        return ImGuiKey_V;
      case 'x':
        return ImGuiKey_X;
      case 'y':
        return ImGuiKey_Y;
      case 'z':
        return ImGuiKey_Z;
      default:
        break;
    }
  return ImGuiKey_COUNT;
}

}  // namespace

void panelCreated() { start(); }

void panelDestroyed() {
  if (livePanels().empty()) stop();
}

void drawPanels(app::Window* window) {
  State& s = state();
  if (!start()) return;
  const uint64_t frame = app::detail::presentedFrameCount();
  if (!s.haveFrame || frame != s.builtFrame) {
    buildFrame(window);
    s.builtFrame = frame;
    s.haveFrame = true;
  }
  renderFrame();
}

bool isTyping(app::Window* window) {
  const State& s = state();
  if (!s.running || !s.haveFrame || !s.textFieldOpen) return false;
  // Only while the panels are still being drawn: a field left open under panels no longer
  // drawn must not swallow the keyboard.
  if (s.builtFrame + 1 < app::detail::presentedFrameCount()) return false;
  for (const InterfaceGl::Panel* panel : livePanels())
    if (panel->window == window && panel->visible) return true;
  return false;
}

void typeKey(const app::KeyEvent& event) {
  const ImGuiKey key = textFieldKey(event);
  if (key != ImGuiKey_COUNT) state().pressNext.push_back({key, event.isControlDown(), event.isShiftDown()});
}

}  // namespace backend

}  // namespace cinder::params::detail
