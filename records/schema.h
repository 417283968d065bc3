#pragma once

// How a type describes itself to the record stream.
//
// A record is a struct with a `TypeName` and a `Fields()` that lists its fields once, in order:
//
//   struct Point {
//     int64_t X = 0, Y = 0;
//
//     static constexpr std::string_view TypeName = "Point";
//     static constexpr auto Fields() {
//       return std::tuple{Field{"X", &Point::X}, Field{"Y", &Point::Y}};
//     }
//   };
//
// A map has a `TypeName`, a `key_type`, a `mapped_type` and `emplace`, and iterates over pairs. A
// list is a std::vector, and a reference that may be absent a std::optional. Integers, std::string
// and Time stand for themselves.

#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace korvane::records {

template <class Record, class T>
struct Field {
  std::string_view name;
  T Record::* member;
};

template <class T>
concept RecordType = requires { T::Fields(); };

template <class T>
concept MapType = requires { typename T::mapped_type; };

template <class T>
concept ListType = std::same_as<T, std::vector<typename T::value_type>>;

template <class T>
concept ReferenceType = std::same_as<T, std::optional<typename T::value_type>>;

template <RecordType T>
inline constexpr size_t FieldCount = std::tuple_size_v<decltype(T::Fields())>;

// Calls visit(position, name, member) for each field of `record`, in order.
template <class T, class Visit>
constexpr void ForEachField(T& record, Visit visit) {
  size_t position = 0;
  std::apply([&](auto... field) { (visit(position++, field.name, record.*field.member), ...); },
             T::Fields());
}

}  // namespace korvane::records
