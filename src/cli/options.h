// The option vocabulary, help and version texts, and the option loop.
#pragma once

#include <cstdint>

/// Parses the gathered vector into Settings and returns the index of the
/// first operand.  Ends the program for help, version, no operand and
/// every usage error.
int parse_options(int argc, char** argv);

void print_banner();
void print_help();
void print_help_hint();

/// The number of a -c or -C argument: leading blanks, an optional sign,
/// digits up to the first non-digit (none give 0); the low 16 bits.
int16_t option_number(const char* text);
