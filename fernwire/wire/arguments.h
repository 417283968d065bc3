#pragma once

// One argument of a call, as a stream of any length.

#include <string_view>

#include "platform/io.h"

namespace korvane::fernwire {

// Read fills its buffer, unless the argument ends or fails first; the next one then reports
// ErrEndOfStream or the failure. Close it before opening the next argument.
class ArgReader : public Reader {
 public:
  // The next piece, without a copy: the view is into a frame, and valid until the next operation.
  virtual Result<std::string_view> ReadView() = 0;
  virtual Result<> Close() = 0;
};

// Close it before opening the next argument; closing the last one sends the rest of the message.
class ArgWriter : public Writer {
 public:
  // Sends what has been written so far.
  virtual Result<> Flush() = 0;
  virtual Result<> Close() = 0;
};

inline constexpr Sentinel errMoreDataInArgument{"more data available in argument"};
inline constexpr Sentinel errComplete{"last argument already sent"};

}  // namespace korvane::fernwire
