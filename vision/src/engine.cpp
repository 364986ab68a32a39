/*
 * Holds an engine's settings, procedure search paths and display windows. Attributes and system
 * parameters are checked against fixed rule tables: a name must be in its table, and a written
 * value must be one value of the rule's kind. The constructor seeds both maps from those tables,
 * so reads through at() find every known name. Procedures are .proc files in the added
 * directories, and windows are numbered handles that keep the last object shown.
 */
#include "vision/engine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "vision/error.h"

namespace fs = std::filesystem;

namespace vision {

namespace {

// One known setting: its name, the kind a written value must have, its start value and whether
// callers may change it.
struct AttributeRule
{
    const char* name;
    Tuple::Kind kind;
    Tuple initial;
    bool writable;
};

// The attributes and system parameters the engine knows, with their kinds and start values.
const std::vector<AttributeRule>& attributeRules()
{
    static const std::vector<AttributeRule> rules = {
        {"docu_language", Tuple::Kind::Text, Tuple("en_US"), true},
        {"execute_procedures_jit_compiled", Tuple::Kind::Integer, Tuple(0), true},
        {"debug_port", Tuple::Kind::Integer, Tuple(0), true},
        {"debug_wait_for_connection", Tuple::Kind::Text, Tuple("false"), true},
    };
    return rules;
}

const std::vector<AttributeRule>& systemRules()
{
    static const std::vector<AttributeRule> rules = {
        {"temporary_mem_cache", Tuple::Kind::Text, Tuple("true"), true},
        {"version", Tuple::Kind::Text, Tuple("1.0"), false},
    };
    return rules;
}

// Linear search by name; an unknown name throws, which is how attribute() and system() refuse
// names before their at() lookup.
const AttributeRule& findRule(const std::vector<AttributeRule>& rules, const std::string& name, const char* what)
{
    for (const AttributeRule& r : rules)
        if (name == r.name)
            return r;
    throw EngineError(std::string("unknown ") + what + " '" + name + "'");
}

void checkValue(const AttributeRule& rule, const Tuple& value, const char* what)
{
    if (!rule.writable)
        throw EngineError(std::string(what) + " '" + rule.name + "' cannot be set");
    // A value must hold exactly one element of the rule's kind; e.g. a two-element tuple, or text
    // for debug_port, is refused.
    if (value.length() != 1 || value.kind() != rule.kind)
        throw EngineError(std::string(what) + " '" + rule.name + "' takes one " +
                          Tuple::kindName(rule.kind) + " value");
}

}  // namespace

Engine::Engine()
{
    for (const AttributeRule& r : attributeRules())
        attributes[r.name] = r.initial;
    for (const AttributeRule& r : systemRules())
        systemParams[r.name] = r.initial;
}

void Engine::setAttribute(const std::string& name, const Tuple& value)
{
    checkValue(findRule(attributeRules(), name, "engine attribute"), value, "engine attribute");
    attributes[name] = value;
}

Tuple Engine::attribute(const std::string& name) const
{
    findRule(attributeRules(), name, "engine attribute");
    return attributes.at(name);
}

std::vector<std::string> Engine::attributeNames() const
{
    std::vector<std::string> names;
    for (const AttributeRule& r : attributeRules())
        names.push_back(r.name);
    return names;
}

void Engine::setSystem(const std::string& name, const Tuple& value)
{
    checkValue(findRule(systemRules(), name, "system parameter"), value, "system parameter");
    systemParams[name] = value;
}

Tuple Engine::system(const std::string& name) const
{
    findRule(systemRules(), name, "system parameter");
    return systemParams.at(name);
}

bool Engine::validName(const std::string& name)
{
    // Names of 1 to 128 ASCII letters, digits and underscores, not starting with a digit; e.g.
    // "find_bulk" passes, "2x" and "a-b" fail, so a name turned into a file name cannot hold
    // separators or dots.
    if (name.empty() || name.size() > 128 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void Engine::addProcedurePath(const std::string& dir)
{
    if (dir.empty())
        throw EngineError("an empty procedure path cannot be added");
    // Duplicates are ignored, so the search order stays that of first addition.
    if (std::find(paths.begin(), paths.end(), dir) == paths.end())
        paths.push_back(dir);
}

std::vector<std::string> Engine::procedureNames() const
{
    std::set<std::string> names;
    for (const std::string& dir : paths) {
        std::error_code ec;
        // Errors land in error codes instead of being thrown: a missing or unreadable directory is
        // skipped, and an error mid-listing ends that directory's scan.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            std::error_code fileEc;
            if (p.extension() == ".proc" && it->is_regular_file(fileEc) && validName(p.stem().string()))
                names.insert(p.stem().string());
        }
    }
    // The set sorts the names and merges a procedure found in several paths.
    return {names.begin(), names.end()};
}

std::string Engine::procedureFile(const std::string& name) const
{
    // Empty for an invalid name or when no path holds the file; otherwise the first path, in order
    // of addition, that has it wins.
    if (!validName(name))
        return {};
    for (const std::string& dir : paths) {
        const fs::path file = fs::path(dir) / (name + ".proc");
        std::error_code ec;
        if (fs::is_regular_file(file, ec))
            return file.string();
    }
    return {};
}

std::vector<std::string> Engine::loadedProcedureNames() const
{
    return {loaded.begin(), loaded.end()};
}

int Engine::openWindow(int row, int column, int width, int height)
{
    if (width <= 0 || height <= 0)
        throw EngineError("a window needs a positive size");
    const int handle = nextWindow++;
    windows[handle] = Window{row, column, width, height, Object()};
    return handle;
}

void Engine::dispObj(int window, const Object& object)
{
    auto it = windows.find(window);
    if (it == windows.end())
        throw EngineError("window " + std::to_string(window) + " is not open");
    // Only an object that holds an image can be shown; a window starts with an empty Object.
    if (!object.isInitialized())
        throw OperatorError("nothing to display: the object holds no image");
    it->second.shown = object;
}

Object Engine::windowContent(int window) const
{
    auto it = windows.find(window);
    if (it == windows.end())
        throw EngineError("window " + std::to_string(window) + " is not open");
    return it->second.shown;
}

}  // namespace vision
