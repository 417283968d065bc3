#pragma once

#include <optional>
#include <set>
#include <string>

#include "platform/result.h"
#include "records/primitives.h"
#include "records/registry.h"

namespace korvane::records {

inline constexpr Sentinel errAbsentReference{"cannot write an absent value"};

// Writes one stream: each value as a message, preceded by the definitions that the stream still
// lacks for it. The first error is latched. For one thread at a time.
class StreamWriter {
 public:
  // Appends to `out`, which must outlive the writer.
  explicit StreamWriter(std::string& out, TypeRegistry& types = TypeRegistry::OfProcess())
      : out_(out), types_(types) {}

  template <class T>
  Result<> encode(const T& value) {
    if (err_) return *err_;
    if constexpr (ReferenceType<T>) {
      return value ? encode(*value) : *(err_ = errAbsentReference);
    } else {
      const typeNumber number = types_.NumberOf<T>();
      define(number);
      const size_t body = out_.size();
      appendSigned(out_, number);
      if constexpr (!RecordType<T>) out_ += '\0';  // the delta of its one and only field
      write(value);
      endMessage(body);
      return err_ ? *err_ : Result<>();
    }
  }

 private:
  void define(typeNumber number);
  // A message can be hundreds of megabytes, so its body is written in place, from `body` on. This
  // puts its length in front, or takes it back after an error.
  void endMessage(size_t body);

  template <class T>
  static bool isZero(const T& value) {
    if constexpr (RecordType<T>) {
      return false;
    } else if constexpr (ReferenceType<T>) {
      return !value;
    } else if constexpr (requires { value.empty(); }) {
      return value.empty();
    } else {
      return value == T();
    }
  }

  void write(std::unsigned_integral auto value) { appendUnsigned(out_, value); }
  void write(std::signed_integral auto value) { appendSigned(out_, value); }
  void write(const std::string& text) { appendString(out_, text); }
  void write(const Time& time);

  void write(const ReferenceType auto& reference) {
    if (reference) return write(*reference);
    err_ = errAbsentReference;
  }

  void write(const ListType auto& list) {
    write(list.size());
    for (const auto& element : list) write(element);
  }

  void write(const MapType auto& map) {
    write(map.size());
    for (const auto& [key, element] : map) {
      write(key);
      write(element);
    }
  }

  void write(const RecordType auto& record) {
    size_t next = 0;  // one past the position of the field written last
    ForEachField(record, [&](size_t position, std::string_view, const auto& member) {
      if (isZero(member)) return;
      write(position + 1 - next);
      write(member);
      next = position + 1;
    });
    out_ += '\0';
  }

  std::string& out_;
  TypeRegistry& types_;
  std::set<typeNumber> defined_;
  timeWriter times_;
  std::optional<Error> err_;
};

}  // namespace korvane::records
