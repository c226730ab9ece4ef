#pragma once
// Multiclass logistic regression on standardised features, fitted by full-batch gradient
// descent (Adam) with an L2 penalty. Used only by the trainer, never by the application.

#include <vector>

#include <Eigen/Dense>

namespace vireline::outils {

struct Regression {
    Eigen::VectorXd moyennes;  // per feature
    Eigen::VectorXd ecarts;    // per feature, none zero (a constant feature gets 1)
    Eigen::MatrixXd poids;     // K × D, on standardised features
    Eigen::VectorXd biais;     // K
};

struct ReglagesRegression {
    double l2 = 1e-3;
    int iterations = 800;
    double pas = 0.05;
};

// `x`: one row per example; `y`: class index in [0, classes) per example.
Regression ajuster(const Eigen::MatrixXd& x, const std::vector<int>& y, int classes,
                   const ReglagesRegression& reglages = {});

// Class index of the highest score for each row of `x`.
std::vector<int> classes_predites(const Regression& r, const Eigen::MatrixXd& x);

}  // namespace vireline::outils
