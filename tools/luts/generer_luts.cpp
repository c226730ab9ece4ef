// The LUT generator: writes the seventeen "Vireline {key}.cube" conversion LUTs into the
// folder given, computed from the makers' published curves and gamuts (courbes_log.cpp)
// through the common rendering (rendu_rec709.h). Run by the build; its output is the same
// byte for byte at every run.
//
//   generer_luts DOSSIER

#include <filesystem>
#include <iostream>

#include "courbes_log.h"
#include "rendu_rec709.h"

int main(int argc, char** argv) {
    namespace luts = vireline::outils::luts;
    if (argc != 2) {
        std::cerr << "usage : generer_luts DOSSIER\n";
        return 2;
    }
    try {
        const std::filesystem::path dossier = argv[1];
        std::filesystem::create_directories(dossier);
        const luts::RenduRec709 rendu;
        for (const auto& profil : luts::profils_log())
            vireline::ostravel::couleur::ecrire_cube(rendu.lut(profil), dossier / ("Vireline " + profil.cle + ".cube"));
    } catch (const std::exception& e) {
        std::cerr << "generer_luts : " << e.what() << "\n";
        return 1;
    }
    return 0;
}
