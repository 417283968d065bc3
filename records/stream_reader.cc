/*
 * Splits the stream into messages, collects the type definitions and steps over values that the
 * target has no field for. A message is a length and a body that starts with a type number: a
 * negative one announces a definition, any other a value. nextValue leaves body_ just behind that
 * number, and the templates in the header read on from there.
 */
#include "records/stream_reader.h"

#include <limits>

namespace korvane::records {
namespace {

// A definition may refer to itself, and then only the input would limit the recursion.
constexpr int deepestSkip = 64;

}  // namespace

Result<typeNumber> StreamReader::nextValue() {
  // Tested only before the first message. A stream that stops after a definition, with no value
  // following, fails with ErrUnexpectedEnd instead.
  if (stream_.AtEnd()) return ErrEndOfStream;
  for (;;) {
    const uint64_t length = TRY(stream_.Unsigned());
    if (length >= messageLimit) return Errorf("message of {} bytes is too long", length);
    body_ = cursor(TRY(stream_.Bytes(length)));

    const typeNumber type = TRY(body_.Signed());
    if (type >= 0) return type;
    TRY(readDefinition(type));
  }
}

Result<> StreamReader::readDefinition(typeNumber negatedNumber) {
  // -64 is the first number accepted and defines type 64. The minimum is excluded because negating
  // it would overflow.
  if (negatedNumber > -lowestDefinable || negatedNumber == std::numeric_limits<typeNumber>::min()) {
    return Errorf("definition with the reserved type number {}", negatedNumber);
  }
  const typeNumber type = -negatedNumber;

  definition wire;
  // With ownLayout, fields go by position, as no definition of a definition exists to look up.
  TRY(read(ownLayout, wire));
  if (!body_.AtEnd()) return Errorf("bytes left over after the definition of type {}", type);

  int variants = 0;
  ForEachField(wire,
               [&](size_t, std::string_view, auto& variant) { variants += variant.has_value(); });
  if (variants != 1) return Errorf("definition of type {} has {} variants", type, variants);

  // Replacing a definition would invalidate the matches already worked out from it.
  if (!definitions_.emplace(type, std::move(wire)).second) {
    return Errorf("type {} is defined twice", type);
  }
  return {};
}

const definition& StreamReader::lookUp(typeNumber type) const {
  // Has no variant, so callers fall through to the predefined types or to an error.
  static const auto& undefined = *new definition;
  const auto found = definitions_.find(type);
  return found == definitions_.end() ? undefined : found->second;
}

Error StreamReader::unsuitable(typeNumber type) const {
  if (type >= lowestDefinable && !definitions_.contains(type)) {
    return Errorf("type {} is not defined", type);
  }
  return Errorf("unexpected value of type {}", type);
}

Result<> StreamReader::skip(typeNumber type, int depth) {
  // The value itself is at depth 0, and each part lies one deeper than its container.
  if (depth > deepestSkip) return Error("unknown field is nested too deeply");
  const auto skipPart = [&](typeNumber part) { return skip(part, depth + 1); };

  const definition& wire = lookUp(type);
  if (wire.record) {
    const std::vector<namedType>& fields = wire.record->fields;
    // The index is in range, because eachField refuses a delta that leads past the last field.
    return eachField(fields.size(), [&](size_t at) { return skipPart(fields[at].number); });
  }
  if (wire.list) return eachElement([&] { return skipPart(wire.list->element); });
  if (wire.map) {
    return eachElement([&]() -> Result<> {
      TRY(skipPart(wire.map->key));
      return skipPart(wire.map->element);
    });
  }

  if (type == signedType || type == unsignedType) {
    // Serves signed integers too: the sign is folded into the value, so the length is found the
    // same way.
    TRY(body_.Unsigned());
  } else if (type == textType || type == bytesType || wire.opaque1 || wire.opaque2 ||
             wire.opaque3) {
    TRY(body_.String());
  } else {
    return unsuitable(type);
  }
  return {};
}

// The type is not needed: checkSuits has compared it already, and within a definition the layout
// is fixed.
Result<> StreamReader::read(typeNumber, std::string& target) {
  target = TRY(body_.String());
  return {};
}

Result<> StreamReader::read(typeNumber, Time& target) {
  target = TRY(body_.WallTime());
  return {};
}

}  // namespace korvane::records
