// The option scanner: grouped letters, attached and separate arguments,
// long names with unique abbreviation, "--", and operands moved behind the
// options.
#pragma once

/// One entry of a long option table; the table ends with an empty name.
struct LongOption {
    const char* name;   ///< the text after "--"
    int argument_kind;  ///< 0 none, 1 required, 2 optional (only after "=")
    int letter;         ///< what next_option returns for it
};

enum class Ordering { permute, require_order };

/// The scanner's state, set up by the first call.
struct OptionScanRecord {
    int next_index = 0;              ///< next word to look at; 0 before the first call
    const char* argument = nullptr;  ///< argument of the option just returned, or none
    const char* cluster = nullptr;   ///< unscanned rest of the current option word
    Ordering ordering = Ordering::permute;
    int first_operand = 0;           ///< first operand skipped so far
    int last_operand = 0;            ///< one past the last operand skipped so far
};

extern OptionScanRecord OptionScan;

/// Returns the next option letter (OptionScan.argument holds its argument
/// or none), 0 after an error message, or -1 when the options are exhausted
/// (OptionScan.next_index is then the first operand).  Every call must be
/// given the same vector, which it rearranges.
int next_option(int argc, char** argv, const char* short_options,
                const LongOption* long_options);

/// Exchanges the skipped operands (first_operand..last_operand) with the
/// option words after them (last_operand..next_index).
void rotate_operands(char** argv);

/// Puts the scanner back into its state before the first call.
void reset_option_scan();
