/*
 * Parses a command's words with CLI11 and turns the exceptions that end a run into exit codes.
 */
#include "ostravel/fondation/ligne_de_commande.h"

namespace vireline::ostravel::fondation {

std::optional<int> lire_arguments(CLI::App& cli, const std::vector<std::string>& arguments, std::ostream& out,
                                  std::ostream& err, std::string_view usage) {
    try {
        // CLI11 takes a vector of words last first.
        std::vector<std::string> a_rebours(arguments.rbegin(), arguments.rend());
        cli.parse(a_rebours);
    } catch (const CLI::CallForHelp&) {
        // This handler must stay ahead of the ParseError one, its base class, or asking for help
        // would count as a mistake.
        out << cli.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << e.what() << "\n" << usage << "\n";
        return 2;
    }
    return std::nullopt;
}

}  // namespace vireline::ostravel::fondation
