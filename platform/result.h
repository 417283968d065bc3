#pragma once

#include <expected>
#include <utility>

#include "platform/error.h"

namespace korvane {

// A value or an Error. Return either one as it is; `return {};` is the success of a Result<>.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;

  Result(Error error) : std::expected<T, Error>(std::unexpect, std::move(error)) {}

  template <class Kind>
  Result(const Sentinel<Kind>& sentinel) : Result(Error(sentinel)) {}
};

}  // namespace korvane

template <>
struct fmt::formatter<korvane::Result<>> : fmt::formatter<std::string_view> {
  auto format(const korvane::Result<>& result, fmt::format_context& out) const {
    return fmt::formatter<std::string_view>::format(result ? "<nil>" : result.error().Text(), out);
  }
};

// Yields the value of a Result, or returns its error from the enclosing function.
#define TRY(...)                           \
  ({                                       \
    auto&& tried = (__VA_ARGS__);          \
    if (!tried) [[unlikely]]               \
      return tried.error();                \
    *std::forward<decltype(tried)>(tried); \
  })
