#pragma once

#include <deque>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/guarded.h"
#include "platform/wall_time.h"
#include "records/definition.h"

namespace korvane::records {

// Gives each user type its number and its definition, when it is first needed and for good.
// Thread-safe.
class TypeRegistry {
 public:
  // The one that all of the process's streams share.
  static TypeRegistry& OfProcess();

  // The types that T is made of are numbered in the same step, so no other thread's come between.
  template <class T>
  typeNumber NumberOf() {
    return table_.Lock()->NumberOf<T>();
  }

  // Of a user type that has its number. Definitions never change or move.
  const definition& DefinitionOf(typeNumber number) const;

 private:
  struct table {
    template <class T>
    typeNumber NumberOf(bool nameless = false);
    // Takes the next number.
    namedType Enter(std::type_index type, std::string name);
    definition& At(const namedType& head) { return definitions[head.number - firstUserType]; }

    std::unordered_map<std::type_index, typeNumber> numbers;
    std::deque<definition> definitions;
  };

  template <class T>
  static std::string nameOf();

  Guarded<table> table_;
};

template <class T>
std::string TypeRegistry::nameOf() {
  if constexpr (PredefinedType<T>) {
    return std::signed_integral<T> ? "int" : std::unsigned_integral<T> ? "uint" : "string";
  } else if constexpr (std::same_as<T, Time>) {
    return "Time";
  } else if constexpr (ListType<T>) {
    return "[]" + nameOf<typename T::value_type>();
  } else {
    return std::string(T::TypeName);
  }
}

template <class T>
typeNumber TypeRegistry::table::NumberOf(bool nameless) {
  if constexpr (PredefinedType<T>) {
    return predefinedNumber<T>;
  } else if constexpr (ReferenceType<T>) {
    return NumberOf<typename T::value_type>(nameless);
  } else {
    if (const auto known = numbers.find(typeid(T)); known != numbers.end()) return known->second;
    const auto enter = [&] { return Enter(typeid(T), nameless ? "" : nameOf<T>()); };

    // A record is numbered before its parts, a list or a map after them.
    namedType head;
    if constexpr (ListType<T>) {
      const typeNumber element = NumberOf<typename T::value_type>();
      head = enter();
      At(head).list = {head, element};
    } else if constexpr (MapType<T>) {
      const typeNumber key = NumberOf<typename T::key_type>();
      const typeNumber element = NumberOf<typename T::mapped_type>(/*nameless=*/true);
      head = enter();
      At(head).map = {head, key, element};
    } else if constexpr (RecordType<T>) {
      head = enter();
      auto& fields = At(head).record.emplace(head).fields;
      const T sample{};
      ForEachField(sample, [&]<class Member>(size_t, std::string_view name, const Member&) {
        fields.push_back({std::string(name), NumberOf<Member>()});
      });
    } else {
      static_assert(std::same_as<T, Time>, "schema.h lists the types that a stream can hold");
      head = enter();
      At(head).opaque1 = {head};
    }
    return head.number;
  }
}

}  // namespace korvane::records
