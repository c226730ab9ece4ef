// main() of every test binary. A test binary can be asked to serve as an analysis worker
// (the pool starts the running executable), so the worker diversion comes first.
#include <signal.h>

#include <gtest/gtest.h>

#include "derush/travailleur.h"

int main(int argc, char** argv) {
    if (auto status = vireline::derush::travailleur_si_demande(argc, argv)) return *status;
    ::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
