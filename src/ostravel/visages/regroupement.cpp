/*
 * Groups embeddings by average-linkage clustering, following a chain of nearest neighbours. The
 * chain steps from a cluster to its most similar active one until two choose each other, and these
 * merge if they reach the threshold. Similarities are updated in place, and actif tells which rows
 * still count.
 */
#include "ostravel/visages/regroupement.h"

#include <Eigen/Core>

namespace vireline::ostravel::visages {

std::vector<int> regrouper(const std::vector<Empreinte>& empreintes, double seuil) {
    const int n = static_cast<int>(empreintes.size());
    if (n == 0) return {};
    constexpr double SOI = -9.0;
    Eigen::MatrixXd sim(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) sim(i, j) = sim(j, i) = i == j ? SOI : similarite(empreintes[i], empreintes[j]);
    }
    std::vector<bool> actif(n, true);
    std::vector<int> taille(n, 1);
    std::vector<std::vector<int>> membres(n);
    for (int i = 0; i < n; ++i) membres[i] = {i};
    int actifs = n;
    std::vector<int> chaine;

    while (true) {
        if (chaine.empty()) {
            if (actifs < 2) break;
            for (int i = 0; i < n; ++i) {
                if (actif[i]) {
                    chaine.push_back(i);
                    break;
                }
            }
        }
        const int a = chaine.back();
        int b = -1;
        for (int j = 0; j < n; ++j) {
            if (j == a || !actif[j]) continue;
            if (b < 0 || sim(a, j) > sim(a, b)) b = j;
        }
        const int precedent = chaine.size() >= 2 ? chaine[chaine.size() - 2] : -1;
        // A tie goes to the previous cluster of the chain; otherwise equal similarities could lead
        // the chain round in circles without a merge.
        if (precedent >= 0 && (b < 0 || sim(a, precedent) >= sim(a, b))) b = precedent;
        if (b < 0 || sim(a, b) < seuil) {
            // No partner reaches the threshold, and under average linkage none ever will.
            actif[a] = false;
            --actifs;
            chaine.pop_back();
            continue;
        }
        if (b == precedent) {
            // Both ends leave the chain, and the rest stays usable: an average is never closer to
            // a cluster than the nearer of the two merged.
            chaine.pop_back();
            chaine.pop_back();
            const double ta = taille[a], tb = taille[b];
            for (int k = 0; k < n; ++k) {
                // Weighting by size keeps the mean over all pairs of members: sizes 2 and 1 with
                // similarities 0.5 and 0.2 give 0.4.
                const double v = (ta * sim(a, k) + tb * sim(b, k)) / (ta + tb);
                sim(b, k) = sim(k, b) = v;
            }
            sim(b, b) = SOI;
            taille[b] += taille[a];
            actif[a] = false;
            --actifs;
            membres[b].insert(membres[b].end(), membres[a].begin(), membres[a].end());
            membres[a].clear();
        } else {
            chaine.push_back(b);
        }
    }

    // Number the clusters by their smallest member.
    std::vector<int> groupe_de(n, -1);
    std::vector<int> racine_de(n, -1);
    for (int c = 0; c < n; ++c) {
        for (int m : membres[c]) racine_de[m] = c;
    }
    std::vector<int> numero(n, -1);
    int suivant = 0;
    for (int i = 0; i < n; ++i) {
        const int c = racine_de[i];
        // Numbers follow first appearance: if items 0 and 2 are together and 1 is alone, the
        // result is 0, 1, 0.
        if (numero[c] < 0) numero[c] = suivant++;
        groupe_de[i] = numero[c];
    }
    return groupe_de;
}

}  // namespace vireline::ostravel::visages
