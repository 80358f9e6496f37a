// Option texts as the panels read them, and the limits every edit is held to.
#include <gtest/gtest.h>

#include <optional>

#include "cinder/params/Params.h"
#include "kit/params/PanelModel.h"

namespace {

using cinder::params::detail::OptionText;
using cinder::params::detail::Param;
using cinder::params::detail::ParamType;
using cinder::params::detail::parseOptionText;

// One option text and what parseOptionText should read from it: an empty optional means the key
// was absent or rejected, a key of 0 means no shortcut, and problems is the number of faults
// reported.
struct TextCase {
  const char* text;
  std::optional<double> min, max, step;
  char keyIncr, keyDecr;
  size_t problems;
};

// The table expects keys in any case, spaces and tabs as separators, a leading + and exponents. A
// rejected entry is reported and dropped while the rest is still read ("keyDecr=ab min=1" keeps
// min=1). "min=5 max=1" loses both limits with one problem, and each of "step=0", "step=-1" and
// "max=inf" is its own problem.
TEST(ParamsOptionText, ReadsWhatItCanAndReportsTheRest) {
  const std::optional<double> none;
  const TextCase cases[] = {
      {"min=1.0 max=1000.0 step=1.0 keyIncr=q keyDecr=a", 1.0, 1000.0, 1.0, 'q', 'a', 0},
      {"min=-180.000000 max=180.000000", -180.0, 180.0, none, 0, 0, 0},
      {"min=1 max=512 step=10", 1.0, 512.0, 10.0, 0, 0, 0},
      {"max=0.0", none, 0.0, none, 0, 0, 0},
      {"min=0.0 max=1.0 step=0.05 keyIncr=i keyDecr=k", 0.0, 1.0, 0.05, 'i', 'k', 0},
      {"", none, none, none, 0, 0, 0},
      {"  min=+2   MAX=3e2\tKEYINCR=Q ", 2.0, 300.0, none, 'Q', 0, 0},
      {"min=abc", none, none, none, 0, 0, 1},
      {"bogus=1", none, none, none, 0, 0, 1},
      {"keyIncr=", none, none, none, 0, 0, 1},
      {"keyDecr=ab min=1", 1.0, none, none, 0, 0, 1},
      {"min=1 bogus max=2", 1.0, 2.0, none, 0, 0, 1},
      {"step=0 step=-1 max=inf", none, none, none, 0, 0, 3},
      {"min=5 max=1", none, none, none, 0, 0, 1},
      {"min=1.5x", none, none, none, 0, 0, 1},
  };
  // SCOPED_TRACE labels any failure with the text being read.
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    const OptionText read = parseOptionText(c.text);
    EXPECT_EQ(read.min, c.min);
    EXPECT_EQ(read.max, c.max);
    EXPECT_EQ(read.step, c.step);
    EXPECT_EQ(read.keyIncr, c.keyIncr);
    EXPECT_EQ(read.keyDecr, c.keyDecr);
    // Only the number of problems is checked, not their wording.
    EXPECT_EQ(read.problems.size(), c.problems);
  }
}

// Two faulty entries give exactly two console lines, each with the quoted panel title and label.
// min=1 and step=1000 are read without a word.
TEST(ParamsOptionText, ProblemsGoToTheConsoleOnceWithPanelAndLabelAndAreIgnored) {
  cinder::params::InterfaceGl panel("Stars", cinder::Vec2i(225, 200));
  int32_t starCount = 10000;
  ::testing::internal::CaptureStderr();
  // Capture started before addParam, so the report made while the parameter is added lands in the
  // captured text.
  panel.addParam("Star Count", &starCount, "min=1 bogus=1 max=abc step=1000");
  const std::string console = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(console.find("\"Stars\""), std::string::npos) << console;
  EXPECT_NE(console.find("\"Star Count\""), std::string::npos) << console;
  EXPECT_NE(console.find("bogus=1"), std::string::npos) << console;
  EXPECT_NE(console.find("max=abc"), std::string::npos) << console;
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 2) << console;
}

// Shared targets for the parameters paramOf builds, so a test that steps must set floatVar itself
// first.
float floatVar;
int32_t intVar;
bool boolVar;

