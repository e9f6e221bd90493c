#pragma once
// The two kinds of command-line failure: a line the program cannot read at all (an option it does not
// know, an option without its value, a command's words in the wrong order) is a usage error and exits
// with 2, as shells and scripts expect; a value it reads but cannot use (out of range, a file that is
// not there, an empty file name) exits with 1. Either is one line on stderr.
#include <optional>
#include <string>
#include <vector>

// Error texts for the first kind; failCommandLine recognises them.
std::string unknownOption(const std::string& option);
std::string missingValue(const std::string& option);
std::string usageError(const std::string& text);

// Prints "zelvo-host: ERROR" and returns the exit code its kind calls for.
int failCommandLine(const std::string& error);

// A number as a user types it, in decimal digits: with `whole`, digits and nothing else; otherwise
// digits with at most one point among or around them ("2.5", ".5", "2."). No sign, exponent, hex
// prefix or blank, so the value used is the value written. Nothing when the text is not such a number.
std::optional<double> decimalNumber(const std::string& text, bool whole);

// The number an option's text gives, from lo to hi. `whole` names what the option counts ("a whole
// number", "a whole number of frames") when only whole numbers do; null when fractions do too. False
// with "OPTION TEXT: expected ..." otherwise.
bool readNumber(const std::string& option, const std::string& text, double lo, double hi, const char* whole, double& out,
                std::string* error);

// The values of a command's options, each taken from the word after its option at argv[i]; i then
// points at the value. A next word that is itself an option (it begins with "--", or it is "-h" or one
// of the command's own one-dash options) is no value: a script's unset variable must not make the
// option after it a file name. The value is then missing, a usage error, as when nothing follows.
class OptionValues {
public:
    OptionValues(int argc, char** argv, std::vector<std::string> shortOptions = {});

    bool text(int& i, std::string& out, std::string* error) const;
    // A file name: an empty one is refused, not taken as "not given".
    bool fileName(int& i, std::string& out, std::string* error) const;
    // A number by readNumber's rules.
    bool number(int& i, double lo, double hi, const char* whole, double& out, std::string* error) const;

private:
    bool isOption(const std::string& word) const;

    int argc_;
    char** argv_;
    std::vector<std::string> shortOptions_;
};
