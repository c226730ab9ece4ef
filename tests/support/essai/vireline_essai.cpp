// The application as the tests run it from the outside: the same start-up, with the replaying
// image reader of the test builds added (VIRELINE_VISION_SCRIPT), and the replaying speech
// engine when VIRELINE_PAROLE_SCRIPT names a transcript (see moteur_parole_rejoue.h). Its
// analysis workers are copies of this executable, so they replay the same fixture.
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/demarrage.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "support/lecteur_scripte.h"
#include "support/moteur_parole_rejoue.h"

int main(int argc, char** argv) {
    vireline::ostravel::vision::SourceInstallee script(vireline::test::source_du_script());
    std::optional<vireline::ostravel::parole::ConstructeurInstalle> parole;
    if (const char* transcript = std::getenv("VIRELINE_PAROLE_SCRIPT"); transcript && *transcript) {
        const std::string chemin = transcript;
        parole.emplace([chemin]() -> std::unique_ptr<vireline::ostravel::parole::MoteurParole> {
            return std::make_unique<vireline::test::MoteurParoleRejoue>(
                vireline::test::MoteurParoleRejoue::depuis_fichier(chemin));
        });
    }
    return vireline::app::demarrer(argc, argv);
}
