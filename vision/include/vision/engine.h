#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vision/image.h"
#include "vision/tuple.h"

namespace vision {

// The engine's state: attributes, system parameters, the procedure path and the display windows.
// One engine serves a program; it is not thread-safe (the program calls it from one thread).
class Engine
{
public:
    Engine();

    // Engine attributes: "docu_language" (text), "execute_procedures_jit_compiled" (integer 0 or 1),
    // "debug_port" (integer), "debug_wait_for_connection" (text "true"/"false"). An unknown name
    // or a value of the wrong kind throws EngineError.
    void setAttribute(const std::string& name, const Tuple& value);
    Tuple attribute(const std::string& name) const;
    std::vector<std::string> attributeNames() const;

    // System parameters: "temporary_mem_cache" (text "true"/"false"), "version" (read only).
    void setSystem(const std::string& name, const Tuple& value);
    Tuple system(const std::string& name) const;

    // Directories searched for procedure files, in the order added. A procedure is visible
    // while its file "<name>.proc" lies in one of them; the first directory that holds it wins.
    void addProcedurePath(const std::string& dir);
    const std::vector<std::string>& procedurePaths() const { return paths; }
    std::vector<std::string> procedureNames() const;  // visible now, sorted, each once
    std::string procedureFile(const std::string& name) const;  // "" when not visible
    // Names of the procedures loaded so far (sorted).
    std::vector<std::string> loadedProcedureNames() const;
    void noteLoaded(const std::string& name) { loaded.insert(name); }

    // Display windows for diagnostics. Nothing is drawn on a screen: a window keeps the last
    // object shown in it, which is all the program needs of them.
    int openWindow(int row, int column, int width, int height);
    void dispObj(int window, const Object& object);
    Object windowContent(int window) const;

    // Procedure names are file names: letters, digits and '_', not starting with a digit.
    static bool validName(const std::string& name);

private:
    struct Window
    {
        int row, column, width, height;
        Object shown;
    };
    std::map<std::string, Tuple> attributes;
    std::map<std::string, Tuple> systemParams;
    std::vector<std::string> paths;
    std::set<std::string> loaded;
    std::map<int, Window> windows;
    int nextWindow = 1;
};

}  // namespace vision
