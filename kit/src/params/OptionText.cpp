// Reading option texts in the tweak-bar definition syntax ("min=1 max=512 step=10 keyIncr=q").
// Pure text handling: no window, no drawing; any thread, though only the main thread calls it.
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "kit/params/PanelModel.h"

namespace cinder::params::detail {

namespace {

// Lengths are compared first, so "mins" never matches "min"; each byte is then lower-cased under
// the C locale, so "MIN", "Min" and "min" all match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Accepts only a whole finite number: from_chars must use up every character and isfinite must
// hold, so "", "10x", "inf", "nan" and an out-of-range "1e999" all give nullopt.
std::optional<double> readNumber(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const char* first = text.data();
  // Only one leading plus is skipped: "+2.5" reads 2.5, while "++2.5" leaves "+2.5" for
  // from_chars, which fails.
  if (first != end && *first == '+') ++first;  // from_chars takes no plus sign
  auto [ptr, ec] = std::from_chars(first, end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// Splits the text at whitespace and reads each token as key=value. A bad token adds one message to
// problems and is skipped, so later tokens still apply, and a repeated key keeps its last good
// value. For example, "min=1 max=abc step=0" sets min to 1 and records two problems.
OptionText parseOptionText(std::string_view text) {
  OptionText result;
  size_t pos = 0;
  while (pos < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[pos]))) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view token = text.substr(pos, end - pos);
    pos = end;

    // Each message quotes the whole token, as in "max=abc": not a number.
    auto problem = [&](const char* why) {
      std::string message = "\"";
      message.append(token).append("\": ").append(why);
      result.problems.push_back(std::move(message));
    };
    // The split is at the first '=', so "min=1=2" has the value "1=2", which is not a number, and
    // "=5" has an empty key, which is an unknown option.
    const size_t eq = token.find('=');
    if (eq == std::string_view::npos) {
      problem("not of the form key=value");
      continue;
    }
    const std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);

    if (equalsIgnoringCase(key, "min") || equalsIgnoringCase(key, "max") || equalsIgnoringCase(key, "step")) {
      const std::optional<double> number = readNumber(value);
      if (!number) {
        problem("not a number");
      } else if (equalsIgnoringCase(key, "step") && *number <= 0.0) {
        problem("a step must be above 0");
      } else {
        (equalsIgnoringCase(key, "min")   ? result.min
         : equalsIgnoringCase(key, "max") ? result.max
                                          : result.step) = number;
      }
    } else if (equalsIgnoringCase(key, "keyIncr") || equalsIgnoringCase(key, "keyDecr")) {
      // Exactly one visible character is accepted: "keyIncr=q" is fine, but "keyIncr=",
      // "keyIncr=qq" and a space are rejected.
      if (value.size() != 1 || !std::isgraph(static_cast<unsigned char>(value[0]))) {
        problem("a key is one printable character");
      } else {
        (equalsIgnoringCase(key, "keyIncr") ? result.keyIncr : result.keyDecr) = value[0];
      }
    } else {
      problem("unknown option");
    }
  }
  // The check runs after every token is read, so token order does not matter: "max=1 min=5" drops
  // both, while equal min and max are kept.
  if (result.min && result.max && *result.min > *result.max) {
    // to_string prints six decimals, giving "min 5.000000 above max 1.000000: both ignored".
    result.problems.push_back("min " + std::to_string(*result.min) + " above max " +
                              std::to_string(*result.max) + ": both ignored");
    result.min.reset();
    result.max.reset();
  }
  return result;
}

}  // namespace cinder::params::detail
