#pragma once
// The engine the application uses: whisper.cpp with the models of this process's settings,
// fetched on first use.

#include <memory>

#include "ostravel/fondation/systeme.h"
#include "ostravel/parole/moteur.h"

namespace vireline::ostravel::parole {

// Raises ModeleParoleAbsent (French message) when a model is missing and cannot be fetched.
std::unique_ptr<MoteurParole> creer_moteur_parole(const fondation::Environnement& env);

}  // namespace vireline::ostravel::parole
