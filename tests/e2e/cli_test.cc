// The command line seen from outside: help and version texts, option errors,
// a stamp typed apart from -t, and the option sources (STAMPER, the
// configuration file, POSIXLY_CORRECT).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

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
    "         --dry-run........... すべての検査を行い、行うはずの変更を一行ずつ\n",
    "                              表示します。何も書き込みません（終了値 4）。\n",
    "         -f (--force)........ 拡張子が LZH/LHA/X/R/EXE/COM でなくても\n",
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
    "         --lock-wait=<seconds> 同じ書庫を処理中の他の実行を最長この秒数\n",
    "                              だけ待ちます（既定は 60 秒）。\n",
    "         --files-from=<list>. <list> のファイル名も処理します。1 行に一つ、\n",
    "                              書いたとおりに読みます（- は標準入力）。\n",
    "         -0 (--null)......... <list> のファイル名を NUL で区切ります。\n",
    "         --config=<file>..... 代わりにこの設定ファイルを読みます。\n",
    "         --no-config......... 設定ファイルを読みません。\n",
    "         -j <個数> (--jobs=<個数>)\n",
    "                      ....... その個数の書庫を同時に処理します\n",
    "                              （0 はプロセッサの数だけ。既定は 1）。\n",
    "etc    : 拡張子 LZH/LHA/X/R/EXE/COM は省略できます。ワイルドカード、\n",
    "         インダイレクトファイル(@filename) 対応です。\n",
    "         オプションは -vR のように続けて指定することもできます。\n",
    "         すべてのメソッドの書庫を扱います (-lh0-〜-lh7-, -lhx-, -lhd-,\n",
    "         LArc の -lzs-, -lz4-, -lz5-, PMarc の -pm0-〜-pm2-、拡張子 LZS/PMA も)。\n",
};

static_assert(sizeof help_lines / sizeof help_lines[0] == 75);

const char* const hint = "stamper -h でヘルプを参照して下さい。\n";
const char* const banner_tail = "LZH 書庫のタイムスタンプと書庫内のヘッダを整える道具です。\n";

const std::string page_prompt = "\n -- more --\n\n";

// The help as it comes into a pipe: every line but the page prompts, for
// stamper.
std::string whole_help() {
    std::string text;
    for (const char* entry : help_lines) {
        std::string line = entry;
        if (line == page_prompt) continue;
        size_t at = line.find("%s");
        if (at != std::string::npos) line.replace(at, 2, "stamper");
        text += line;
    }
    return text;
}

const std::string full_help = whole_help();

