// The texts users type against: every parameter of the four panels, in order, with its kind and
// option text (limits, step, shortcut keys), as the panel library received them from the shell
// and its three scenes, started through the kit's real window layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "VelmoApp.h"
#include "cinder/app/testing/AppHarness.h"
#include "cinder/params/testing/PanelRegistry.h"

namespace {

// One registered parameter as four strings; the defaulted == compares all four, so a row matches
// only when panel title, label, kind and option text agree exactly.
struct Row {
  std::string panel, label, kind, optionText;
  bool operator==(const Row&) const = default;
};

// Found by gtest through argument-dependent lookup in this namespace, so a failing comparison or
// PrintToString shows a row as, for example, Stars / "Star Count" int32 "min=1 max=50000
// step=1000".
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.panel << " / \"" << row.label << "\" " << row.kind << " \"" << row.optionText << "\"";
}

// Panels in creation order: the shell's own, then the scenes' in roster order.
const std::vector<Row> kPanelTable = {
    {"Spectrum", "Start Idx", "int32", "min=1 max=512 step=10"},
    {"Spectrum", "End Idx", "int32", "min=1 max=512 step=10"},
    {"Spectrum", "Visual Gain", "float", "min=0.01 max=100000.0 step=0.05"},
    {"Spectrum", "Ramp Start", "float", "min=0.01 max=100000.0 step=0.05"},
    {"Spectrum", "Ramp End", "float", "min=0.01 max=100000.0 step=0.05"},
    {"Spectrum", "Display Spectrum", "bool", ""},

    {"Stars", "Star Count", "int32", "min=1 max=50000 step=1000"},
    {"Stars", "Min Galaxy Radius", "float", "min=10.0 max=100000.0 step=50.0"},
    {"Stars", "Max Galaxy Radius", "float", "min=10.0 max=100000.0 step=50.0"},
    {"Stars", "Minimum Radius", "float", "min=1.0 max=1000.0 step=1.0 keyIncr=q keyDecr=a"},
    {"Stars", "Maximum Radius", "float", "min=1.0 max=1000.0 step=1.0 keyIncr=w keyDecr=s"},
    {"Stars", "Minimum Saturation", "float", "min=0.0 max=1.0 step=0.05 keyIncr=i keyDecr=k"},
    {"Stars", "Maximum Saturation", "float", "min=0.0 max=1.0 step=0.05 keyIncr=o keyDecr=l"},
    {"Stars", "Minimum Brightness", "float", "min=0.0 max=1.0 step=0.05 keyIncr=z keyDecr=h"},
    {"Stars", "Maximum Brightness", "float", "min=0.0 max=1.0 step=0.05 keyIncr=u keyDecr=j"},
    {"Stars", "Angular Velcity", "float", "min=0.0 max=100.0 step=0.05"},

    {"FractalTree", "Min Length Factor", "float", "min=0.0"},
    {"FractalTree", "Max Length Factor", "float", "min=0.0"},
    {"FractalTree", "Min Angle Offset", "float", "max=0.0"},
    {"FractalTree", "Max Angle Offset", "float", "min=0.0"},
    {"FractalTree", "Color Morph Speed", "float", "min=0.0 max=1.0"},
    {"FractalTree", "Rotation Speed", "float", ""},
    {"FractalTree", "Tree Count", "int32", "min=1 max=10"},
    {"FractalTree", "Angle Flexibility", "float", "min=-180.000000 max=180.000000"},

    {"Triangles", "Size", "float", ""},
    {"Triangles", "Angular Velocity", "float", ""},
    {"Triangles", "Min Triangle Ratio", "float", ""},
    {"Triangles", "Max Triangle Ratio", "float", ""},
    {"Triangles", "Ratio Morph Speed", "float", ""},
};

// Constructing the harness starts the app through the kit's window layer, which registers every
// panel before the registry is read below.
TEST(ShellPanelTable, EveryPanelParameterIsRegisteredAsSpecified) {
  cinder::app::testing::AppHarness harness(new VelmoApp, std::make_shared<cinder::app::RendererGl>());
  const std::vector<cinder::params::testing::RegisteredPanel> panels =
      cinder::params::testing::registeredPanels();

  std::vector<std::string> titles;
  std::vector<Row> registered;
  for (const auto& panel : panels) {
    titles.push_back(panel.title);
    // Every panel must share the same size and colour; the title in each message names the one
    // that differs.
    EXPECT_EQ(panel.size, cinder::Vec2i(225, 200)) << panel.title;
    EXPECT_EQ(panel.color, cinder::ColorA(0.3f, 0.3f, 0.3f, 0.4f)) << panel.title;
    for (const auto& param : panel.params) {
      registered.push_back({panel.title, param.label, param.kind, param.optionText});
      // No parameter may be read-only, since each is meant to be set from its panel.
      EXPECT_FALSE(param.readOnly) << panel.title << " / " << param.label;
    }
  }
  // Titles in creation order, so a panel created out of turn fails here even if its rows are
  // right.
  EXPECT_EQ(titles, (std::vector<std::string>{"Spectrum", "Stars", "FractalTree", "Triangles"}));

  // Runs to the longer list so that a missing or extra row is reported, not silently skipped. With
  // 28 rows registered against 29 expected, rows 1 to 28 are compared and at i = 28 the first
  // assertion stops the test, naming expected row 29 as missing. Since i is below the larger size,
  // at most one of the two assertions can fail at any index.
  for (size_t i = 0; i < std::max(registered.size(), kPanelTable.size()); ++i) {
    // Rows are numbered from 1 in the trace to match their place in the table.
    SCOPED_TRACE("row " + std::to_string(i + 1));
    ASSERT_LT(i, registered.size()) << "missing: " << ::testing::PrintToString(kPanelTable[i]);
    ASSERT_LT(i, kPanelTable.size()) << "unexpected: " << ::testing::PrintToString(registered[i]);
    EXPECT_EQ(registered[i], kPanelTable[i]);
  }
}

}  // namespace