// Builds a Param without a panel: it copies only min, max and step from the parsed text and drops
// the shortcut keys and problems. Any type other than Float or Int32 is bound to boolVar.
Param paramOf(ParamType type, const char* text) {
  Param p;
  p.type = type;
  p.target = type == ParamType::Float   ? static_cast<void*>(&floatVar)
             : type == ParamType::Int32 ? static_cast<void*>(&intVar)
                                        : static_cast<void*>(&boolVar);
  const OptionText read = parseOptionText(text);
  p.min = read.min;
  p.max = read.max;
  p.step = read.step;
  return p;
}

// entered goes through set() as a double for every type; stored is read back through value().
struct SetCase {
  ParamType type;
  const char* text;
  double entered;
  double stored;
};

// An Int32 rounds 2.6 to 3, stays at 2 under a limit of 2.5, and with no limits stops at the int32
// maximum for 1e12. The Float limits are compared as the float nearest the option (0.01f, 0.05f),
// not the double.
TEST(ParamsClamp, EnteredValuesStayWithinTheLimits) {
  const SetCase cases[] = {
      {ParamType::Int32, "min=1 max=50000 step=1000", 60000, 50000},
      {ParamType::Int32, "min=1 max=50000 step=1000", -3, 1},
      {ParamType::Int32, "min=1 max=10", 2.6, 3},
      {ParamType::Int32, "max=2.5", 2.5, 2},
      {ParamType::Int32, "", 1e12, 2147483647},
      {ParamType::Float, "min=0.0 max=1.0", 1.5, 1.0},
      {ParamType::Float, "max=0.0", 72.0, 0.0},
      {ParamType::Float, "min=0.01 max=100000.0", -4.0, 0.01f},
      {ParamType::Float, "min=0.0 max=0.05", 1.0, 0.05f},  // never above the float nearest the limit
      {ParamType::Float, "", -1e6, -1e6},
      {ParamType::Bool, "", 1.0, 1.0},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " <- " + std::to_string(c.entered));
    Param p = paramOf(c.type, c.text);
    p.set(c.entered);
    EXPECT_EQ(p.value(), c.stored);
  }
}

// Without a step option the default is a hundredth of the range when both limits are set (360 /
// 100 = 3.6), and 1.0 with one limit. An Int32 with range 9 still steps by 1.0, not 0.09.
TEST(ParamsClamp, StepsAreTheOptionOrTheDefaultAndStopAtTheLimits) {
  EXPECT_EQ(paramOf(ParamType::Float, "min=1.0 max=1000.0 step=1.0").stepSize(), 1.0);
  EXPECT_EQ(paramOf(ParamType::Float, "min=0.0 max=1.0").stepSize(), 0.01);
  EXPECT_EQ(paramOf(ParamType::Float, "min=-180.000000 max=180.000000").stepSize(), 3.6);
  EXPECT_EQ(paramOf(ParamType::Float, "min=0.0").stepSize(), 1.0);
  EXPECT_EQ(paramOf(ParamType::Int32, "min=1 max=10").stepSize(), 1.0);

  // stepBy keeps to the limits: 0.98 + 0.05 stops at 1.0, and 0.01 - 0.05 stops at 0.0.
  Param saturation = paramOf(ParamType::Float, "min=0.0 max=1.0 step=0.05");
  floatVar = 0.98f;
  saturation.stepBy(1);
  EXPECT_EQ(floatVar, 1.0f);
  floatVar = 0.01f;
  saturation.stepBy(-1);
  EXPECT_EQ(floatVar, 0.0f);
}

// A parameter needs a built panel and a variable: a programming error, stopped like every
// other broken invariant of the kit.
TEST(ParamsDeathTest, AParameterWithoutAPanelOrAVariableStopsTheProgram) {
  // A default-constructed panel is not built. EXPECT_DEATH matches its second argument as a
  // regular expression against what the dying process writes.
  cinder::params::InterfaceGl unbuilt;
  float value = 0.0f;
  EXPECT_DEATH(unbuilt.addParam("Value", &value),
               "check failed: panel != nullptr && \"parameters are added to a built panel\"");
  cinder::params::InterfaceGl panel("Panel", cinder::Vec2i(200, 100));
  // The cast picks the float pointer overload, since a bare nullptr names no parameter type.
  EXPECT_DEATH(panel.addParam("Value", static_cast<float*>(nullptr)),
               "check failed: target != nullptr && \"a parameter is bound to a variable\"");
}

}  // namespace