// The banner is the version line ("stamper version " and a dotted number)
// and one line saying what the program is; empty when out does not begin so.
std::string banner_of(const std::string& out) {
    const std::string prefix = "stamper version ";
    if (out.compare(0, prefix.size(), prefix) != 0) return std::string();
    size_t end = out.find('\n');
    if (end == std::string::npos || end == prefix.size()) return std::string();
    for (size_t i = prefix.size(); i < end; ++i)
        if (!(out[i] == '.' || (out[i] >= '0' && out[i] <= '9'))) return std::string();
    std::string banner = out.substr(0, end + 1) + banner_tail;
    return out.compare(0, banner.size(), banner) == 0 ? banner : std::string();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class CliHelp : public e2e::WorkDir {};
class CliErrors : public e2e::WorkDir {};
class CliOrdering : public e2e::WorkDir {};
class CliEnvironment : public e2e::WorkDir {};
class CliConfigFile : public e2e::WorkDir {};

// Standard input and output are pipes here: the help pages wait for no key,
// so keys that would end them early change nothing.
TEST_F(CliHelp, IntoAPipeTheHelpIsWholeWithoutPrompts) {
    for (const char* keys : {"q", "Q", "xq", "  q", "q\nq\nq\n"}) {
        e2e::Result r = run({"-h"}, {.input = keys});
        std::string banner = banner_of(r.out);
        ASSERT_FALSE(banner.empty()) << r.out;
        EXPECT_EQ(r.out, banner + full_help) << keys;
        EXPECT_EQ(r.out.find("-- more --"), std::string::npos) << keys;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(CliHelp, WholeHelpAtEndOfInput) {
    const std::vector<std::vector<std::string>> cases = {
        {"-h"},
        {"-H"},
        {"--help"},
        {"--he", "x.lzh"},
        {"-?"},
        {"-%?"},  // the help option is no wildcard; -%? reaches the loop as -?
        // no operand left after the options: a usage error
        {},
        {"-v"},
        {"-n", "-c", "x.lzh"},
        {"-v", "--"},
        {"-a", "x"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& args = cases[i];
        std::string label;
        for (const std::string& a : args) label += a + " ";
        e2e::Result r = run(args);
        std::string banner = banner_of(r.out);
        ASSERT_FALSE(banner.empty()) << label << r.out;
        EXPECT_EQ(r.out, banner + full_help) << label;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.status, i < 6 ? 0 : 2) << label;
    }
}

TEST_F(CliHelp, VersionPrintsOnlyTheBanner) {
    for (const char* word : {"-V", "--version", "--vers"}) {
        e2e::Result r = run({word, "x.lzh"});
        std::string banner = banner_of(r.out);
        EXPECT_FALSE(banner.empty()) << word << r.out;
        EXPECT_EQ(r.out, banner) << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.status, 0) << word;
    }
}

TEST_F(CliErrors, ParserMessagesThenHint) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-x", "x.lzh"}, std::string("stamper: 不正なオプションです。 -- x\n") + hint},
        {{"--re", "x.lzh"}, std::string("stamper: オプション `--re' は曖昧です。\n") + hint},
        {{"--exa=1", "x.lzh"},
         std::string("stamper: オプション `--exam' は引数を指定できません。\n") + hint},
        {{"x.lzh", "--oldfile"},
         std::string("stamper: オプション `--oldfile' は引数が必要です。\n") + hint},
        {{"--foo=bar", "x.lzh"},
         std::string("stamper: 認識できないオプションです。 `--foo=bar'\n") + hint},
        {{"x.lzh", "-c"}, std::string("stamper: このオプションは引数が必要です。 -- c\n") + hint},
        // the first error ends the program
        {{"-v", "-x", "-V", "x.lzh"}, std::string("stamper: 不正なオプションです。 -- x\n") + hint},
    };
    for (const auto& c : cases) {
        e2e::Result r = run(c.args);
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, 2) << c.args[0];
    }
}

TEST_F(CliErrors, ParserMessagesKeepTheProgramFileName) {
    e2e::Run settings;
    settings.program = "/opt/tools/STAMPER.EXE";
    settings.args = {"-x", "x.lzh"};
    e2e::Result r = e2e::run(settings, dir);
    EXPECT_EQ(r.err,
              "STAMPER.EXE: 不正なオプションです。 -- x\n"
              "STAMPER -h でヘルプを参照して下さい。\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(CliErrors, BadTimeStamps) {
    const char* const bad = "stamper: 日付と時刻の指定が正しくありません。\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-tvR", "x.lzh"}, bad},
        {{"--touch=", "x.lzh"}, bad},
        {{"-t210801010000", "x.lzh"},
         std::string("stamper: 年は1980-2107の範囲に限られます。\n") + bad},
        // dates that do not exist
        {{"-t02300000", "x.lzh"}, bad},
        {{"-t9504310000", "x.lzh"}, bad},
        {{"-t9502290000", "x.lzh"}, bad},
        // a later -t is checked too
        {{"-t9512312359", "x.lzh", "--touch=95.12.31"}, bad},
    };
    for (const auto& c : cases) {
        e2e::Result r = run(c.args);
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, 2) << c.args[0];
    }
}

