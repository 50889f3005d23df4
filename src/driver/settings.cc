/*
 * Defines the shared option values, program name and exit status, and reports errors or ends the
 * process. set_program_name fills program_name through base_name; until it runs the name is empty,
 * and allocate_or_exit would print it so. When memory runs out, allocate_or_exit leaves through
 * terminate, which flushes output first.
 */
#include "driver/settings.h"

#include <cstdlib>
#include <cstring>

#include "host/host.h"

SettingsRecord Settings;
char program_name[256];
int16_t exit_status = 0;

const char* const error_texts[37] = {
    "原因不明のエラーです",
    "関数番号が不正です",
    "ファイルまたはディレクトリが見つかりません",
    "パスが見つかりません",
    "これ以上ファイルをオープンできません",
    "アクセスが拒否されました",
    "ファイルハンドラが異常です",
    "メモリブロックが破壊されています",
    "主記憶が不足しています",
    "メモリブロックのアドレスが不正です",
    "環境が不正です",
    "フォーマットが不正です",
    "アクセスコードが不正です",
    "データが不正です",
    "未定義エラーです",
    "そのようなデバイスはありません",
    "カレントディレクトリは削除できません",
    "同じデバイスではありません",
    "これ以上ファイルを操作できません",
    "引数が不正です",
    "引数列が多すぎます",
    "実行フォーマットエラーです",
    "リンクがデバイスをクロスしています",
    "未定義エラーです", "未定義エラーです", "未定義エラーです",
    "未定義エラーです", "未定義エラーです", "未定義エラーです",
    "未定義エラーです", "未定義エラーです", "未定義エラーです",
    "未定義エラーです",
    "引数が範囲外です",
    "演算結果が大きすぎます",
    "ファイルは既に存在しています",
    "エラー処理関数内エラーです",
};

void report_error(const char* name) {
    // Saved before the prefix is written, so that output cannot change which error is reported.
    int number = host::error_number();
    if (name != nullptr && name[0] != '\0') err("%s: ", name);
    // Numbers outside 0 to 35, such as -1 or 40, get the last entry.
    const char* text = (number >= 0 && number <= 35) ? error_texts[number] : error_texts[36];
    err("%s\n", host::message_text(text));
}

const char* base_name(const char* path) {
    const char* start = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
    }
    return start;
}

void terminate(int status) {
    flush_out();
    host::exit_process(status);
}

void* allocate_or_exit(size_t size) {
    // Zero bytes become one, so null can only mean failure.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        if (Settings.verbosity > 0) err("%s: malloc(): メモリが足りません。\n", program_name);
        terminate(-1);
    }
    return memory;
}

void set_program_name(const char* program_path) {
    const char* base = base_name(program_path);
    size_t length = std::strlen(base);
    // Cuts long names to 255 bytes, leaving room for the terminator.
    if (length >= sizeof program_name) length = sizeof program_name - 1;
    std::memcpy(program_name, base, length);
    program_name[length] = '\0';
    // "LHA.EXE" becomes "LHA"; a bare ".exe" stays, so the name is not emptied.
    if (length > 4) {
        char* tail = program_name + length - 4;
        if (tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
            (tail[3] | 0x20) == 'e')
            *tail = '\0';
    }
}
