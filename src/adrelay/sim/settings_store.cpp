#include "adrelay/sim/settings_store.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace adrelay::sim {

void SettingsStore::attach_file(std::filesystem::path path) {
    file_ = std::move(path);
    std::ifstream in(*file_);
    if (!in) return; // first run: nothing stored yet
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(file_->string() + ": not a settings file: " + e.what());
    }
    if (!j.is_object()) throw std::runtime_error(file_->string() + ": expected an object of integers");
    for (const auto& [key, value] : j.items()) {
        if (!value.is_number_integer())
            throw std::runtime_error(file_->string() + ": setting \"" + key + "\" is not an integer");
        values_[key] = value.get<int>();
    }
}

int SettingsStore::get_int(std::string_view key, int default_value) {
    auto it = values_.find(key);
    return it == values_.end() ? default_value : it->second;
}

void SettingsStore::set_int(std::string_view key, int value) {
    values_[std::string(key)] = value;
    if (observer_) observer_("setting", std::string(key) + "=" + std::to_string(value));
}

void SettingsStore::save() {
    if (observer_) observer_("save", "");
    if (!file_) return;
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values_)
        j[k] = v;
    std::filesystem::path tmp = *file_;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << j.dump(2) << '\n';
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, *file_);
}

std::optional<int> SettingsStore::value(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

} // namespace adrelay::sim
