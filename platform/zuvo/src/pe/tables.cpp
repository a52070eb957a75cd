// Base relocations, the resource tree and the certificate table.
#include <algorithm>
#include <limits>
#include <set>

#include "common/checked_reader.hpp"
#include "pe/readers.hpp"
#include "zuvo/pe.hpp"

namespace ZUVO::PE {

namespace {
constexpr uint32_t kMaxResourceDepth = 8;
constexpr uint64_t kMaxResourceName = 512;  // UTF-16 units
}  // namespace

void Parser::parse_relocations() {
  const DataDirectory* dir = bin_->data_directory(DataDirectory::TYPES::BASE_RELOCATION_TABLE);
  if (!dir || dir->RVA() == 0 || dir->size() == 0) return;
  detail::CheckedReader r(stream_);
  auto start = bin_->rva_to_offset(dir->RVA());
  if (!start) return;
  const uint64_t total = std::min<uint64_t>(dir->size(), backed_bytes(*bin_, dir->RVA()));
  uint64_t budget = limit(std::numeric_limits<uint64_t>::max());
  uint64_t pos = 0;
  while (pos + 8 <= total && budget > 0) {
    RelocationBlock block;
    if (!r.read(*start + pos, block.virtual_address) || !r.read(*start + pos + 4, block.block_size)) break;
    if (block.block_size < 8) break;  // a block never shorter than its header; stops a loop
    const uint64_t end = std::min<uint64_t>(pos + block.block_size, total);
    for (uint64_t at = pos + 8; at + 2 <= end && budget > 0; at += 2, --budget) {
      uint16_t raw = 0;
      if (!r.read(*start + at, raw)) break;
      block.entries.push_back({static_cast<uint8_t>(raw >> 12), static_cast<uint16_t>(raw & 0x0FFF)});
    }
    bin_->relocations_.push_back(std::move(block));
    pos += block.block_size;
    pos = (pos + 3) & ~uint64_t{3};
  }
}

void Parser::parse_resources() {
  const DataDirectory* dir = bin_->data_directory(DataDirectory::TYPES::RESOURCE_TABLE);
  if (!dir || dir->RVA() == 0) return;
  detail::CheckedReader r(stream_);
  auto base = bin_->rva_to_offset(dir->RVA());
  if (!base) return;
  const uint64_t extent = backed_bytes(*bin_, dir->RVA());
  uint64_t budget = std::min<uint64_t>(limit(std::numeric_limits<uint64_t>::max()), extent / 8);
  std::set<uint64_t> visited;
  // Names and paths are copied into every leaf below them; bound what that may add up to.
  uint64_t name_budget = extent + 4096;

  // Depth-first walk with an explicit stack; each directory is entered at most once.
  struct Frame {
    uint64_t dir_offset;  // relative to the resource section
    std::vector<ResourceData::Key> path;
  };
  std::vector<Frame> stack{{0, {}}};
  while (!stack.empty() && budget > 0) {
    Frame frame = std::move(stack.back());
    stack.pop_back();
    if (frame.path.size() > kMaxResourceDepth || !visited.insert(frame.dir_offset).second) continue;
    if (frame.dir_offset + 16 > extent) continue;
    uint16_t named = 0, ids = 0;
    r.read(*base + frame.dir_offset + 12, named);
    r.read(*base + frame.dir_offset + 14, ids);
    const uint64_t count = std::min<uint64_t>(uint64_t{named} + ids, (extent - frame.dir_offset - 16) / 8);
    std::vector<Frame> children;
    for (uint64_t i = 0; i < count && budget > 0; ++i, --budget) {
      const uint64_t at = *base + frame.dir_offset + 16 + i * 8;
      uint32_t name = 0, target = 0;
      if (!r.read(at, name) || !r.read(at + 4, target)) break;
      ResourceData::Key key;
      if (name & 0x80000000u) {
        key.is_name = true;
        const uint64_t str = name & 0x7FFFFFFFu;
        uint16_t len = 0;
        if (str + 2 <= extent && r.read(*base + str, len)) {
          const uint64_t units = std::min<uint64_t>({len, kMaxResourceName, (extent - str - 2) / 2, name_budget});
          name_budget -= units;
          for (uint64_t k = 0; k < units; ++k) {
            uint16_t c = 0;
            if (!r.read(*base + str + 2 + k * 2, c)) break;
            key.name.push_back(static_cast<char16_t>(c));
          }
        }
      } else {
        key.id = name;
      }
      uint64_t cost = 1;
      for (const auto& k : frame.path) cost += 1 + k.name.size();
      if (name_budget < cost) break;
      name_budget -= cost;
      std::vector<ResourceData::Key> path = frame.path;
      path.push_back(std::move(key));
      if (target & 0x80000000u) {
        children.push_back({target & 0x7FFFFFFFu, std::move(path)});
      } else if (uint64_t{target} + 16 <= extent) {
        ResourceData leaf;
        leaf.path = std::move(path);
        r.read(*base + target, leaf.data_rva);
        r.read(*base + target + 4, leaf.size);
        r.read(*base + target + 8, leaf.code_page);
        bin_->resources_.push_back(std::move(leaf));
      }
    }
    // Keep the tree order: push children in reverse so the first is visited first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
}

void Parser::parse_certificates() {
  const DataDirectory* dir = bin_->data_directory(DataDirectory::TYPES::CERTIFICATE_TABLE);
  if (!dir || dir->RVA() == 0 || dir->size() == 0) return;
  detail::CheckedReader r(stream_);
  // This directory holds a file offset, not an RVA.
  const uint64_t start = dir->RVA();
  const uint64_t end = std::min<uint64_t>(start + dir->size(), r.size());
  uint64_t pos = start;
  uint64_t budget = limit(std::numeric_limits<uint64_t>::max());
  while (pos + 8 <= end && budget-- > 0) {
    Certificate cert;
    cert.offset = static_cast<uint32_t>(pos);
    r.read(pos, cert.length);
    r.read(pos + 4, cert.revision);
    r.read(pos + 6, cert.certificate_type);
    if (cert.length < 8) break;
    bin_->certificates_.push_back(cert);
    pos += cert.length;
    pos = (pos + 7) & ~uint64_t{7};
  }
}

}  // namespace ZUVO::PE
