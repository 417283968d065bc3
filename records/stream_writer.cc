/*
 * Puts type definitions into the stream ahead of the values that need them, and gives each
 * finished message its length, or cuts it off once an error is latched.
 */
#include "records/stream_writer.h"

namespace korvane::records {

void StreamWriter::define(typeNumber number) {
  // The number is recorded before the recursion below, so a type that contains itself ends here.
  if (number < firstUserType || !defined_.insert(number).second) return;

  const definition& type = types_.DefinitionOf(number);
  const size_t body = out_.size();
  appendSigned(out_, -number);
  write(type);
  endMessage(body);

  // Messages cannot nest, so the parts are defined once this message is closed.
  if (type.record) {
    for (const namedType& field : type.record->fields) define(field.number);
  } else if (type.list) {
    define(type.list->element);
  } else if (type.map) {
    define(type.map->key);
    define(type.map->element);
  }
}

void StreamWriter::endMessage(size_t body) {
  const size_t size = out_.size() - body;
  if (size >= messageLimit) err_ = Errorf("message of {} bytes is too long", size);
  if (err_) return out_.resize(body);
  std::string length;
  appendUnsigned(length, size);
  out_.insert(body, length);
}

void StreamWriter::write(const Time& time) {
  if (const Result<> written = times_.Append(out_, time); !written) err_ = written.error();
}

}  // namespace korvane::records
