#ifndef TOLVARIN_MODEL_NODEPOOL_H
#define TOLVARIN_MODEL_NODEPOOL_H

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace Tolvarin::Calc {

// Memory for the nodes of the risk model's maps. A margin run builds and empties an account's model
// for every account, copying its objects from kept ones: the nodes come from a few large regions
// on huge pages, by size class, and go back to their class's free list (most recently freed
// first), so that a model's nodes lie close together and are reached through few page table
// entries. What is freed is reused by the next nodes of its size; the regions go back to the
// system once no node is live. Sizes past the largest class, and every size under
// AddressSanitizer (which must see each block), come from the ordinary heap.
void* AllocateModelNode(std::size_t bytes);
void FreeModelNode(void* block, std::size_t bytes) noexcept;

// The allocator of the model's maps: stateless, so that maps copy, move and swap their nodes as
// with the standard allocator.
template <typename T>
struct ModelNodeAllocator {
    using value_type = T;

    ModelNodeAllocator() noexcept = default;
    template <typename U>
    ModelNodeAllocator(const ModelNodeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateModelNode(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { FreeModelNode(block, n * sizeof(T)); }

    friend bool operator==(const ModelNodeAllocator&, const ModelNodeAllocator&) noexcept { return true; }
    friend bool operator!=(const ModelNodeAllocator&, const ModelNodeAllocator&) noexcept { return false; }
};

// An ordered map of the risk model, its nodes from the model's node memory.
template <typename KeyT, typename ValueT, typename CompareT = std::less<KeyT>>
using ModelMap = std::map<KeyT, ValueT, CompareT, ModelNodeAllocator<std::pair<const KeyT, ValueT>>>;

} // namespace Tolvarin::Calc

#endif
