#ifndef TOLVARIN_MODEL_ASSIGNINPLACE_H
#define TOLVARIN_MODEL_ASSIGNINPLACE_H

namespace Tolvarin::Calc {

// Makes a map equal to another, as copy-assignment does. When both hold the same keys in the same
// order each value is assigned where it stands, so that the nodes, and the buffers of the values
// that copy-assignment would destroy and build again, are kept.
template <typename MapT>
void AssignInPlace(MapT& to, const MapT& from)
{
    bool sameKeys = to.size() == from.size();
    for (auto at = to.begin(), source = from.begin(); sameKeys && source != from.end(); ++at, ++source) {
        sameKeys = at->first == source->first;
    }
    if (!sameKeys) {
        to = from;
        return;
    }
    auto at = to.begin();
    for (const auto& entry : from) {
        (at++)->second = entry.second;
    }
}

} // namespace Tolvarin::Calc

#endif
