#include "cli/options.h"

#include <cstring>

#include "cli/long_option.h"
#include "cli/stamp.h"
#include "driver/settings.h"
#include "host/host.h"

#ifndef STAMPER_VERSION
#define STAMPER_VERSION "0.0.0"
#endif

const char short_options[] = "a:b:defc:C:hHimnprRsSt::vV?";

const LongOption long_options[] = {
    {"oldfile", 1, 'a'},   {"newfile", 1, 'b'},    {"chcase", 1, 'c'},
    {"convert", 1, 'C'},   {"except_lhd", 0, 'd'}, {"exam", 0, 'e'},
    {"force", 0, 'f'},     {"help", 0, 'h'},       {"ignore", 0, 'i'},
    {"mkbak", 0, 'm'},     {"no_chtime", 0, 'n'},  {"put_trash", 0, 'p'},
    {"quiet", 0, 'q'},     {"reverse", 0, 'r'},    {"recursive", 0, 'R'},
    {"unshell", 0, 's'},   {"strip", 0, 'S'},      {"touch", 2, 't'},
    {"verbose", 0, 'v'},   {"version", 0, 'V'},    {"", 0, 0},
};

namespace {

// The help text, line by line.  Lines 16, 34 and 48 (indices 15, 33, 47) are
// the page prompts, each followed by a wait for a key.
const char* const help_lines[] = {
    "Usage  : %s [Option(s)] <LZH filename[.LZH]> [Option(s)]\n",
    "Func   : 書庫のタイムスタンプを書庫内の最新のファイルに合せます。\n",
    "Option : -a <old_filename> (--oldfile=<old_filename>)\n",
    "                      ....... 書庫内のリネームしたい旧ファイル名を\n",
    "                              指定します。\n",
    "         -b <new_filename> (--newfile=<new_filename>)\n",
    "                      ....... 書庫内のリネームしたい新ファイル名を\n",
    "                              指定します。\n",
    "         -c <level> (--chcase=<level>)\n",
    "                      ....... 書庫内のファイル名の case を変えます。\n",
    "            -c1 ............. ノード全体を大文字に変換します。\n",
    "            -c2 ............. 拡張子全体を大文字に変換します。\n",
    "            -c4 ............. ノードと拡張子の先頭を大文字に変換します。\n",
    "            -c8 ............. 大文字にではなく、小文字に変換します。\n",
    "                              <level> は、1,2,4,8 の論理和で指定します。\n",
    "\n -- more --\n\n",
    "         -C <level> (--convert=<level>)\n",
    "                      ....... 書庫内のファイル名をコンバートします。\n",
    "            -C1 ............. パスの最初の `/'(root) を `_' に変換します。\n",
    "            -C2 ............. ファイル名中の特殊文字を `_' に変換します。\n",
    "            -C4 ............. マルチピリオドを `_' に変換します。\n",
    "                               <level>  は、1,2,4 の論理和で指定します。\n",
    "         -d (--except_lhd)... ディレクトリ書庫(-lhd-)のタイムスタンプを\n",
    "                              比較対象から外します。\n",
    "         -e (--exam)......... チェックのみ行い、ゴミや Mac LZH のヘッダを\n",
    "                              実際には削除しません（-S と併用すること）。\n",
    "         -f (--force)........ 拡張子が LZH/X/R/EXE/COM でなくても\n",
    "                              強制的に作業します。\n",
    "         -h (--help)......... このヘルプを表示します。\n",
    "         -i (--ignore)....... 正規の書庫/自己解凍書庫かどうかのチェックを\n",
    "                              可能な限り甘くします。\n",
    "         -m (--mkbak)........ LZH ファイル末尾のゴミを削除するときに、\n",
    "                              .BAK ファイルを作ります。\n",
    "\n -- more --\n\n",
    "         -n (--no_chtime).... 書庫のタイムスタンプを書庫内ファイルに\n",
    "                              合せません。(デフォルトでは必ず合せます。)\n",
    "         -p (--put_trash).... LZH ファイルの末尾についているゴミをファイルと\n",
    "                              して書き出します（-S と併用すること）。\n",
    "         -q (--quiet)........ 画面に表示されるメッセージを抑制します。\n",
    "         -r (--reverse)...... 書庫内最古のファイルに合せます。\n",
    "         -R (--recursive).... サブディレクトリも検索します。\n",
    "         -s (--unshell)...... 自己解凍書庫を通常の LZH ファイルに変換します。\n",
    "                              (X/R/EXE/COM 対応)\n",
    "                              自動的に -S も指定したことになります。\n",
    "         -S (--strip)........ LZH ファイルの末尾についているゴミを削除します。\n",
    "                              (XMODEM 対策など)\n",
    "                              Mac LZH のヘッダも削除します。\n",
    "\n -- more --\n\n",
    "         -t[Time Stamp] (--touch[=Time Stamp])\n",
    "                      ....... 書庫内のファイルのタイムスタンプを\n",
    "                              書庫のタイムスタンプに合わせます。\n",
    "                              [Time Stamp] を指定すると、最初に書庫のタイムス\n",
    "                              タンプを [Time Stamp] に合わせてから処理を行ない\n",
    "                              ます。 [Time Stamp] は [[CC]YY]MMDDhhmm[.ss] の\n",
    "                              ように指定します。\n",
    "         -v (--verbose)...... バーボーズモードです。\n",
    "                              指定する個数でバーボーズレベルが変化します。\n",
    "         -V (--version)...... このプログラムのバージョンを表示します。\n",
    "etc    : 拡張子 LZH/X/R/EXE/COM は省略できます。ワイルドカード、\n",
    "         インダイレクトファイル(@filename) 対応です。\n",
    "         オプションは -tvR のように続けて指定することもできます。\n",
};

constexpr int help_line_count = sizeof help_lines / sizeof help_lines[0];
static_assert(help_line_count == 61);

bool is_page_prompt(int line) { return line == 15 || line == 33 || line == 47; }

/// Copies a rename name into its 256-byte field; a longer one ends the
/// program, since a cut name would rename the wrong member.
void set_rename_name(char (&field)[256], const char* argument) {
    size_t length = std::strlen(argument);
    if (length >= sizeof field) {
        err("%s: %s\t : ファイル名が長すぎます。(255 バイトまで)\n", program_name, argument);
        terminate(-1);
    }
    std::memcpy(field, argument, length + 1);
}

}  // namespace

