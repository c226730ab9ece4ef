#pragma once
// A fresh temporary folder for one operation, removed with everything in it when its owner
// goes away (normal end, exception or early return). Its name carries the process id, so
// that the folders of a process that was killed are removed by the next one of that kind.

#include <filesystem>
#include <string>

namespace vireline::ostravel::fondation {

class DossierTemporaire {
public:
    // Creates "{prefixe}{pid}_XXXXXX" in the system's temporary folder, after removing the
    // folders of that prefix whose process is gone. Raises when it cannot.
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
