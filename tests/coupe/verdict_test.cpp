// The verdict both edits place a trimmed shot by: whole, trimmed, or set aside.

#include <gtest/gtest.h>

#include "ostravel/coupe/verdict.h"

namespace vireline::ostravel::coupe {
namespace {

TEST(Verdict, WholeTrimmedOrSetAside) {
    struct Cas {
        std::vector<Morceau> gardes;
        double duree_s;
        Verdict attendu;
    };
    const std::vector<Cas> cas = {
        {{{0.0, 10.0}}, 10.0, Verdict::entier},
        {{{0.02, 9.99}}, 10.0, Verdict::entier},  // within the tolerance
        {{{0.0, 9.9}}, 10.0, Verdict::rogne},
        {{{0.0, 4.0}, {5.0, 10.0}}, 10.0, Verdict::rogne},  // two pieces are never the whole
        {{}, 10.0, Verdict::ecarte},
    };
    for (const auto& c : cas) EXPECT_EQ(verdict(Decoupe{c.gardes, {}}, c.duree_s), c.attendu) << c.gardes.size();
}

TEST(Verdict, OffcutsInOrderOfTheirStartKeepingTheRulesOrderOnTies) {
    Decoupe d;
    d.chutes = {
        {{8.0, 10.0}, RAISON_BOUTS}, {{0.0, 1.0}, RAISON_BOUTS}, {{4.0, 5.0}, RAISON_FILE}, {{4.0, 4.5}, RAISON_COURT}};
    const auto chutes = chutes_dans_l_ordre(d);
    ASSERT_EQ(chutes.size(), 4u);
    EXPECT_EQ(chutes[0].morceau.debut, 0.0);
    EXPECT_EQ(chutes[1].raison, RAISON_FILE);
    EXPECT_EQ(chutes[2].raison, RAISON_COURT);
    EXPECT_EQ(chutes[3].morceau.debut, 8.0);
}

}  // namespace
}  // namespace vireline::ostravel::coupe
