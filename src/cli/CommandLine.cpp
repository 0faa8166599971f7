/*
 * Turns a program's option table into the tables getopt_long reads, walks argv once, and leaves
 * the options and operands it found in the object. The same table supplies the help list and the
 * written names, with help and version added here rather than by each program. Parsing collects
 * first and acts on help or version only once the whole line has been read, so a bad option is
 * refused even after --help. getopt's global variables carry the current word and value between
 * the parsing loop and the error text, so the text must be built before getopt_long is called
 * again.
 */
#include "cli/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quorvane/Version.h"

namespace quorvane::cli {

namespace {

// getopt_long's answers for the two options every program has.
constexpr int helpCode = 'h';
// Codes without a short letter start above the range of a byte, so they cannot be mistaken for an
// option letter.
constexpr int versionCode = 0x100;
constexpr int firstLongOnlyCode = 0x101;

// The option getopt_long just refused, as the user wrote it.
std::string written(int argc, char** argv) {
    const char* last = optind > 0 && optind <= argc ? argv[optind - 1] : nullptr;
    if (last && std::strncmp(last, "--", 2) == 0) return last;
    // Codes from 0x100 up are not characters; the range test keeps them out of the cast.
    if (optopt > 0 && optopt < 0x80) return std::string("-") + static_cast<char>(optopt);
    return last ? last : "?";
}

// The two options every program has, as optionList shows them.
const OptionSpec helpOption{"help", 'h', false, "", "show this text"};
const OptionSpec versionOption{"version", 0, false, "", "show the version"};

std::string optionLine(const OptionSpec& o, std::size_t textColumn) {
    std::string line = "  " + writtenName(o.name);
    if (*o.argument) line += std::string(" ") + o.argument;
    // With a text column of 20, an 8-character "  --help" is padded to 20, while a 19-character
    // start grows to 21 so that two spaces still part it from its help.
    line.resize(std::max(textColumn, line.size() + 2), ' ');
    for (const char c : o.help) {
        line += c;
        if (c == '\n') line.append(textColumn, ' ');
    }
    return line + "\n";
}

}  // namespace

bool parseDecimal(std::string_view text, double& value) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    // std::from_chars takes no leading '+', so the sign is removed here and a minus is applied at
    // the end. A second sign, as in "+-5", then fails the character loop.
    if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
    bool seenDigit = false, seenPoint = false;
    for (const char c : digits) {
        if (c >= '0' && c <= '9') {
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            return false;
        }
    }
    // Catches empty text, a lone sign and a lone point.
    if (!seenDigit) return false;
    double v = 0.0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v)) {
        return false;
    }
    // The only write to the result: after a refusal the caller's earlier value still stands.
    value = negative ? -v : v;
    return true;
}

std::string writtenName(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }

std::vector<std::string> writtenNames(const std::vector<OptionSpec>& options) {
    std::vector<std::string> names;
    for (const OptionSpec& o : options) names.push_back(writtenName(o.name));
    for (const OptionSpec* o : {&helpOption, &versionOption}) names.push_back(writtenName(o->name));
    return names;
}

std::string optionList(const std::vector<OptionSpec>& options, int textColumn) {
    const auto column = static_cast<std::size_t>(textColumn);
    std::string list;
    for (const OptionSpec& o : options) {
        if (!o.help.empty()) list += optionLine(o, column);
    }
    return list + optionLine(helpOption, column) + optionLine(versionOption, column);
}

CommandLine::CommandLine(std::string program, std::string usage, std::vector<OptionSpec> options)
    : program_(std::move(program)), usage_(std::move(usage)), specs_(std::move(options)) {}

std::optional<int> CommandLine::parse(int argc, char** argv) {
    options_.clear();
    operands_.clear();
    // A leading '-' returns operands in place (code 1), so their order is kept without
    // getopt permuting argv; ':' reports a missing value apart from an unknown option.
    std::string shortOptions = "-:h";
    std::vector<option> longOptions;
    longOptions.push_back({helpOption.name, no_argument, nullptr, helpCode});
    longOptions.push_back({versionOption.name, no_argument, nullptr, versionCode});
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        const OptionSpec& s = specs_[i];
        // The lookup in the loop below computes this code again, so the two expressions must
        // agree. The third option, without a letter, gets 0x101 + 2 = 0x103.
        const int code = s.shortName ? s.shortName : firstLongOnlyCode + static_cast<int>(i);
        // A one-letter name is a short option only: no "--o" beside "-o".
        if (std::strlen(s.name) > 1) {
            longOptions.push_back(
                {s.name, s.takesValue ? required_argument : no_argument, nullptr, code});
        }
        if (s.shortName) {
            shortOptions += s.shortName;
            if (s.takesValue) shortOptions += ':';
        }
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // Silences getopt's own messages, since refuse() prints the one line.
    opterr = 0;
    optind = 0;  // 0 rather than 1: getopt starts afresh, so a second parse works
    bool help = false, version = false;
    for (;;) {
        const int code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        if (code == 1) {
            operands_.emplace_back(optarg);
            continue;
        }
        if (code == '?') return refuse("unknown option " + written(argc, argv) + " (see --help)");
        if (code == ':') return refuse(written(argc, argv) + " needs a value");
        if (code == helpCode) {
            help = true;
            continue;
        }
        if (code == versionCode) {
            version = true;
            continue;
        }
        for (std::size_t i = 0; i < specs_.size(); ++i) {
            const OptionSpec& s = specs_[i];
            if (code == (s.shortName ? s.shortName : firstLongOnlyCode + static_cast<int>(i))) {
                // Neither the first nor the last of two values is surely the one meant.
                if (!s.repeatable &&
                    std::any_of(options_.begin(), options_.end(),
                                [&](const GivenOption& g) { return g.name == s.name; })) {
                    return refuse(writtenName(s.name) + " is given twice; give it once");
                }
                // Stores the table's name, not the typed form, so -o and its long form reach the
                // caller alike. A flag gets an empty value.
                options_.push_back({s.name, s.takesValue && optarg ? optarg : ""});
                break;
            }
        }
    }
    // What follows "--" is left unread by the loop: "a -- -b" gives the operands "a" and "-b".
    for (int i = optind; i < argc; ++i) operands_.emplace_back(argv[i]);
    // Tested before version, so help alone is printed when both are given.
    if (help) {
        std::fputs(usage_.c_str(), stdout);
        // Calling an empty std::function would throw, and a tail is optional.
        if (helpTail_) std::fputs(helpTail_().c_str(), stdout);
        return exitDone;
    }
    if (version) {
        std::printf("%s %s\n", program_.c_str(), quorvane::version);
        return exitDone;
    }
    return std::nullopt;
}

}  // namespace quorvane::cli
