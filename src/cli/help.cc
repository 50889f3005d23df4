/*
 * Writes the banner, the paged help and the one-line hint through the Reporter it is given. The
 * body of the help is a table with one entry per screen line, so the pager finds the end of a page
 * simply by counting entries. The usage line is written apart from the table because it needs the
 * program name. Each entry goes through report.text and then into buffered output, which is
 * flushed before each wait for a key and at the end of the help.
 */
#include "cli/help.h"

#include <algorithm>

#ifndef STAMPER_VERSION
// Used only when the build does not define the version itself; a definition from outside wins
// because of the #ifndef.
#define STAMPER_VERSION "0.0.0"
#endif

namespace cli {

namespace {

// The prompt has three line ends, which prompt_lines below counts by hand: change the two
// together, or pages no longer fit the terminal. Like the help lines, it is stored untranslated
// and goes through report.text when it is printed.
constexpr const char* more = N_("\n -- more --\n\n");

// The help after its first line (which carries the program name).
const char* const help_lines[] = {
    N_("Purpose: Sets each archive's time stamp to that of its newest member.\n"),
    N_("Options: -a <old_filename> (--oldfile=<old_filename>)\n"),
    N_("                      ....... Renames the members stored under\n"),
    N_("                              this file name.\n"),
    N_("         -b <new_filename> (--newfile=<new_filename>)\n"),
    N_("                      ....... Renames those members to\n"),
    N_("                              this file name.\n"),
    N_("         -c <level> (--chcase=<level>)\n"),
    N_("                      ....... Changes the case of member names:\n"),
    N_("            -c1 ............. Upper-cases the whole base name.\n"),
    N_("            -c2 ............. Upper-cases the whole extension.\n"),
    N_("            -c4 ............. Capitalises base name and extension.\n"),
    N_("            -c8 ............. Lower case instead of upper case.\n"),
    N_("                              <level> is the sum of any of 1, 2, 4 and 8.\n"),
    N_("         -C <level> (--convert=<level>)\n"),
    N_("                      ....... Converts member names:\n"),
    N_("            -C1 ............. A leading `/' (root) becomes `_'.\n"),
    N_("            -C2 ............. Special characters become `_'.\n"),
    N_("            -C4 ............. Extra periods become `_'.\n"),
    N_("                               <level> is the sum of any of 1, 2 and 4.\n"),
    N_("         -d (--except_lhd)... Leaves the time stamps of directory\n"),
    N_("                              members (-lhd-) out of the comparison.\n"),
    N_("         -e (--exam)......... Only checks: reports garbage and Mac LZH\n"),
    N_("                              headers without removing them (use with -S).\n"),
    N_("         --dry-run........... Makes every check and lists each change it\n"),
    N_("                              would make, writing nothing (status 4).\n"),
    N_("         -f (--force)........ Even if the extension is not LZH/LHA/X/R/EXE/COM,\n"),
    N_("                              goes ahead all the same.\n"),
    N_("         -h (--help)......... Shows this help.\n"),
    N_("         -i (--ignore)....... Makes the checks for a proper archive or\n"),
    N_("                              self-extracting archive as lax as possible.\n"),
    N_("         -m (--mkbak)........ When removing garbage from the end of an LZH\n"),
    N_("                              file, keeps a .BAK copy of the archive.\n"),
    N_("         -n (--no_chtime).... Does not match the archive's time stamp to\n"),
    N_("                              its members (by default it always does).\n"),
    N_("         -p (--put_trash).... Writes the garbage at the end of an LZH file\n"),
    N_("                              to a file of its own (use with -S).\n"),
    N_("         -q (--quiet)........ Shows fewer messages on the screen.\n"),
    N_("         -r (--reverse)...... Uses the oldest member instead of the newest.\n"),
    N_("         -R (--recursive).... Searches subdirectories too.\n"),
    N_("         -s (--unshell)...... Turns a self-extracting archive into a plain\n"),
    N_("                              LZH file (X/R/EXE/COM supported).\n"),
    N_("                              Implies -S as well.\n"),
    N_("         -S (--strip)........ Removes garbage from the end of an LZH file\n"),
    N_("                              (left by XMODEM, for instance).\n"),
    N_("                              Removes Mac LZH headers too.\n"),
    N_("         -t[Time Stamp] (--touch[=Time Stamp])\n"),
    N_("                      ....... Sets the time stamps of the members to\n"),
    N_("                              the archive's time stamp.\n"),
    N_("                              Given a [Time Stamp], first sets the archive's\n"),
    N_("                              time stamp to [Time Stamp], then goes on with\n"),
    N_("                              the other work. [Time Stamp] is written in the\n"),
    N_("                              form [[CC]YY]MMDDhhmm[.ss].\n"),
    N_("         -v (--verbose)...... Verbose mode.\n"),
    N_("                              Each -v given raises the verbosity level.\n"),
    N_("         -V (--version)...... Shows the version of this program.\n"),
    N_("         --lock-wait=<seconds> Waits that long at most for another run\n"),
    N_("                              working on the same archive (60 by default).\n"),
    N_("         --files-from=<list>. Also works on the names in <list>, one a\n"),
    N_("                              line, taken as written (- is standard input).\n"),
    N_("         -0 (--null)......... The names in <list> are separated by NUL bytes.\n"),
    N_("         --config=<file>..... Reads this configuration file instead.\n"),
    N_("         --no-config......... Reads no configuration file.\n"),
    N_("         -j <count> (--jobs=<count>)\n"),
    N_("                      ....... Works on that many archives at once\n"),
    N_("                              (0: one per processor; 1 by default).\n"),
    N_("Notes  : The extensions LZH/LHA/X/R/EXE/COM may be left out; wildcards\n"),
    N_("         and indirect files (@filename) are supported.\n"),
    N_("         Options may also be grouped, as in -vR.\n"),
    N_("         Archives of every method are taken (-lh0- to -lh7-, -lhx-, -lhd-,\n"),
    N_("         LArc -lzs-, -lz4-, -lz5-, PMarc -pm0- to -pm2-; also .LZS, .PMA).\n"),
};

// Pins the number of table entries, so a line added, dropped or merged by a forgotten comma
// between two literals stops the build until the number here is changed on purpose.
static_assert(sizeof help_lines / sizeof help_lines[0] == 71);

/// The lines of the page prompt: a blank line, the prompt, a blank line.
constexpr int prompt_lines = 3;

}  // namespace

// Writes exactly two lines; banner_lines in the header states that count separately and must
// follow any change here, as it is the figure to hand to print_help as `above`. Nothing is flushed
// here.
void print_banner(report::Reporter& report) {
    report.out_buffered("stamper version %s\n", STAMPER_VERSION);
    report.out_buffered("A tool that tidies the time stamps and member headers of LZH archives.\n");
}

// Counts the lines on the current page and, before a line that would no longer fit, prompts and
// waits for a key. As the check stands before the write, no prompt follows the last line, even
// when that line fills its page exactly.
void print_help(report::Reporter& report, const std::function<int()>& read_key, int rows,
                int above) {
    // A page fills the terminal: its lines, the prompt, and the line the
    // cursor waits on; the lines above the help are on the first page.
    if (rows <= 0) rows = default_rows;
    // With 24 rows a page holds 24 - 3 - 1 = 20 lines. Terminals of five rows or fewer get a page
    // of one line, which puts a prompt before each line of the table.
    const int page = std::max(1, rows - prompt_lines - 1);
    report.out_buffered("Usage  : %s [option(s)] <LZH file name[.LZH]>... [option(s)]\n",
                        report.program());
    // The 1 is the usage line just written. With a two-line banner above, the count starts at 3,
    // so 17 table lines fit on a first page of 20; without a banner it is 19. A negative `above`
    // counts as zero.
    int on_page = 1 + std::max(0, above);
    for (const char* line : help_lines) {
        // Prompts belong to a reader at a terminal; into a pipe or a file
        // the help goes whole.
        if (read_key && on_page >= page) {
            // The text is passed as an argument to "%s" and not as the format, so a percent sign
            // in it or in its translation is printed as it stands.
            report.out_buffered("%s", report.text(more).c_str());
            // The page and its prompt are still in the buffer; without this flush the reader would
            // be asked for a key with nothing to see.
            report.flush_out();
            int key = read_key();
            // Nothing is lost by returning here, since all that was written so far has just been
            // flushed.
            if (key == 'q' || key == 'Q') return;
            // An ending signal at the prompt ends the help.
            if (key < 0 && host::interrupted() != 0) return;
            // Later pages have no usage line or banner on them, so they start from zero and hold
            // the full 20 lines of the example above. A negative key without a pending signal also
            // gets here and goes on like any other key.
            on_page = 0;
        }
        // Translation happens line by line, so a translated entry must remain a single line, or
        // the page count falls behind what the screen shows.
        report.out_buffered("%s", report.text(line).c_str());
        ++on_page;
    }
    // Sends out the last page, or the whole help when there was no read_key and so no earlier
    // flush.
    report.flush_out();
}

// Takes the program name from the Reporter as the usage line does, so the command it suggests
// matches the one the help shows.
void print_help_hint(report::Reporter& report) {
    report.err_always("Try `%s -h' for help.\n", report.program());
}

}  // namespace cli
