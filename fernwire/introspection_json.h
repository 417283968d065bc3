#pragma once

// The JSON forms of introspection's requests and answers.

#include <initializer_list>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "fernwire/introspection.h"
#include "fernwire/runtime_state.h"

namespace korvane::fernwire {

struct jsonSwitch {
  std::string_view key;
  bool* value;
};

// Sets each switch that the JSON object gives a truth value, under its key in any letter case.
// Text that is not JSON sets none. Memory does not grow with the input.
void readSwitches(std::string_view text, std::initializer_list<jsonSwitch> switches);

nlohmann::ordered_json toJSON(const RuntimeState& state);
nlohmann::ordered_json toJSON(const ProcessRuntimeState& state);

}  // namespace korvane::fernwire
