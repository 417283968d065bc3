/*
 * Describes type definitions with the same Fields() mechanism that user records have, so the
 * general reading code can handle them. TypeRegistry fills one definition for each user type, and
 * StreamReader reads one from each defining message. Within a definition, fields are found by
 * position and not by name, so the order in each Fields() is part of the format: moving an entry
 * changes what the bytes mean.
 */
#pragma once

// The record by which a stream defines a type. Both sides know its layout in advance; apart from
// that it is written and read like any other record.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/schema.h"

namespace korvane::records {

using typeNumber = int64_t;

inline constexpr typeNumber signedType = 2;
inline constexpr typeNumber unsignedType = 3;
inline constexpr typeNumber bytesType = 5;
inline constexpr typeNumber textType = 6;
// The reader accepts definitions from this number up, while the registry hands out its own from
// firstUserType.
inline constexpr typeNumber lowestDefinable = 64;
inline constexpr typeNumber firstUserType = 65;

// A message's body must be shorter than this.
inline constexpr uint64_t messageLimit = 1 << 30;

template <class T>
concept PredefinedType = std::integral<T> || std::same_as<T, std::string>;

// The width is not part of the number: int32_t and int64_t are both signedType. The reader
// therefore checks the range when it stores a value.
template <PredefinedType T>
inline constexpr typeNumber predefinedNumber = std::signed_integral<T>     ? signedType
                                               : std::unsigned_integral<T> ? unsignedType
                                                                           : textType;

// A definition's head, and also a field's descriptor.
struct namedType {
  // In a head, the name and number of the type itself. In a descriptor, the field's name and the
  // number of the field's type.
  std::string name;
  typeNumber number = 0;

  static constexpr auto Fields() {
    return std::tuple{Field{"name", &namedType::name}, Field{"number", &namedType::number}};
  }
};

// StreamReader takes in such a definition, but a value of the type is refused as unexpected.
struct arrayVariant {
  namedType head;
  typeNumber element = 0;
  int64_t length = 0;

  static constexpr auto Fields() {
    return std::tuple{Field{"head", &arrayVariant::head}, Field{"element", &arrayVariant::element},
                      Field{"length", &arrayVariant::length}};
  }
};

struct listVariant {
  namedType head;
  typeNumber element = 0;

  static constexpr auto Fields() {
    return std::tuple{Field{"head", &listVariant::head}, Field{"element", &listVariant::element}};
  }
};

struct recordVariant {
  namedType head;
  // In wire order: a value's field deltas count positions in this list.
  std::vector<namedType> fields;

  static constexpr auto Fields() {
    return std::tuple{Field{"head", &recordVariant::head}, Field{"fields", &recordVariant::fields}};
  }
};

// Each entry of a map value is its key followed by its element.
struct mapVariant {
  namedType head;
  typeNumber key = 0;
  typeNumber element = 0;

  static constexpr auto Fields() {
    return std::tuple{Field{"head", &mapVariant::head}, Field{"key", &mapVariant::key},
                      Field{"element", &mapVariant::element}};
  }
};

// The content travels as a string with its length in front, so a reader can step over it without
// knowing the kind.
struct opaqueVariant {
  namedType head;

  static constexpr auto Fields() { return std::tuple{Field{"head", &opaqueVariant::head}}; }
};

// Exactly one variant is present.
struct definition {
  // Positions count from here. A list is the second entry, so its definition begins with a field
  // delta of 2.
  std::optional<arrayVariant> array;
  std::optional<listVariant> list;
  std::optional<recordVariant> record;
  std::optional<mapVariant> map;
  std::optional<opaqueVariant> opaque1;  // the kind that times use
  std::optional<opaqueVariant> opaque2;
  std::optional<opaqueVariant> opaque3;

  static constexpr auto Fields() {
    return std::tuple{
        Field{"array", &definition::array},     Field{"list", &definition::list},
        Field{"record", &definition::record},   Field{"map", &definition::map},
        Field{"opaque1", &definition::opaque1}, Field{"opaque2", &definition::opaque2},
        Field{"opaque3", &definition::opaque3},
    };
  }
};

}  // namespace korvane::records
