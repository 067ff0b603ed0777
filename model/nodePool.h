#ifndef TOLVARIN_MODEL_NODEPOOL_H
#define TOLVARIN_MODEL_NODEPOOL_H

#include <cstddef>
#include <functional>
#include <iterator>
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
// reuses what the map holds: onto its leading entries whose keys match the other's it assigns
// value onto value; from there on it gives each key of the other map a node of this one (its key
// and value assigned) while there are any, and frees only the nodes left over. So the values
// keep the memory of their strings, rows and maps: the margin engine makes an account's model
// objects equal to kept copies this way. Either way the map ends equal to the other, as with the
// standard map's assignment.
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
        // The leading entries whose keys match take their values in place; from the first key
        // that differs, this map's remaining nodes are given the other's remaining entries.
        const CompareT& less = this->key_comp();
        auto target = this->begin();
        auto source = other.begin();
        for (; target != this->end() && source != other.end(); ++target, ++source) {
            if (less(target->first, source->first) || less(source->first, target->first)) {
                break;
            }
            target->second = source->second;
        }
        if (target == this->end() && source == other.end()) {
            return *this;
        }
        // Every key left in either map sorts after the matched ones, so each node goes in at the end.
        Base held;
        if (target == this->begin()) {
            held.swap(*this);
            target = this->end();
        }
        while (target != this->end()) {
            auto next = std::next(target);
            held.insert(held.end(), this->extract(target));
            target = next;
        }
        for (; source != other.end(); ++source) {
            if (held.empty()) {
                this->emplace_hint(this->end(), source->first, source->second);
                continue;
            }
            auto node = held.extract(held.begin());
            node.key() = source->first;
            node.mapped() = source->second;
            this->insert(this->end(), std::move(node));
        }
        return *this;
    }
};

} // namespace Tolvarin::Calc

#endif
