#include "fernwire/wire/checksum.h"

#include <isa-l/crc.h>

#include "fernwire/typed/buffer.h"

namespace korvane::fernwire {

Checksum::Checksum(ChecksumType type)
    : type_(type == ChecksumTypeCrc32 || type == ChecksumTypeCrc32C ? type : ChecksumTypeNone) {}

std::string_view Checksum::Add(std::string_view bytes) {
  // crc32_iscsi only reads, though it takes no const pointer; it leaves both inversions to us.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  if (type_ == ChecksumTypeCrc32) crc_ = crc32_gzip_refl(crc_, data, bytes.size());
  if (type_ == ChecksumTypeCrc32C) crc_ = ~crc32_iscsi(data, static_cast<int>(bytes.size()), ~crc_);
  typed::Uint32Ref(sum_).Update(crc_);
  return Sum();
}

}  // namespace korvane::fernwire
