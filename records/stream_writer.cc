#include "records/stream_writer.h"

namespace korvane::records {

void StreamWriter::define(typeNumber number) {
  if (number < firstUserType || !defined_.insert(number).second) return;

  const definition& type = types_.DefinitionOf(number);
  appendSigned(body_, -number);
  write(type);
  endMessage();

  if (type.record) {
    for (const namedType& field : type.record->fields) define(field.number);
  } else if (type.list) {
    define(type.list->element);
  } else if (type.map) {
    define(type.map->key);
    define(type.map->element);
  }
}

void StreamWriter::endMessage() {
  if (body_.size() >= messageLimit) err_ = Errorf("message of {} bytes is too long", body_.size());
  if (!err_) appendString(out_, body_);
  body_.clear();
}

void StreamWriter::write(const Time& time) {
  if (const Result<> written = times_.Append(body_, time); !written) err_ = written.error();
}

}  // namespace korvane::records
