/*
 * Turns a nested JSON object of policies into flat configuration keys and back, and puts such keys
 * into a configuration. Reading flattens the object while noting where each key stood, then has
 * the layer check all the keys together; the noted places let a problem with a flat key be
 * reported at its position in the text.
 */
#include "adrelay/sim/policy_input.h"

#include "adrelay/layer.h"

#include <vector>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;

// Where each key was given: its value's pointer, and the object and member
// name that hold it.
struct Place {
    std::string pointer;
    std::string object;
    std::string name;
};

// Walks the object depth first, joining names with '.'. The recursion is bounded because JsonText
// refuses text nested deeper than kMaxNesting.
void flatten(const JsonText& doc, const json& v, const std::string& pointer, const std::string& key,
             std::map<std::string, std::string>& out, std::map<std::string, Place>& places) {
    if (v.is_object()) {
        for (const auto& [name, member] : v.items()) {
            // The layer's keys join names with '.': a name holding one could
            // stand for another key.
            if (name.find('.') != std::string::npos || name.empty())
                throw InputError(doc.key_message(pointer, name, "policy name", " holds a '.' or is empty"));
            const std::string k = key.empty() ? name : key + "." + name;
            // `places` is keyed without the prefix and holds inner objects too, while `out` has
            // the prefix and only the leaves: {"a": {"b": 5}} notes "a" and "a.b" but yields just
            // the prefixed "a.b".
            places[k] = {child(pointer, name), pointer, name};
            flatten(doc, member, child(pointer, name), k, out, places);
        }
        return;
    }
    if (key.empty()) throw InputError(doc.message(pointer, "expected an object of policies"));
    if (v.is_boolean())
        out[std::string(policies::kPrefix) + key] = v.get<bool>() ? "true" : "false";
    else if (v.is_number())
        out[std::string(policies::kPrefix) + key] = v.dump();
    else
        throw InputError(doc.message(pointer, "expected a number, true or false, or an object"));
}

} // namespace

std::map<std::string, std::string> read_policies(const JsonText& doc, const std::string& pointer) {
    std::map<std::string, std::string> out;
    std::map<std::string, Place> places;
    const json* v = &doc.root();
    // at() throws the JSON library's own exception, not InputError, when nothing stands at
    // `pointer`, so the caller must know that the member exists.
    if (!pointer.empty()) v = &doc.root().at(json::json_pointer(pointer));
    if (!v->is_object()) throw InputError(doc.message(pointer, "expected an object of policies"));
    flatten(doc, *v, pointer, "", out, places);

    platform::Configuration keys;
    for (const auto& [k, value] : out)
        keys.set(k, value);
    const std::vector<policies::Problem> problems = check_policies(keys);
    if (problems.empty()) return out;
    // Only the first problem is reported. An unknown name is placed through its object and member
    // name, a bad value through its own pointer.
    const policies::Problem& p = problems.front();
    const Place& at = places.at(p.key);
    if (!p.unknown) throw InputError(doc.message(at.pointer, p.text()));
    throw InputError(doc.key_message(at.object, at.name, p.what, p.more));
}

nlohmann::ordered_json policies_json(const std::map<std::string, std::string>& policies) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : policies) {
        // Cuts the prefix by length without comparing it, so every key must start with it.
        std::string_view rest = std::string_view(key).substr(policies::kPrefix.size());
        nlohmann::ordered_json* at = &out;
        for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
            // Steps into the object of that name, creating it when new: "a.b" and "a.c" end up in
            // one object "a".
            at = &(*at)[std::string(rest.substr(0, dot))];
            rest.remove_prefix(dot + 1);
        }
        // Numbers and true or false, as the JSON gave them.
        (*at)[std::string(rest)] = nlohmann::ordered_json::accept(value) ? nlohmann::ordered_json::parse(value)
                                                                         : nlohmann::ordered_json(value);
    }
    return out;
}

platform::Configuration with_policies(const platform::Configuration& config,
                                      const std::map<std::string, std::string>& policies) {
    // The old policy keys are all dropped, even those `policies` does not name; the other keys
    // keep their recorded place.
    platform::Configuration out;
    for (const auto& [k, v] : config.values())
        if (!std::string_view(k).starts_with(policies::kPrefix)) out.set(k, v, std::string(config.place(k)));
    for (const auto& [k, v] : policies)
        out.set(k, v);
    return out;
}

} // namespace adrelay::sim
