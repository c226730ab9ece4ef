#pragma once
// A fresh temporary folder for one operation, removed with everything in it when its owner
// goes away (normal end, exception or early return).

#include <filesystem>
#include <string>

namespace vireline::ostravel::fondation {

class DossierTemporaire {
public:
    // Creates "{prefixe}XXXXXX" in the system's temporary folder. Raises when it cannot.
    explicit DossierTemporaire(const std::string& prefixe);
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    const std::filesystem::path& chemin() const { return chemin_; }
    std::filesystem::path operator/(const std::string& nom) const { return chemin_ / nom; }

private:
    std::filesystem::path chemin_;
};

}  // namespace vireline::ostravel::fondation
