// The application as the tests run it from the outside: the same start-up, with the replaying
// image reader of the test builds added (VIRELINE_VISION_SCRIPT). Its analysis workers are
// copies of this executable, so they replay the same fixture.
#include "app/demarrage.h"
#include "support/lecteur_scripte.h"

int main(int argc, char** argv) {
    vireline::ostravel::vision::SourceInstallee script(vireline::test::source_du_script());
    return vireline::app::demarrer(argc, argv);
}
