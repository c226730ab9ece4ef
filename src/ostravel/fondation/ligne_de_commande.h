#pragma once
// Reading a mode's words with CLI11, the same way for every command of the shell: the help on
// standard output, a mistake and the usage line on standard error.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace vireline::ostravel::fondation {

// Parses `arguments` (the words after the mode) with `cli`. Nothing when the command goes on;
// otherwise the exit code of a run that ends here: 0 once the help is printed on `out`, 2
// once the mistake and `usage` are printed on `err`.
std::optional<int> lire_arguments(CLI::App& cli, const std::vector<std::string>& arguments, std::ostream& out,
                                  std::ostream& err, std::string_view usage);

}  // namespace vireline::ostravel::fondation
