#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/io.h"
#include "platform/result.h"
#include "records/definition.h"
#include "records/primitives.h"

namespace korvane::records {

// Reads one stream, which may be hostile: time and memory are linear in the bytes that are really
// there, whatever they announce. The first error is latched. For one thread at a time.
class StreamReader {
 public:
  // The bytes must outlive the reader.
  explicit StreamReader(std::string_view stream) : stream_(stream) {}

  // Reads the next value. A record's fields are matched by name, and those that the value does not
  // hold are left as they are. After the last value it fails with ErrEndOfStream.
  template <class T>
  Result<> decode(T& target) {
    if (err_) return *err_;
    const Result<> outcome = [&]() -> Result<> {
      const typeNumber type = TRY(nextValue());
      TRY(checkSuits<T>(type));
      if constexpr (!RecordType<T>) {
        if (TRY(body_.Unsigned()) != 0) {
          return Error("value begins with a field delta other than 0");
        }
      }
      return read(type, target);
    }();
    if (!outcome) err_ = outcome.error();
    return outcome;
  }

  template <class T>
  Result<> decode(std::optional<T>& target) {
    return decode(target.emplace());
  }

 private:
  // For each field on the wire, the position of the target's field of that name.
  using fieldMatch = std::vector<std::optional<size_t>>;

  // Stands for the type of anything within a definition: its layout is the target's own.
  static constexpr typeNumber ownLayout = 0;

  // Takes in definitions until body_ stands at a value, and gives that value's type.
  Result<typeNumber> nextValue();
  Result<> readDefinition(typeNumber negatedNumber);
  // One without any variant when the stream has not defined the type.
  const definition& lookUp(typeNumber type) const;
  Error unsuitable(typeNumber type) const;
  Result<> skip(typeNumber type, int depth = 0);

  // Calls visit(position) with body_ at each field's value.
  Result<> eachField(size_t fieldCount, auto visit) {
    for (size_t next = 0; !body_.AtEnd();) {
      const uint64_t delta = TRY(body_.Unsigned());
      if (delta == 0) break;
      if (delta > fieldCount - next) return Error("field beyond the end of its record");
      next += delta;
      TRY(visit(next - 1));
    }
    return {};
  }

  // Calls visit() with body_ at each element. Every element takes at least a byte, so a made-up
  // count gets no further than the message's end.
  Result<> eachElement(auto visit) {
    for (uint64_t left = TRY(body_.Unsigned()); left > 0; --left) {
      if (body_.AtEnd()) return ErrUnexpectedEnd;
      TRY(visit());
    }
    return {};
  }

  // Types are checked before any value is read, so `read` can rely on the definitions.
  template <class T>
  Result<> checkSuits(typeNumber type) {
    const definition& wire = lookUp(type);
    if constexpr (PredefinedType<T>) {
      if (type == predefinedNumber<T>) return {};
    } else if constexpr (ReferenceType<T>) {
      return checkSuits<typename T::value_type>(type);
    } else if constexpr (ListType<T>) {
      if (wire.list) return checkSuits<typename T::value_type>(wire.list->element);
    } else if constexpr (MapType<T>) {
      if (wire.map) {
        TRY(checkSuits<typename T::key_type>(wire.map->key));
        return checkSuits<typename T::mapped_type>(wire.map->element);
      }
    } else if constexpr (RecordType<T>) {
      if (wire.record) return matchFields<T>(type, wire.record->fields);
    } else {
      if (wire.opaque1) return {};
    }
    return unsuitable(type);
  }

  // Once for each pair of types, or a long definition would be paid for with every value.
  template <RecordType T>
  Result<> matchFields(typeNumber type, const std::vector<namedType>& wireFields) {
    if (matches_.contains({type, typeid(T)})) return {};

    fieldMatch match;
    bool anyMatched = false;
    const T sample{};
    for (const namedType& field : wireFields) {
      Result<> suits;
      match.emplace_back();
      ForEachField(sample,
                   [&]<class Member>(size_t position, std::string_view name, const Member&) {
                     if (name != field.name) return;
                     match.back() = position;
                     anyMatched = true;
                     suits = checkSuits<Member>(field.number);
                   });
      if (!suits) return Errorf("field {}: {}", field.name, suits.error());
    }
    if (!anyMatched && !match.empty() && FieldCount<T> > 0) {
      return Errorf("type {} has none of the expected fields", type);
    }
    matches_[{type, typeid(T)}] = std::move(match);
    return {};
  }

  template <std::integral T>
  Result<> read(typeNumber, T& target) {
    const auto store = [&target](auto value) -> Result<> {
      if (!std::in_range<T>(value)) return Errorf("{} does not fit {} bits", value, 8 * sizeof(T));
      target = static_cast<T>(value);
      return {};
    };
    if constexpr (std::signed_integral<T>) {
      return store(TRY(body_.Signed()));
    } else {
      return store(TRY(body_.Unsigned()));
    }
  }

  Result<> read(typeNumber, std::string& target);
  Result<> read(typeNumber, Time& target);

  Result<> read(typeNumber type, ReferenceType auto& target) {
    return read(type, target.emplace());
  }

  Result<> read(typeNumber type, ListType auto& target) {
    const typeNumber element = type == ownLayout ? ownLayout : lookUp(type).list->element;
    target.clear();
    return eachElement([&] { return read(element, target.emplace_back()); });
  }

  template <MapType T>
  Result<> read(typeNumber type, T& target) {
    const mapVariant& wire = *lookUp(type).map;
    target = T();
    return eachElement([&]() -> Result<> {
      typename T::key_type key{};
      typename T::mapped_type element{};
      TRY(read(wire.key, key));
      TRY(read(wire.element, element));
      target.emplace(std::move(key), std::move(element));
      return {};
    });
  }

  template <RecordType T>
  Result<> read(typeNumber type, T& target) {
    if (type == ownLayout) {
      return eachField(FieldCount<T>, [&](size_t at) { return readField(ownLayout, target, at); });
    }
    const std::vector<namedType>& wire = lookUp(type).record->fields;
    const fieldMatch& match = matches_.at({type, typeid(T)});
    return eachField(wire.size(), [&](size_t at) {
      return match[at] ? readField(wire[at].number, target, *match[at]) : skip(wire[at].number);
    });
  }

  Result<> readField(typeNumber type, RecordType auto& target, size_t wanted) {
    Result<> outcome;
    ForEachField(target, [&](size_t position, std::string_view, auto& member) {
      if (position == wanted) outcome = read(type, member);
    });
    return outcome;
  }

  cursor stream_;
  cursor body_;  // what is left of the current message
  // Trees, because a peer could choose numbers that collide in a hash table.
  std::map<typeNumber, definition> definitions_;
  std::map<std::pair<typeNumber, std::type_index>, fieldMatch> matches_;
  std::optional<Error> err_;
};

}  // namespace korvane::records
