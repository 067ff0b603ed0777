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

// An ordered map of the risk model, its nodes from the model's node memory. Copy assignment
// reuses what the map holds: onto the same keys it assigns value onto value; otherwise it gives
// each key of the other map a node of this one (its key and value assigned) while there are
// any, and frees only the nodes left over. So the values keep the memory of their strings, rows
// and maps: the margin engine makes an account's model objects equal to kept copies this way.
// Either way the map ends equal to the other, as with the standard map's assignment.
template <typename KeyT, typename ValueT, typename CompareT = std::less<KeyT>>
class ModelMap : public std::map<KeyT, ValueT, CompareT, ModelNodeAllocator<std::pair<const KeyT, ValueT>>> {
    using Base = std::map<KeyT, ValueT, CompareT, ModelNodeAllocator<std::pair<const KeyT, ValueT>>>;

public:
    using Base::Base;
    ModelMap() = default;
    ModelMap(const ModelMap&) = default;
    ModelMap(ModelMap&&) = default;
    ModelMap& operator=(ModelMap&&) = default;
    ~ModelMap() = default;

    ModelMap& operator=(const ModelMap& other)
    {
        if (this == &other) {
            return *this;
        }
        if (SameKeys(other)) {
            auto target = this->begin();
            for (auto source = other.begin(); source != other.end(); ++source, ++target) {
                target->second = source->second;
            }
            return *this;
        }
        Base held;
        held.swap(*this);
        for (const auto& [key, value] : other) {
            if (held.empty()) {
                this->emplace_hint(this->end(), key, value);
                continue;
            }
            auto node = held.extract(held.begin());
            node.key() = key;
            node.mapped() = value;
            this->insert(this->end(), std::move(node));
        }
        return *this;
    }

private:
    bool SameKeys(const ModelMap& other) const
    {
        if (this->size() != other.size()) {
            return false;
        }
        const CompareT& less = this->key_comp();
        auto target = this->begin();
        for (auto source = other.begin(); source != other.end(); ++source, ++target) {
            if (less(target->first, source->first) || less(source->first, target->first)) {
                return false;
            }
        }
        return true;
    }
};

} // namespace Tolvarin::Calc

#endif
