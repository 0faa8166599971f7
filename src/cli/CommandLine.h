#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ExitStatus.h"

namespace quorvane::cli {

struct OptionSpec {
    const char* name;    // long name without the dashes: "seconds" for --seconds
    char shortName = 0;  // 'o' for -o; 0 when there is none
    bool takesValue = false;
    // For the option list of --help (optionList): the value's name ("N" in "--seconds N") and
    // what the option does, with its own line breaks. An option without help is not listed
    // there; the usage names it elsewhere (in a mode's line, say).
    const char* argument = "";
    std::string help = {};
    // Given more than once, each value counts (a list); any other option is refused when given
    // twice.
    bool repeatable = false;
};

// An option as it is written on a command line: "--seconds", or "-o" for a one-letter name
// (which is a short option only).
std::string writtenName(const std::string& name);

// Every option as written, then --help and --version, which every program has.
std::vector<std::string> writtenNames(const std::vector<OptionSpec>& options);

// The option list of --help: each option that has help as "  --name ARGUMENT", its help from
// column `textColumn` (or two spaces after a longer name) and each further line of its help
// indented to that column; --help and --version last.
std::string optionList(const std::vector<OptionSpec>& options, int textColumn);

struct GivenOption {
    std::string name;  // the long name
    std::string value;
};

// A number as a person writes it in an option: decimal digits with an optional sign and
// fraction ("12", "-0.5", "+37.5", ".5"), read the same in every locale. Nothing else: no
// exponent, hexadecimal, inf or nan, no spaces. False for anything else or out of range.
bool parseDecimal(std::string_view text, double& value);

// One program's command line, read with getopt_long the same way by every program:
// --help (-h) prints the usage on stdout, --version prints "PROGRAM VERSION", and an unknown
// option, a missing value or an option given twice (but a repeatable one) is one line on
// stderr. Options and
// operands may come in any order; "--" ends the options.
class CommandLine {
  public:
    CommandLine(std::string program, std::string usage, std::vector<OptionSpec> options);

    // Reads argv. When the program should end at once (help, version, a bad option) this is
    // the exit status: exitDone after --help or --version, exitRefused after a bad option.
    std::optional<int> parse(int argc, char** argv);

    const std::vector<GivenOption>& given() const { return options_; }
    const std::vector<std::string>& operands() const { return operands_; }
    const std::string& program() const { return program_; }
    // Text that --help prints after the usage, made only when --help is given (a list of
    // what the machine has, say).
    void setHelpTail(std::function<std::string()> tail) { helpTail_ = std::move(tail); }

    // Refuses a value or an operand the program cannot take: "PROGRAM: MESSAGE" on stderr;
    // returns exitRefused.
    int refuse(const std::string& message) const { return cli::refuse(program_, message); }
    // Reports what went wrong while running: "PROGRAM: MESSAGE" on stderr; returns exitFailed.
    int fail(const std::string& message) const { return cli::fail(program_, message); }

  private:
    std::string program_;
    std::string usage_;
    std::function<std::string()> helpTail_;
    std::vector<OptionSpec> specs_;
    std::vector<GivenOption> options_;
    std::vector<std::string> operands_;
};

}  // namespace quorvane::cli
