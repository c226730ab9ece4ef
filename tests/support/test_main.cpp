// main() of every test binary. A test binary can be asked to serve as an analysis worker
// (the pool starts the running executable), so the worker diversion comes first; the replaying
// image reader is installed before it, so that workers see the fixture their test named.
#include <signal.h>

#include <clocale>

#include <gtest/gtest.h>

#include "derush/travailleur.h"
#include "support/lecteur_scripte.h"

int main(int argc, char** argv) {
    // The environment's locale, as the application takes it: a run under LC_ALL=fr_FR.UTF-8
    // then has the decimal comma a French desktop gives the C library.
    std::setlocale(LC_ALL, "");
    vireline::ostravel::vision::SourceInstallee script(vireline::test::source_du_script());
    if (auto status = vireline::derush::travailleur_si_demande(argc, argv)) return *status;
    ::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
