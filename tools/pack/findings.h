// What `raro-pack check` reports: errors (the app will show something wrong or nothing),
// warnings (the pack holds something the app never uses, or relies on a forgiving reading) and
// notes (checks that were skipped, and why), each at a file of the pack and, where it helps, a
// place in it. Listed sorted, so the same pack always gives the same report.
#pragma once

#include <string>
#include <vector>

namespace raro::pack {

enum class Severity { Error, Warning, Note }; // the order they are listed in

struct Finding {
    Severity severity;
    std::string rule;    // what kind of fault, stable for scripts to filter on: "missing-picture"
    std::string file;    // relative to the pack: "Male/Adult/Begineers/Beauty.json"
    std::string where;   // inside it: "[0].CatID[2]", a node path, a frame name; may be empty
    std::string message;

    std::string line() const; // "error: FILE[:WHERE]: message"
};

class Findings {
public:
    void error(const std::string& rule, const std::string& file, const std::string& where, const std::string& message);
    void warning(const std::string& rule, const std::string& file, const std::string& where, const std::string& message);
    void note(const std::string& rule, const std::string& file, const std::string& where, const std::string& message);
    void add(Finding finding);
    void append(const Findings& other);

    // Errors first, then warnings, then notes, each by file, place and message, numbers in names compared as numbers; a
    // finding reported twice is listed once.
    std::vector<Finding> sorted() const;
    std::size_t errors() const;
    std::size_t warnings() const;

    std::string text() const; // one line per finding, then "N errors, M warnings" (notes are not counted)
    std::string json() const; // {"findings": [{"severity", "rule", "file", "where", "message"}...], "errors", "warnings"}

private:
    std::vector<Finding> m_findings;
};

}
