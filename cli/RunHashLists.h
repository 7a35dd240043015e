// --mhl: the files a run wrote into each destination, gathered as they are finished (outputs
// once they have their final names, the card's copies at the end), with the hashes of the bytes
// as they passed, and written at the end as one ASC MHL generation per destination.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "MhlManifest.h"

class CardCopies;

class RunHashLists {
public:
    // `destinations`: the run's destination roots.
    explicit RunHashLists(std::vector<std::string> destinations)
        : m_destinations(std::move(destinations)), m_files(m_destinations.size()) {}

    // The finished file `path` (below one of the roots, listed in the first it lies below; others
    // are not listed), of `bytes` bytes with these hashes; `verified`: read back from the device
    // and matched.
    void Add(const std::string& path, uint64_t bytes, uint64_t xxh3, uint64_t xxh64, bool verified);

    // The finished file `path` whose bytes did not all pass the hashes: read once to list it.
    void AddByReading(const std::string& path, bool verified);

    // Every copy of the card's files that got its final name.
    void AddCardCopies(const CardCopies& copies);

    // Writes each destination's generation (those with files) created `now`, by `creator`'s
    // tool, host, author and comment. Prints a line per generation written, and per one that
    // could not be, the reason; false when one could not.
    bool Write(MhlCreator creator) const;

private:
    std::vector<std::string> m_destinations;
    // Per destination. A task's outputs are added on the run's finisher: under the lock, so
    // that no caller need know which thread adds.
    std::vector<std::vector<MhlFile>> m_files;
    mutable std::mutex m_lock;
};
