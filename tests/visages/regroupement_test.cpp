#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

#include <Eigen/Cholesky>

#include "ostravel/visages/regroupement.h"

namespace vireline::ostravel::visages {
namespace {

Empreinte unitaire(std::vector<float> v) {
    double n = 0;
    for (float x : v) n += x * x;
    for (float& x : v) x = static_cast<float>(x / std::sqrt(n));
    return v;
}

// Two unit vectors in the plane whose dot product is exactly `cosinus` (as the float product reads it).
std::vector<Empreinte> paire(double cosinus) {
    const double angle = std::acos(cosinus);
    return {Empreinte{1.0f, 0.0f}, Empreinte{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))}};
}

TEST(Regrouper, NoEmbeddingGivesNoGroup) { EXPECT_TRUE(regrouper({}).empty()); }

TEST(Regrouper, ThresholdIsInclusive) {
    // Embeddings whose float dot product lands exactly on the threshold are one person.
    const std::vector<Empreinte> exacts = {Empreinte{1.0f, 0.0f}, Empreinte{0.34f, 0.0f}};
    ASSERT_EQ(similarite(exacts[0], exacts[1]), static_cast<double>(0.34f));
    EXPECT_EQ(regrouper(exacts, static_cast<double>(0.34f)), (std::vector<int>{0, 0}));
    EXPECT_EQ(regrouper(paire(0.3401)), (std::vector<int>{0, 0}));
    EXPECT_EQ(regrouper(paire(0.3399)), (std::vector<int>{0, 1}));
}

TEST(Regrouper, ThreeAndTwoNoisyCopiesMakeTwoPersons) {
    std::mt19937 gen(7);
    std::normal_distribution<float> composante(0.0f, 1.0f), bruit(0.0f, 0.3f);
    for (int essai = 0; essai < 20; ++essai) {
        std::vector<float> a(128), b(128);
        for (auto& x : a) x = composante(gen);
        for (auto& x : b) x = composante(gen);
        auto copie = [&](const std::vector<float>& base) {
            std::vector<float> v = base;
            for (auto& x : v) x += bruit(gen);
            return unitaire(v);
        };
        const std::vector<Empreinte> e = {copie(b), copie(a), copie(b), copie(a), copie(b)};
        EXPECT_EQ(regrouper(e), (std::vector<int>{0, 1, 0, 1, 0})) << "essai " << essai;
    }
}

TEST(Regrouper, AverageLinkageKeepsAChainApart) {
    // a~b and b~c are above the threshold, a~c below: average linkage joins a and b (the
    // closest pair) and then refuses c, whose mean similarity to {a, b} is 0.1; single
    // linkage would have chained c through b.
    const double ab = 0.8, bc = 0.4, ac = -0.2;
    Eigen::Matrix3d g;
    g << 1, ab, ac, ab, 1, bc, ac, bc, 1;
    Eigen::LLT<Eigen::Matrix3d> llt(g);
    ASSERT_EQ(llt.info(), Eigen::Success);
    const Eigen::Matrix3d l = llt.matrixL();
    std::vector<Empreinte> e;
    for (int i = 0; i < 3; ++i)
        e.push_back({static_cast<float>(l(i, 0)), static_cast<float>(l(i, 1)), static_cast<float>(l(i, 2))});
    EXPECT_EQ(regrouper(e, 0.34), (std::vector<int>{0, 0, 1}));
    // With a low enough threshold, the mean 0.1 joins them.
    EXPECT_EQ(regrouper(e, 0.05), (std::vector<int>{0, 0, 0}));
}

TEST(Regrouper, NumbersFollowTheFirstMemberAndScaleToThousands) {
    std::mt19937 gen(3);
    std::normal_distribution<float> composante(0.0f, 1.0f), bruit(0.0f, 0.3f);
    const int personnes = 40, n = 2000;
    std::vector<std::vector<float>> bases(personnes, std::vector<float>(128));
    for (auto& base : bases)
        for (auto& x : base) x = composante(gen);
    std::vector<Empreinte> e;
    std::vector<int> vraie;
    for (int i = 0; i < n; ++i) {
        const int p = (i * 7919) % personnes;
        std::vector<float> v = bases[p];
        for (auto& x : v) x += bruit(gen);
        e.push_back(unitaire(v));
        vraie.push_back(p);
    }
    const auto debut = std::chrono::steady_clock::now();
    const std::vector<int> groupes = regrouper(e);
    const double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    EXPECT_LT(secondes, 10.0);
    // Same person ⇔ same group, and groups numbered by first appearance.
    std::map<int, int> groupe_de_personne;
    int prochain = 0;
    for (int i = 0; i < n; ++i) {
        auto [it, nouveau] = groupe_de_personne.emplace(vraie[i], prochain);
        if (nouveau) ++prochain;
        ASSERT_EQ(groupes[i], it->second) << i;
    }
}

}  // namespace
}  // namespace vireline::ostravel::visages