int16_t option_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = uint16_t(value * 10u + unsigned(*p - '0'));
    if (negative) value = uint16_t(0u - value);
    return int16_t(value);
}

void print_banner() {
    out_buffered("stamper version %s\n", STAMPER_VERSION);
    out_buffered("LZH 書庫のタイムスタンプと書庫内のヘッダを整える道具です。\n");
}

void print_help() {
    out_buffered(help_lines[0], program_name);
    for (int line = 1; line < help_line_count; ++line) {
        out_buffered("%s", host::message_text(help_lines[line]));
        if (is_page_prompt(line)) {
            flush_out();
            int key = host::read_key();
            if (key == 'q' || key == 'Q') return;
        }
    }
    flush_out();
}

void print_help_hint() { err("%s -h でヘルプを参照して下さい。\n", program_name); }

int parse_options(int argc, char** argv) {
    for (;;) {
        int letter = next_option(argc, argv, short_options, long_options);
        const char* argument = OptionScan.argument;
        switch (letter) {
        case 'a':
            Settings.rename_mask = int16_t(Settings.rename_mask + 2);
            set_rename_name(Settings.old_name, argument);
            break;
        case 'b':
            Settings.rename_mask = int16_t(Settings.rename_mask + 3);
            set_rename_name(Settings.new_name, argument);
            break;
        case 'c':
            ++Settings.chcase;
            Settings.chcase_level = option_number(argument);
            break;
        case 'C':
            ++Settings.convert;
            Settings.convert_level = option_number(argument);
            break;
        case 'd': ++Settings.except_lhd; break;
        case 'e': ++Settings.exam; break;
        case 'f': ++Settings.force; break;
        case 'i': ++Settings.ignore; break;
        case 'm': ++Settings.mkbak; break;
        case 'n': ++Settings.no_chtime; break;
        case 'p': ++Settings.put_trash; break;
        case 'r': ++Settings.reverse; break;
        case 'R': ++Settings.recursive; break;
        case 's': ++Settings.unshell; break;
        case 'S': ++Settings.strip; break;
        case 'v': ++Settings.verbosity; break;
        case 'q': --Settings.verbosity; break;
        case 't':
            ++Settings.touch;
            if (argument != nullptr) {
                ++Settings.touch_stamp;
                if (parse_stamp_argument(argument) != 0) terminate(-1);
            }
            break;
        case 'h':
        case 'H':
        case '?':
            print_banner();
            print_help();
            terminate(-1);
        case 'V':
            print_banner();
            terminate(-1);
        case -1:
            break;
        default:
            print_help_hint();
            terminate(-1);
        }
        if (letter == -1) break;
    }

    if (OptionScan.next_index == argc) {
        print_banner();
        print_help();
        terminate(-1);
    }
    if (Settings.rename_mask != 0 && Settings.rename_mask != 5) {
        print_banner();
        flush_out();
        err("リネームの旧・新ファイルがそれぞれ１つずつ指定されていません。\n");
        print_help_hint();
        terminate(-1);
    }
    return OptionScan.next_index;
}
