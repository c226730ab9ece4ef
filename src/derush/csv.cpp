#include "derush/csv.h"

#include <cstdio>

#include "ostravel/fondation/nombres.h"

namespace vireline::derush::csv {

std::string champ(std::string_view value, char separator) {
    if (value.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string_view::npos) {
        return std::string(value);
    }
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string enregistrement(const std::vector<std::string>& fields, char separator) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += separator;
        line += champ(fields[i], separator);
    }
    line += "\r\n";
    return line;
}

std::string texte_inerte(std::string_view value) {
    if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) {
        return "'" + std::string(value);
    }
    return std::string(value);
}

size_t longueur_complete(std::string_view text) {
    size_t complete = 0;
    bool in_quotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled quote inside a quoted field toggles twice: the state stays right.
        if (text[i] == '"') {
            in_quotes = !in_quotes;
        } else if (text[i] == '\n' && !in_quotes) {
            complete = i + 1;
        }
    }
    return complete;
}

std::vector<std::vector<std::string>> lire(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;
    std::string value;
    bool in_quotes = false;
    bool any = false;  // something seen on the current record
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    value += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                value += c;
            }
            continue;
        }
        if (c == '"') {
            in_quotes = true;
            any = true;
        } else if (c == separator) {
            current.push_back(std::move(value));
            value.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !value.empty()) {
                current.push_back(std::move(value));
                records.push_back(std::move(current));
            }
            current.clear();
            value.clear();
            any = false;
        } else {
            value += c;
            any = true;
        }
    }
    if (any || !value.empty()) {
        current.push_back(std::move(value));
        records.push_back(std::move(current));
    }
    return records;
}

std::string virgule_decimale(double value, int decimals) {
    std::string text = ostravel::fondation::decimales(value, decimals);
    for (char& c : text) {
        if (c == '.') c = ',';
    }
    return text;
}

}  // namespace vireline::derush::csv
