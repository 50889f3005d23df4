// The program entry: the words are gathered from their four sources, the
// options parsed, and every operand dispatched; the outcomes of all paths
// make the exit status.  The only place that ends the process.
#include <cerrno>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arguments/indirect.h"
#include "arguments/sources.h"
#include "arguments/wildcard.h"
#include "cli/config_file.h"
#include "cli/options.h"
#include "driver/dispatch.h"
#include "host/host.h"
#include "ops/context.h"
#include "ops/outcome.h"
#include "report/progress.h"
#include "report/reporter.h"
#include "report/status.h"
#include "text/path_name.h"

namespace {

/// The invocation name: the program path's final component, less a
/// trailing ".exe".
std::string program_name_of(const char* program_path) {
    std::string name = text::base_name(program_path);
    if (name.size() > 4 && text::has_extension(name, ".exe")) name.resize(name.size() - 4);
    return name;
}

/// Where the message catalogs are: beside the program in a build tree, else
/// in the installation's share/locale.
std::string locale_directory() {
    const std::string directory = host::executable_directory();
    if (directory.empty()) return std::string();
    host::FileStatus status;
    if (!host::stat((directory + "locale").c_str(), status) && status.is_directory)
        return directory + "locale";
    return directory + "../share/locale";
}

/// Ends the run with the status, which a failed write to standard output
/// or standard error turns into a failure: the run did not say all it had
/// to say.
[[noreturn]] void end_run(int status, report::Reporter& report) {
    report.flush_out();
    // An ending signal caught on the way ends the program by that signal.
    if (const int signal = host::interrupted(); signal != 0) host::end_by_signal(signal);
    if (report.output_failed() && status != report::status::usage) status = report::status::failed;
    host::exit_process(status);
}

}  // namespace

namespace {

[[noreturn]] void run_program(int argc, char** argv) {
    // Before any file is opened: no archive may become a standard stream.
    if (!host::prepare_standard_streams()) host::exit_process(report::status::failed);
    host::catch_ending_signals();
    // The environment, read here once; the layers below get the values.
    const std::optional<std::string> stamper_words = host::environment_variable("STAMPER");
    const std::optional<std::string> home = host::environment_variable("HOME");
    const std::optional<std::string> config_home = host::environment_variable("XDG_CONFIG_HOME");
    const cli::Ordering ordering = host::environment_variable("POSIXLY_CORRECT")
                                       ? cli::Ordering::require_order
                                       : cli::Ordering::permute;
    const host::Zone zone(host::environment_variable("TZ"));
    host::init_messages("stamper", locale_directory());
    const char* invocation = argc > 0 ? argv[0] : "stamper";
    const std::string program_name = program_name_of(invocation);
    const bool cp932 = host::shift_jis_locale();

    // Until the options are read, messages have no threshold.
    report::StandardStreams streams;
    report::Reporter gathering(program_name, 1, cp932, streams);
    std::vector<std::string> words(argv, argv + argc);
    if (words.empty()) words.emplace_back(invocation);
    if (auto exit = arguments::expand_indirect_files("", words, gathering))
        end_run(exit->status, gathering);
    // The command line and STAMPER choose the configuration file (or none);
    // its words follow the command line's.
    {
        std::vector<std::string> asking = words;
        arguments::insert_environment_options(asking, stamper_words);
        const std::string config_word = cli::find_config_file(cli::config_request(asking, ordering),
                                                              home, config_home);
        std::vector<std::string> config_words;
        if (auto exit = arguments::expand_indirect_files(config_word, config_words, gathering))
            end_run(exit->status, gathering);
        words.insert(words.end(), std::make_move_iterator(config_words.begin()),
                     std::make_move_iterator(config_words.end()));
    }
    const arguments::TextRules rules = cp932 ? arguments::TextRules::shift_jis
                                             : arguments::TextRules::utf8;
    auto expanded = arguments::expand_wildcards(words, rules, home, gathering);
    if (auto* exit = std::get_if<report::ExitRequest>(&expanded)) end_run(exit->status, gathering);
    words = std::move(std::get<std::vector<std::string>>(expanded));
    const bool environment_set = arguments::insert_environment_options(words, stamper_words);

    auto parsed = cli::parse_options(std::move(words),
                                     text::ascii_equal_ignoring_case(program_name, "trimmer"),
                                     text::ascii_equal_ignoring_case(program_name, "unshell"),
                                     ordering, gathering);
    if (auto* exit = std::get_if<report::ExitRequest>(&parsed)) end_run(exit->status, gathering);
    const cli::Command& command = std::get<cli::Command>(parsed);

    report::Reporter report(program_name, command.options.verbosity, cp932, streams);
    if (report.shows(report::Level::traces)) {
        report.out_always("%s: the environment variable STAMPER is ", report.program());
        if (environment_set)
            report.out_always("set.\n");
        else
            report.out_always("not set.\n");
    }
    ops::ConsolePrompt prompt;
    // The progress line, on a terminal only: never in a pipe or a file.  It
    // outlives the dispatcher, whose threads tell it of the paths done.
    std::optional<report::Progress> progress;
    const int jobs = command.jobs == 0 ? host::processor_count() : command.jobs;
    driver::Dispatcher dispatcher(command.options, report, prompt, zone, jobs);
    if (report.shows(report::Level::errors) && host::error_is_terminal()) {
        progress.emplace(report, streams,
                         report::Progress::Terminal{host::monotonic_milliseconds,
                                                    host::error_terminal_columns,
                                                    host::output_is_terminal()});
        // Named paths are counted one each; a walk's are not known before.
        if (!command.options.recursive) progress->set_total(command.operands.size());
        dispatcher.set_progress(&*progress);
    }
    // Once the output has failed, the archives at hand are finished but no
    // further one is started.
    // So too once an ending signal came: the program then ends by it.
    for (const std::string& operand : command.operands) {
        if (dispatcher.output_failed() || host::interrupted() != 0) break;
        dispatcher.dispatch_path(operand);
    }
    if (!dispatcher.output_failed() && host::interrupted() == 0) dispatcher.finish();
    dispatcher.close();
    if (progress) progress->end();
    end_run(ops::exit_status(dispatcher.outcome()), report);
}

}  // namespace

int main(int argc, char** argv) {
    // Caught, so that the stack is unwound and every temporary file, lock
    // and terminal state is given back on this way out too.
    try {
        run_program(argc, argv);
    } catch (const std::bad_alloc&) {
        (void)host::write(host::Stream::err,
                          "stamper: " + host::system_error_text(host::Error(ENOMEM)) + "\n");
    } catch (const std::exception& e) {
        (void)host::write(host::Stream::err, std::string("stamper: ") + e.what() + "\n");
    }
    host::exit_process(report::status::failed);
}
