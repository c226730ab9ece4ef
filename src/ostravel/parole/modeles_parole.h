#pragma once
// The recognition and voice-activity models (ggml files of whisper.cpp): where they are kept,
// where they come from, and their first-use download.
//
// Settings (environment variables, read at each use):
//   VIRELINE_PAROLE_MODELE  name of the recognition model ("medium" by default; "tiny", "base",
//                           "small", "large-v3", "large-v3-turbo", ...), or the path of a
//                           ggml file to use as it is (never downloaded)
//   VIRELINE_PAROLE_URL     base address (HTTPS) the model files are fetched from, file name
//                           appended; by default each model's own repository
//   VIRELINE_MODELES_CA     a certificate bundle to trust instead of the system's
// The files live in the folder "modeles" of the application's support folder, beside the
// face and object models.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::parole {

inline constexpr const char* VARIABLE_MODELE = "VIRELINE_PAROLE_MODELE";
inline constexpr const char* VARIABLE_ADRESSE = "VIRELINE_PAROLE_URL";
inline constexpr const char* MODELE_PAR_DEFAUT = "medium";

// No model file and no way to fetch it; the message says what to do.
class ModeleParoleAbsent : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ModeleParole {
    std::string nom;         // for messages ("medium")
    std::string fichier;     // name in the models folder ("ggml-medium.bin")
    std::string adresse;     // where it is fetched by default
    std::string algorithme;  // of the checksum ("sha1", "sha256"); empty: none known
    std::string empreinte;   // lower-case hexadecimal
    std::optional<std::uintmax_t> taille_octets;
};

// The recognition model of that name. Raises std::runtime_error (French) on an unknown name.
ModeleParole modele_reconnaissance(const std::string& nom);
// Silero voice activity, in whisper.cpp's format.
ModeleParole modele_voix();

struct SourceParole {
    std::filesystem::path dossier;
    std::optional<std::string> adresse_base;  // ends with "/"
    std::optional<std::filesystem::path> certificats;
    std::chrono::seconds delai{60};
    std::string modele = MODELE_PAR_DEFAUT;               // a name of the table
    std::optional<std::filesystem::path> fichier_impose;  // VIRELINE_PAROLE_MODELE gave a path
};

// Raises std::runtime_error (French) when the base address is not an HTTPS address.
SourceParole source_parole(const fondation::Environnement& env);

std::string adresse_de(const ModeleParole& modele, const SourceParole& source);

// The file of `modele` in the models folder; downloaded when missing, checked (size, checksum)
// before it takes its final name, so a file under that name is always whole. Raises
// ModeleParoleAbsent when it is missing and cannot be fetched.
std::filesystem::path assurer_modele(const ModeleParole& modele, const SourceParole& source);

// The recognition model this source asks for: the imposed file, else the named one, ensured.
std::filesystem::path assurer_modele_reconnaissance(const SourceParole& source);

}  // namespace vireline::ostravel::parole
