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
      appendSigned(body_, number);
      if constexpr (!RecordType<T>) body_ += '\0';  // the delta of its one and only field
      write(value);
      endMessage();
      return err_ ? *err_ : Result<>();
    }
  }

 private:
  void define(typeNumber number);
  void endMessage();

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

  void write(std::unsigned_integral auto value) { appendUnsigned(body_, value); }
  void write(std::signed_integral auto value) { appendSigned(body_, value); }
  void write(const std::string& text) { appendString(body_, text); }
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
    body_ += '\0';
  }

  std::string& out_;
  TypeRegistry& types_;
  std::set<typeNumber> defined_;
  std::string body_;  // of the message in the making; its length goes in front
  timeWriter times_;
  std::optional<Error> err_;
};

}  // namespace korvane::records
