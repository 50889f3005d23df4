#include "cli/help.h"

#ifndef STAMPER_VERSION
#define STAMPER_VERSION "0.0.0"
#endif

namespace cli {

namespace {

constexpr const char* more = N_("\n -- more --\n\n");

// The help after its first line (which carries the program name); `more`
// ends each page but the last.
const char* const help_lines[] = {
    N_("Func   : 書庫のタイムスタンプを書庫内の最新のファイルに合せます。\n"),
    N_("Option : -a <old_filename> (--oldfile=<old_filename>)\n"),
    N_("                      ....... 書庫内のリネームしたい旧ファイル名を\n"),
    N_("                              指定します。\n"),
    N_("         -b <new_filename> (--newfile=<new_filename>)\n"),
    N_("                      ....... 書庫内のリネームしたい新ファイル名を\n"),
    N_("                              指定します。\n"),
    N_("         -c <level> (--chcase=<level>)\n"),
    N_("                      ....... 書庫内のファイル名の case を変えます。\n"),
    N_("            -c1 ............. ノード全体を大文字に変換します。\n"),
    N_("            -c2 ............. 拡張子全体を大文字に変換します。\n"),
    N_("            -c4 ............. ノードと拡張子の先頭を大文字に変換します。\n"),
    N_("            -c8 ............. 大文字にではなく、小文字に変換します。\n"),
    N_("                              <level> は、1,2,4,8 の論理和で指定します。\n"),
    more,
    N_("         -C <level> (--convert=<level>)\n"),
    N_("                      ....... 書庫内のファイル名をコンバートします。\n"),
    N_("            -C1 ............. パスの最初の `/'(root) を `_' に変換します。\n"),
    N_("            -C2 ............. ファイル名中の特殊文字を `_' に変換します。\n"),
    N_("            -C4 ............. マルチピリオドを `_' に変換します。\n"),
    N_("                               <level>  は、1,2,4 の論理和で指定します。\n"),
    N_("         -d (--except_lhd)... ディレクトリ書庫(-lhd-)のタイムスタンプを\n"),
    N_("                              比較対象から外します。\n"),
    N_("         -e (--exam)......... チェックのみ行い、ゴミや Mac LZH のヘッダを\n"),
    N_("                              実際には削除しません（-S と併用すること）。\n"),
    N_("         -f (--force)........ 拡張子が LZH/LHA/X/R/EXE/COM でなくても\n"),
    N_("                              強制的に作業します。\n"),
    N_("         -h (--help)......... このヘルプを表示します。\n"),
    N_("         -i (--ignore)....... 正規の書庫/自己解凍書庫かどうかのチェックを\n"),
    N_("                              可能な限り甘くします。\n"),
    N_("         -m (--mkbak)........ LZH ファイル末尾のゴミを削除するときに、\n"),
    N_("                              .BAK ファイルを作ります。\n"),
    more,
    N_("         -n (--no_chtime).... 書庫のタイムスタンプを書庫内ファイルに\n"),
    N_("                              合せません。(デフォルトでは必ず合せます。)\n"),
    N_("         -p (--put_trash).... LZH ファイルの末尾についているゴミをファイルと\n"),
    N_("                              して書き出します（-S と併用すること）。\n"),
    N_("         -q (--quiet)........ 画面に表示されるメッセージを抑制します。\n"),
    N_("         -r (--reverse)...... 書庫内最古のファイルに合せます。\n"),
    N_("         -R (--recursive).... サブディレクトリも検索します。\n"),
    N_("         -s (--unshell)...... 自己解凍書庫を通常の LZH ファイルに変換します。\n"),
    N_("                              (X/R/EXE/COM 対応)\n"),
    N_("                              自動的に -S も指定したことになります。\n"),
    N_("         -S (--strip)........ LZH ファイルの末尾についているゴミを削除します。\n"),
    N_("                              (XMODEM 対策など)\n"),
    N_("                              Mac LZH のヘッダも削除します。\n"),
    more,
    N_("         -t[Time Stamp] (--touch[=Time Stamp])\n"),
    N_("                      ....... 書庫内のファイルのタイムスタンプを\n"),
    N_("                              書庫のタイムスタンプに合わせます。\n"),
    N_("                              [Time Stamp] を指定すると、最初に書庫のタイムス\n"),
    N_("                              タンプを [Time Stamp] に合わせてから処理を行ない\n"),
    N_("                              ます。 [Time Stamp] は [[CC]YY]MMDDhhmm[.ss] の\n"),
    N_("                              ように指定します。\n"),
    N_("         -v (--verbose)...... バーボーズモードです。\n"),
    N_("                              指定する個数でバーボーズレベルが変化します。\n"),
    N_("         -V (--version)...... このプログラムのバージョンを表示します。\n"),
    N_("etc    : 拡張子 LZH/LHA/X/R/EXE/COM は省略できます。ワイルドカード、\n"),
    N_("         インダイレクトファイル(@filename) 対応です。\n"),
    N_("         オプションは -tvR のように続けて指定することもできます。\n"),
};

static_assert(sizeof help_lines / sizeof help_lines[0] == 60);

}  // namespace

void print_banner(report::Reporter& report) {
    report.out_buffered("stamper version %s\n", STAMPER_VERSION);
    report.out_buffered("LZH 書庫のタイムスタンプと書庫内のヘッダを整える道具です。\n");
}

void print_help(report::Reporter& report, const std::function<int()>& read_key) {
    report.out_buffered("Usage  : %s [Option(s)] <LZH filename[.LZH]> [Option(s)]\n", report.program());
    for (const char* line : help_lines) {
        if (line == more) {
            // Prompts belong to a reader at a terminal; into a pipe or a
            // file the help goes whole.
            if (!read_key) continue;
            report.out_buffered("%s", report.text(line).c_str());
            report.flush_out();
            int key = read_key();
            if (key == 'q' || key == 'Q') return;
            continue;
        }
        report.out_buffered("%s", report.text(line).c_str());
    }
    report.flush_out();
}

void print_help_hint(report::Reporter& report) {
    report.err_always("%s -h でヘルプを参照して下さい。\n", report.program());
}

}  // namespace cli
