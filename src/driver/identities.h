// The files and directories a run has visited, by device and inode, kept
// small: a walk over many archives keeps one inode number per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace driver {

class IdentitySet {
public:
    /// Adds the identity; true when it was not there yet.
    bool insert(uint64_t device, uint64_t inode) { return inodes_of(device).insert(inode); }
    bool contains(uint64_t device, uint64_t inode) const {
        for (const auto& [known, inodes] : devices_)
            if (known == device) return inodes.contains(inode);
        return false;
    }

private:
    /// Inode numbers in open addressing (linear probing), at most three
    /// quarters full; those that fit in 32 bits (nearly all) take half the
    /// room of the others.
    template <class Slot>
    class Table {
    public:
        /// value: never 0.
        bool insert(Slot value) {
            if (4 * (count_ + 1) > 3 * slots_.size()) grow();
            size_t at = slot_of(value);
            while (slots_[at] != 0) {
                if (slots_[at] == value) return false;
                at = (at + 1) & (slots_.size() - 1);
            }
            slots_[at] = value;
            ++count_;
            return true;
        }
        bool contains(Slot value) const {
            if (slots_.empty()) return false;
            for (size_t at = slot_of(value); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
                if (slots_[at] == value) return true;
            return false;
        }

    private:
        size_t slot_of(Slot value) const {
            return size_t((uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 17) & (slots_.size() - 1);
        }
        void grow() {
            std::vector<Slot> old = std::move(slots_);
            slots_.assign(old.empty() ? 64 : 2 * old.size(), 0);
            count_ = 0;
            for (Slot value : old)
                if (value != 0) insert(value);
        }
        std::vector<Slot> slots_;
        size_t count_ = 0;
    };
    class Inodes {
    public:
        bool insert(uint64_t inode) {
            if (inode == 0) return !std::exchange(has_zero_, true);
            if (inode <= UINT32_MAX) return narrow_.insert(uint32_t(inode));
            return wide_.insert(inode);
        }
        bool contains(uint64_t inode) const {
            if (inode == 0) return has_zero_;
            if (inode <= UINT32_MAX) return narrow_.contains(uint32_t(inode));
            return wide_.contains(inode);
        }

    private:
        Table<uint32_t> narrow_;
        Table<uint64_t> wide_;
        bool has_zero_ = false;
    };

    Inodes& inodes_of(uint64_t device) {
        for (auto& [known, inodes] : devices_)
            if (known == device) return inodes;
        return devices_.emplace_back(device, Inodes()).second;
    }

    std::vector<std::pair<uint64_t, Inodes>> devices_;
};

}  // namespace driver