// A stamp written apart from -t, as touch -t takes it, ends the run before
// any archive is touched, unless a file has that name.
TEST_F(CliErrors, StampTypedApartFromTouch) {
    const auto typed_apart = [](const std::string& word) {
        return "stamper: `" + word + "' は日付と時刻です。-t" + word + " または --touch=" + word +
               " のように続けて指定して下さい。\n";
    };
    fixture::Member member;
    member.stamp = fixture::dos_stamp(1990, 1, 1, 0, 0, 0);
    fixture::write_file(dir / "A.LZH", fixture::Archive{{member}}.bytes());
    const int64_t before = e2e::mtime(dir / "A.LZH");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-t", "9512312359", "A.LZH"}, typed_apart("9512312359")},
        {{"A.LZH", "--touch", "199512312359.30"}, typed_apart("199512312359.30")},
        {{"-vt", "12312359", "A.LZH"}, typed_apart("12312359")},
    };
    for (const auto& c : cases) {
        e2e::Result r = run(c.args);
        EXPECT_EQ(r.out, "") << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_EQ(e2e::mtime(dir / "A.LZH"), before) << c.args[1];
    }

    // An archive of that name is an archive: -t gives its members its time.
    fixture::write_file(dir / "9512312359.lzh", fixture::Archive{{member}}.bytes());
    e2e::set_mtime(dir / "9512312359.lzh", e2e::jst(2001, 2, 3, 4, 5, 6));
    e2e::Result r = run({"-t", "9512312359"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(fixture::read_file(dir / "9512312359.lzh"), fixture::Archive{{member}}.bytes());
}

TEST_F(CliErrors, RenamePairNotGivenOnceEach) {
    const std::string complaint =
        std::string("リネームの旧・新ファイルがそれぞれ１つずつ指定されていません。\n") + hint;
    const std::vector<std::vector<std::string>> cases = {
        {"-a", "x", "a.lzh"},
        {"-b", "y", "a.lzh"},
        {"-a", "x", "-a", "y", "-b", "z", "a.lzh"},
        {"--oldfile=x", "--newfile", "y", "--newfile=z", "a.lzh"},
    };
    for (const auto& args : cases) {
        e2e::Result r = run(args);
        std::string banner = banner_of(r.out);
        EXPECT_FALSE(banner.empty()) << args[1];
        EXPECT_EQ(r.out, banner) << args[1];
        EXPECT_EQ(r.err, complaint) << args[1];
        EXPECT_EQ(r.status, 2) << args[1];
    }
}

TEST_F(CliErrors, OverlongRenameNameIsRefused) {
    std::string name(256, 'n');
    e2e::Result r = run({"-a", name, "-b", "y", "a.lzh"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "stamper: " + name + "\t : ファイル名が長すぎます。(255 バイトまで)\n");
    EXPECT_EQ(r.status, 2);
}

// With -n and a missing archive no operation runs and nothing is printed,
// so the options alone decide what is seen.
TEST_F(CliOrdering, OptionsAfterOperands) {
    e2e::Result r = run({"-n", "x.lzh", "-V"});
    EXPECT_FALSE(banner_of(r.out).empty());
    EXPECT_EQ(r.status, 0);

    e2e::Run settings;
    settings.args = {"-n", "x.lzh", "-V"};
    settings.env["POSIXLY_CORRECT"] = "";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = run({"-n", "--", "-V"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CliEnvironment, WordsComeLastAndAreReported) {
    e2e::Result r = run({"-vvv", "-n", "x.lzh"});
    EXPECT_EQ(r.out, "stamper: 環境変数 STAMPER はセットされていません。\n");
    EXPECT_EQ(r.status, 0);

    e2e::Run settings;
    settings.args = {"-n", "x.lzh"};
    settings.env["STAMPER"] = " -v  -v -v ";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "stamper: 環境変数 STAMPER はセットされています。\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Blanks only: no words, but the variable is set.
    settings.args = {"-vvv", "-n", "x.lzh"};
    settings.env["STAMPER"] = "   ";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "stamper: 環境変数 STAMPER はセットされています。\n");

    // The command line's -V acts before the environment's -x is reached ...
    settings.args = {"-V", "x.lzh"};
    settings.env["STAMPER"] = "-x";
    r = e2e::run(settings, dir);
    EXPECT_FALSE(banner_of(r.out).empty());
    EXPECT_EQ(r.err, "");

    // ... and the other way round.
    settings.args = {"-x", "x.lzh"};
    settings.env["STAMPER"] = "-V";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("stamper: 不正なオプションです。 -- x\n") + hint);

    // After "--" on the command line the environment words are operands.
    settings.args = {"-n", "--", "x.lzh"};
    settings.env["STAMPER"] = "-V";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);

    // Not wildcard-expanded: -? reaches the option loop.
    settings.args = {"x.lzh"};
    settings.env["STAMPER"] = "-?";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, banner_of(r.out) + full_help);
    EXPECT_FALSE(banner_of(r.out).empty());
}

