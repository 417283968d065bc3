#include "lib/cmdline.h"

#include <algorithm>
#include <span>

#include "lib/parse.h"
#include "platform/text.h"

namespace korvane {
namespace {

// Never empty.
using arguments = std::span<const std::string>;

std::string lastPiece(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The last piece of an argument after the first, where it is long enough to mean something.
std::optional<std::string> operand(arguments parts, size_t index) {
  if (index == 0 || index >= parts.size()) return std::nullopt;
  std::string piece = lastPiece(parts[index]);
  const std::optional<Rune> first = DecodeRune(piece);
  return piece.size() > (first ? first->size : 1) ? std::optional(piece) : std::nullopt;
}

std::string withOperand(const std::string& program, const std::optional<std::string>& word) {
  return word ? program + ' ' + *word : program;
}

std::string resolveJava(arguments parts) {
  if (parts.size() == 1) return "java1";
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i].starts_with('-')) return parts[i];
    if (parts[i] == "-cp") ++i;
  }
  return "java2";
}

std::string resolveNode(arguments parts) { return operand(parts, 1).value_or("node"); }

std::string resolvePython(arguments parts) { return operand(parts, 1).value_or("python"); }

// A service is named by the directory that holds its configuration.
std::string resolveUwsgi(arguments parts) {
  const auto pieces = split(parts.back(), '/');
  if (pieces.size() <= 2 || !pieces.back().ends_with(".json")) return "uwsgi";
  return std::string(pieces[pieces.size() - 2]);
}

std::string resolveXargs(arguments parts) {
  return withOperand("xargs", operand(parts, parts.size() - 1));
}

std::string resolveDocker(arguments parts) { return withOperand("docker", operand(parts, 1)); }

std::string resolveDefault(arguments parts) {
  return std::ranges::count(parts[0], '/') >= 2 ? lastPiece(parts[0]) : parts[0];
}

std::string resolve(arguments parts) {
  const std::string program = lastPiece(parts[0]);
  if (program == "sh" || program == "bash") return parts[0];
  if (program == "java") return resolveJava(parts);
  if (program == "node" || program == "node0.10") return resolveNode(parts);
  if (program == "python") return resolvePython(parts);
  if (program == "uwsgi") return resolveUwsgi(parts);
  if (program == "xargs") return resolveXargs(parts);
  if (program == "docker") return resolveDocker(parts);
  return resolveDefault(parts);
}

}  // namespace

Cmdline parseCmdline(std::string_view content, std::string_view comm) {
  auto pieces = split(content, '\0');
  // A process that rewrites its command line leaves one argument with blanks in it.
  if (pieces.size() == 1 || (pieces.size() == 2 && pieces[1].empty())) {
    pieces = split(pieces[0], ' ');
  }
  std::erase(pieces, std::string_view());

  Cmdline cmdline{.Parts = {pieces.begin(), pieces.end()}};
  cmdline.Friendly = pieces.empty() ? std::string(comm) : StripSpecial(resolve(cmdline.Parts));
  return cmdline;
}

}  // namespace korvane
