/*
 * Makes errors that own their text, and errors from errno whose text is looked up only when asked
 * for.
 */
#include "platform/error.h"

#include <cerrno>
#include <system_error>

namespace korvane {
namespace {

class ownedText final : public ErrorKind {
 public:
  explicit ownedText(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

Error::Error(std::string text) : kind_(std::make_shared<const ownedText>(std::move(text))) {}

std::string OsError::Text() const {
  return fmt::format("{}: {}", operation_, std::system_category().message(number_));
}

Error LastOsError(std::string_view operation) {
  // Copied first, since building the string may allocate and so change errno.
  const int number = errno;
  return Error::Make<OsError>(std::string(operation), number);
}

}  // namespace korvane
