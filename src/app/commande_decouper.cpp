#include "app/commande_decouper.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>

#include "derush/csv.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/coupe/decouper.h"

namespace vireline::app {

namespace {

constexpr const char* USAGE = "Usage : vireline --decouper CLIP [--broll] [--parole]";

// Seconds with two decimals and a decimal comma, as shown to users.
std::string secondes(double valeur) { return derush::csv::virgule_decimale(valeur, 2); }

}  // namespace

int commande_decouper(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> clip;
    bool broll = false, parole = false;
    for (const std::string& arg : args) {
        if (arg == "--broll") {
            broll = true;
        } else if (arg == "--parole") {
            parole = true;
        } else if (!arg.starts_with("--") && !clip) {
            clip = arg;
        } else {
            err << "Argument inattendu : " << arg << "\n" << USAGE << "\n";
            return 2;
        }
    }
    if (!clip) {
        err << "Indique le clip à découper.\n" << USAGE << "\n";
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*clip, ec)) {
        err << "Fichier introuvable : " << *clip << "\n";
        return 1;
    }
    try {
        const double duree = ostravel::beat::probe_duration(*clip);
        const auto decoupe = ostravel::coupe::decouper_plan(*clip, duree, broll, parole);
        for (const auto& m : decoupe.morceaux) {
            out << "Gardé : " << secondes(m.debut) << " → " << secondes(m.fin) << "\n";
        }
        for (const auto& c : decoupe.chutes) {
            out << "Chute : " << secondes(c.morceau.debut) << " → " << secondes(c.morceau.fin) << " (" << c.raison
                << ")\n";
        }
    } catch (const std::exception& e) {
        err << "Découpe impossible : " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vireline::app