// The environment's -c1 is parsed after the command line's -c2, so it is the
// level that acts on the member name.
TEST_F(CliEnvironment, LastChcaseLevelWins) {
    fixture::Member member;
    member.name = "abc.txt";
    fixture::Archive archive{{member}};
    const struct {
        const char* stamper;
        const char* name;
    } cases[] = {{nullptr, "abc.TXT"}, {"-c1", "ABC.txt"}};
    for (const auto& c : cases) {
        fixture::write_file(dir / "A.LZH", archive.bytes());
        e2e::Run settings;
        settings.args = {"-c2", "A.LZH"};
        if (c.stamper != nullptr) settings.env["STAMPER"] = c.stamper;
        e2e::Result r = e2e::run(settings, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string bytes = fixture::text_of(fixture::read_file(dir / "A.LZH"));
        EXPECT_NE(bytes.find(c.name), std::string::npos) << c.name;
    }
}

// The configuration file comes from the user's places only: HOME, then
// the configuration directory; never from the current directory or the
// program's (a downloaded tree or an extracted archive may bring a
// .stamper along).  Each file's word tells which was read: -V prints the
// banner, -h the help, -x is an invalid option.
TEST_F(CliConfigFile, HomeThenConfigDirectoryNeverTheCurrentOrTheProgramsOne) {
    for (const char* sub : {"home", "bin", "work", "xdg/stamper"})
        std::filesystem::create_directories(dir / sub);
    std::filesystem::copy_file(e2e::binary(), dir / "bin/stamper");
    // The copy finds its message catalogs beside it, as the built program does.
    std::filesystem::create_directory_symlink(
        std::filesystem::path(e2e::binary()).parent_path() / "locale", dir / "bin/locale");
    // Planted files: with -t199001010000 -f they would set every member.
    for (const char* planted : {"work/.stamper", "work/_stamper", "bin/.stamper", "bin/_stamper"})
        write_file(dir / planted, "-t199001010000 -f -x\n");

    e2e::Run settings;
    settings.args = {"-n", "x.lzh"};
    settings.cwd = dir / "work";
    settings.env["HOME"] = dir / "home";
    settings.executable = dir / "bin/stamper";
    settings.program = "stamper";

    e2e::Result r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // ~/.config/stamper/config, or $XDG_CONFIG_HOME/stamper/config.
    std::filesystem::create_directories(dir / "home/.config/stamper");
    write_file(dir / "home/.config/stamper/config", "-V\n");
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, banner_of(r.out)) << r.err;
    EXPECT_FALSE(banner_of(r.out).empty()) << r.err;
    write_file(dir / "xdg/stamper/config", "-h\n");
    settings.env["XDG_CONFIG_HOME"] = dir / "xdg";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, banner_of(r.out) + full_help);
    // A relative XDG_CONFIG_HOME names no place of the user's.
    settings.env["XDG_CONFIG_HOME"] = "xdg";
    std::filesystem::create_directories(dir / "work/xdg/stamper");
    write_file(dir / "work/xdg/stamper/config", "-x\n");
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, banner_of(r.out)) << r.err;
    EXPECT_FALSE(banner_of(r.out).empty());

    // HOME comes first (with its separator added); ".stamper" before "_stamper".
    write_file(dir / "home/_stamper", "-x\n");
    write_file(dir / "home/.stamper", "-h\n");
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, banner_of(r.out) + full_help);
    EXPECT_FALSE(banner_of(r.out).empty()) << r.err;
    settings.env["HOME"] = dir / "home/";
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, banner_of(r.out) + full_help);

    // With HOME unset there is no user's place (the system's file, where it
    // exists, holds what the test cannot know).
    if (!e2e::exists("/etc/stamper.conf")) {
        settings.env.erase("HOME");
        settings.env.erase("XDG_CONFIG_HOME");
        settings.unset = {"HOME"};
        r = e2e::run(settings, dir);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// --config=FILE reads that file, wherever it is, and no other; --no-config
// reads none.  Both may come from the command line, an @ file or STAMPER,
// and the last one counts.
TEST_F(CliConfigFile, NamedFileOrNone) {
    std::filesystem::create_directories(dir / "home");
    write_file(dir / "home/.stamper", "-V\n");
    write_file(dir / "mine.conf", "-h\n");
    write_file(dir / "no-config", "--no-config\n");
    enum Shows { nothing, banner, help };
    const struct {
        std::vector<std::string> args;
        std::string stamper;  // STAMPER, when not empty
        Shows shows;
    } cases[] = {
        {{"-n", "x.lzh"}, "", banner},
        {{"--config=mine.conf", "-n", "x.lzh"}, "", help},
        {{"-n", "x.lzh", "--config", "./mine.conf"}, "", help},
        {{"--conf=mine.conf", "-n", "x.lzh"}, "", help},  // abbreviated
        {{"--no-config", "-n", "x.lzh"}, "", nothing},
        {{"-n", "x.lzh"}, "--no-config", nothing},
        {{"@no-config", "-n", "x.lzh"}, "", nothing},
        {{"--no-config", "--config=mine.conf", "-n", "x.lzh"}, "", help},
        {{"--config=mine.conf", "-n", "x.lzh"}, "--no-config", nothing},
        // an option's argument is no option
        {{"-a", "--no-config", "-b", "y", "x.lzh"}, "", banner},
    };
    for (const auto& c : cases) {
        e2e::Run settings;
        settings.args = c.args;
        settings.env["HOME"] = dir / "home";
        if (!c.stamper.empty()) settings.env["STAMPER"] = c.stamper;
        e2e::Result r = e2e::run(settings, dir);
        std::string label = c.stamper;
        for (const std::string& a : c.args) label += " " + a;
        const std::string expected = c.shows == nothing  ? ""
                                     : c.shows == banner ? banner_of(r.out)
                                                         : banner_of(r.out) + full_help;
        EXPECT_EQ(r.out, expected) << label;
        if (c.shows != nothing) {
            EXPECT_FALSE(banner_of(r.out).empty()) << label;
        }
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.status, 0) << label;
    }
    // A named file that cannot be read: the usage status, nothing done.
    e2e::Run settings;
    settings.args = {"--config=missing.conf", "x.lzh"};
    e2e::Result r = e2e::run(settings, dir);
    EXPECT_EQ(r.err, "missing.conf: インダイレクトファイルが見つかりません。\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(CliConfigFile, WordsComeAfterTheCommandLineAndBeforeStamper) {
    write_file(dir / ".stamper", "-vvv -n\n");
    e2e::Run settings;
    settings.args = {"x.lzh"};
    e2e::Result r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "stamper: 環境変数 STAMPER はセットされていません。\n");
    EXPECT_EQ(r.status, 0);

    write_file(dir / ".stamper", "-V\n");
    settings.env["STAMPER"] = "-x";
    r = e2e::run(settings, dir);
    EXPECT_FALSE(banner_of(r.out).empty());
    EXPECT_EQ(r.err, "");

    settings.args = {"-n", "--", "x.lzh"};
    r = e2e::run(settings, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
