/*
 * Parses a procedure file line by line into a ProcedureDecl. Blank lines and lines whose first
 * word starts with '#' are skipped. The first remaining line must be "procedure <name>" with the
 * expected name, and later lines add input or output parameter lists, a body name and named
 * constants. Any other line throws EngineError prefixed with the file and the current line number.
 * A file without a body line takes the procedure's own name as its body.
 */
#include "procfile.h"

#include <fstream>
#include <set>
#include <sstream>

#include "vision/error.h"

namespace vision {

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A constant's text as the tuple it reads as: a whole number, a real number or else text.
Tuple constantValue(const std::string& text)
{
    // Integer is tried first, then real, and each must consume the whole text. "12" becomes
    // integer 12; for "12.5", stoll stops after "12", so it falls through to real 12.5; "1e3"
    // becomes real 1000; "0.7x" stays text.
    std::size_t used = 0;
    try {
        const long long i = std::stoll(text, &used);
        if (used == text.size())
            return Tuple(std::int64_t(i));
    } catch (const std::exception&) {
    }
    try {
        const double d = std::stod(text, &used);
        if (used == text.size())
            return Tuple(d);
    } catch (const std::exception&) {
    }
    return Tuple(text);
}

class Reader
{
public:
    Reader(std::string file, std::string expected) : file(std::move(file)), expected(std::move(expected)) {}

    ProcedureDecl read()
    {
        std::ifstream in(file);
        if (!in)
            throw EngineError("cannot read procedure file " + file);
        decl.file = file;
        for (std::string line; std::getline(in, line);) {
            ++lineNo;
            const std::vector<std::string> w = words(line);
            // Only a '#' at the start of the first word marks a comment; "input iconic A # note"
            // is read as parameters.
            if (!w.empty() && w[0][0] != '#')
                take(w, line);
        }
        // Reached after the last line, so the reported line number is the file's line count.
        if (decl.name.empty())
            fail("the file has no \"procedure\" line");
        if (decl.body.empty())
            decl.body = decl.name;
        return decl;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw EngineError(file + ":" + std::to_string(lineNo) + ": " + why);
    }

    void take(const std::vector<std::string>& w, const std::string& line)
    {
        if (w[0] == "procedure")
            return takeName(w);
        // Any non-comment line before the procedure line is rejected here.
        if (decl.name.empty())
            fail("the first line must be \"procedure <name>\"");
        if (w[0] == "input" || w[0] == "output")
            return takeParams(w);
        // The line needs exactly one valid name; a later body line overwrites an earlier one.
        if (w[0] == "body" && w.size() == 2 && Engine::validName(w[1]))
            return void(decl.body = w[1]);
        if (w[0] == "const" && w.size() >= 3 && Engine::validName(w[1]))
            return takeConstant(w[1], line);
        fail("cannot read \"" + line + "\"");
    }

    void takeName(const std::vector<std::string>& w)
    {
        if (!decl.name.empty())
            fail("a second \"procedure\" line");
        if (w.size() != 2 || w[1] != expected)
            fail("the procedure must be named \"" + expected + "\" like its file");
        decl.name = w[1];
    }

    void takeParams(const std::vector<std::string>& w)
    {
        if (w.size() < 2 || (w[1] != "iconic" && w[1] != "control"))
            fail("\"" + w[0] + "\" must be followed by \"iconic\" or \"control\"");
        Signature& s = decl.signature;
        std::vector<std::string>& list = w[0] == "input" ? (w[1] == "iconic" ? s.inIconic : s.inCtrl)
                                                         : (w[1] == "iconic" ? s.outIconic : s.outCtrl);
        for (std::size_t i = 2; i < w.size(); ++i) {
            if (!Engine::validName(w[i]))
                fail("\"" + w[i] + "\" is not a parameter name");
            // The seen set spans all four parameter lists, so one name cannot be both an input and
            // an output.
            if (!seen.insert(w[i]).second)
                fail("parameter \"" + w[i] + "\" is declared twice");
            list.push_back(w[i]);
        }
    }

    void takeConstant(const std::string& name, const std::string& line)
    {
        // The value is the rest of the line after the name, so a text may hold blanks.
        std::size_t at = line.find(name, line.find("const") + 5) + name.size();
        std::string value = line.substr(at);
        value.erase(0, value.find_first_not_of(" \t"));
        // The trailing '\r' is stripped as well, so files with CRLF line ends give the same
        // values.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        // A second constant with the same name overwrites the first.
        decl.constants[name] = constantValue(value);
    }

    std::string file, expected;
    int lineNo = 0;
    ProcedureDecl decl;
    std::set<std::string> seen;
};

}  // namespace

ProcedureDecl readProcedureFile(const std::string& file, const std::string& expectedName)
{
    return Reader(file, expectedName).read();
}

}  // namespace vision
