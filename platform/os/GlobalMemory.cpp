/*
 * Keeps memory blocks behind opaque handles. One registry owns them under a mutex, and a handle is
 * the address of its Block record, used only as a key: Find looks it up and never follows it. The
 * calls do their work on a registered block under that mutex, but callers use the address from
 * GlobalLock outside it, so it holds only until the block is moved or freed.
 */
#include "platform/os/GlobalMemory.h"

#include "platform/rtl/LastError.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qz {

namespace {

struct Block {
  std::vector<Byte> data;
  int locks = 0;
};

struct Blocks {
  std::mutex lock;
  std::unordered_map<HGLOBAL, std::unique_ptr<Block>> live;
};

Blocks& AllBlocks() {
  static auto* blocks = new Blocks;
  return *blocks;
}

// The block of a handle, under the registry's lock; null with ERROR_INVALID_HANDLE.
Block* Find(HGLOBAL memory) {
  auto& live = AllBlocks().live;
  auto it = live.find(memory);
  if (it == live.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  auto block = std::make_unique<Block>();
  try {
    block->data.resize(bytes);  // zeroed whether GMEM_ZEROINIT is asked for or not
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Taken before the move below empties the pointer; the Block itself stays where it is.
  HGLOBAL handle = block.get();
  std::lock_guard guard(AllBlocks().lock);
  AllBlocks().live.emplace(handle, std::move(block));
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
  std::lock_guard guard(AllBlocks().lock);
  Block* block = Find(memory);
  if (!block) return nullptr;
  // Changes attributes only, and none are kept, so the size argument is ignored.
  if (flags & GMEM_MODIFY) return memory;
  // A locked block of 100 bytes may shrink to 80 in place, but growing to 200 needs GMEM_MOVEABLE,
  // after which earlier addresses may be stale.
  if (block->locks > 0 && !(flags & GMEM_MOVEABLE) && bytes > block->data.size()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a locked block cannot move
    return nullptr;
  }
  try {
    block->data.resize(bytes);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return memory;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::lock_guard guard(AllBlocks().lock);
  if (!Find(memory)) return memory;
  // The lock count plays no part: addresses from GlobalLock end here.
  AllBlocks().live.erase(memory);
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard guard(AllBlocks().lock);
  Block* block = Find(memory);
  if (!block) return nullptr;
  ++block->locks;
  // An empty vector may give a null address, which callers would take for failure, so a static
  // byte stands in.
  static Byte empty;
  return block->data.empty() ? &empty : block->data.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard guard(AllBlocks().lock);
  Block* block = Find(memory);
  if (!block) return FALSE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard guard(AllBlocks().lock);
  Block* block = Find(memory);
  // 0 can also be the size of an empty block; only an unknown handle sets the last error.
  return block ? block->data.size() : 0;
}

}  // namespace qz
