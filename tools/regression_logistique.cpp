/*
 * Fits a linear softmax classifier and applies it. ajuster measures the mean and spread of each
 * feature, standardises the examples, then moves the weights from zero by Adam steps that each use
 * every row; nothing is random. classes_predites standardises with the stored mean and spread, so
 * the fields of a Regression belong together and new rows need the same column order.
 */
#include "regression_logistique.h"

#include <cmath>
#include <stdexcept>

namespace vireline::outils {

namespace {

Eigen::MatrixXd standardise(const Regression& r, const Eigen::MatrixXd& x) {
    return (x.rowwise() - r.moyennes.transpose()).array().rowwise() / r.ecarts.transpose().array();
}

Eigen::MatrixXd softmax_rows(Eigen::MatrixXd scores) {
    for (Eigen::Index i = 0; i < scores.rows(); ++i) {
        // Shifting a row leaves its softmax unchanged but makes the largest exponent 0, so exp
        // cannot overflow and the sum is at least 1. Scores 1000 and 998 become 0 and -2, then
        // about 0.88 and 0.12.
        scores.row(i).array() -= scores.row(i).maxCoeff();
        scores.row(i) = scores.row(i).array().exp().matrix();
        scores.row(i) /= scores.row(i).sum();
    }
    return scores;
}

}  // namespace

Regression ajuster(const Eigen::MatrixXd& x, const std::vector<int>& y, int classes, const ReglagesRegression& reg) {
    const Eigen::Index n = x.rows(), d = x.cols();
    if (n == 0 || static_cast<size_t>(n) != y.size() || classes < 1) {
        throw std::invalid_argument("Aucun exemple d'entraînement utilisable.");
    }
    Regression r;
    r.moyennes = x.colwise().mean().transpose();
    r.ecarts = ((x.rowwise() - r.moyennes.transpose()).array().square().colwise().sum() / static_cast<double>(n))
                   .sqrt()
                   .transpose();
    for (Eigen::Index j = 0; j < d; ++j) {
        // A constant feature then standardises to zero instead of dividing by zero. The negated
        // test also catches a NaN spread.
        if (!(r.ecarts(j) > 1e-9)) r.ecarts(j) = 1.0;
    }
    const Eigen::MatrixXd xs = standardise(r, x);
    Eigen::MatrixXd target = Eigen::MatrixXd::Zero(n, classes);
    // The class index is used directly as a column, so it must lie in [0, classes).
    for (Eigen::Index i = 0; i < n; ++i) target(i, y[static_cast<size_t>(i)]) = 1.0;

    r.poids = Eigen::MatrixXd::Zero(classes, d);
    r.biais = Eigen::VectorXd::Zero(classes);
    Eigen::MatrixXd m_w = Eigen::MatrixXd::Zero(classes, d), v_w = m_w;
    Eigen::VectorXd m_b = Eigen::VectorXd::Zero(classes), v_b = m_b;
    const double beta1 = 0.9, beta2 = 0.999, eps = 1e-8;
    for (int it = 1; it <= reg.iterations; ++it) {
        Eigen::MatrixXd scores = xs * r.poids.transpose();
        scores.rowwise() += r.biais.transpose();
        // Gradient of the mean cross-entropy with respect to the scores: probability minus target.
        // Dividing by n keeps its scale independent of the number of examples.
        const Eigen::MatrixXd g = (softmax_rows(scores) - target) / static_cast<double>(n);
        // The penalty pulls on the weights only; the biases stay free to follow class frequencies.
        const Eigen::MatrixXd grad_w = g.transpose() * xs + reg.l2 * r.poids;
        const Eigen::VectorXd grad_b = g.colwise().sum().transpose();
        m_w = beta1 * m_w + (1 - beta1) * grad_w;
        v_w = beta2 * v_w + (1 - beta2) * grad_w.cwiseProduct(grad_w);
        m_b = beta1 * m_b + (1 - beta1) * grad_b;
        v_b = beta2 * v_b + (1 - beta2) * grad_b.cwiseProduct(grad_b);
        // Corrects for averages that start at zero. At step 1, c1 is 0.1 and c2 is 0.001, which
        // restores the plain gradient and its square; counting from 0 would divide by zero.
        const double c1 = 1 - std::pow(beta1, it), c2 = 1 - std::pow(beta2, it);
        r.poids.array() -= reg.pas * (m_w.array() / c1) / ((v_w.array() / c2).sqrt() + eps);
        r.biais.array() -= reg.pas * (m_b.array() / c1) / ((v_b.array() / c2).sqrt() + eps);
    }
    return r;
}

std::vector<int> classes_predites(const Regression& r, const Eigen::MatrixXd& x) {
    // Softmax is left out because it keeps the order within a row, so the highest score is also
    // the most probable class.
    Eigen::MatrixXd scores = standardise(r, x) * r.poids.transpose();
    scores.rowwise() += r.biais.transpose();
    std::vector<int> result;
    for (Eigen::Index i = 0; i < scores.rows(); ++i) {
        Eigen::Index best;
        scores.row(i).maxCoeff(&best);
        result.push_back(static_cast<int>(best));
    }
    return result;
}

}  // namespace vireline::outils
