// Test support: a read-only view of the panel library's live panels. Main thread only.
#include "cinder/params/testing/PanelRegistry.h"

#include "kit/params/PanelModel.h"

namespace cinder::params::testing {

namespace {

// Gives the kind names that RegisteredParam lists; a value matching none of the three cases falls
// through to "?".
std::string kindOf(detail::ParamType type) {
  switch (type) {
    case detail::ParamType::Float:
      return "float";
    case detail::ParamType::Int32:
      return "int32";
    case detail::ParamType::Bool:
      return "bool";
  }
  return "?";
}

}  // namespace

// Walks livePanels() in the order it gives, copying each title, size, colour and parameter into
// new values, so the result holds no pointers into the library.
std::vector<RegisteredPanel> registeredPanels() {
  std::vector<RegisteredPanel> panels;
  for (const InterfaceGl::Panel* panel : detail::livePanels()) {
    RegisteredPanel& out = panels.emplace_back();
    out.title = panel->title;
    out.size = panel->size;
    out.color = panel->color;
    for (const detail::Param& param : panel->params)
      out.params.push_back({param.label, kindOf(param.type), param.optionText, param.readOnly});
  }
  return panels;
}

}  // namespace cinder::params::testing
