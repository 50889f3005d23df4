// Which files a directory walk takes for archives to work on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace driver {

/// What decides whether a found file is worked on.
struct CandidateRules {
    bool force = false;    ///< -f: any file, whatever its extension
    bool unshell = false;  ///< -s: self-extracting files too
};

/// True for the names of the files the program keeps for itself while it
/// works (a temporary file ".NAME.XXXXXX.stamper-tmp", a journal
/// ".NAME.stamper-journal"): never an archive to work on.
bool is_work_file_name(const std::string& name);

/// True when the name's extension makes a file one to work on: .LZH or
/// .LHA, under -s also .EXE, .COM, .X and .R (any case); under -f every
/// name.  The program's work files never are.
bool has_candidate_name(const std::string& name, const CandidateRules& rules);

/// The files of one directory listing that the walk works on: those with a
/// candidate name, less the files the program writes beside an archive
/// (NAME.BAK, NAME.MAC, NAME.000 to NAME.999) where the listing holds an
/// archive NAME.* they belong to.  The listing must outlive the object.
class Candidates {
public:
    Candidates(const std::vector<host::Entry>& listing, const CandidateRules& rules);
    /// For the name of an entry of the listing.
    bool contains(const std::string& name) const;
    /// contains() for an entry of the listing itself, told once for all.
    bool contains(const host::Entry& entry) const {
        return taken_[size_t(&entry - listing_.data())];
    }
    /// True when the listing holds the journal of the archive of that name.
    bool has_journal(const std::string& name) const;
    /// True when it holds a journal whatever its archive's name.
    bool has_journals() const { return !journals_.empty(); }

private:
    const std::vector<host::Entry>& listing_;
    CandidateRules rules_;
    std::vector<bool> taken_;  ///< contains() of each entry of the listing
    /// The stems of the archives in the listing, sorted; kept only where it
    /// holds a candidate with the extension of a file written beside one.
    std::vector<std::string_view> stems_;
    std::vector<std::string_view> journals_;  ///< the journals in the listing, sorted
};

}  // namespace driver
