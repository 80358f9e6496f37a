// The panel library's model: panels and their bound parameters, limits and steps, each
// panel's "visible" state and the routing of keys to panels. Drawing is the backend's
// (PanelModel.h has the contract); the window and the pointer come from the window layer.
// Main thread only.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <limits>

#include "cinder/KitAssert.h"
#include "cinder/app/AppBasic.h"
#include "kit/app/AppSession.h"
#include "kit/params/PanelModel.h"

namespace cinder::params {

namespace detail {

namespace {

// Null when no application exists; the constructor gives such a panel no key handler.
app::Window* applicationWindow() { return app::getApp() ? app::getWindow().get() : nullptr; }

Rect rectAt(Vec2i pos, Vec2i size) { return {pos, {pos.x + size.x, pos.y + size.y}}; }

// Panels created without a position go below the ones already there, down the left edge.
Vec2i nextCascadeSlot(const app::Window* window) {
  constexpr int32_t kMargin = 10;
  // Only panels of the same window count, and x stays at the margin. Panels at y 10 with height
  // 200 and at y 220 with height 100 give y = max(10, 220, 330) = 330; with no panels the slot is
  // (10, 10).
  Vec2i slot(kMargin, kMargin);
  for (const InterfaceGl::Panel* p : livePanels())
    if (p->window == window) slot.y = std::max(slot.y, p->position.y + p->size.y + kMargin);
  return slot;
}

std::vector<InterfaceGl::Panel*> visiblePanels(const app::Window* window) {
  std::vector<InterfaceGl::Panel*> out;
  for (InterfaceGl::Panel* p : livePanels())
    if (p->window == window && p->visible) out.push_back(p);
  return out;
}

// A shortcut is a character: a capital letter stands for Shift and that letter. Ctrl, Alt and
// the system key make a different key, so they never match.
bool matchesShortcut(char shortcut, const app::KeyEvent& event) {
  // Zero means no shortcut. 'W' matches the W key with Shift and 'w' matches it only without
  // Shift; any other character is compared with the typed character, so Shift is not checked.
  if (shortcut == 0) return false;
  if (event.getModifiers() & (app::KeyEvent::CTRL_DOWN | app::KeyEvent::ALT_DOWN | app::KeyEvent::META_DOWN))
    return false;
  const unsigned char s = static_cast<unsigned char>(shortcut);
  if (std::isalpha(s)) {
    const bool shift = event.isShiftDown();
    return event.getCode() == std::tolower(s) && shift == static_cast<bool>(std::isupper(s));
  }
  return event.getChar() == shortcut;
}

Param* lineUnder(InterfaceGl::Panel& panel, Vec2i pointer) {
  // Returns the first line that contains the pointer. The backend rewrites the lines each frame
  // and empties those of a panel that is not open.
  for (Param& param : panel.params)
    if (param.line.contains(pointer)) return &param;
  return nullptr;
}

bool takeShortcut(InterfaceGl::Panel& panel, const app::KeyEvent& event) {
  // Parameters are tried in order and read-only ones are skipped, so their shortcuts fall through
  // to later parameters and panels. A key set as both keyIncr and keyDecr increments.
  for (Param& param : panel.params) {
    if (param.readOnly) continue;
    const int direction = matchesShortcut(param.keyIncr, event)   ? 1
                          : matchesShortcut(param.keyDecr, event) ? -1
                                                                  : 0;
    if (direction != 0) {
      param.stepBy(direction);
      return true;
    }
  }
  return false;
}

// Enter opens the value under the pointer for typing (a switch flips); the arrows step it.
bool takeLineKey(InterfaceGl::Panel& panel, const app::KeyEvent& event, Vec2i pointer) {
  const int32_t code = event.getCode();
  if (code != app::KeyEvent::KEY_RETURN && code != app::KeyEvent::KEY_LEFT &&
      code != app::KeyEvent::KEY_RIGHT)
    return false;
  Param* param = lineUnder(panel, pointer);
  if (param && !param->readOnly) {
    // A switch flips at once; any other value is held as an index, and drawParam gives that field
    // the keyboard focus at the next frame and resets typeInto to -1.
    if (code == app::KeyEvent::KEY_RETURN) {
      if (param->type == ParamType::Bool)
        param->set(param->value() == 0.0 ? 1.0 : 0.0);
      else
        panel.typeInto = static_cast<int>(param - panel.params.data());
    } else {
      param->stepBy(code == app::KeyEvent::KEY_RIGHT ? 1 : -1);
    }
  }
  // Enter and the arrows are taken even over a gap between lines or over a read-only line, so they
  // never reach other panels or the application.
  return true;
}

}  // namespace

std::vector<InterfaceGl::Panel*>& livePanels() {
  // Panels register in their constructor and leave in their destructor, so the order is creation
  // order; the key handler relies on it to find a window's oldest panel.
  static std::vector<InterfaceGl::Panel*> panels;
  return panels;
}

double Param::value() const {
  switch (type) {
    case ParamType::Float:
      return *static_cast<const float*>(target);
    case ParamType::Int32:
      return *static_cast<const int32_t*>(target);
    case ParamType::Bool:
      return *static_cast<const bool*>(target) ? 1.0 : 0.0;
  }
  return 0.0;
}

void Param::set(double v) {
  if (std::isnan(v)) return;
  if (min) v = std::max(v, *min);
  if (max) v = std::min(v, *max);
  switch (type) {
    case ParamType::Float: {
      // Compared again as floats: a limit such as 0.05 rounds to a float above the double.
      float f = static_cast<float>(v);
      if (min) f = std::max(f, static_cast<float>(*min));
      if (max) f = std::min(f, static_cast<float>(*max));
      *static_cast<float*>(target) = f;
      break;
    }
    case ParamType::Int32: {
      double r = std::round(v);
      // Rounding can step outside a fractional limit. With max 2.5 and v 2.5, round gives 3, which
      // drops to 2; with min -2.5, -3 rises to -2. The clamp to the int32 range keeps the
      // conversion defined for huge limits.
      if (min && r < *min) r += 1.0;
      if (max && r > *max) r -= 1.0;
      r = std::clamp(r, double(std::numeric_limits<int32_t>::min()),
                     double(std::numeric_limits<int32_t>::max()));
      *static_cast<int32_t*>(target) = static_cast<int32_t>(r);
      break;
    }
    case ParamType::Bool:
      *static_cast<bool*>(target) = v != 0.0;
      break;
  }
}

double Param::stepSize() const {
  if (step) return *step;
  // Without a set step, a float with both limits and a positive span steps by 1% of that span, so
  // 0 to 5 gives 0.05; anything else steps by 1.
  if (type == ParamType::Float && min && max && *max > *min) return 0.01 * (*max - *min);
  return 1.0;
}

void Param::stepBy(int direction) {
  // A switch is set, not toggled: up turns it on and down turns it off.
  if (type == ParamType::Bool) {
    set(direction > 0 ? 1.0 : 0.0);
    return;
  }
  set(value() + direction * stepSize());
}

bool routeKey(app::Window* window, const app::KeyEvent& event) {
  // An open text field takes every key, ahead of shortcuts and line keys.
  if (backend::isTyping(window)) {
    backend::typeKey(event);
    return true;
  }
  const std::vector<InterfaceGl::Panel*> visible = visiblePanels(window);
  const Vec2i pointer = app::detail::lastPointerPosition();
  InterfaceGl::Panel* under = nullptr;
  // Picks the first visible panel in creation order whose bounds contain the pointer; the bounds
  // come from the backend's last frame.
  for (InterfaceGl::Panel* p : visible)
    if (p->bounds.contains(pointer)) {
      under = p;
      break;
    }
  if (under && (takeShortcut(*under, event) || takeLineKey(*under, event, pointer))) return true;
  // Other visible panels are offered only their shortcuts, because Enter and the arrows act on the
  // line under the pointer.
  for (InterfaceGl::Panel* p : visible)
    if (p != under && takeShortcut(*p, event)) return true;
  return false;
}

}  // namespace detail

using detail::livePanels;
using detail::Param;
using detail::ParamType;

InterfaceGl::Panel::Panel() {
  // A process-wide counter that starts at 1 and is never reused, so no panel has serial 0; the
  // backend keys ImGui windows and lines on it.
  static uint64_t nextSerial = 1;
  serial = nextSerial++;
}

InterfaceGl::Panel::~Panel() {
  auto& panels = livePanels();
  // The backend is told after removal, so when the last panel goes it sees an empty registry and
  // stops.
  panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
  detail::backend::panelDestroyed();
}

// InterfaceGl

InterfaceGl::InterfaceGl() = default;

InterfaceGl::InterfaceGl(const std::string& title, const Vec2i& size, const ColorA& color)
    : mImpl(std::make_shared<Panel>()) {
  Panel& panel = *mImpl;
  panel.title = title;
  panel.size = size;
  panel.color = color;
  panel.window = detail::applicationWindow();
  // Computed before the panel is registered, so the panel does not count itself.
  panel.position = detail::nextCascadeSlot(panel.window);
  panel.bounds = detail::rectAt(panel.position, size);
  livePanels().push_back(&panel);
  detail::backend::panelCreated();

  // Every panel joins the window's key-down signal, but the library routes each key once:
  // only the handler of the oldest live panel of the window acts, for all of them.
  if (panel.window) {
    // A weak pointer keeps the connection from holding the panel alive; once the panel is
    // destroyed, its handler returns at once.
    std::weak_ptr<Panel> weak = mImpl;
    panel.window->getSignalKeyDown().connect([weak](app::KeyEvent& event) {
      const std::shared_ptr<Panel> self = weak.lock();
      if (!self) return;
      // Finds the first live panel of this window. If that is another panel, its handler does the
      // routing and this one returns; when the oldest panel dies, the next oldest takes over.
      for (Panel* p : livePanels()) {
        if (p->window != self->window) continue;
        if (p != self.get()) return;
        break;
      }
      if (detail::routeKey(self->window, event)) event.setHandled();
    });
  }
}

InterfaceGlRef InterfaceGl::create(const std::string& title, const Vec2i& size, const ColorA& color) {
  return std::make_shared<InterfaceGl>(title, size, color);
}

InterfaceGl::~InterfaceGl() = default;
// A moved-from object holds a null mImpl, which draw, show, isVisible and getTitle check for.
InterfaceGl::InterfaceGl(InterfaceGl&&) noexcept = default;
InterfaceGl& InterfaceGl::operator=(InterfaceGl&&) noexcept = default;

InterfaceGl::Options InterfaceGl::add(const std::string& label, void* target, int type,
                                      const std::string& optionsStr, bool readOnly) {
  const std::shared_ptr<Panel>& panel = mImpl;
  KIT_ASSERT(panel != nullptr && "parameters are added to a built panel");
  KIT_ASSERT(target != nullptr && "a parameter is bound to a variable");
  Param param;
  param.label = label;
  param.type = static_cast<ParamType>(type);
  param.target = target;
  param.readOnly = readOnly;
  param.optionText = optionsStr;
  const detail::OptionText options = detail::parseOptionText(optionsStr);
  // Options that fail to parse are reported on standard error and otherwise ignored; the parsed
  // limits, step and shortcut keys are copied into the parameter.
  for (const std::string& problem : options.problems)
    std::cerr << "Panel \"" << panel->title << "\", parameter \"" << label << "\": option " << problem
              << " (ignored)\n";
  param.min = options.min;
  param.max = options.max;
  param.step = options.step;
  param.keyIncr = options.keyIncr;
  param.keyDecr = options.keyDecr;
  panel->params.push_back(std::move(param));
  return Options();
}

InterfaceGl::Options InterfaceGl::addParam(const std::string& label, float* target,
                                           const std::string& optionsStr, bool readOnly) {
  return add(label, target, int(ParamType::Float), optionsStr, readOnly);
}
InterfaceGl::Options InterfaceGl::addParam(const std::string& label, float* target, const char* optionsStr,
                                           bool readOnly) {
  return add(label, target, int(ParamType::Float), optionsStr, readOnly);
}
InterfaceGl::Options InterfaceGl::addParam(const std::string& label, float* target, bool readOnly) {
  return add(label, target, int(ParamType::Float), "", readOnly);
}
InterfaceGl::Options InterfaceGl::addParam(const std::string& label, int32_t* target,
                                           const std::string& optionsStr, bool readOnly) {
  return add(label, target, int(ParamType::Int32), optionsStr, readOnly);
}
InterfaceGl::Options InterfaceGl::addParam(const std::string& label, int32_t* target, const char* optionsStr,
                                           bool readOnly) {
  return add(label, target, int(ParamType::Int32), optionsStr, readOnly);
}
InterfaceGl::Options InterfaceGl::addParam(const std::string& label, int32_t* target, bool readOnly) {
  return add(label, target, int(ParamType::Int32), "", readOnly);
}
InterfaceGl::Options InterfaceGl::addParam(const std::string& label, bool* target, bool readOnly) {
  return add(label, target, int(ParamType::Bool), "", readOnly);
}

void InterfaceGl::draw() {
  // Draws every panel of this panel's window, not only this one. The backend builds one frame per
  // presented frame, so calls from several panels draw that frame again rather than adding to it.
  if (mImpl) detail::backend::drawPanels(mImpl->window);
}

void InterfaceGl::show(bool visible) {
  // Only the flag changes; both drawing and key routing skip hidden panels.
  if (mImpl) mImpl->visible = visible;
}

bool InterfaceGl::isVisible() const { return mImpl && mImpl->visible; }

const std::string& InterfaceGl::getTitle() const {
  // An object with no panel returns a reference to this static string, so the reference stays
  // valid.
  static const std::string kUnbuilt;
  return mImpl ? mImpl->title : kUnbuilt;
}

}  // namespace cinder::params
