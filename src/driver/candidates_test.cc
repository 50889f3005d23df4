/*
 * Checks which names of a listing count as archives to work on, which archives have a journal
 * beside them, and how a set of device and inode pairs tells new from known. The candidate tests
 * build a listing in memory, construct Candidates over it and query by name or by entry, so no
 * real file is touched. Candidates refers to the listing instead of copying it, so a listing is
 * completed first and has to outlive the queries.
 */
#include "driver/candidates.h"

#include <gtest/gtest.h>

#include "driver/identities.h"

namespace {

using driver::CandidateRules;
using driver::Candidates;

std::vector<host::Entry> listing(std::initializer_list<const char*> names) {
    std::vector<host::Entry> entries;
    for (const char* name : names) entries.push_back({name, host::EntryKind::regular, 0});
    return entries;
}

TEST(Candidates, ArchivesTheSelfExtractingUnderSAndEverythingUnderF) {
    // E.BAK has no archive E.* here, so -f takes it, while A.BAK belongs to A.LZH. A.12 and A.1234
    // miss the three-digit form, and F.lzh.txt counts by its last extension, .txt.
    const auto entries = listing(
        {"A.LZH", "b.lha", "README", "C.EXE", "d.x", "E.BAK", "A.BAK", "A.MAC", "A.000", "A.999",
         "A.12", "A.1234", ".A.LZH.Xy12ab.stamper-tmp", ".A.LZH.stamper-journal", "F.lzh.txt"});
    struct Case {
        CandidateRules rules;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {{false, false}, {"A.LZH", "b.lha"}},
        {{false, true}, {"A.LZH", "b.lha", "C.EXE", "d.x"}},
        // Every file, but what the program wrote beside A.LZH.
        {{true, false},
         {"A.LZH", "b.lha", "README", "C.EXE", "d.x", "E.BAK", "A.12", "A.1234", "F.lzh.txt"}},
    };
    for (const Case& c : cases) {
        const Candidates candidates(entries, c.rules);
        std::vector<std::string> taken;
        // The loop variable has to be a reference into the listing: contains(entry) finds its
        // index by subtracting addresses, which a copy would break.
        for (const host::Entry& entry : entries) {
            if (candidates.contains(entry.name)) taken.push_back(entry.name);
            // The entry itself is told as its name is.
            EXPECT_EQ(candidates.contains(entry), candidates.contains(entry.name)) << entry.name;
        }
        EXPECT_EQ(taken, c.taken) << c.rules.force << c.rules.unshell;
    }
    // A directory does not make its namesakes the program's own.
    std::vector<host::Entry> with_directory = listing({"G.BAK"});
    with_directory.push_back({"G", host::EntryKind::directory, 0});
    EXPECT_TRUE(Candidates(with_directory, {true, false}).contains("G.BAK"));
    // A directory with the name of a backup beside its archive is the
    // program's own too, as a name.
    std::vector<host::Entry> backup_directory = listing({"H.LZH"});
    backup_directory.push_back({"H.BAK", host::EntryKind::directory, 0});
    backup_directory.push_back({"I.BAK", host::EntryKind::directory, 0});
    // Built after the last push_back, since a reallocation would invalidate the names it views.
    const Candidates beside(backup_directory, {false, false});
    EXPECT_TRUE(beside.contains(backup_directory[0]));
    EXPECT_FALSE(beside.contains(backup_directory[1]));
    EXPECT_FALSE(beside.contains(backup_directory[1].name));
    // Under -f every extension passes, so only the neighbour decides: H.BAK is refused because of
    // H.LZH, I.BAK has no such archive and is taken.
    const Candidates forced(backup_directory, {true, false});
    EXPECT_FALSE(forced.contains(backup_directory[1]));
    EXPECT_TRUE(forced.contains(backup_directory[2]));
    EXPECT_TRUE(forced.contains(backup_directory[2].name));
    EXPECT_TRUE(driver::is_work_file_name(".x.lzh.ABCDEF.stamper-tmp"));
    EXPECT_FALSE(driver::is_work_file_name("x.stamper-tmp"));
}

TEST(Candidates, TellTheArchivesWhoseJournalTheListingHolds) {
    // A long name's journal has the shortened name the journal takes.
    const std::string long_name = std::string(240, 'L') + ".LZH";
    // C.LZH has only a temporary file beside it, and the would-be journal of D.LZH lacks the
    // leading dot, so neither counts.
    const auto entries = listing({"A.LZH", "b.lha", ".A.LZH.stamper-journal", "C.LZH",
                                  ".C.LZH.Xy12ab.stamper-tmp", "D.LZH", "D.LZH.stamper-journal"});
    std::vector<host::Entry> with_long = entries;
    with_long.push_back({long_name, host::EntryKind::regular, 0});
    // The whole name would give 1 + 244 + 16 = 261 characters; cut to its first 200 it gives 217.
    with_long.push_back(
        {"." + long_name.substr(0, 200) + ".stamper-journal", host::EntryKind::other, 0});
    const Candidates candidates(with_long, {false, false});
    EXPECT_TRUE(candidates.has_journal("A.LZH"));
    EXPECT_TRUE(candidates.has_journal(long_name));
    EXPECT_FALSE(candidates.has_journal("b.lha"));
    EXPECT_FALSE(candidates.has_journal("C.LZH"));
    EXPECT_FALSE(candidates.has_journal("D.LZH"));
    EXPECT_TRUE(candidates.has_journals());
    // The temporary listing lives until the end of the full expression, long enough for the query;
    // a named Candidates built this way would dangle.
    EXPECT_FALSE(Candidates(listing({"A.LZH"}), {false, false}).has_journal("A.LZH"));
    EXPECT_FALSE(Candidates(listing({"A.LZH"}), {false, false}).has_journals());
}

TEST(IdentitySet, KeepsEveryIdentityOnce) {
    driver::IdentitySet set;
    for (uint64_t inode = 0; inode < 5000; ++inode)
        EXPECT_TRUE(set.insert(inode % 3, inode * 7919));
    for (uint64_t inode = 0; inode < 5000; ++inode) {
        EXPECT_TRUE(set.contains(inode % 3, inode * 7919));
        // Each inode number is stored under one device only: for 4, (1, 31676) is present and (2,
        // 31676) is not.
        EXPECT_FALSE(set.contains((inode + 1) % 3, inode * 7919));
        EXPECT_FALSE(set.insert(inode % 3, inode * 7919));
    }
    EXPECT_FALSE(set.contains(9, 0));
    // Inode numbers beyond 32 bits, alike in their low bits.
    for (uint64_t inode = 1; inode < 300; ++inode) {
        // Asked before the insert, so a set comparing only the low 32 bits would fail from the
        // second round on.
        EXPECT_FALSE(set.contains(0, (inode << 32) | 3));
        EXPECT_TRUE(set.insert(0, (inode << 32) | 3));
    }
    for (uint64_t inode = 1; inode < 300; ++inode) {
        EXPECT_TRUE(set.contains(0, (inode << 32) | 3));
        EXPECT_FALSE(set.insert(0, (inode << 32) | 3));
    }
    // Plain 3 shares those low bits yet is new, as it is no multiple of 7919.
    EXPECT_TRUE(set.insert(0, 3));
    EXPECT_FALSE(set.insert(0, 3));
}

}  // namespace
