#pragma once

// Whole arguments in one step. A helper is made straight from the result of opening an argument,
// and closes the argument when all went well:
//
//   TRY(ArgWriteHelper(call.Arg3Writer()).Write(bytes));

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "fernwire/wire/arguments.h"

namespace korvane::fernwire {

class ArgReadHelper {
 public:
  explicit ArgReadHelper(Result<ArgReader*> reader) : reader_(std::move(reader)) {}

  // After a failure `into` holds the bytes that did arrive.
  Result<> Read(std::string& into);
  // One value, with nothing but white space after it. An empty argument leaves `into` as it is.
  Result<> ReadJSON(nlohmann::json& into);

 private:
  Result<ArgReader*> reader_;
};

class ArgWriteHelper {
 public:
  explicit ArgWriteHelper(Result<ArgWriter*> writer) : writer_(std::move(writer)) {}

  Result<> Write(std::string_view bytes);
  // The value and a newline. Bytes that are not UTF-8 become U+FFFD.
  Result<> WriteJSON(const nlohmann::ordered_json& value);

 private:
  Result<ArgWriter*> writer_;
};

}  // namespace korvane::fernwire
