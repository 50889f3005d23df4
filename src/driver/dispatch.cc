#include "driver/dispatch.h"

#include "edit/edit_pass.h"
#include "host/host.h"
#include "lzh/header.h"
#include "lzh/timestamp.h"
#include "rewrite/rename.h"
#include "rewrite/sfx.h"

ProcessResult dispatch_path(std::string path) {
    host::FileStatus status;
    if (host::stat(path.c_str(), status)) {
        if (status.is_directory) {
            if (Settings.recursive) {
                exit_status = int16_t(exit_status | recurse_directory(path));
            } else if (Settings.verbosity > 2) {
                err("%s: %s\t : ディレクトリなので無視します。\n", program_name, path.c_str());
            }
            return 0;
        }
        if (!status.is_regular) {
            if (Settings.verbosity > 2)
                err("%s: %s\t : ディレクトリでも正規ファイルでもないので無視します。\n",
                    program_name, path.c_str());
            return 0;
        }
        remember_status(path.c_str(), status);
    }
    if (Settings.rename_mask != 0) return rename_member(path.c_str());

    ProcessResult r = 0;
    if (Settings.unshell) {
        std::string new_name;
        r = convert_sfx(path.c_str(), new_name);
        if (r != 0) return r;
        Settings.strip = 1;
        path = new_name;
    }
    if (Settings.touch_stamp) set_time_from_argument(path.c_str());
    if (Settings.touch || Settings.convert || Settings.chcase || Settings.strip)
        r = edit_member_headers(path.c_str());
    if (r == 3) return 3;
    if (Settings.touch || Settings.no_chtime || Settings.touch_stamp) return r;
    // The time update runs after a failed edit pass too, but the failure
    // stays in the result.
    return r | update_archive_time(path.c_str());
}

bool open_directory(const std::string& path, DirectoryListing& listing) {
    listing.names.clear();
    listing.next = 0;
    if (path != "." && path != "..") {
        host::FileStatus status;
        if (!host::stat(path.c_str(), status) || !status.is_directory) return false;
    }
    std::vector<host::DirectoryEntry> entries;
    if (!host::list_directory(path.c_str(), entries)) return false;
    listing.names.reserve(entries.size());
    for (auto& entry : entries) listing.names.push_back(std::move(entry.name));
    return true;
}

const std::string* read_directory(DirectoryListing& listing) {
    if (listing.next >= listing.names.size()) return nullptr;
    return &listing.names[listing.next++];
}

int recurse_directory(const std::string& path) {
    DirectoryListing listing;
    if (!open_directory(path, listing)) {
        if (Settings.verbosity > 0) {
            err("%s: ", program_name);
            report_error(path.c_str());
        }
        return -1;
    }
    while (const std::string* name = read_directory(listing)) {
        if (*name == "." || *name == "..") continue;
        if (path.size() + name->size() + 1 >= 127) {
            if (Settings.verbosity > 0)
                err("%s: %s/%s\t : パス名が長すぎます。\n", program_name, path.c_str(),
                    name->c_str());
            return -1;
        }
        std::string child = path;
        if (!child.empty() && child.back() != '/') child += '/';
        child += *name;
        exit_status = int16_t(exit_status | dispatch_path(child));
    }
    return 0;
}
