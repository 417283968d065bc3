/*
 * Holds the shared registry and numbers types in order: a type's number less firstUserType is its
 * index in definitions.
 */
#include "records/registry.h"

#include <utility>

namespace korvane::records {

TypeRegistry& TypeRegistry::OfProcess() {
  // Never destroyed, so it stays usable during exit.
  static auto& registry = *new TypeRegistry;
  return registry;
}

const definition& TypeRegistry::DefinitionOf(typeNumber number) const {
  return table_.Lock()->definitions[number - firstUserType];
}

namedType TypeRegistry::table::Enter(std::type_index type, std::string name) {
  // Taken before emplace_back, while the size is still the new entry's index.
  const typeNumber number = firstUserType + std::ssize(definitions);
  numbers.emplace(type, number);
  definitions.emplace_back();
  return {std::move(name), number};
}

}  // namespace korvane::records
